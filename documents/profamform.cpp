/*
 * A page that lists the root product families and lets the user add a sub-family or delete a
 * family. Activate builds the statement and then runs it; the commands work on the key of the
 * selected row and finish by refreshing the list. Adding goes through an edit link, while deletion
 * uses DeleteFamily directly.
 */
#include "profamform.h"

#include "globals.h"
#include "ktcore.h"
#include "pagequery.h"
#include "parenteditrecord.h"
#include "productlist.h"
#include "prompter.h"
#include "td.h"

#include <QAction>
#include <QMenu>
#include <QTableView>

namespace tolmar {

TPROFAMForm::TPROFAMForm(TD &td, QWidget *parent) : TKTDBISAMParentForm(parent), m_td(td)
{
    setObjectName(QStringLiteral("PROFAMForm"));
    SetConnection(&td.DB());
    SetObjectName(QStringLiteral("PROFAM"));
    SetTableName(QStringLiteral("PROFAM"));
    SetKeyField(QStringLiteral("serie"));
    Query()->SetDisplayLabel(QStringLiteral("SERIE"), QStringLiteral("ID"));
    Query()->SetDisplayLabel(QStringLiteral("NOME"), QStringLiteral("Nome"));
    // Two inherited entries are hidden and the page's own command is added to the same popup menu.
    Editar1()->setVisible(false);
    Apagar1()->setVisible(false);
    m_insertSub = _DefaultPopup()->addAction(QStringLiteral("Inserir sub família"));
    connect(m_insertSub, &QAction::triggered, this, [this] { RunGuarded([this] { InsertSubFamilyExecute(); }); });
    SetCaption(QStringLiteral("Famílias de Produtos"));
}

void TPROFAMForm::BuildSQL()
{
    TKTDBISAMParentForm::BuildSQL();
    // Discards whatever the base class has put in the statement, so that the select below starts
    // from empty.
    ClearSQL();
    // Only the root families are listed; their sub-families live in the products' tree.
    BuildSelect(QStringLiteral("SERIE, NOME, PARENT"), {QStringLiteral("COALESCE(PARENT, 0) = 0")},
                QStringLiteral("SORTER,PARENT"));
}

void TPROFAMForm::Activate()
{
    TKTDBISAMParentForm::Activate();
    SetTitle(QStringLiteral("Famílias de Produtos"));
    BuildSQL();
    RunSQL();
}

void TPROFAMForm::InsertSubFamilyExecute()
{
    const QString key = GetKeyValue();
    if (key.isEmpty())
        return;
    // The id of -1 goes with the selected family's key as parent; the link's items become the
    // parameters of the family card registered for PROFAM.
    if (TC *core = TC::Instance())
        core->LinkDirect(QStringLiteral("!=edit,obj=PROFAM,id=-1,parent=") + key);
    acRefresh()->trigger();
}

void TPROFAMForm::DeleteExecute()
{
    // The key is tested first, so no question is asked when nothing is selected.
    const QString key = GetKeyValue();
    if (key.isEmpty() || !AskYesNo(QStringLiteral("Confirma apagar a família seleccionada?")))
        return;
    // A refusal comes back as text and the family stays. The list is refreshed in either case.
    const QString refusal = DeleteFamily(m_td.DB(), key.toInt());
    if (refusal.isEmpty()) {
        ShowMessage(QStringLiteral("Família eliminada."));
    } else {
        Beep();
        ShowError(refusal);
    }
    acRefresh()->trigger();
}

// Gives null when no company is open, so the caller must check. The page is created without a
// parent, which leaves its ownership to the caller.
QWidget *MakeFamiliesPage()
{
    TD *td = Globals().MainData;
    return td ? new TPROFAMForm(*td) : nullptr;
}

} // namespace tolmar
