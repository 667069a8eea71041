/*
 * Lists an entity's account movements and runs the actions on the account chosen. Activate is the
 * entry point: it takes entity and account from the history parameters, fills m_keys, rebuilds the
 * tabs and hands over to ShowAccount, which splits the key into m_type and m_currency and narrows
 * the table to them. Insert and recalculation finish through Activate, while a tab click goes
 * straight to ShowAccount. Tab indexes and m_keys must stay in step, and the grid is detached
 * before the table is closed.
 */
#include "ccoform.h"

#include "ccologic.h"
#include "cconewform.h"
#include "companysession.h"
#include "datasetmodel.h"
#include "datasource.h"
#include "dcco.h"
#include "fac.h"
#include "field.h"
#include "kthistory.h"
#include "ktcore.h"
#include "ktlog2.h"
#include "ktnumbers.h"
#include "ktwait.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"
#include "waitcursor.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace tolmar {

TCCOForm::TCCOForm(TD &td, TDCCO &accounts, TFAC *invoicing, QWidget *parent)
    : TKTDBParentForm(parent)
    , m_td(td)
    , m_accounts(accounts)
    , m_invoicing(invoicing)
    , m_cco(std::make_unique<TSqlTable>(accounts.Connection(), QStringLiteral("CCO")))
{
    setObjectName(QStringLiteral("CCOForm"));
    SetObjectName(QStringLiteral("CCO"));
    SetTableName(QStringLiteral("CCO"));
    SetKeyField(QStringLiteral("_key"));

    acInsert()->setText(QStringLiteral("Novo movimento"));
    acInsert()->setToolTip(acInsert()->text());
    acDelete()->setText(QStringLiteral("Apagar movimento"));
    acDelete()->setToolTip(acDelete()->text());
    Apagar1()->setText(acDelete()->text());
    // Movements are never edited here, and the grid is not exported.
    for (QAction *hidden : {acEdit(), Editar1(), acExportExcel()}) {
        hidden->setVisible(false);
        hidden->setEnabled(false);
    }
    _DefaultPopup()->setDefaultAction(nullptr);
    m_acRecalc = new QAction(QStringLiteral("Recalcular saldos"), this);
    m_acRecalc->setObjectName(QStringLiteral("acRecalc"));
    m_acStatement = new QAction(QStringLiteral("Imprimir extracto"), this);
    m_acStatement->setObjectName(QStringLiteral("acStatement"));
    m_acStatement->setEnabled(false);
    formToolbar()->addAction(m_acRecalc);
    formToolbar()->addAction(m_acStatement);
    // Qt does not support an exception leaving a slot, so the handlers connected in this
    // constructor run through RunGuarded.
    connect(m_acRecalc, &QAction::triggered, this, [this] { RunGuarded([this] { RecalcExecute(); }); });
    connect(m_acStatement, &QAction::triggered, this, [this] { RunGuarded([this] { StatementExecute(); }); });

    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("Tabs"));
    m_tabs->setExpanding(false);
    // The cast relies on the content panel having a QVBoxLayout; the tabs go in at the grid's own
    // index, which puts them directly above it.
    auto *content = static_cast<QVBoxLayout *>(ContentPanel()->layout());
    content->insertWidget(content->indexOf(cxGrid1()), m_tabs);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { RunGuarded([this, index] { TabChosen(index); }); });

    auto *model = qobject_cast<TDataSetModel *>(GridModel());
    model->SetColumns({QStringLiteral("DT"), QStringLiteral("DT_VALOR"), QStringLiteral("DESCR"), QStringLiteral("DEBITO"),
                       QStringLiteral("CREDITO"), QStringLiteral("SALDO"), QStringLiteral("MOE")},
                      {QStringLiteral("Data"), QStringLiteral("Dt.Valor"), QStringLiteral("Descrição"),
                       QStringLiteral("Débito"), QStringLiteral("Crédito"), QStringLiteral("Saldo"),
                       QStringLiteral("Moeda")});
    // A movement is a debit or a credit: the other column stays blank.
    for (const QString &field : {QStringLiteral("DEBITO"), QStringLiteral("CREDITO")})
        model->SetDisplayFormat(field, [](const QVariant &value, int) {
            return FormatNumber(2, true, CurrencyFromSql(value));
        });
    // Column 2 is DESCR, counting from 0 in the list given to SetColumns, so reordering that list
    // means changing this index.
    grid()->setColumnWidth(2, 320);
    connect(grid(), &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { RunGuarded([this, index] { GridDoubleClicked(index.row()); }); });
    SetCaption(QStringLiteral("Contas"));
}

// m_cco is destroyed after this body but before the base class, which still has its Source() at
// that point.
TCCOForm::~TCCOForm()
{
    // The grid lets go of the table before the table goes.
    Source()->SetDataSet(nullptr);
}

// May be called before or after Activate. Before it m_keys is empty, so the action stays disabled
// until Activate tests both conditions again.
void TCCOForm::SetStatementOpener(StatementOpener opener)
{
    m_openStatement = std::move(opener);
    m_acStatement->setEnabled(static_cast<bool>(m_openStatement) && !m_keys.isEmpty());
}

void TCCOForm::Activate()
{
    LogMain(QStringLiteral("UpdateParams:..."));
    m_parent = History().GetParam(QStringLiteral("dobj"));
    SetCaption(QStringLiteral("Contas: ") + TypedIdName(m_td, m_parent));
    // The keys come comma separated: "CL|EUR,CL|USD" gives two tabs. Skipping empty parts makes an
    // empty answer an empty list instead of one blank key.
    m_keys = m_accounts.AccountsOf(m_parent).split(QLatin1Char(','), Qt::SkipEmptyParts);
    RebuildTabs();
    const bool hasAccounts = !m_keys.isEmpty();
    cxGrid1()->setVisible(hasAccounts);
    acInsert()->setEnabled(hasAccounts);
    acDelete()->setEnabled(hasAccounts);
    Apagar1()->setEnabled(hasAccounts);
    m_acRecalc->setEnabled(hasAccounts);
    m_acStatement->setEnabled(hasAccounts && m_openStatement);
    if (hasAccounts) {
        m_account = ChooseAccount(m_keys, History().GetParam(QStringLiteral("account")));
        // The choice is written back because the requested account may not exist for this entity;
        // the next Activate then finds the account really shown.
        History().SetParam(QStringLiteral("account"), m_account);
        ShowAccount();
    } else {
        Source()->SetDataSet(nullptr);
        m_cco->Close();
        // InsertExecute and RecalcExecute take an empty m_account to mean that there is nothing to
        // act on.
        m_account.clear();
        ShowMessage(QStringLiteral("A entidade escolhida não tem contas correntes definidas."));
    }
    LogMain(QStringLiteral("UpdateParams: OK"));
}

void TCCOForm::RebuildTabs()
{
    // Adding the first tab makes it current and emits currentChanged. Unguarded, TabChosen would
    // store the first key as "account" before Activate has read the requested one.
    m_filling = true;
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const QString &key : std::as_const(m_keys))
        m_tabs->addTab(
            AccountTabCaption(m_accounts.AccountTypeName(TDCCO::AccountType(key)), TDCCO::AccountCurrency(key)));
    m_filling = false;
}

void TCCOForm::ShowAccount()
{
    Source()->SetDataSet(nullptr);
    m_type = TDCCO::AccountType(m_account);
    m_currency = TDCCO::AccountCurrency(m_account);
    {
        const WaitCursor busy;
        m_cco->Close();
        // The same values serve as lower and upper bound, which leaves the rows of this one
        // account. For "CL|EUR" the type is "CL" and the currency "EUR".
        const QVariantList key{m_parent, m_type, m_currency};
        m_cco->SetRange(key, key);
        m_cco->Open();
        m_cco->Last();
    }
    Source()->SetDataSet(m_cco.get());
    // Moving the current tab emits currentChanged as well; without the flag TabChosen would load
    // the same account a second time.
    m_filling = true;
    m_tabs->setCurrentIndex(static_cast<int>(m_keys.indexOf(m_account)));
    m_filling = false;
}

void TCCOForm::TabChosen(int index)
{
    // The index is -1 when the bar has no current tab, and it must fall inside m_keys to name an
    // account.
    if (m_filling || index < 0 || index >= m_keys.size())
        return;
    m_account = m_keys.at(index);
    History().SetParam(QStringLiteral("account"), m_account);
    ShowAccount();
}

// Reads the row the table stands on, so callers first make sure there is one: DeleteExecute checks
// for an empty table, GridDoubleClicked moves to the clicked row.
QString TCCOForm::CurrentValue(const QString &field) const
{
    return m_cco->FieldByName(field)->AsString();
}

void TCCOForm::InsertExecute()
{
    if (m_account.isEmpty())
        return;
    ShowNewAccountMovement(this, m_td, m_accounts, m_parent, m_type, m_currency);
    // A movement in another currency may have opened an account: its tab shows too.
    Activate();
}

void TCCOForm::DeleteExecute()
{
    if (!m_cco->Active() || m_cco->IsEmpty()) {
        ShowMessage(QStringLiteral("Não há movimentos para apagar."));
        return;
    }
    // A document's movement is never deleted here (cancelling the document reverses it): the
    // user is told so instead of being asked for nothing.
    const QString link = CurrentValue(QStringLiteral("LINK"));
    // "FAC120" is a Document, "FFO7" a SupplierDocument and an empty link Other. Both document
    // kinds end in a message below, so the confirmation is reached by Other alone.
    const MovementKind kind = MovementKindOf(link);
    if (kind == MovementKind::Document && !LinkedDocumentExists(m_accounts.Connection(), link)) {
        ShowMessage(DocumentNotFoundText(link));
        return;
    }
    if (const QString refusal = MovementDeleteRefusal(kind); !refusal.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    if (!AskYesNo(QStringLiteral("Confirma apagar movimento seleccionado?")))
        return;
    DeleteMovementAndRecalc(m_accounts, m_parent, m_type, m_currency,
                            m_cco->FieldByName(QStringLiteral("_key"))->AsLargeInt());
    // The row was deleted by a separate SQL statement and the balances were recalculated, so the
    // open table has to read its rows again.
    m_cco->Refresh();
}

void TCCOForm::RecalcExecute()
{
    if (m_account.isEmpty() || !AskYesNo(QStringLiteral("Confirma recalcular saldos da conta actual?")))
        return;
    // Declared before reactivate and therefore destroyed after it, so this object lives until the
    // window has been rebuilt.
    const WaitCursor busy;
    Source()->SetDataSet(nullptr);
    m_cco->Close();
    // The window comes back whether the ledger succeeded or not; a failure then goes on up.
    struct Reactivate
    {
        TCCOForm *form;
        ~Reactivate()
        {
            // The wait ends first because Activate may show a message. Activate is guarded since
            // an exception escaping a destructor would end the program.
            KTWaitStopAll();
            RunGuarded([this] { form->Activate(); });
        }
    } reactivate{this};
    KTWaitStart(QStringLiteral("A actualizar conta..."), 0, false);
    // Recalc takes no arguments: it works on the account selected here.
    m_accounts.Select(m_parent, m_type, m_currency);
    m_accounts.Recalc();
}

// With parent "ENT12" and type "CL" the opener receives 12 and "CL". A parent without a usable
// number gives 0, and nothing opens.
void TCCOForm::StatementExecute()
{
    const int entity = StatementEntity(m_parent);
    if (entity == 0 || !m_openStatement)
        return;
    m_openStatement(entity, m_type);
}

void TCCOForm::GridDoubleClicked(int row)
{
    auto *model = qobject_cast<TDataSetModel *>(GridModel());
    // The table must stand on the clicked row before CurrentValue reads the link; a movement
    // without a link has nothing to open.
    if (!model || !model->MoveDataSetToRow(row))
        return;
    const QString link = CurrentValue(QStringLiteral("LINK"));
    if (link.isEmpty())
        return;
    const LinkTarget target = MovementLinkTarget(link);
    if (TC *core = TC::Instance())
        core->EditLink(target.object, target.id);
}

// The page is created without a parent, so the receiver has to take ownership. It keeps references
// to the data and accounts objects, which must outlive it.
QWidget *MakeAccountsPage(CompanySession &session)
{
    return new TCCOForm(session.Data(), session.Accounts(), &session.Invoicing());
}

} // namespace tolmar
