/*
 * Builds and runs the form that edits one record of the data module's entity table. Most controls
 * are bound to Source by field name, so their values travel through the bindings. The role check
 * boxes are not: LoadRoles() fills them from the ROLES text, a click on one starts an edit, and
 * PostClick() composes the text again before the record is posted. Phones and e-mails are grids on
 * their own tables, opened when the form is shown and hidden while the entity is still being
 * inserted.
 */
#include "enteditform.h"

#include "detailgrid.h"
#include "entitylogic.h"
#include "fieldbindings.h"
#include "letterforms.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace tolmar {

namespace {

QGroupBox *Group(const QString &title, QWidget *parent)
{
    auto *group = new QGroupBox(title, parent);
    return group;
}

} // namespace

TENTEditForm::TENTEditForm(TD &td, QWidget *parent) : TParentEditRecord(parent), m_td(td)
{
    setObjectName(QStringLiteral("ENTEditForm"));
    setWindowTitle(QStringLiteral("Entidades"));
    SetContinueInsert(false);
    BuildControls();
    // The controls are bound before the source gets its table. The role boxes have no binding, so
    // they are filled by hand straight after.
    Source->SetDataSet(&m_td.EntTable());
    LoadRoles();
    resize(760, 620);
}

TENTEditForm::~TENTEditForm()
{
    // The entity table outlives the editor: its bindings must stop listening first.
    Source->SetDataSet(nullptr);
}

// The widgets are created without a parent; the layouts and the tab widget adopt them, which is
// how the form comes to delete them.
void TENTEditForm::BuildControls()
{
    m_serie = new QLineEdit;
    m_serie->setObjectName(QStringLiteral("Serie"));
    m_nome = new QLineEdit;
    m_nome->setObjectName(QStringLiteral("Nome"));
    m_contacto = new QLineEdit;
    m_contacto->setObjectName(QStringLiteral("Contacto"));
    BindLineEdit(m_serie, Source, QStringLiteral("Serie"))->SetReadOnly(true);
    BindLineEdit(m_nome, Source, QStringLiteral("Nome"));
    BindLineEdit(m_contacto, Source, QStringLiteral("Contacto"));

    auto *top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Nº")), 0, 0);
    top->addWidget(m_serie, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Nome")), 0, 2);
    top->addWidget(m_nome, 0, 3);
    top->addWidget(new QLabel(QStringLiteral("Contacto")), 1, 2);
    top->addWidget(m_contacto, 1, 3);
    top->setColumnStretch(3, 1);
    m_serie->setMaximumWidth(80);

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->addTab(BuildContactsPage(), QStringLiteral("Contactos"));
    m_obs = new QPlainTextEdit;
    m_obs->setObjectName(QStringLiteral("Obs"));
    BindPlainTextEdit(m_obs, Source, QStringLiteral("Obs"));
    m_pages->addTab(m_obs, QStringLiteral("Observações"));
    // The letters of the entity have their own page, not shown as a tab.
    m_letters = new TLettersPage(m_td);
    const int letters = m_pages->addTab(m_letters, QStringLiteral("Documentos (msword)"));
    // Hiding only the tab leaves the page owned by the tab widget, so Letters() stays valid.
    m_pages->setTabVisible(letters, false);

    auto *layout = new QVBoxLayout(ContentArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_pages, 1);
}

QWidget *TENTEditForm::BuildContactsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Contactos"));

    QGroupBox *address = Group(QStringLiteral("Morada"), page);
    m_morada = new QPlainTextEdit;
    m_morada->setObjectName(QStringLiteral("Morada"));
    m_morada->setMaximumHeight(60);
    m_zipcode = new QLineEdit;
    m_zipcode->setObjectName(QStringLiteral("Zipcode"));
    // Looking post codes up is not offered.
    m_procurar = new QPushButton(QStringLiteral("Procurar"));
    m_procurar->setEnabled(false);
    m_procurar->hide();
    m_pais = new QComboBox;
    // FillLookup() uses the object name as the field name, so it must be set before that call, and
    // a new name here would bind another field.
    m_pais->setObjectName(QStringLiteral("CodPais"));
    BindPlainTextEdit(m_morada, Source, QStringLiteral("Morada"));
    BindLineEdit(m_zipcode, Source, QStringLiteral("Zipcode"));
    FillLookup(m_pais, QStringLiteral("SELECT Serie, Nome FROM PAI ORDER BY Nome COLLATE NOCASE"), QString(), {});
    auto *zip = new QHBoxLayout;
    zip->addWidget(m_zipcode, 1);
    zip->addWidget(m_procurar);
    auto *addressForm = new QFormLayout(address);
    addressForm->addRow(m_morada);
    addressForm->addRow(QStringLiteral("C.P."), zip);
    addressForm->addRow(QStringLiteral("País"), m_pais);

    QGroupBox *internet = Group(QStringLiteral("Internet"), page);
    m_homepage = new QLineEdit;
    m_homepage->setObjectName(QStringLiteral("Homepage"));
    BindLineEdit(m_homepage, Source, QStringLiteral("Homepage"));
    (new QFormLayout(internet))->addRow(m_homepage);

    QGroupBox *currency = Group(QStringLiteral("Moeda"), page);
    m_moeda = new QComboBox;
    m_moeda->setObjectName(QStringLiteral("Moeda"));
    // In SQL, joining text with a null gives null. COALESCE keeps a currency without a name in the
    // list with a usable text: EUR then reads "EUR - ".
    FillLookup(m_moeda, QStringLiteral("SELECT Serie, Serie || ' - ' || COALESCE(Nome, '') FROM MOE ORDER BY Serie"),
               QString(), {});
    (new QFormLayout(currency))->addRow(m_moeda);

    QGroupBox *other = Group(QStringLiteral("Outros dados"), page);
    m_contrib = new QLineEdit;
    m_contrib->setObjectName(QStringLiteral("Contrib"));
    BindLineEdit(m_contrib, Source, QStringLiteral("Contrib"));
    m_isencao = new QComboBox;
    m_isencao->setObjectName(QStringLiteral("IVAISE"));
    // This lookup passes its own text and the value 0 for the case of no exemption, where the
    // other lookups pass a null value.
    FillLookup(m_isencao, QStringLiteral("SELECT SERIE, NOME FROM IVAISE ORDER BY SERIE"),
               QStringLiteral("- Sem isenção -"), 0);
    auto *otherForm = new QFormLayout(other);
    otherForm->addRow(QStringLiteral("Contr."), m_contrib);
    otherForm->addRow(QStringLiteral("Isenção, IVA"), m_isencao);

    m_phonesGroup = Group(QStringLiteral("Telefones"), page);
    // The table may still be closed here. Until showEvent() opens it, the grid's add and delete do
    // nothing, since TDetailGrid works only on an active table.
    m_phones = new TDetailGrid(&m_td.PhonesTable(),
                               {QStringLiteral("Descr"), QStringLiteral("Pais"), QStringLiteral("Zona"),
                                QStringLiteral("Telefone")},
                               {QStringLiteral("Descr"), QStringLiteral("Pais"), QStringLiteral("Zona"),
                                QStringLiteral("Telefone")},
                               m_phonesGroup);
    m_phones->setObjectName(QStringLiteral("Telefones"));
    // Only the first three columns get a starting width; the fourth, the number itself, is the
    // last section and stretches over what remains.
    for (const auto &[column, width] : {std::pair{0, 90}, std::pair{1, 45}, std::pair{2, 45}})
        m_phones->Grid()->setColumnWidth(column, width);
    (new QVBoxLayout(m_phonesGroup))->addWidget(m_phones);

    m_emailsGroup = Group(QStringLiteral("Emails"), page);
    m_emails = new TDetailGrid(&m_td.EmailsTable(), {QStringLiteral("Descr"), QStringLiteral("Email")},
                               {QStringLiteral("Descr"), QStringLiteral("Email")}, m_emailsGroup);
    m_emails->setObjectName(QStringLiteral("Emails"));
    (new QVBoxLayout(m_emailsGroup))->addWidget(m_emails);

    // The stock module is always on: the default price table is always offered.
    QGroupBox *prices = Group(QStringLiteral("Tabela de preços \"default\""), page);
    m_protbl = new QComboBox;
    m_protbl->setObjectName(QStringLiteral("PROTBL"));
    m_protbl->setPlaceholderText(QStringLiteral("< ESCOLHA UMA TABELA DE PREÇOS >"));
    FillLookup(m_protbl, QStringLiteral("SELECT SERIE, NOME FROM PROTBL ORDER BY NOME COLLATE NOCASE"), QString(), {});
    (new QFormLayout(prices))->addRow(m_protbl);

    m_doclang = new QComboBox;
    m_doclang->setObjectName(QStringLiteral("DOCLANG"));
    m_doclang->addItems({QStringLiteral("Português"), QStringLiteral("Inglês")});
    // Texts and codes are paired by position: the first item, Português, is stored as pt and the
    // second, Inglês, as en. A new language must go into both lists at the same place.
    BindComboBox(m_doclang, Source, QStringLiteral("DOCLANG"), {QStringLiteral("pt"), QStringLiteral("en")});
    auto *language = new QFormLayout;
    language->addRow(QStringLiteral("Idioma p/documentos"), m_doclang);

    m_rolesGroup = Group(QStringLiteral("Tipo de Entidade"), page);
    m_client = new QCheckBox(QStringLiteral("Cliente"));
    m_supplier = new QCheckBox(QStringLiteral("Fornecedor"));
    m_bank = new QCheckBox(QStringLiteral("Banco / conta bancária"));
    auto *roles = new QVBoxLayout(m_rolesGroup);
    for (QCheckBox *box : {m_client, m_supplier, m_bank}) {
        roles->addWidget(box);
        // clicked is sent for the user's clicks but not for setChecked(), so filling the boxes in
        // LoadRoles() does not start an edit, as toggled would.
        connect(box, &QCheckBox::clicked, this, [this] { RunGuarded([this] { RoleClicked(); }); });
    }

    auto *left = new QVBoxLayout;
    left->addWidget(address);
    left->addWidget(internet);
    left->addWidget(currency);
    left->addWidget(other);
    left->addWidget(prices);
    left->addLayout(language);
    left->addWidget(m_rolesGroup);
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(m_phonesGroup, 1);
    right->addWidget(m_emailsGroup, 1);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
    return page;
}

void TENTEditForm::FillLookup(QComboBox *combo, const QString &sql, const QString &emptyText, const QVariant &emptyValue)
{
    // The query runs once, while the controls are being built.
    BindLookupComboBox(combo, Source, combo->objectName(), m_td.DB().Select(sql), emptyText, emptyValue);
}

void TENTEditForm::SetDefaults()
{
    // Source must already have its dataset, as it is used without a test. The boxes are loaded
    // again afterwards because no binding carries the new ROLES text to them.
    Source->DataSet()->FieldByName(QStringLiteral("ROLES"))->SetAsString(QStringLiteral("[CL]"));
    LoadRoles();
}

void TENTEditForm::LoadRoles()
{
    // The field may not be found; the roles are then read from an empty text instead of through a
    // null pointer.
    TField *roles = Source->FindField(QStringLiteral("ROLES"));
    const EntityRoleFlags flags = ReadRoleFlags(roles ? roles->AsString() : QString());
    // While this is set RoleClicked() returns at once, so showing the stored roles can never count
    // as a change by the user.
    m_loadingRoles = true;
    m_client->setChecked(flags.client);
    m_supplier->setChecked(flags.supplier);
    m_bank->setChecked(flags.bank);
    m_loadingRoles = false;
}

void TENTEditForm::RoleClicked()
{
    // One edit is enough: when the record is already being edited or inserted, the tick simply
    // waits in its box.
    if (m_loadingRoles || IsEditing() || !Source->Active())
        return;
    // The click only opens the edit. ROLES itself is not written until PostClick(), which does
    // nothing for a record that is not being edited.
    Source->DataSet()->Edit();
}

void TENTEditForm::ShowDetails(bool shown)
{
    m_phonesGroup->setVisible(shown);
    m_emailsGroup->setVisible(shown);
}

void TENTEditForm::showEvent(QShowEvent *event)
{
    TParentEditRecord::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored.
    // Going on would jump back to the first page and reload the roles over ticks not yet saved.
    if (event->spontaneous())
        return;
    // Opening the tables can throw, and an exception must not leave an event handler called by Qt.
    RunGuarded([this] {
        TDataSet *ent = Source->DataSet();
        // A new entity has no number yet for its phones and e-mails.
        ShowDetails(!ent || ent->State() != TDataSetState::dsInsert);
        // A table that is already open is left alone.
        for (TDataSet *detail : {static_cast<TDataSet *>(&m_td.PhonesTable()), static_cast<TDataSet *>(&m_td.EmailsTable())})
            if (!detail->Active())
                detail->Open();
        m_pages->setCurrentIndex(0);
        LoadRoles();
    });
}

void TENTEditForm::PostClick()
{
    TDataSet *ent = Source->DataSet();
    // With nothing to save, the accounts are not synchronised either.
    if (!ent || !IsEditing())
        return;
    TField *roles = ent->FieldByName(QStringLiteral("ROLES"));
    // This must come before Post() so that the roles are stored with the rest of the record. The
    // text is composed from the current ROLES together with the three boxes.
    roles->SetAsString(ComposeRoles(roles->AsString(),
                                    {m_client->isChecked(), m_supplier->isChecked(), m_bank->isChecked()}));
    // If the table refuses the record, the exception skips the two steps below: the accounts stay
    // as they were and the details of a new entity stay hidden.
    ent->Post();
    // The accounts follow the stored roles, so this has to wait until the record is posted.
    m_td.SyncEntityAccounts();
    // The entity is stored now, so its phones and e-mails can be entered without reopening the
    // form.
    ShowDetails(true);
}

void TENTEditForm::CancelClick()
{
    // The base class goes first, so that the boxes are read from ROLES as it stands after the
    // cancel, not from the abandoned edit.
    TParentEditRecord::CancelClick();
    LoadRoles();
}

// The form's own IsEditing() asks about the entity and hides the free function of that name, hence
// the tolmar:: prefix to ask about a detail table.
void TENTEditForm::done(int result)
{
    // An edit left in a detail grid is not stored behind the user's back.
    for (TDataSet *detail : {static_cast<TDataSet *>(&m_td.PhonesTable()), static_cast<TDataSet *>(&m_td.EmailsTable())})
        if (tolmar::IsEditing(*detail))
            detail->Cancel();
    // The base class ends the dialog only after both detail tables are out of edit, whatever the
    // result.
    TParentEditRecord::done(result);
}

} // namespace tolmar
