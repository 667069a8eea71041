/*
 * Builds the window that edits a company's invoicing, printing and integration settings. The
 * constructor places the controls page by page, entering them in the base's binding table, and
 * loads them at the end; the base then carries values between the controls and the settings in
 * memory. The Qor connection text needs more than that table gives: it is masked when loaded and
 * put together again on saving from the text kept in m_storedConnection. The templates page is
 * outside the table and works directly on the company's template data set.
 */
#include "setupprogramform.h"

#include "datasetmodel.h"
#include "empresa.h"
#include "integqor.h"
#include "ktconfig.h"
#include "ktwin7.h"
#include "mainform.h"
#include "companysession.h"
#include "openers.h"
#include "prompter.h"
#include "setuplogic.h"
#include "sqltable.h"
#include "td.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tolmar {

namespace {

const QString kTemplateEditor = QStringLiteral("TFacTemplForm");
const QString kQorConnectionKey = QStringLiteral("integ\\qordb");
const QString kSeparatorKey = QStringLiteral("pro\\codigos\\separador");

} // namespace

// The base keeps a reference to the settings and the save function captures td by reference, so td
// has to outlive the window.
TSetupProgramForm::TSetupProgramForm(TD &td, QWidget *parent)
    : TSetupParent(td.CompanyConfig(), [&td] { td.SaveCompanyConfig(); }, parent), m_td(td)
{
    setObjectName(QStringLiteral("SetupProgramForm"));
    setWindowTitle(QStringLiteral("Configurações: Geral"));
    testConnection = [](const TKTConfig &settings) { return TestQorConnection(settings); };

    // The order of these calls fixes the tab indexes: product codes at 0, the three invoicing
    // pages at 1 to 3, templates at 4 and integration at 5.
    BuildProductCodesPage();
    BuildInvoicingPages();
    BuildTemplatesPage();
    BuildIntegrationPage();
    Pages()->setCurrentIndex(1);

    SetVistaFonts(this);
    // Hidden but still bound, so a save writes back the value that was loaded. ControlFor gives
    // null for an unbound key, so this has to come after BuildInvoicingPages.
    if (!PricesWithVatShown(td.Company().Profile()))
        ControlFor(QStringLiteral("fac\\calcpvp"))->setVisible(false);
    // Runs this class's override, which uses m_separator, m_qorConnection, m_integType and the two
    // groups; they are null until the pages are built.
    LoadControls();
    resize(680, 540);
}

TSetupProgramForm::~TSetupProgramForm() = default;

// The key doubles as the object name, so a box can be found by the setting it edits. The layout
// may be a page or a row within one.
QCheckBox *TSetupProgramForm::BoundCheck(const QString &caption, const QString &key, QLayout *layout)
{
    auto *box = new QCheckBox(caption, this);
    box->setObjectName(key);
    layout->addWidget(box);
    Bind(box, key, SetupKind::Check);
    return box;
}

// Creates and binds the edit but leaves placing it to the caller; one not added to a layout would
// sit in the window's top left corner.
QLineEdit *TSetupProgramForm::BoundEdit(const QString &key)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(key);
    Bind(edit, key, SetupKind::Edit);
    return edit;
}

void TSetupProgramForm::BuildProductCodesPage()
{
    QVBoxLayout *page = AddPage(QStringLiteral("Codificação de Produtos"), QStringLiteral("tsProductCodes"));
    BoundCheck(QStringLiteral("Calcular automáricamente códigos de produtos"), QStringLiteral("pro\\codigos\\auto"), page);
    auto *row = new QHBoxLayout;
    BoundCheck(QStringLiteral("Usar separador:"), QStringLiteral("pro\\codigos\\usarseparador"), row);
    m_separator = BoundEdit(kSeparatorKey);
    m_separator->setMaxLength(1);
    m_separator->setMaximumWidth(30);
    row->addWidget(m_separator);
    row->addStretch();
    page->addLayout(row);
    page->addStretch();
    // Kept for its settings; the page is not offered.
    Pages()->setTabVisible(0, false);
}

void TSetupProgramForm::BuildInvoicingPages()
{
    QVBoxLayout *notes = AddPage(QStringLiteral("Facturação"), QStringLiteral("tsFacturacao"));
    const std::pair<const char *, const char *> memos[] = {
        {"Observações (Facturas Nacionais)", "fac\\obsnac"},
        {"Observações (Facturas Intracomunitárias)", "fac\\obscom"},
        {"Observações (Facturas Exportação)", "fac\\obsexp"},
    };
    // The table holds plain char text, so captions such as "Observações" have to be read as UTF-8.
    // The key serves as object name and setting in one.
    for (const auto &[caption, key] : memos) {
        notes->addWidget(new QLabel(QString::fromUtf8(caption), this));
        auto *memo = new QPlainTextEdit(this);
        memo->setObjectName(QString::fromUtf8(key));
        notes->addWidget(memo);
        Bind(memo, QString::fromUtf8(key), SetupKind::Memo);
    }

    QVBoxLayout *printing = AddPage(QStringLiteral("Facturação (2)"), QStringLiteral("tsFacturacao2"));
    // Chosen nowhere any more, but still carried: new documents take their grouping from it.
    auto *grouping = new SetupRadioGroup(QStringLiteral("Agrupar por"), {}, this);
    grouping->setObjectName(QStringLiteral("fac\\agrupar"));
    grouping->setVisible(false);
    printing->addWidget(grouping);
    Bind(grouping, QStringLiteral("fac\\agrupar"), SetupKind::Radio);
    // Shown greyed: the user sees the stored state, and a save writes that same state back.
    BoundCheck(QStringLiteral("Usar escalas de cinzento nas linhas de descrição"), QStringLiteral("fac\\grayscale"), printing)
        ->setEnabled(false);
    BoundCheck(QStringLiteral("Distinguir entre Originais e Cópias na impressão"), QStringLiteral("fac\\originais"), printing);
    auto *vatRow = new QHBoxLayout;
    auto *vatLabel = new QLabel(QStringLiteral("IVA (%)"), this);
    QLineEdit *vat = BoundEdit(QStringLiteral("fac\\iva"));
    vatLabel->setVisible(false);
    vat->setVisible(false);
    vatRow->addWidget(vatLabel);
    vatRow->addWidget(vat);
    printing->addLayout(vatRow);
    BoundCheck(QStringLiteral("Usar linhas separadoras nas linhas de descrição"), QStringLiteral("fac\\linhas"), printing);
    auto *fontGroup = new QGroupBox(QStringLiteral("Tipo de letra nas linhas de descrição (click para alterar)"), this);
    auto *panel = new SetupFontPanel(QStringLiteral("Linha de descrição - Euro - €"), fontGroup);
    panel->setObjectName(QStringLiteral("fac\\fonte"));
    (new QVBoxLayout(fontGroup))->addWidget(panel);
    printing->addWidget(fontGroup);
    Bind(panel, QStringLiteral("fac\\fonte"), SetupKind::Font);
    printing->addStretch();

    QVBoxLayout *numbering = AddPage(QStringLiteral("Facturação (3)"), QStringLiteral("tsFacturacao3"));
    auto *suffixes = new QGroupBox(QStringLiteral("Sufixos na numeração dos documentos"), this);
    auto *suffixLayout = new QVBoxLayout(suffixes);
    BoundCheck(QStringLiteral("Numerações independentes"), QStringLiteral("fac\\sufix\\numeracoes"), suffixLayout);
    auto *suffixFields = new QGridLayout;
    const std::pair<const char *, const char *> origins[] = {
        {"Nacionais", "fac\\sufix\\nac"}, {"Comunitarias", "fac\\sufix\\com"}, {"Exportação", "fac\\sufix\\exp"}};
    int column = 0;
    for (const auto &[caption, key] : origins) {
        suffixFields->addWidget(new QLabel(QString::fromUtf8(caption), this), 0, column);
        suffixFields->addWidget(BoundEdit(QString::fromUtf8(key)), 1, column);
        ++column;
    }
    suffixLayout->addLayout(suffixFields);
    numbering->addWidget(suffixes);
    BoundCheck(QStringLiteral("Numeração nova em cada novo ano"), QStringLiteral("fac\\resetnumano"), numbering);
    BoundCheck(QStringLiteral("Imprimir totais por unidade de medida"), QStringLiteral("fac\\totalmed"), numbering);
    // The caption is a negation and the box maps straight to its key: a tick stores "T" for not
    // rounding. The same holds for fac\calchme and gr\hidevalues below.
    BoundCheck(QStringLiteral("Não arredondar valores nas linhas de descrição"), QStringLiteral("fac\\notround"), numbering);
    BoundCheck(QStringLiteral("Forçar casas décimais no preço unitário"), QStringLiteral("fac\\precunit_forcedecimals"),
               numbering);
    auto *decimals = new QFormLayout;
    decimals->addRow(QStringLiteral("Casas décimais"), BoundEdit(QStringLiteral("fac\\precunit_decimals")));
    numbering->addLayout(decimals);
    BoundCheck(QStringLiteral("Não calcular facturas em dívida na primeira página "), QStringLiteral("fac\\calchme"),
               numbering);
    BoundCheck(QStringLiteral("Não imprimir valores em guias de remessa"), QStringLiteral("gr\\hidevalues"), numbering);
    BoundCheck(QStringLiteral("Permitir a emissão de facturas c/IVA incluído"), QStringLiteral("fac\\calcpvp"), numbering);
    numbering->addStretch();
}

// Nothing here is bound, so "&Ok" and "&Cancelar" have no say over the templates; the buttons act
// on the data set at once.
void TSetupProgramForm::BuildTemplatesPage()
{
    QVBoxLayout *page = AddPage(QStringLiteral("Tipos de Facturas"), QStringLiteral("tsTiposFacturas"));
    TSqlTable &templates = m_td.FACTempl();
    // The table comes from TD and may already be open, in which case it is used as it stands. This
    // window does not close it.
    if (!templates.Active())
        templates.Open();
    m_templateModel = new TDataSetModel(this);
    m_templateModel->SetDataSet(&templates);
    m_templateModel->SetColumns({QStringLiteral("NOME"), QStringLiteral("SERIEFAC")},
                                {QStringLiteral("Nome"), QStringLiteral("Série")});
    m_templates = new QTableView(this);
    m_templates->setObjectName(QStringLiteral("grdTemplates"));
    m_templates->setModel(m_templateModel);
    m_templates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_templates->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_templates->setSelectionMode(QAbstractItemView::SingleSelection);
    m_templates->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_templates->verticalHeader()->hide();
    SyncViewWithDataSet(m_templates, m_templateModel);
    page->addWidget(m_templates, 1);

    m_newTemplate = new QPushButton(QStringLiteral("Novo"), this);
    m_newTemplate->setObjectName(QStringLiteral("btnNovo"));
    m_editTemplate = new QPushButton(QStringLiteral("Editar"), this);
    m_editTemplate->setObjectName(QStringLiteral("btnEditar"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_newTemplate);
    buttons->addWidget(m_editTemplate);
    buttons->addStretch();
    page->addLayout(buttons);
    connect(m_newTemplate, &QPushButton::clicked, this, [this] { Guarded([this] { NewTemplateClick(); }); });
    connect(m_editTemplate, &QPushButton::clicked, this, [this] { Guarded([this] { EditTemplateClick(); }); });
}

void TSetupProgramForm::BuildIntegrationPage()
{
    QVBoxLayout *page = AddPage(QStringLiteral("Integração"), QStringLiteral("tsIntegracao"));
    // The item's position is what gets stored: 0 for no integration, 1 Excel, 2 Qor, 3 XNET.
    // Inserting or reordering items would change the meaning of settings already saved.
    m_integType = new SetupRadioGroup(QStringLiteral("Tipo de Integração"),
                                      {QStringLiteral("Sem integração"), QStringLiteral("Excel"), QStringLiteral("Qor"),
                                       QStringLiteral("XNET")},
                                      this);
    m_integType->setObjectName(QStringLiteral("integ\\type"));
    page->addWidget(m_integType);
    Bind(m_integType, QStringLiteral("integ\\type"), SetupKind::Radio);
    // The signal reports choices by the user, so LoadControls calls ShowIntegrationGroups itself
    // for the loaded value.
    connect(m_integType, &SetupRadioGroup::Clicked, this, &TSetupProgramForm::ShowIntegrationGroups);

    m_qorGroup = new QGroupBox(QStringLiteral("Qor"), this);
    m_qorGroup->setObjectName(QStringLiteral("grpQor"));
    auto *qor = new QFormLayout(m_qorGroup);
    m_qorConnection = BoundEdit(kQorConnectionKey);
    qor->addRow(QStringLiteral("String de conexão Qor"), m_qorConnection);
    qor->addRow(QStringLiteral("Código do Fundo"), BoundEdit(QStringLiteral("integ\\fimserie")));
    m_test = new QPushButton(QStringLiteral("Testar"), m_qorGroup);
    m_test->setObjectName(QStringLiteral("btnTestar"));
    qor->addRow(m_test);
    page->addWidget(m_qorGroup);
    connect(m_test, &QPushButton::clicked, this, [this] { Guarded([this] { TestClick(); }); });

    m_xnetGroup = new QGroupBox(QStringLiteral("XNet"), this);
    m_xnetGroup->setObjectName(QStringLiteral("grpXNet"));
    (new QFormLayout(m_xnetGroup))->addRow(QStringLiteral("URI"), BoundEdit(QStringLiteral("integ\\xneturl")));
    page->addWidget(m_xnetGroup);

    auto *note = new QLabel(QStringLiteral("nota: é necessário reiniciar o programa depois de alterar estas definições"), this);
    note->setObjectName(QStringLiteral("lblNota"));
    page->addWidget(note);
    page->addStretch();
}

void TSetupProgramForm::LoadControls()
{
    TSetupParent::LoadControls();
    m_separator->setText(SeparatorShown(m_separator->text()));
    // The full text is taken from the settings, not from the field, because the field is about to
    // hold the masked form and saving needs the original.
    m_storedConnection = Settings().ReadString(kQorConnectionKey);
    m_qorConnection->setText(MaskedConnectionText(m_storedConnection));
    ShowIntegrationGroups(m_integType->ItemIndex());
}

void TSetupProgramForm::SaveControls()
{
    // Writes the connection field as shown, mask included; the lines below must follow it to put
    // the real text under the same key.
    TSetupParent::SaveControls();
    // Keeping the result lets a second save build on the first: after "Testar" and then "&Ok", the
    // field is compared with the text the test stored.
    m_storedConnection =
        ProtectQorConnectionText(ConnectionTextToStore(m_qorConnection->text(), m_storedConnection));
    Settings().WriteString(kQorConnectionKey, m_storedConnection);
}

// Visibility alone changes; fields in a hidden group stay bound, so switching the type back and
// forth loses nothing typed.
void TSetupProgramForm::ShowIntegrationGroups(int type)
{
    m_qorGroup->setVisible(QorGroupShown(type));
    m_xnetGroup->setVisible(XNetGroupShown(type));
}

void TSetupProgramForm::TestClick()
{
    // The test is given the settings and not the controls, so the values on screen have to be
    // written to memory first. The file is not saved here.
    SaveControls();
    ShowMessage(testConnection(Settings()));
}

void TSetupProgramForm::NewTemplateClick()
{
    QString name;
    if (!InputQuery(QStringLiteral("Novo tipo de factura"), QStringLiteral("Nome"), name) || name.isEmpty())
        return;
    TSqlTable &templates = m_td.FACTempl();
    // Nothing is appended until a name is given. From here the data set holds an unfinished record
    // until Post or Cancel ends it.
    templates.Append();
    try {
        templates.FieldByName(QStringLiteral("NOME"))->SetAsString(name);
        templates.Post();
    } catch (...) {
        // Drops the half-made record when the name is refused or the post fails, then passes the
        // error on to the caller; otherwise the next action on the data set would meet an
        // unfinished row.
        templates.Cancel();
        throw;
    }
    Openers().Open(kTemplateEditor);
}

void TSetupProgramForm::EditTemplateClick()
{
    if (m_td.FACTempl().IsEmpty())
        return;
    Openers().Open(kTemplateEditor);
}

void RegisterSetupWindows()
{
    // The main window is looked up at each opening, not at registration, so this may be called
    // before it exists. Without a window or a session the request does nothing.
    Openers().RegisterOpener(QStringLiteral("TSetupProgramForm"), [] {
        TMainForm *main = TMainForm::Instance();
        if (!main || !main->Session())
            return;
        TSetupProgramForm form(main->Session()->Data(), main);
        form.exec();
    });
}

} // namespace tolmar
