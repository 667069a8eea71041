#include "faceditform.h"

#include "datasetmodel.h"
#include "econtrol.h"
#include "empresa.h"
#include "fac.h"
#include "faccopylines.h"
#include "faceditlines.h"
#include "facpay.h"
#include "fieldbindings.h"
#include "globals.h"
#include "ktconfig.h"
#include "ktlog2.h"
#include "payments.h"
#include "prompter.h"
#include "shipaddress.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tolmar {

namespace {

bool CurrentUserIsAdmin()
{
    return Globals().ControlDB && Globals().ControlDB->IsAdmin();
}

} // namespace

TFACEditForm::TFACEditForm(TD &td, TFAC &fac, QWidget *parent)
    : TParentEditRecord(parent), ivaTimer(new QTimer(this)), m_td(td), m_fac(fac), m_session(td, fac)
{
    setObjectName(QStringLiteral("FACEditForm"));
    setWindowTitle(QStringLiteral("Facturação"));
    SetContinueInsert(false);
    Source->SetDataSet(&td.FACTable());
    ivaTimer->setObjectName(QStringLiteral("ivaTimer"));
    ivaTimer->setSingleShot(true);
    ivaTimer->setInterval(100);
    connect(ivaTimer, &QTimer::timeout, this, [this] {
        RunGuarded([this] {
            if (!m_session.IsEditing())
                return;
            m_session.ApplyVatType();
            RefreshView();
        });
    });
    m_paymentDialog = [this](PaymentEntry &entry) { return RunPaymentDialog(entry); };
    m_copyLinesDialog = [this] {
        TFACCopyLinesForm dialog(m_td, m_fac, this);
        dialog.exec();
    };

    m_tabs = new QTabWidget(ContentArea);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_paramsPage = BuildParameters();
    m_transportPage = BuildTransport();
    m_linesPage = BuildLines();
    m_totalsPage = BuildTotals();
    m_paymentsPage = BuildPayments();
    m_historyPage = BuildHistory();
    m_tabs->addTab(m_paramsPage, QStringLiteral("Parâmetros"));
    m_tabs->addTab(m_transportPage, QStringLiteral("Transporte"));
    m_tabs->addTab(m_linesPage, QStringLiteral("Linhas de descrição"));
    m_tabs->addTab(m_totalsPage, QStringLiteral("Totais e Resumos"));
    m_tabs->addTab(m_paymentsPage, QStringLiteral("Pagamento(s)"));
    m_tabs->addTab(m_historyPage, QStringLiteral("Histórico"));

    auto *layout = new QVBoxLayout(ContentArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BuildHeader());
    layout->addWidget(m_tabs, 1);

    // The controls follow the document: its state, its posting and the record shown.
    for (auto signal : {&TDataSource::StateChanged, &TDataSource::RecordChanged, &TDataSource::DataSetChanged})
        connect(Source, signal, this, [this] { ApplyState(); });
    connect(Source, &TDataSource::DataChanged, this, [this](TField *field) {
        if (!field || field->FieldName().compare(QLatin1String("Lancado"), Qt::CaseInsensitive) == 0
            || field->FieldName().compare(QLatin1String("ATDocCodeID"), Qt::CaseInsensitive) == 0)
            ApplyState();
    });
    resize(820, 600);
}

TFACEditForm::~TFACEditForm()
{
    disconnect(Source, nullptr, this, nullptr);
}

// --- building ------------------------------------------------------------------------------------

QWidget *TFACEditForm::Row(const QString &caption, QWidget *control, const QString &name)
{
    auto *row = new QWidget;
    row->setObjectName(name + QStringLiteral("Row"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!caption.isEmpty()) {
        auto *label = new QLabel(caption, row);
        label->setMinimumWidth(120);
        layout->addWidget(label);
    }
    layout->addWidget(control, 1);
    m_rows.insert(name, row);
    return row;
}

QLineEdit *TFACEditForm::Edit(const QString &field, bool readOnly)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(field);
    TFieldBinding *binding = BindLineEdit(edit, Source, field);
    binding->SetReadOnly(readOnly);
    return edit;
}

QComboBox *TFACEditForm::Combo(const QString &field, bool editable)
{
    auto *combo = new QComboBox;
    combo->setObjectName(field);
    combo->setEditable(editable);
    return combo;
}

QCheckBox *TFACEditForm::Check(const QString &caption, const QString &field)
{
    auto *check = new QCheckBox(caption);
    check->setObjectName(field);
    BindCheckBox(check, Source, field);
    return check;
}

QAction *TFACEditForm::AddCommand(QToolBar *bar, const QString &text, const QString &hint, const QString &name,
                                  void (TFACEditForm::*command)())
{
    QAction *a = bar->addAction(text);
    a->setObjectName(name);
    a->setToolTip(hint.isEmpty() ? text : hint);
    connect(a, &QAction::triggered, this, [this, command] { RunGuarded([this, command] { (this->*command)(); }); });
    return a;
}

// Key/name pairs of a small table: the names are the items, the keys their values.
void TFACEditForm::FillChoices(QComboBox *combo, const QString &sql, bool withEmpty)
{
    QVariantList values;
    if (withEmpty) {
        combo->addItem(QString());
        values << QVariant();
    }
    for (const QVariantList &r : m_td.Company().Database().Select(sql)) {
        combo->addItem(r.at(1).toString().trimmed());
        values << r.at(0);
    }
    BindComboBox(combo, Source, combo->objectName(), values);
}

QWidget *TFACEditForm::BuildHeader()
{
    auto *header = new QWidget;
    auto *grid = new QGridLayout(header);
    grid->setContentsMargins(0, 0, 0, 0);
    m_headerLabel = new QLabel(header);
    m_headerLabel->setObjectName(QStringLiteral("headerLabel"));
    QFont bold = m_headerLabel->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    m_headerLabel->setFont(bold);
    m_postButton = new QPushButton(QStringLiteral("Lançar"), header);
    m_postButton->setObjectName(QStringLiteral("postButton"));
    m_postButton->setToolTip(QStringLiteral("Lança o documento nas contas correntes e/ou stocks."));
    m_postButton->setAutoDefault(false);
    connect(m_postButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { PostDocumentCommand(); }); });

    auto *entity = new QWidget(header);
    auto *entityLayout = new QHBoxLayout(entity);
    entityLayout->setContentsMargins(0, 0, 0, 0);
    entityLayout->addWidget(Edit(QStringLiteral("Entidade"), true));
    entityLayout->addWidget(Edit(QStringLiteral("_Entidade"), true), 3);
    auto *currency = new QWidget(header);
    auto *currencyLayout = new QHBoxLayout(currency);
    currencyLayout->setContentsMargins(0, 0, 0, 0);
    currencyLayout->addWidget(Edit(QStringLiteral("Moeda"), true));
    currencyLayout->addWidget(Edit(QStringLiteral("_moeda"), true), 3);
    auto *date = new QDateEdit;
    date->setObjectName(QStringLiteral("Data"));
    date->setCalendarPopup(true);
    BindDateEdit(date, Source, QStringLiteral("Data"));
    auto *posted = Check(QStringLiteral("Doc. Lançado"), QStringLiteral("Lancado"));
    FieldBindingOf(posted)->SetReadOnly(true);
    auto *cancelled = Check(QStringLiteral("Doc. Anulado"), QStringLiteral("ANULADA"));
    FieldBindingOf(cancelled)->SetReadOnly(true);

    grid->addWidget(m_headerLabel, 0, 0, 1, 2);
    grid->addWidget(m_postButton, 0, 3);
    grid->addWidget(Row(QStringLiteral("Entidade"), entity, QStringLiteral("Entidade")), 1, 0, 1, 2);
    grid->addWidget(Row(QStringLiteral("Data"), date, QStringLiteral("Data")), 1, 2, 1, 2);
    grid->addWidget(Row(QStringLiteral("Moeda"), currency, QStringLiteral("Moeda")), 2, 0, 1, 2);
    grid->addWidget(posted, 2, 2);
    grid->addWidget(cancelled, 2, 3);
    return header;
}

QWidget *TFACEditForm::BuildParameters()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Row(QStringLiteral("Motivo do crédito"), Edit(QStringLiteral("ReasonCredit")), QStringLiteral("ReasonCredit")));

    auto *terms = new QWidget;
    auto *termsLayout = new QHBoxLayout(terms);
    termsLayout->setContentsMargins(0, 0, 0, 0);
    QComboBox *dias = Combo(QStringLiteral("Dias"), true);
    dias->addItems({QStringLiteral("0"), QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("90"), QStringLiteral("120")});
    BindComboBox(dias, Source, QStringLiteral("Dias"));
    termsLayout->addWidget(Row(QString(), dias, QStringLiteral("Dias")));
    termsLayout->addWidget(Row(QString(), Edit(QStringLiteral("diastxt")), QStringLiteral("diastxt")), 3);
    termsLayout->addWidget(Row(QString(), Check(QStringLiteral("Esconder"), QStringLiteral("diashide")), QStringLiteral("diashide")));
    layout->addWidget(Row(QStringLiteral("Condições de Venda"), terms, QStringLiteral("CondicoesVenda")));

    // Free text with the names of the billing tables as suggestions.
    const auto listed = [this](const QString &field, TSqlTable &table) {
        QComboBox *combo = Combo(field, true);
        for (table.First(); !table.Eof(); table.Next())
            combo->addItem(table.FieldByName(QStringLiteral("Nome"))->AsString().trimmed());
        BindComboBox(combo, Source, field);
        return combo;
    };
    layout->addWidget(Row(QStringLiteral("Pagamento"), listed(QStringLiteral("PAGAMENTO"), m_fac.FACpagamento()), QStringLiteral("PAGAMENTO")));
    layout->addWidget(Row(QStringLiteral("Banco"), listed(QStringLiteral("Banco"), m_fac.FACbancos()), QStringLiteral("Banco")));
    layout->addWidget(Row(QStringLiteral("Local de Carga"), listed(QStringLiteral("LocalCarga"), m_fac.FAClcarga()), QStringLiteral("LocalCarga")));
    layout->addWidget(Row(QStringLiteral("Local de Descarga"), listed(QStringLiteral("LocalDescarga"), m_fac.FACldescarga()), QStringLiteral("LocalDescarga")));
    layout->addWidget(Row(QStringLiteral("Embarque"), listed(QStringLiteral("Embarque"), m_fac.FACEmbarque()), QStringLiteral("Embarque")));
    layout->addWidget(Row(QStringLiteral("Guia de Remessa"), Edit(QStringLiteral("GuiaRem")), QStringLiteral("GuiaRem")));
    layout->addWidget(Row(QStringLiteral("Data/Hora carga"), Edit(QStringLiteral("hr_carga")), QStringLiteral("hr_carga")));
    layout->addWidget(Row(QStringLiteral("Transporte"), Edit(QStringLiteral("transporte")), QStringLiteral("transporte")));
    auto *obs = new QPlainTextEdit;
    obs->setObjectName(QStringLiteral("Obs"));
    BindPlainTextEdit(obs, Source, QStringLiteral("Obs"));
    layout->addWidget(Row(QStringLiteral("Rodapé"), obs, QStringLiteral("Obs")));

    auto *weights = new QGroupBox(QStringLiteral("Pesos (KG)"));
    auto *weightsLayout = new QHBoxLayout(weights);
    weightsLayout->addWidget(new QLabel(QStringLiteral("Líquido")));
    weightsLayout->addWidget(Edit(QStringLiteral("PesoLiq")));
    weightsLayout->addWidget(new QLabel(QStringLiteral("Bruto")));
    weightsLayout->addWidget(Edit(QStringLiteral("PesoBruto")));
    layout->addWidget(Row(QString(), weights, QStringLiteral("Pesos")));

    QComboBox *signatures = Combo(QStringLiteral("assinatura"), false);
    signatures->addItems({QStringLiteral("A gerência"), QStringLiteral("Encarregado + motorista")});
    BindComboBox(signatures, Source, QStringLiteral("assinatura"), {0, 1});
    layout->addWidget(Row(QStringLiteral("Assinaturas"), signatures, QStringLiteral("assinatura")));
    QComboBox *templ = Combo(QStringLiteral("template"), false);
    FillChoices(templ, QStringLiteral("SELECT SERIE, NOME FROM FACTEMPL ORDER BY NOME"), true);
    layout->addWidget(Row(QStringLiteral("Tipo"), templ, QStringLiteral("template")));
    layout->addStretch(1);
    return page;
}

QWidget *TFACEditForm::BuildTransport()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Row(QStringLiteral("Matrícula / Veículo"), Edit(QStringLiteral("Matricula")), QStringLiteral("Matricula")));
    auto *times = new QGroupBox(QStringLiteral("Início e Fim de Transporte"));
    auto *timesLayout = new QVBoxLayout(times);
    timesLayout->addWidget(Row(QStringLiteral("Início de Transporte"), Edit(QStringLiteral("hr_inicioTransporte")),
                               QStringLiteral("hr_inicioTransporte")));
    timesLayout->addWidget(Row(QStringLiteral("Fim de Transporte (opcional)"), Edit(QStringLiteral("hr_fimTransporte")),
                               QStringLiteral("hr_fimTransporte")));
    auto *note = new QLabel(QStringLiteral("Estes campos podem ser editados depois de lançar o documento. Deixam de estar "
                                           "editáveis após comunicação dos dados à AT."));
    note->setWordWrap(true);
    timesLayout->addWidget(note);
    layout->addWidget(times);
    layout->addWidget(Row(QStringLiteral("Código AT"), Edit(QStringLiteral("ATDocCodeID"), true), QStringLiteral("ATDocCodeID")));

    auto *panels = new QWidget;
    auto *panelsLayout = new QHBoxLayout(panels);
    panelsLayout->setContentsMargins(8, 8, 0, 0);
    m_shipFrom = new TshipAddress(m_td, panels);
    m_shipFrom->setObjectName(QStringLiteral("shipFrom"));
    m_shipTo = new TshipAddress(m_td, panels);
    m_shipTo->setObjectName(QStringLiteral("shipTo"));
    m_shipTo->SetShipTo(true);
    for (TshipAddress *panel : {m_shipFrom, m_shipTo}) {
        panel->SetDataSource(Source);
        panel->BindFields();
        panelsLayout->addWidget(panel, 1);
    }
    layout->addWidget(panels, 1);
    return page;
}

QWidget *TFACEditForm::BuildLines()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_lineBar = new QToolBar(page);
    m_lineBar->setObjectName(QStringLiteral("lineBar"));
    const auto action = [this](const QString &text, const QString &hint, const QString &name, void (TFACEditForm::*command)()) {
        return AddCommand(m_lineBar, text, hint, name, command);
    };
    m_newLine = action(QStringLiteral("Introduzir"), QStringLiteral("Introduzir nova linha de descrição"),
                       QStringLiteral("newLine"), &TFACEditForm::NewLineCommand);
    m_editLine = action(QStringLiteral("Modificar"), QStringLiteral("Modificar linha de descrição"), QStringLiteral("editLine"),
                        &TFACEditForm::EditLineCommand);
    m_deleteLine = action(QStringLiteral("Apagar"), QStringLiteral("Apagar linha de descrição"), QStringLiteral("deleteLine"),
                          &TFACEditForm::DeleteLineCommand);
    m_insertInvoice = action(QStringLiteral("Introduzir factura"), QStringLiteral("Introduz factura na linha de descrição"),
                             QStringLiteral("insertInvoice"), &TFACEditForm::InsertInvoiceCommand);
    m_copyLines = action(QStringLiteral("Copiar Linhas..."), QStringLiteral("Copiar Linhas de outro documento"),
                         QStringLiteral("copyLines"), &TFACEditForm::CopyLinesCommand);
    m_findReplace = action(QStringLiteral("Procurar e substituir"), QStringLiteral("Procurar e substituir texto"),
                           QStringLiteral("findReplace"), &TFACEditForm::FindReplaceCommand);

    m_linesModel = new PrintGridModel(m_fac, this);
    m_lines = new QTableView(page);
    m_lines->setObjectName(QStringLiteral("lines"));
    m_lines->setModel(m_linesModel);
    m_lines->setItemDelegate(new LineItemDelegate(*m_linesModel, m_lines));
    m_lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lines->setShowGrid(false);
    m_lines->setWordWrap(true);
    m_lines->verticalHeader()->hide();
    m_lines->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_lines->verticalHeader()->setMinimumSectionSize(LineItemDelegate::kMinimumRowHeight);
    m_lines->horizontalHeader()->setSectionsClickable(false);
    m_lines->horizontalHeader()->setStretchLastSection(false);
    connect(m_lines->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { RefreshLineList(); });
    connect(m_lines, &QTableView::doubleClicked, this, [this] {
        if (!IsPosted())
            RunGuarded([this] { EditLineCommand(); });
    });

    m_linesSubtotal = new QLabel(page);
    m_linesSubtotal->setObjectName(QStringLiteral("linesSubtotal"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Row(QString(), Check(QStringLiteral("Afectar stocks"), QStringLiteral("AFSTOCKS")), QStringLiteral("AFSTOCKS")));
    bottom->addStretch(1);
    bottom->addWidget(new QLabel(QStringLiteral("Sub-Total")));
    bottom->addWidget(m_linesSubtotal);
    layout->addWidget(m_lineBar);
    layout->addWidget(m_lines, 1);
    layout->addLayout(bottom);
    return page;
}

QWidget *TFACEditForm::BuildTotals()
{
    auto *page = new QWidget;
    auto *columns = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    const auto amount = [](const QString &name) {
        auto *label = new QLabel;
        label->setObjectName(name);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    auto *totals = new QGroupBox(QStringLiteral("Totais"));
    auto *form = new QFormLayout(totals);
    m_subtotalCaption = new QLabel(QStringLiteral("SubTotal"));
    m_subtotalCaption->setObjectName(QStringLiteral("subtotalCaption"));
    m_subtotal = amount(QStringLiteral("subtotalText"));
    form->addRow(m_subtotalCaption, m_subtotal);

    m_discountPanel = new QGroupBox(QStringLiteral("Descontos"));
    m_discountPanel->setObjectName(QStringLiteral("discountPanel"));
    auto *discount = new QHBoxLayout(m_discountPanel);
    discount->addWidget(Row(QStringLiteral("%"), Edit(QStringLiteral("DescontoPerc")), QStringLiteral("DescontoPerc")));
    discount->addWidget(Row(QStringLiteral("Valor"), Edit(QStringLiteral("Desconto")), QStringLiteral("Desconto")));
    form->addRow(m_discountPanel);
    m_incidencia = amount(QStringLiteral("incidenciaText"));
    form->addRow(QStringLiteral("Incidência"), m_incidencia);

    auto *vat = new QGroupBox(QStringLiteral("IVA"));
    auto *vatLayout = new QVBoxLayout(vat);
    QComboBox *tipoIva = Combo(QStringLiteral("TIPOIVA"), false);
    FillChoices(tipoIva, QStringLiteral("SELECT SERIE, NOME FROM IVA ORDER BY SERIE"), true);
    connect(tipoIva, &QComboBox::activated, ivaTimer, qOverload<>(&QTimer::start));
    vatLayout->addWidget(Row(QStringLiteral("Tipo"), tipoIva, QStringLiteral("TIPOIVA")));
    auto *rate = new QWidget;
    auto *rateLayout = new QHBoxLayout(rate);
    rateLayout->setContentsMargins(0, 0, 0, 0);
    rateLayout->addWidget(Row(QStringLiteral("Taxa %"), Edit(QStringLiteral("IvaPerc")), QStringLiteral("IvaPerc")));
    rateLayout->addWidget(Row(QStringLiteral("Valor"), Edit(QStringLiteral("Iva")), QStringLiteral("Iva")));
    vatLayout->addWidget(rate);
    QComboBox *exemption = Combo(QStringLiteral("IVAISE"), false);
    FillChoices(exemption, QStringLiteral("SELECT SERIE, NOME FROM IVAISE ORDER BY SERIE"), true);
    vatLayout->addWidget(Row(QStringLiteral("Motivo da Isenção "), exemption, QStringLiteral("IVAISE")));
    form->addRow(vat);

    m_total = amount(QStringLiteral("totalText"));
    form->addRow(QStringLiteral("TOTAL"), m_total);
    m_saldo = amount(QStringLiteral("saldoText"));
    form->addRow(QStringLiteral("SALDO"), m_saldo);
    m_exchangePanel = new QGroupBox;
    m_exchangePanel->setObjectName(QStringLiteral("exchangePanel"));
    auto *exchange = new QHBoxLayout(m_exchangePanel);
    exchange->addWidget(Row(QStringLiteral("Câmbio: 1 EUR="), Edit(QStringLiteral("Cambio")), QStringLiteral("Cambio")));
    m_exchangePanel->hide();
    form->addRow(m_exchangePanel);
    m_euro = amount(QStringLiteral("euroText"));
    auto *euroRow = Row(QStringLiteral("EURO"), m_euro, QStringLiteral("EURO"));
    euroRow->hide();
    form->addRow(euroRow);
    m_encfinPanel = new QGroupBox(QStringLiteral("Encargos Financeiros"));
    m_encfinPanel->setObjectName(QStringLiteral("encfinPanel"));
    auto *encfin = new QHBoxLayout(m_encfinPanel);
    encfin->addWidget(Row(QStringLiteral("%"), Edit(QStringLiteral("encfinperc")), QStringLiteral("encfinperc")));
    encfin->addWidget(Row(QStringLiteral("Valor"), Edit(QStringLiteral("encfin")), QStringLiteral("encfin")));
    m_encfinPanel->hide();
    form->addRow(m_encfinPanel);
    left->addWidget(totals);
    left->addStretch(1);

    // Leaving a field the totals depend on recomputes them.
    for (const char *field : {"DescontoPerc", "Desconto", "IvaPerc", "Iva", "Cambio", "encfinperc", "encfin"})
        if (auto *edit = page->findChild<QLineEdit *>(QLatin1String(field)))
            connect(edit, &QLineEdit::editingFinished, this, [this] { RunGuarded([this] { TotalsFieldLeft(); }); });

    auto *relatedBox = new QGroupBox(QStringLiteral("Documentos Relacionados"));
    auto *relatedLayout = new QVBoxLayout(relatedBox);
    m_related = new QTreeWidget(relatedBox);
    m_related->setObjectName(QStringLiteral("related"));
    m_related->setRootIsDecorated(false);
    m_related->setHeaderLabels({QStringLiteral("Data"), QStringLiteral("Documento"), QStringLiteral("Valor")});
    connect(m_related, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { RunGuarded([this, item] { OpenRelatedDocument(item); }); });
    auto *refresh = new QPushButton(QStringLiteral("Actualizar"), relatedBox);
    refresh->setObjectName(QStringLiteral("relatedRefresh"));
    refresh->setAutoDefault(false);
    connect(refresh, &QPushButton::clicked, this, [this] { RunGuarded([this] { FillRelatedDocuments(); }); });
    relatedLayout->addWidget(m_related, 1);
    relatedLayout->addWidget(refresh, 0, Qt::AlignRight);
    right->addWidget(relatedBox, 1);

    m_linkBox = new QGroupBox(QStringLiteral("Referente a"));
    m_linkBox->setObjectName(QStringLiteral("linkBox"));
    auto *linkLayout = new QHBoxLayout(m_linkBox);
    m_linkLabel = new QLabel(m_linkBox);
    m_linkLabel->setObjectName(QStringLiteral("linkLabel"));
    connect(m_linkLabel, &QLabel::linkActivated, this, [this] { RunGuarded([this] { OpenReferencedDocument(); }); });
    auto *unlink = new QPushButton(QStringLiteral("Apagar ligação"), m_linkBox);
    unlink->setObjectName(QStringLiteral("deleteLink"));
    unlink->setAutoDefault(false);
    connect(unlink, &QPushButton::clicked, this, [this] { RunGuarded([this] { DeleteLinkCommand(); }); });
    linkLayout->addWidget(m_linkLabel, 1);
    linkLayout->addWidget(unlink);
    right->addWidget(m_linkBox);

    auto *options = new QGroupBox(QStringLiteral("Outras opções"));
    auto *optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(Check(QStringLiteral("Factura liquidada"), QStringLiteral("ispaga")));
    auto *note = new QLabel(QStringLiteral("Usar esta opção só quando a factura foi liquidada sem recibo por via de outro "
                                           "comprovativo de pagamento."));
    note->setWordWrap(true);
    optionsLayout->addWidget(note);
    right->addWidget(Row(QString(), options, QStringLiteral("ispaga")));

    auto *internal = new QGroupBox(QStringLiteral("Campos de controle interno"));
    auto *internalLayout = new QVBoxLayout(internal);
    internalLayout->addWidget(Row(QStringLiteral("Resumo do documento"), Edit(QStringLiteral("Resumo")), QStringLiteral("Resumo")));
    QComboBox *project = Combo(QStringLiteral("Proj"), false);
    FillChoices(project, QStringLiteral("SELECT SERIE, NOME FROM PROJ ORDER BY NOME"), true);
    internalLayout->addWidget(Row(QStringLiteral("Projecto"), project, QStringLiteral("Proj")));
    right->addWidget(internal);
    right->addWidget(Row(QString(), Check(QStringLiteral("RC Ign."), QStringLiteral("RECIBO_IGNORADO")),
                         QStringLiteral("RECIBO_IGNORADO")));
    return page;
}

QWidget *TFACEditForm::BuildPayments()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_paymentBar = new QToolBar(page);
    m_paymentBar->setObjectName(QStringLiteral("paymentBar"));
    AddCommand(m_paymentBar, QStringLiteral("Introduzir"), QString(), QStringLiteral("addPayment"),
               &TFACEditForm::AddPaymentCommand);
    AddCommand(m_paymentBar, QStringLiteral("Modificar"), QString(), QStringLiteral("editPayment"), &TFACEditForm::EditPayment);
    AddCommand(m_paymentBar, QStringLiteral("Apagar"), QString(), QStringLiteral("deletePayment"),
               &TFACEditForm::DeletePaymentCommand);

    m_paySource = new TDataSource(&m_td.FACPAY(), this);
    m_payModel = new TDataSetModel(m_paySource, this);
    m_payModel->SetColumns({QStringLiteral("METODO"), QStringLiteral("DT"), QStringLiteral("VALOR")},
                           {QStringLiteral("Meio de Pagamento"), QStringLiteral("Data"), QStringLiteral("Valor")});
    QHash<QString, QString> names;
    for (const PaymentMethod &m : PaymentMethods(m_td))
        names.insert(m.id, m.nome);
    m_payModel->SetDisplayFormat(QStringLiteral("METODO"),
                                 [names](const QVariant &value, int) { return names.value(value.toString(), value.toString()); });
    m_payments = new QTableView(page);
    m_payments->setObjectName(QStringLiteral("payments"));
    m_payments->setModel(m_payModel);
    m_payments->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_payments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_payments->horizontalHeader()->setStretchLastSection(true);
    SyncViewWithDataSet(m_payments, m_payModel);
    connect(m_payments, &QTableView::doubleClicked, this, [this] { RunGuarded([this] { EditPayment(); }); });
    layout->addWidget(m_paymentBar);
    layout->addWidget(m_payments, 1);
    return page;
}

QWidget *TFACEditForm::BuildHistory()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_auditSource = new TDataSource(&m_td.FACAudit(), this);
    auto *model = new TDataSetModel(m_auditSource, this);
    model->SetColumns({QStringLiteral("DT"), QStringLiteral("USER"), QStringLiteral("DESCR")},
                      {QStringLiteral("Data"), QStringLiteral("Utilizador"), QStringLiteral("Descritivo")});
    auto *audit = new QTableView(page);
    audit->setObjectName(QStringLiteral("audit"));
    audit->setModel(model);
    audit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    audit->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(audit, 1);
    layout->addWidget(Row(QStringLiteral("Hash/assinatura do documento"), Edit(QStringLiteral("signature"), true),
                          QStringLiteral("signature")));
    auto *signtext = new QPlainTextEdit;
    signtext->setObjectName(QStringLiteral("signtext"));
    BindPlainTextEdit(signtext, Source, QStringLiteral("signtext"))->SetReadOnly(true);
    signtext->setMaximumHeight(60);
    layout->addWidget(Row(QStringLiteral("Texto de assinatura"), signtext, QStringLiteral("signtext")));
    return page;
}

// --- state and rules -------------------------------------------------------------------------------

void TFACEditForm::SetEnabledLook(QWidget *widget, bool enabled)
{
    if (!widget)
        return;
    widget->setEnabled(enabled);
    QPalette p = widget->palette();
    p.setColor(QPalette::Base, palette().color(enabled ? QPalette::Base : QPalette::Button));
    widget->setPalette(p);
}

void TFACEditForm::SetupForDocumentType()
{
    TSqlTable &doc = m_td.FACTable();
    m_type = m_session.DocType();
    const QString title = m_td.DocTypeName(m_type);
    setWindowTitle(title);
    m_headerLabel->setText(title + QLatin1Char(' ') + doc.FieldByName(QStringLiteral("Numero"))->AsString()
                           + QLatin1Char(' ') + doc.FieldByName(QStringLiteral("SUFIXO"))->AsString());
    BuildLineColumns();
    m_exchangePanel->show();
    m_setUp = true;
    ApplyState();
    RefreshView();
    RestoreColumnWidths();
    RefreshLineList();
    FillRelatedDocuments();
    m_tabs->setCurrentWidget(m_linesPage);
}

void TFACEditForm::ApplyState()
{
    if (!m_setUp || m_applying || !Source->Active() || m_td.FACTable().IsEmpty())
        return;
    m_applying = true;
    SetPostedState(m_session.IsPosted());
    m_applying = false;
}

void TFACEditForm::SetPostedState(bool posted)
{
    const EditorUiRules r = computeUiRules(m_type, CurrentUserIsAdmin(), posted, m_session.IsPvp(), m_session.HasAtCode());
    m_rules = r;
    const auto enable = [this](std::initializer_list<const char *> names, bool on) {
        for (const char *name : names)
            SetEnabledLook(m_rows.value(QLatin1String(name)), on);
    };
    const auto show = [this](std::initializer_list<const char *> names, bool on) {
        for (const char *name : names)
            if (QWidget *row = m_rows.value(QLatin1String(name)))
                row->setVisible(on);
    };
    // The VAT amount is always computed.
    SetEnabledLook(m_rows.value(QStringLiteral("Iva")), false);
    enable({"Data"}, r.dataEnabled);
    enable({"Dias"}, r.diasEnabled);
    enable({"PAGAMENTO", "Banco"}, r.pagamentoBancoEnabled);
    enable({"LocalCarga", "LocalDescarga", "Embarque", "Pesos"}, r.placesEnabled);
    enable({"GuiaRem"}, r.guiaRemEnabled);
    enable({"Obs", "assinatura", "template", "diastxt", "diashide", "hr_carga", "transporte"}, r.otherParamsEnabled);
    enable({"DescontoPerc"}, r.descontoPercEnabled);
    enable({"Desconto"}, r.descontoEnabled);
    enable({"IvaPerc", "TIPOIVA", "IVAISE"}, r.vatEnabled);
    enable({"encfinperc", "encfin", "Cambio"}, r.encfinEnabled);
    enable({"AFSTOCKS"}, r.afStocksEnabled);
    enable({"Matricula"}, !posted);
    enable({"hr_inicioTransporte", "hr_fimTransporte"}, r.transportTimesEnabled);
    show({"ReasonCredit"}, r.reasonCreditVisible);
    show({"LocalCarga", "LocalDescarga"}, r.placeCombosVisible);
    show({"AFSTOCKS"}, r.afStocksVisible);
    show({"ispaga"}, r.ispagaVisible);
    show({"RECIBO_IGNORADO"}, r.rcIgnoradoVisible);
    m_discountPanel->setVisible(r.discountPanelVisible);
    m_subtotalCaption->setText(r.subtotalCaption);
    for (TshipAddress *panel : {m_shipFrom, m_shipTo})
        panel->SetEditable(r.transportEditable);

    m_tabs->setTabVisible(m_tabs->indexOf(m_transportPage), r.transportTabVisible);
    m_tabs->setTabVisible(m_tabs->indexOf(m_paymentsPage), r.paymentsTabVisible);
    m_tabs->setTabVisible(m_tabs->indexOf(m_historyPage), r.historyTabVisible);
    m_lineBar->setVisible(r.lineToolbarVisible);
    m_newLine->setEnabled(r.introduzirEnabled);
    m_insertInvoice->setEnabled(r.introduzirFacturaEnabled);
    m_copyLines->setEnabled(r.copyLinesEnabled);
    m_paymentBar->setVisible(r.paymentsToolbarVisible);
    m_postButton->setEnabled(r.postEnabled);
}

// --- view ------------------------------------------------------------------------------------------

void TFACEditForm::RefreshView()
{
    TSqlTable &doc = m_td.FACTable();
    if (!doc.Active() || doc.IsEmpty())
        return;
    m_fac.BuildPrintGrid();
    const auto field = [&doc](const char *name) { return doc.FieldByName(QLatin1String(name)); };
    const QString tipoIva = field("TIPOIVA")->AsString().trimmed();
    const bool rated = !tipoIva.isEmpty() && tipoIva != QLatin1String("ISE");
    m_rows.value(QStringLiteral("IvaPerc"))->setVisible(rated);
    m_rows.value(QStringLiteral("Iva"))->setVisible(rated);
    m_rows.value(QStringLiteral("IVAISE"))->setVisible(!rated);

    const int selected = m_lines->currentIndex().row();
    m_linesModel->Reload();
    if (selected > 0 && m_linesModel->rowCount() > 0)
        m_lines->selectRow(qMin(selected, m_linesModel->rowCount() - 1));

    const QString moeda = field("Moeda")->AsString();
    const Currency total = field("Total")->AsCurrency();
    const QString subtotal = m_td.FormatAmountWithCode(moeda, field("Parcial")->AsCurrency());
    m_subtotal->setText(subtotal);
    m_linesSubtotal->setText(subtotal);
    m_incidencia->setText(m_td.FormatAmountWithCode(moeda, field("Incidencia")->AsCurrency()));
    m_total->setText(m_td.FormatAmountWithCode(moeda, total));
    m_euro->setText(m_td.FormatAmountWithCode(QStringLiteral("EUR"), m_td.ToEuro(moeda, total)));
    m_saldo->setText(m_td.FormatAmountWithCode(field("MOESALDO")->AsString(), field("Saldo")->AsCurrency()));

    const int link = field("DocLink")->AsInteger();
    m_linkBox->setVisible(link > 0);
    if (link > 0)
        m_linkLabel->setText(QStringLiteral("<a href=\"#\">")
                             + m_td.DObjName(QStringLiteral("FAC") + QString::number(link)).toHtmlEscaped()
                             + QStringLiteral("</a>"));
}

void TFACEditForm::RecalcTotals()
{
    m_session.RecalcTotals();
}

void TFACEditForm::ValidateHeader()
{
    m_session.ValidateHeader();
}

void TFACEditForm::AskLoadDateTime()
{
    m_session.AskLoadDateTime();
}

void TFACEditForm::TotalsFieldLeft()
{
    if (!m_session.IsEditing())
        return;
    RecalcTotals();
    RefreshView();
}

void TFACEditForm::showEvent(QShowEvent *event)
{
    TParentEditRecord::showEvent(event);
    if (!event->spontaneous())
        RunGuarded([this] { SetupForDocumentType(); });
}

void TFACEditForm::PostClick()
{
    // The control being edited hands its value to the record before the checks read it.
    m_tabs->setFocus();
    ValidateHeader();
    TParentEditRecord::PostClick();
    m_session.AfterSave();
    RefreshView();
}

void TFACEditForm::done(int result)
{
    if (m_setUp && isVisible())
        StoreColumnWidths();
    TParentEditRecord::done(result);
}

// --- lines -----------------------------------------------------------------------------------------

void TFACEditForm::BuildLineColumns()
{
    const QList<LineColumn> columns = buildLineColumns(m_td.Company().Profile(), m_type);
    for (const LineColumn &c : columns)
        LogObjectMsg(QStringLiteral("Adding column #") + QString::number(c.number) + QStringLiteral(": ") + c.name, this);
    m_linesModel->SetColumns(columns);
    m_lines->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int i = 0; i < columns.size(); ++i)
        m_lines->setColumnWidth(i, columns.at(i).number == 4 ? 300 : 80);
}

void TFACEditForm::RestoreColumnWidths()
{
    TKTConfig *store = Globals().ProgramConfig.get();
    if (!store)
        return;
    for (int i = 0; i < m_linesModel->columnCount(); ++i)
        if (const int width = store->ReadInteger(lineColumnWidthKey(m_type, i)); width != 0)
            m_lines->setColumnWidth(i, width);
}

void TFACEditForm::StoreColumnWidths()
{
    TKTConfig *store = Globals().ProgramConfig.get();
    if (!store)
        return;
    for (int i = 0; i < m_linesModel->columnCount(); ++i)
        store->WriteInteger(lineColumnWidthKey(m_type, i), m_lines->columnWidth(i));
}

void TFACEditForm::RefreshLineList()
{
    m_lines->resizeRowsToContents();
}

QString TFACEditForm::SelectedLineKey() const
{
    const QModelIndex current = m_lines->currentIndex();
    return current.isValid() ? m_linesModel->index(current.row(), 0).data(Qt::UserRole).toString() : QString();
}

void TFACEditForm::AfterLinesChanged()
{
    RefreshView();
    RefreshLineList();
}

void TFACEditForm::NewLineCommand()
{
    m_session.NewLine(windowTitle());
    AfterLinesChanged();
}

void TFACEditForm::EditLineCommand()
{
    const QString key = SelectedLineKey();
    if (key.isEmpty())
        return;
    m_session.EditLine(key);
    AfterLinesChanged();
}

void TFACEditForm::DeleteLineCommand()
{
    const QString key = SelectedLineKey();
    if (!key.isEmpty() && m_session.DeleteLine(key))
        AfterLinesChanged();
}

void TFACEditForm::InsertInvoiceCommand()
{
    if (m_session.InsertInvoiceLine(windowTitle()))
        AfterLinesChanged();
}

void TFACEditForm::CopyLinesCommand()
{
    m_session.PrepareCopyLines();
    // The lines may have changed even when the dialog failed half-way.
    const auto refresh = [this] {
        RecalcTotals();
        AfterLinesChanged();
    };
    try {
        m_copyLinesDialog();
    } catch (...) {
        refresh();
        throw;
    }
    refresh();
}

void TFACEditForm::FindReplaceCommand()
{
    FindReplaceDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (m_session.ReplaceInLines(dialog.FindText(), dialog.ReplaceText()) >= 0)
        AfterLinesChanged();
}

// --- posting, links, related documents ---------------------------------------------------------------

void TFACEditForm::PostDocumentCommand()
{
    m_session.Post();
    TSqlTable &doc = m_td.FACTable();
    m_headerLabel->setText(m_td.DocTypeName(m_type) + QLatin1Char(' ') + doc.FieldByName(QStringLiteral("Numero"))->AsString()
                           + QLatin1Char(' ') + doc.FieldByName(QStringLiteral("SUFIXO"))->AsString());
    ApplyState();
    RefreshView();
}

void TFACEditForm::FillRelatedDocuments()
{
    m_related->clear();
    for (const RelatedDocument &d : m_session.RelatedDocuments(&m_deliveryNotes)) {
        auto *item = new QTreeWidgetItem(m_related);
        item->setText(0, d.data.isValid() ? d.data.toString(QStringLiteral("dd-MM-yyyy")) : QString());
        item->setText(1, d.tipo + QLatin1Char(' ') + d.numero + QLatin1Char(' ') + d.sufixo);
        item->setText(2, m_td.FormatAmountWithCode(d.moeda, d.amount));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, Qt::UserRole, d.serie);
    }
}

void TFACEditForm::OpenRelatedDocument(QTreeWidgetItem *item)
{
    if (!item || !m_session.CanOpenRelated())
        return;
    JumpToRecord(QStringLiteral("FAC") + QString::number(item->data(0, Qt::UserRole).toInt()));
}

void TFACEditForm::OpenReferencedDocument()
{
    const int link = m_td.FACTable().FieldByName(QStringLiteral("DocLink"))->AsInteger();
    if (link > 0)
        JumpToRecord(QStringLiteral("FAC") + QString::number(link));
}

void TFACEditForm::DeleteLinkCommand()
{
    if (!m_session.DeleteLink())
        return;
    FillRelatedDocuments();
    RefreshView();
}

// --- payments ----------------------------------------------------------------------------------------

bool TFACEditForm::RunPaymentDialog(PaymentEntry &entry)
{
    TFACPAYForm dialog(m_td, this);
    dialog.SetMethod(entry.method);
    dialog.SetDate(entry.date);
    dialog.SetAmount(entry.amount);
    dialog.exec();
    if (!dialog.Accepted())
        return false;
    entry = {dialog.GetMethod(), dialog.GetDate(), dialog.GetAmount()};
    return true;
}

void TFACEditForm::AddPaymentCommand()
{
    m_session.AddPayment(m_paymentDialog);
}

void TFACEditForm::EditPayment()
{
    m_session.EditPayment(m_paymentDialog);
}

void TFACEditForm::DeletePaymentCommand()
{
    m_session.DeletePayment();
}

} // namespace tolmar
