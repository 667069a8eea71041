#pragma once

#include "currency.h"
#include "entitylogic.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tolmar {

class SqlConnection;

// What the documents window and the new-document dialog decide, apart from the windows: the type
// tabs and their filter, the calculated columns, the entity tabs, the title, the create menu and
// the choices of the new-document dialog.

// One type tab of the documents window; `docfilter` is its index.
struct FacTypeTab
{
    QString caption;
    QString type; // empty: every type
};
const QList<FacTypeTab> &FacTypeTabs();

// The "docfilter" a user gets: a user who is not an administrator only sees transport notes.
int EffectiveDocFilter(int docfilter, bool isAdmin);
// The type code of a "docfilter"; empty for "Tudo" and for values out of range.
QString DocFilterType(int docfilter);

// The documents window's condition for the type code, with its bound value; empty for none.
struct FacFilterSql
{
    QString where;
    QVariantList params;
};
FacFilterSql FacTypeCondition(const QString &type);

// "_Numero": the number, a blank and the suffix.
QString FacNumberText(const QString &numero, const QString &sufixo);

// Whether a balance rounds to a whole number above 0. Halves go to the even number, as the
// balances were always rounded here: 0.50 is 0 and 1.50 is 2.
bool BalanceRoundsAboveZero(Currency saldo);

// "_Atraso": for a posted FT whose balance rounds above 0, the days since it expired ("Exp.hoje",
// "1 dia", "N dias"); blank for a date still to come and for every other document.
QString OverdueText(bool posted, const QString &type, Currency saldo, const QDate &expira, const QDate &today);

// The filter text of the title: "- " + the entity tab's caption (nothing on "Tudo"), then
// " (XX)" with a type code.
QString FacFilterText(bool entityTab, const QString &tabCaption, const QString &type);

// The entity tabs ("*=Tudo", then "number=name"): the index of the entity's tab, inserting it at
// position 1 when the list does not hold it yet. Tabs are never removed.
int ChooseEntityTab(QStringList &tabs, int entity, const QString &name);
// The entity number of a tab line; 0 for "Tudo" and for a tab without entity.
int EntityOfTab(const QString &tabLine);

// The documents window's create menu.
const QList<EntityDocumentItem> &FacDocumentItems();

// One row of FACTEMPL as the new-document dialog reads it.
struct FacTemplateRow
{
    int serie = 0;
    QString nome;
    QString serieFac;
    bool selectable = false;
};
// One item of the "Tipo/Série" choice.
struct NewDocChoice
{
    QString caption;
    int serie = 0; // the template's SERIE; 0 for "Normal"
};
// "Normal", then every selectable template as "NOME" or "NOME (SERIEFAC)".
QList<NewDocChoice> NewDocChoices(const QList<FacTemplateRow> &templates);
// The choice is offered only when it holds more than "Normal".
bool NewDocChoiceVisible(const QList<NewDocChoice> &choices);

// What "Sim" gives; `error` set (and nothing else) when the dialog must stay open.
struct NewDocAnswer
{
    QString error;
    bool pvpChosen = false;
    bool templateChosen = false;
    int templateSerie = 0;
};
extern const char *const kChooseTheType;
// `chosen` is the index in `choices` (-1: nothing chosen); `method` 1 is the VAT-inclusive one.
NewDocAnswer AnswerNewDoc(const QList<NewDocChoice> &choices, int chosen, int method, bool pvpAllowed);

// Deleting from the documents list. Only a draft may go, and only while no other document refers
// to it: a posted document is signed into its series and can only be cancelled. The reason it may
// not go; empty when it may (or when there is no such document).
QString DocumentDeleteRefusal(SqlConnection &db, qint64 serie);
// The question asked before a draft goes.
QString DocumentDeleteQuestion(const QString &typeName);
// Deletes the draft with its lines, payments and audit trail, in one transaction; a posted
// document is never touched.
void DeleteDraftDocument(SqlConnection &db, qint64 serie);

} // namespace tolmar
