#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tolmar {

// What the document listing's dialog decides, apart from the dialog: its type items and the
// query of the documents it prints.

// One item of the "Tipos de Documento" list.
struct FacListTypeItem
{
    QString caption; // "FT - Facturas": the type is its first two characters
    bool tickedByDefault;
};
const QList<FacListTypeItem> &FacListTypeItems();

enum class FacListPeriod { Today, Day, Between };

struct FacListOptions
{
    QStringList types; // the ticked items' type codes, in list order
    FacListPeriod period = FacListPeriod::Today;
    QDate today;
    QDate day;                 // "No dia"
    QDate from, to;            // "Entre"
    bool onlyCancelled = false; // "Só anulados"; else "Exclui anulados"
    int entity = 0;             // "Só" that entity; 0: "Todas"
};

// The listing's statement with its bound values (the period's first and last day, then
// the type codes and the entity), its title and the names of the types listed.
struct FacListQuery
{
    QString sql;
    QVariantList params; // in the order of the statement's placeholders
    QString title;
    QString typeNames;
};
// Empty `sql` when no type is ticked: there is nothing to print.
FacListQuery BuildListingQuery(const FacListOptions &options);
extern const char *const kNothingToPrint;

// The period the listing covers, as its headings print it: "do dia " + the day ("Hoje" or "No
// dia"), or "entre " + first + " e " + last, in the short date format.
QString FacListPeriodText(const FacListOptions &options);

// "Entre": the second date never precedes the first.
QDate SecondDateAfterFirstMoved(const QDate &first, const QDate &second);

} // namespace tolmar
