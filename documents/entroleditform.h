#pragma once

#include <QDialog>

class QPushButton;
class QTableView;

namespace tolmar {

class CompanySession;
class TD;
class TDCCO;
class TDataSetModel;

// The entity roles ("Tipos de entidades/contas"): the built-in roles and those users added, which
// are also the types of the current accounts. New roles are added and the names of user roles
// changed through a flex dialog; built-in roles cannot be changed. After each confirmed dialog
// the current-account ledger reads its account types again.
class TENTRolEditForm : public QDialog
{
    Q_OBJECT
public:
    // `accounts` may be null (no ledger to tell).
    TENTRolEditForm(TD &td, TDCCO *accounts, QWidget *parent = nullptr);
    ~TENTRolEditForm() override;

    QTableView *Tipos() const { return m_grid; }
    TDataSetModel *Model() const { return m_model; }
    QPushButton *InserirNovo() const { return m_insert; }
    QPushButton *Editar() const { return m_edit; }
    QPushButton *Sair() const { return m_close; }

    void InsertExecute();
    void EditExecute();

private:
    // The dialog of a role; false when cancelled. The code field is read-only when editing.
    bool RunRoleDialog(const QString &caption, const QString &tip, QString &code, QString &name, bool editing);
    void SaveNew(const QString &code, const QString &name);
    void ReloadAccountTypes();

    TD &m_td;
    TDCCO *m_accounts;
    TDataSetModel *m_model;
    QTableView *m_grid;
    QPushButton *m_insert;
    QPushButton *m_edit;
    QPushButton *m_close;
};

// The role editor over the session's company, shown modally; nothing without a session.
void RunEntityRoleEditor(CompanySession *session);

} // namespace tolmar
