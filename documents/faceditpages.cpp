// The pages of the document editor: its controls, each bound to a field of the current document,
// and the toolbars of its lines and payments.

#include "faceditform.h"

#include "datasetmodel.h"
#include "empresa.h"
#include "fac.h"
#include "faceditlines.h"
#include "fieldbindings.h"
#include "payments.h"
#include "shipaddress.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"
#include "ktwin7.h"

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
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tolmar {

// Wraps a control in a widget of its own and files that widget in m_rows, so hiding or disabling
// the row takes the caption along. Names must be unique across all pages, because a second insert
// under the same name replaces the first. The row's object name gets the suffix "Row", so "Data"
// gives "DataRow" and does not clash with the control called "Data".
QWidget *TFACEditForm::Row(const QString &caption, QWidget *control, const QString &name)
{
    auto *row = new QWidget;
    row->setObjectName(name + QStringLiteral("Row"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a caption no label is made and the control takes the full width; nested rows and
    // group boxes use this.
    if (!caption.isEmpty()) {
        auto *label = new QLabel(caption, row);
        label->setMinimumWidth(120);
        layout->addWidget(label);
    }
    layout->addWidget(control, 1);
    m_rows.insert(name, row);
    return row;
}

// The object name is the field name, and BuildTotals relies on that to find its edits again. The
// edit has no parent until the caller puts it in a layout, so each one returned must be placed.
QLineEdit *TFACEditForm::Edit(const QString &field, bool readOnly)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(field);
    TFieldBinding *binding = BindLineEdit(edit, Source, field);
    // Read-only is set through the binding and not on the widget itself.
    binding->SetReadOnly(readOnly);
    return edit;
}

// Unlike Edit and Check, this makes no binding. The callers fill the list first and then bind,
// either with a list of values or without one.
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
    // The payment commands pass no hint and so show their own text as tooltip.
    a->setToolTip(hint.isEmpty() ? text : hint);
    // The member pointer is captured by value, so the action can call it long after this method
    // has returned. RunGuarded keeps an exception from travelling out through Qt's signal
    // delivery.
    connect(a, &QAction::triggered, this, [this, command] { RunGuarded([this, command] { (this->*command)(); }); });
    return a;
}

// Key/name pairs of a small table: the names are the items, the keys their values.
void TFACEditForm::FillChoices(QComboBox *combo, const QString &sql, bool withEmpty)
{
    // This list runs parallel to the combo's items: entry i is the value of item i. With an empty
    // item and the rows (1, A) and (2, B) the items are blank, A, B and the values null, 1, 2, so
    // both must be extended together.
    QVariantList values;
    if (withEmpty) {
        combo->addItem(QString());
        values << QVariant();
    }
    // The query has to select the key first and the name second. It runs once, while the page is
    // built, so later changes to the table do not reach this combo.
    for (const QVariantList &r : m_td.Company().Database().Select(sql)) {
        combo->addItem(r.at(1).toString().trimmed());
        values << r.at(0);
    }
    // The combo's object name serves as the field name, so the combo has to come from Combo() or
    // be named after its field beforehand.
    BindComboBox(combo, Source, combo->objectName(), values);
}

// Builds the part that identifies the document and its main buttons. The widget is returned
// without a parent, as in the other Build methods, so the caller has to place it. The controls are
// bound to Source, which must exist by now.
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
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a field could
    // then post the document. Print and preview are treated the same way below.
    m_postButton->setAutoDefault(false);
    connect(m_postButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { PostDocumentCommand(); }); });

    auto *entity = new QWidget(header);
    auto *entityLayout = new QHBoxLayout(entity);
    entityLayout->setContentsMargins(0, 0, 0, 0);
    // Code and description share one row, so a rule applied to "Entidade" covers both. The stretch
    // of 3 gives the second edit most of the width.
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
    // The box shows the state and cannot set it: posting goes through PostDocumentCommand.
    FieldBindingOf(posted)->SetReadOnly(true);
    auto *cancelled = Check(QStringLiteral("Doc. Anulado"), QStringLiteral("ANULADA"));
    // The connection that follows uses clicked, which Qt emits for the user's clicks and not when
    // code sets the state. Loading a cancelled document therefore does not start CancelCommand.
    FieldBindingOf(cancelled)->SetReadOnly(true);
    // A click on the box asks to cancel the document; the box itself only shows the state.
    connect(cancelled, &QCheckBox::clicked, this, [this] { RunGuarded([this] { CancelCommand(); }); });

    grid->addWidget(m_headerLabel, 0, 0, 1, 2);
    m_printButton = new QPushButton(QStringLiteral("Imprimir"), header);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setAutoDefault(false);
    connect(m_printButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { PrintCommand(); }); });
    m_previewButton = new QPushButton(QStringLiteral("Visualizar"), header);
    m_previewButton->setObjectName(QStringLiteral("previewButton"));
    m_previewButton->setToolTip(QStringLiteral("Visualizar a impressão"));
    m_previewButton->setAutoDefault(false);
    connect(m_previewButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { PreviewCommand(); }); });
    auto *commands = new QWidget(header);
    auto *commandsLayout = new QHBoxLayout(commands);
    commandsLayout->setContentsMargins(0, 0, 0, 0);
    commandsLayout->addWidget(m_printButton);
    commandsLayout->addWidget(m_previewButton);
    commandsLayout->addWidget(m_postButton);
    grid->addWidget(commands, 0, 2, 1, 2, Qt::AlignRight);
    grid->addWidget(Row(QStringLiteral("Entidade"), entity, QStringLiteral("Entidade")), 1, 0, 1, 2);
    grid->addWidget(Row(QStringLiteral("Data"), date, QStringLiteral("Data")), 1, 2, 1, 2);
    grid->addWidget(Row(QStringLiteral("Moeda"), currency, QStringLiteral("Moeda")), 2, 0, 1, 2);
    grid->addWidget(posted, 2, 2);
    grid->addWidget(cancelled, 2, 3);
    return header;
}

// Lays out the header fields one row per field or group, because the rules switch them separately
// by document type and state.
QWidget *TFACEditForm::BuildParameters()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // computeUiRules shows this row for credit notes (NC) alone, and also when they are posted.
    layout->addWidget(Row(QStringLiteral("Motivo do crédito"), Edit(QStringLiteral("ReasonCredit")), QStringLiteral("ReasonCredit")));

    auto *terms = new QWidget;
    auto *termsLayout = new QHBoxLayout(terms);
    termsLayout->setContentsMargins(0, 0, 0, 0);
    // Editable, so day counts other than the five offered can be typed. No value list is given to
    // the binding, unlike the combos filled by FillChoices.
    QComboBox *dias = Combo(QStringLiteral("Dias"), true);
    dias->addItems({QStringLiteral("0"), QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("90"), QStringLiteral("120")});
    BindComboBox(dias, Source, QStringLiteral("Dias"));
    // The three controls have rows of their own inside the "CondicoesVenda" row because their
    // rules differ: on an open credit note diasEnabled is false while otherParamsEnabled, which
    // covers diastxt and diashide, is true.
    termsLayout->addWidget(Row(QString(), dias, QStringLiteral("Dias")));
    termsLayout->addWidget(Row(QString(), Edit(QStringLiteral("diastxt")), QStringLiteral("diastxt")), 3);
    termsLayout->addWidget(Row(QString(), Check(QStringLiteral("Esconder"), QStringLiteral("diashide")), QStringLiteral("diashide")));
    layout->addWidget(Row(QStringLiteral("Condições de Venda"), terms, QStringLiteral("CondicoesVenda")));

    // Free text with the names of the billing tables as suggestions.
    const auto listed = [this](const QString &field, TSqlTable &table) {
        QComboBox *combo = Combo(field, true);
        // First() is needed because these are TFAC's shared tables and may stand on any record.
        // The loop leaves the cursor past the last one, so nothing may count on the table's
        // position afterwards.
        for (table.First(); !table.Eof(); table.Next())
            combo->addItem(table.FieldByName(QStringLiteral("Nome"))->AsString().trimmed());
        // Bound after the names are in the list, and without values, since the field holds free
        // text and not a key.
        BindComboBox(combo, Source, field);
        return combo;
    };
    layout->addWidget(Row(QStringLiteral("Pagamento"), listed(QStringLiteral("PAGAMENTO"), m_fac.FACpagamento()), QStringLiteral("PAGAMENTO")));
    layout->addWidget(Row(QStringLiteral("Banco"), listed(QStringLiteral("Banco"), m_fac.FACbancos()), QStringLiteral("Banco")));
    // The two place rows are for types without a transport tab. For GR and GT placeCombosVisible
    // is false and the address panels built in BuildTransport take over.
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
    // Both weights sit in one row, so a single switch, placesEnabled, covers them.
    layout->addWidget(Row(QString(), weights, QStringLiteral("Pesos")));

    QComboBox *signatures = Combo(QStringLiteral("assinatura"), false);
    signatures->addItems({QStringLiteral("A gerência"), QStringLiteral("Encarregado + motorista")});
    // The values pair with the items by position: "A gerência" is 0 and "Encarregado + motorista"
    // is 1. Reordering the items without the values would change the meaning of stored documents.
    BindComboBox(signatures, Source, QStringLiteral("assinatura"), {0, 1});
    layout->addWidget(Row(QStringLiteral("Assinaturas"), signatures, QStringLiteral("assinatura")));
    QComboBox *templ = Combo(QStringLiteral("template"), false);
    // The empty first item lets a document have no template. The key kept in the field is SERIE;
    // NOME is what the user sees and what the list is sorted by.
    FillChoices(templ, QStringLiteral("SELECT SERIE, NOME FROM FACTEMPL ORDER BY NOME"), true);
    layout->addWidget(Row(QStringLiteral("Tipo"), templ, QStringLiteral("template")));
    // Takes up the spare height so the rows stay together at the top.
    layout->addStretch(1);
    return page;
}

// Builds the tab that transport documents (GR, GT) use: vehicle, times, tax authority code and the
// two address panels. Its parts follow different locks, so they are kept in separate rows.
QWidget *TFACEditForm::BuildTransport()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // Follows transportEditable and so closes when the document is posted.
    layout->addWidget(Row(QStringLiteral("Matrícula / Veículo"), Edit(QStringLiteral("Matricula")), QStringLiteral("Matricula")));
    auto *times = new QGroupBox(QStringLiteral("Início e Fim de Transporte"));
    auto *timesLayout = new QVBoxLayout(times);
    // The time rows follow transportTimesEnabled, which looks at the tax authority's code and not
    // at the posted state. They therefore need to be separate from the vehicle row, which closes
    // earlier.
    timesLayout->addWidget(Row(QStringLiteral("Início de Transporte"), Edit(QStringLiteral("hr_inicioTransporte")),
                               QStringLiteral("hr_inicioTransporte")));
    timesLayout->addWidget(Row(QStringLiteral("Fim de Transporte (opcional)"), Edit(QStringLiteral("hr_fimTransporte")),
                               QStringLiteral("hr_fimTransporte")));
    auto *note = new QLabel(QStringLiteral("Estes campos podem ser editados depois de lançar o documento. Deixam de estar "
                                           "editáveis após comunicação dos dados à AT."));
    note->setWordWrap(true);
    timesLayout->addWidget(note);
    layout->addWidget(times);
    auto *code = new QWidget;
    auto *codeLayout = new QHBoxLayout(code);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->addWidget(Edit(QStringLiteral("ATDocCodeID"), true), 1);
    m_saftButton = new QPushButton(QStringLiteral("Criar SAF-T"), code);
    m_saftButton->setObjectName(QStringLiteral("transportSaft"));
    connect(m_saftButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaftCommand(); }); });
    m_webServiceButton = new QPushButton(QStringLiteral("WebService"), code);
    m_webServiceButton->setObjectName(QStringLiteral("webService"));
    connect(m_webServiceButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { WebServiceCommand(); }); });
    m_phoneCodeButton = new QPushButton(QStringLiteral("Cód. Telefone"), code);
    m_phoneCodeButton->setObjectName(QStringLiteral("phoneCode"));
    connect(m_phoneCodeButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { PhoneCodeCommand(); }); });
    // The order of this list is also the order of the buttons from left to right.
    for (QPushButton *button : {m_saftButton, m_webServiceButton, m_phoneCodeButton}) {
        button->setAutoDefault(false);
        codeLayout->addWidget(button);
    }
    layout->addWidget(Row(QStringLiteral("Código AT"), code, QStringLiteral("ATDocCodeID")));

    auto *panels = new QWidget;
    auto *panelsLayout = new QHBoxLayout(panels);
    panelsLayout->setContentsMargins(8, 8, 0, 0);
    m_shipFrom = new TshipAddress(m_td, panels);
    m_shipFrom->setObjectName(QStringLiteral("shipFrom"));
    m_shipTo = new TshipAddress(m_td, panels);
    m_shipTo->setObjectName(QStringLiteral("shipTo"));
    // Both panels are given the same Source below, so this flag is what sets the second one apart.
    // It is set before BindFields runs.
    m_shipTo->SetShipTo(true);
    for (TshipAddress *panel : {m_shipFrom, m_shipTo}) {
        // The source goes in before the fields are bound to it.
        panel->SetDataSource(Source);
        panel->BindFields();
        panelsLayout->addWidget(panel, 1);
    }
    layout->addWidget(panels, 1);
    return page;
}

// Builds the lines tab: toolbar, table, stock option and subtotal. The table reads the print grid
// through PrintGridModel and is not bound to Source; changes are made through the toolbar
// commands.
QWidget *TFACEditForm::BuildLines()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_lineBar = new QToolBar(page);
    m_lineBar->setObjectName(QStringLiteral("lineBar"));
    const auto action = [this](const QString &text, const QString &hint, const QString &name, void (TFACEditForm::*command)()) {
        return AddCommand(m_lineBar, text, hint, name, command);
    };
    // The actions are kept in members because the rules treat them one by one: introduzirEnabled
    // is off for NC and ND, while introduzirFacturaEnabled is on for RC, NC and ND.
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

    // The model starts with no columns and no rows, so the table stays blank until SetColumns and
    // Reload have been called.
    m_linesModel = new PrintGridModel(m_fac, this);
    m_lines = new QTableView(page);
    m_lines->setObjectName(QStringLiteral("lines"));
    m_lines->setModel(m_linesModel);
    // A view does not take ownership of its delegate, so m_lines is made the parent to have it
    // deleted with the view.
    m_lines->setItemDelegate(new LineItemDelegate(*m_linesModel, m_lines));
    m_lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // LineItemDelegate draws its own row lines and separators, and the view's grid would double
    // them.
    m_lines->setShowGrid(false);
    // Needed for more than drawing: with word wrap on, QTableView passes the column's width in the
    // option, and sizeHint measures the description against that width.
    m_lines->setWordWrap(true);
    m_lines->verticalHeader()->hide();
    // Row heights come from the delegate's sizeHint, so a long description makes its row taller.
    // The minimum set next matches the delegate's 18 pixels, so header and delegate agree on the
    // lowest height.
    m_lines->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_lines->verticalHeader()->setMinimumSectionSize(LineItemDelegate::kMinimumRowHeight);
    m_lines->horizontalHeader()->setSectionsClickable(false);
    // Each column keeps the width it was given, including the last one.
    m_lines->horizontalHeader()->setStretchLastSection(false);
    // A new width can change where the description wraps, and with it the row heights. The signal
    // also fires when code sets a width, so RefreshLineList must tolerate being called during such
    // a change.
    connect(m_lines->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { RefreshLineList(); });
    connect(m_lines, &QTableView::doubleClicked, this, [this] {
        // Posting hides the toolbar but not the table, so the double click needs its own check.
        if (!IsPosted())
            RunGuarded([this] { EditLineCommand(); });
    });

    // A plain label with no binding: its text stays as it is until the form writes it.
    m_linesSubtotal = new QLabel(page);
    m_linesSubtotal->setObjectName(QStringLiteral("linesSubtotal"));
    auto *bottom = new QHBoxLayout;
    // The row lets afStocksVisible hide the box for types such as RC or NC, and afStocksEnabled
    // lock it on a posted document.
    bottom->addWidget(Row(QString(), Check(QStringLiteral("Afectar stocks"), QStringLiteral("AFSTOCKS")), QStringLiteral("AFSTOCKS")));
    bottom->addStretch(1);
    bottom->addWidget(new QLabel(QStringLiteral("Sub-Total")));
    bottom->addWidget(m_linesSubtotal);
    layout->addWidget(m_lineBar);
    layout->addWidget(m_lines, 1);
    layout->addLayout(bottom);
    return page;
}

// Builds two columns: amounts, VAT and charges on the left; related documents, the link and
// internal fields on the right. Editable inputs are bound to Source, while the computed results
// are plain labels the form has to fill after each calculation.
QWidget *TFACEditForm::BuildTotals()
{
    auto *page = new QWidget;
    auto *columns = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    // Both columns are attached to the page at once, so a widget added to either of them becomes a
    // descendant of the page straight away.
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // Makes a right-aligned label for an amount. Its object name is the one handle to it besides
    // the member that keeps the pointer.
    const auto amount = [](const QString &name) {
        auto *label = new QLabel;
        label->setObjectName(name);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    auto *totals = new QGroupBox(QStringLiteral("Totais"));
    auto *form = new QFormLayout(totals);
    // The caption is a label of its own because subtotalCaption changes it to "SubTotal (IVA
    // incluído)" on PVP documents.
    m_subtotalCaption = new QLabel(QStringLiteral("SubTotal"));
    m_subtotalCaption->setObjectName(QStringLiteral("subtotalCaption"));
    m_subtotal = amount(QStringLiteral("subtotalText"));
    form->addRow(m_subtotalCaption, m_subtotal);

    // The group is kept in a member so discountPanelVisible can remove it whole for receipts and
    // PVP documents, while the two rows inside carry the posted lock.
    m_discountPanel = new QGroupBox(QStringLiteral("Descontos"));
    m_discountPanel->setObjectName(QStringLiteral("discountPanel"));
    auto *discount = new QHBoxLayout(m_discountPanel);
    // The percentage wins over the amount beside it: with 10 here and 5.00 there, a subtotal of
    // 150.00 gets a discount of 15.00.
    discount->addWidget(Row(QStringLiteral("%"), Edit(QStringLiteral("DescontoPerc")), QStringLiteral("DescontoPerc")));
    discount->addWidget(Row(QStringLiteral("Valor"), Edit(QStringLiteral("Desconto")), QStringLiteral("Desconto")));
    form->addRow(m_discountPanel);
    m_incidencia = amount(QStringLiteral("incidenciaText"));
    form->addRow(QStringLiteral("Incidência"), m_incidencia);

    auto *vat = new QGroupBox(QStringLiteral("IVA"));
    auto *vatLayout = new QVBoxLayout(vat);
    QComboBox *tipoIva = Combo(QStringLiteral("TIPOIVA"), false);
    FillChoices(tipoIva, QStringLiteral("SELECT SERIE, NOME FROM IVA ORDER BY SERIE"), true);
    // The change is handled when the timer runs out, after the combo's own handlers have returned.
    // The signal comes from a choice by the user, not from loading a record, and a new choice
    // restarts a running timer. QTimer::start has overloads, so the one without arguments must be
    // named.
    connect(tipoIva, &QComboBox::activated, ivaTimer, qOverload<>(&QTimer::start));
    vatLayout->addWidget(Row(QStringLiteral("Tipo"), tipoIva, QStringLiteral("TIPOIVA")));
    auto *rate = new QWidget;
    auto *rateLayout = new QHBoxLayout(rate);
    rateLayout->setContentsMargins(0, 0, 0, 0);
    // Rate and amount have separate rows because vatEnabled covers the rate, the VAT type and the
    // exemption but has no say over the amount.
    rateLayout->addWidget(Row(QStringLiteral("Taxa %"), Edit(QStringLiteral("IvaPerc")), QStringLiteral("IvaPerc")));
    rateLayout->addWidget(Row(QStringLiteral("Valor"), Edit(QStringLiteral("Iva")), QStringLiteral("Iva")));
    vatLayout->addWidget(rate);
    QComboBox *exemption = Combo(QStringLiteral("IVAISE"), false);
    // The empty item is needed: recalcTotals sets clearExemption for each VAT type but "ISE", and
    // the list must then be able to show no reason.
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
    // Hidden from the start, so the panel appears only if the form shows it through
    // m_exchangePanel.
    m_exchangePanel->hide();
    form->addRow(m_exchangePanel);
    m_euro = amount(QStringLiteral("euroText"));
    auto *euroRow = Row(QStringLiteral("EURO"), m_euro, QStringLiteral("EURO"));
    // The row is hidden and not just the label, so the caption goes too. It has no member of its
    // own and is reached through m_rows under "EURO".
    euroRow->hide();
    form->addRow(euroRow);
    m_encfinPanel = new QGroupBox(QStringLiteral("Encargos Financeiros"));
    m_encfinPanel->setObjectName(QStringLiteral("encfinPanel"));
    auto *encfin = new QHBoxLayout(m_encfinPanel);
    encfin->addWidget(Row(QStringLiteral("%"), Edit(QStringLiteral("encfinperc")), QStringLiteral("encfinperc")));
    encfin->addWidget(Row(QStringLiteral("Valor"), Edit(QStringLiteral("encfin")), QStringLiteral("encfin")));
    // Hidden until shown through m_encfinPanel. Hiding it does not stop the calculation:
    // recalcTotals uses whatever charge values it is given.
    m_encfinPanel->hide();
    form->addRow(m_encfinPanel);
    // Has to come before the search below. Until the group is in the layout it is not a descendant
    // of the page, findChild would return null for each field, and the null check would skip the
    // connections without a sign.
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
    // The list is flat, so the space for expanding branches is dropped.
    m_related->setRootIsDecorated(false);
    m_related->setHeaderLabels({QStringLiteral("Data"), QStringLiteral("Documento"), QStringLiteral("Valor")});
    connect(m_related, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { RunGuarded([this, item] { OpenRelatedDocument(item); }); });
    auto *refresh = new QPushButton(QStringLiteral("Actualizar"), relatedBox);
    refresh->setObjectName(QStringLiteral("relatedRefresh"));
    refresh->setAutoDefault(false);
    // The list is not bound to a dataset; this button runs the search again on demand.
    connect(refresh, &QPushButton::clicked, this, [this] { RunGuarded([this] { FillRelatedDocuments(); }); });
    relatedLayout->addWidget(m_related, 1);
    relatedLayout->addWidget(refresh, 0, Qt::AlignRight);
    right->addWidget(relatedBox, 1);

    m_linkBox = new QGroupBox(QStringLiteral("Referente a"));
    m_linkBox->setObjectName(QStringLiteral("linkBox"));
    auto *linkLayout = new QHBoxLayout(m_linkBox);
    // The label needs an HTML anchor in its text, since linkActivated fires for a link and not for
    // a click on plain text.
    m_linkLabel = new QLabel(m_linkBox);
    m_linkLabel->setObjectName(QStringLiteral("linkLabel"));
    connect(m_linkLabel, &QLabel::linkActivated, this, [this] { RunGuarded([this] { OpenReferencedDocument(); }); });
    auto *unlink = new QPushButton(QStringLiteral("Apagar ligação"), m_linkBox);
    unlink->setObjectName(QStringLiteral("deleteLink"));
    // Keeps Enter in one of the page's fields from removing the link.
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
    // The whole group is the row, so ispagaVisible hides the box together with its explanation. It
    // is shown for invoices (FT) alone.
    right->addWidget(Row(QString(), options, QStringLiteral("ispaga")));

    auto *internal = new QGroupBox(QStringLiteral("Campos de controle interno"));
    auto *internalLayout = new QVBoxLayout(internal);
    internalLayout->addWidget(Row(QStringLiteral("Resumo do documento"), Edit(QStringLiteral("Resumo")), QStringLiteral("Resumo")));
    QComboBox *project = Combo(QStringLiteral("Proj"), false);
    // The empty item lets a document belong to no project.
    FillChoices(project, QStringLiteral("SELECT SERIE, NOME FROM PROJ ORDER BY NOME"), true);
    internalLayout->addWidget(Row(QStringLiteral("Projecto"), project, QStringLiteral("Proj")));
    right->addWidget(internal);
    // Shown for receipts alone, through rcIgnoradoVisible.
    right->addWidget(Row(QString(), Check(QStringLiteral("RC Ign."), QStringLiteral("RECIBO_IGNORADO")),
                         QStringLiteral("RECIBO_IGNORADO")));
    return page;
}

// Builds the payments tab, which computeUiRules shows for RC and VD. Data runs from the FACPAY
// dataset through a data source and a model to the table; the table is not edited in place and
// changes go through the toolbar commands.
QWidget *TFACEditForm::BuildPayments()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_paymentBar = new QToolBar(page);
    m_paymentBar->setObjectName(QStringLiteral("paymentBar"));
    // These actions are not kept in members, because the rules hide the bar as a whole through
    // paymentsToolbarVisible.
    AddCommand(m_paymentBar, QStringLiteral("Introduzir"), QString(), QStringLiteral("addPayment"),
               &TFACEditForm::AddPaymentCommand);
    AddCommand(m_paymentBar, QStringLiteral("Modificar"), QString(), QStringLiteral("editPayment"), &TFACEditForm::EditPayment);
    AddCommand(m_paymentBar, QStringLiteral("Apagar"), QString(), QStringLiteral("deletePayment"),
               &TFACEditForm::DeletePaymentCommand);

    // A separate source from the form's Source, which stands for the document itself. The form
    // owns it, as it does the model built on it.
    m_paySource = new TDataSource(&m_td.FACPAY(), this);
    m_payModel = new TDataSetModel(m_paySource, this);
    m_payModel->SetColumns({QStringLiteral("METODO"), QStringLiteral("DT"), QStringLiteral("VALOR")},
                           {QStringLiteral("Meio de Pagamento"), QStringLiteral("Data"), QStringLiteral("Valor")});
    // The names are read once here, so a payment method added later is not in the list until the
    // editor is built again.
    QHash<QString, QString> names;
    for (const PaymentMethod &m : PaymentMethods(m_td))
        names.insert(m.id, m.nome);
    // The lambda holds its own copy of the map, as it outlives this method. An id without an entry
    // is shown as it is, so the payment still says something instead of appearing blank.
    m_payModel->SetDisplayFormat(QStringLiteral("METODO"),
                                 [names](const QVariant &value, int) { return names.value(value.toString(), value.toString()); });
    m_payments = new QTableView(page);
    m_payments->setObjectName(QStringLiteral("payments"));
    m_payments->setModel(m_payModel);
    m_payments->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_payments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_payments->horizontalHeader()->setStretchLastSection(true);
    // Comes after setModel, because the captions are those of the model.
    FitColumnsToCaptions(m_payments);
    // Also after setModel, which gives the view a new selection model: anything tied to the
    // earlier selection would be lost.
    SyncViewWithDataSet(m_payments, m_payModel);
    connect(m_payments, &QTableView::doubleClicked, this, [this] { RunGuarded([this] { EditPayment(); }); });
    layout->addWidget(m_paymentBar);
    layout->addWidget(m_payments, 1);
    return page;
}

// Builds the history tab, which historyTabVisible reserves for administrators. Nothing on it can
// be edited: the audit table has no edit triggers and both signature fields are bound read-only.
QWidget *TFACEditForm::BuildHistory()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // The member keeps the source within the form's reach, while the model below is owned by the
    // form through its parent and needs no pointer.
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
    // Uses the binding returned by the call, as Edit does, since a text box has no read-only
    // argument here.
    BindPlainTextEdit(signtext, Source, QStringLiteral("signtext"))->SetReadOnly(true);
    // Leaves the height of the page to the audit table, which has the stretch.
    signtext->setMaximumHeight(60);
    layout->addWidget(Row(QStringLiteral("Texto de assinatura"), signtext, QStringLiteral("signtext")));
    return page;
}

} // namespace tolmar
