/*
 * Shows the entity roles in a grid over the shared ENTROL table and lets the user add roles or
 * rename those marked UDEF. Adding and editing go through the same small dialog, which checks the
 * fields and hands back the code and name. The result is then written to the table's current or
 * new row, after which the ledger, if there is one, loads its account types again.
 */
#include "entroleditform.h"

#include "companysession.h"
#include "datasetmodel.h"
#include "dbparentform.h"
#include "dcco.h"
#include "entitylogic.h"
#include "ktflexclass.h"
#include "ktflexdialog.h"
#include "ktflexfield.h"
#include "ktlog2.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqltable.h"
#include "td.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// These names serve both as the table's columns and as the names of the dialog's fields.
const QString kCode = QStringLiteral("SERIE");
const QString kName = QStringLiteral("NOME");

} // namespace

TENTRolEditForm::TENTRolEditForm(TD &td, TDCCO *accounts, QWidget *parent)
    : QDialog(parent)
    , m_td(td)
    , m_accounts(accounts)
    , m_model(new TDataSetModel(this))
    , m_grid(new QTableView(this))
    , m_insert(new QPushButton(QStringLiteral("Inserir novo"), this))
    , m_edit(new QPushButton(QStringLiteral("Editar"), this))
    , m_close(new QPushButton(QStringLiteral("Sair"), this))
{
    setObjectName(QStringLiteral("ENTRolEditForm"));
    setWindowTitle(QStringLiteral("Tipos de entidades/contas"));
    TDataSet &roles = m_td.ENTROL();
    // The table is shared, so it may be open already; it is opened only when needed and stays open
    // when the form goes.
    if (!roles.Active())
        roles.Open();
    m_model->SetDataSet(&roles);
    m_model->SetColumns({kCode, kName, QStringLiteral("UDEF")},
                        {QStringLiteral("Código"), QStringLiteral("Descrição"), QStringLiteral("UDEF")});
    m_grid->setObjectName(QStringLiteral("Tipos"));
    m_grid->setModel(m_model);
    SyncViewWithDataSet(m_grid, m_model);
    SetUpListGrid(m_grid, new QMenu(this));
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(1, 260);

    // Buttons in a QDialog are auto-default, so Enter pressed in the grid would otherwise click
    // one of them.
    for (QPushButton *button : {m_insert, m_edit, m_close})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_insert);
    buttons->addWidget(m_edit);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tipos")));
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(520, 360);

    connect(m_insert, &QPushButton::clicked, this, [this] { RunGuarded([this] { InsertExecute(); }); });
    connect(m_edit, &QPushButton::clicked, this, [this] { RunGuarded([this] { EditExecute(); }); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

TENTRolEditForm::~TENTRolEditForm()
{
    // The role table belongs to the main data module and outlives the grid.
    m_model->SetDataSet(nullptr);
}

// The code and name work both ways: they fill the fields at the start and take the entered texts
// on confirmation. After a cancel they keep what the caller passed in.
bool TENTRolEditForm::RunRoleDialog(const QString &caption, const QString &tip, QString &code, QString &name,
                                    bool editing)
{
    std::unique_ptr<TKTFlexDialogForm> dialog = KTNewFlexDialog(caption, nullptr, QString(), this);
    dialog->SetTip(tip);
    TKTFlexForm &form = dialog->Builder();
    TKTFlexField *codeRow = form.AddField(kCode, QStringLiteral("EDIT"), QStringLiteral("Código"),
                                          QStringLiteral("Código do tipo (3 caracteres)"));
    TKTFlexField *nameRow = form.AddField(kName, QStringLiteral("EDIT"), QStringLiteral("Descrição"));
    codeRow->Editor()->SetAsString(code);
    nameRow->Editor()->SetAsString(name);
    codeRow->SetReadOnly(editing);
    // The row pointers are copied into the check, which is held by the dialog that owns the form
    // they came from. Each attempt clears the earlier errors, sets a text per field and shows one
    // message if either is wrong; the result tells the dialog whether the fields are accepted.
    dialog->SetValidator([codeRow, nameRow](TKTFlexForm &builder) {
        builder.ClearErrors();
        const RoleFieldErrors errors =
            ValidateRoleFields(codeRow->Editor()->GetAsString(), nameRow->Editor()->GetAsString());
        codeRow->SetErrorText(errors.code);
        nameRow->SetErrorText(errors.name);
        if (errors.Any())
            ShowMessage(QString::fromUtf8(kRoleFieldsInError));
        return !errors.Any();
    });
    if (!dialog->Execute(false))
        return false;
    code = codeRow->Editor()->GetAsString();
    name = nameRow->Editor()->GetAsString();
    return true;
}

void TENTRolEditForm::InsertExecute()
{
    QString code;
    QString name;
    if (!RunRoleDialog(QStringLiteral("Novo tipo"), QStringLiteral("Introduza o código e a descrição"), code, name,
                       false))
        return;
    // The dialog checks the code as typed; it is normalized only here, so the table receives the
    // normalized form.
    SaveNew(NormalizeRoleCode(code), name);
    ReloadAccountTypes();
}

// Adds the role as a user role: with UDEF true, EditExecute will later accept it. A failure is
// shown here and not passed on, so the caller still reloads the account types.
void TENTRolEditForm::SaveNew(const QString &code, const QString &name)
{
    TDataSet &roles = m_td.ENTROL();
    try {
        roles.Append();
        roles.FieldByName(kCode)->SetAsString(code);
        roles.FieldByName(kName)->SetAsString(name);
        roles.FieldByName(QStringLiteral("UDEF"))->SetAsBoolean(true);
        roles.Post();
    } catch (const std::exception &e) {
        // A failure after Append can leave the new row pending in the shared table. Cancelling
        // drops it, so that the grid and the table's other users don't meet a half-entered role.
        if (IsEditing(roles))
            roles.Cancel();
        ShowMessage(RoleSaveFailureText(ExceptionClassName(e), ExceptionMessage(e)));
    }
}

void TENTRolEditForm::EditExecute()
{
    TDataSet &roles = m_td.ENTROL();
    if (!roles.Active() || roles.IsEmpty())
        return;
    // Roles without the UDEF mark are refused before the dialog opens. The exception leaves this
    // method, and from a button click it goes to RunGuarded.
    if (!roles.FieldByName(QStringLiteral("UDEF"))->AsBoolean())
        throw EKTRefusal(QString::fromUtf8(kRoleNotEditable));
    QString code = roles.FieldByName(kCode)->AsString();
    QString name = roles.FieldByName(kName)->AsString();
    if (!RunRoleDialog(QStringLiteral("Editar tipo"), QStringLiteral("Altere a descrição do tipo."), code, name, true))
        return;
    // Only the name is written, since the code field was read-only. The table enters edit mode
    // after the dialog is confirmed, so a cancelled dialog leaves no pending edit.
    roles.Edit();
    roles.FieldByName(kName)->SetAsString(name);
    roles.Post();
    ReloadAccountTypes();
}

void TENTRolEditForm::ReloadAccountTypes()
{
    if (m_accounts)
        m_accounts->LoadAccountTypes();
}

void RunEntityRoleEditor(CompanySession *session)
{
    if (!session)
        return;
    // The form keeps references into the session, which must therefore outlive the modal call. A
    // ledger is always passed on this path.
    TENTRolEditForm form(session->Data(), &session->Accounts());
    form.exec();
}

} // namespace tolmar
