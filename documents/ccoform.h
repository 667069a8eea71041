#pragma once

#include "ktdbparentform.h"

#include <QStringList>

#include <functional>
#include <memory>

class QTabBar;

namespace tolmar {

class CompanySession;
class TD;
class TDCCO;
class TFAC;
class TSqlTable;

// The current accounts of one entity ("CCO"): a tab per account, the movements of the chosen one
// with their running balance, and the actions that add a manual movement, delete one, recalculate
// the account and print its statement. The entity ("dobj") and the account ("account", type|
// currency) come from the current link's parameters; double clicking a document's movement opens
// the document. The window reads its own copy of the movements, restricted to the account shown.
class TCCOForm : public TKTDBParentForm
{
    Q_OBJECT
public:
    // Opens the statements window for an entity number, preset to an account type.
    using StatementOpener = std::function<void(int entity, const QString &type)>;

    TCCOForm(TD &td, TDCCO &accounts, TFAC *invoicing, QWidget *parent = nullptr);
    ~TCCOForm() override;

    QTabBar *Tabs() const { return m_tabs; }
    QAction *acNewMovement() const { return acInsert(); }
    QAction *acDeleteMovement() const { return acDelete(); }
    QAction *acRecalc() const { return m_acRecalc; }
    QAction *acStatement() const { return m_acStatement; }
    TSqlTable &Movements() const { return *m_cco; }
    // The entity's accounts ("CL|EUR") and the one shown.
    QStringList AccountKeys() const { return m_keys; }
    QString Parent() const { return m_parent; }
    QString Account() const { return m_account; }

    // "Imprimir extracto" is offered once the statements window is given.
    void SetStatementOpener(StatementOpener opener);

    // Reads the link's entity and account, rebuilds the tabs and shows the account.
    void Activate() override;
    void RecalcExecute();
    void StatementExecute();
    void GridDoubleClicked(int row);
    void DeleteExecute() override;

protected:
    void InsertExecute() override;
    void EditExecute() override {}
    void Refresh() override { Activate(); }

private:
    void RebuildTabs();
    void ShowAccount();
    void TabChosen(int index);
    QString CurrentValue(const QString &field) const;

    TD &m_td;
    TDCCO &m_accounts;
    TFAC *m_invoicing;
    std::unique_ptr<TSqlTable> m_cco;
    QTabBar *m_tabs = nullptr;
    QAction *m_acRecalc = nullptr;
    QAction *m_acStatement = nullptr;
    StatementOpener m_openStatement;
    QString m_parent;
    QString m_account;
    QString m_type;
    QString m_currency;
    QStringList m_keys;
    bool m_filling = false; // tab changes while the tabs are rebuilt are not the user's
};

// The current-account window of an open company, for the main window's "CCO" command.
QWidget *MakeAccountsPage(CompanySession &session);

} // namespace tolmar
