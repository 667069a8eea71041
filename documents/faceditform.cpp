/*
 * Runs the window that edits one document: header fields, lines, totals, payments and history on
 * tabs. Document operations are delegated to m_session and m_commands, while the form gathers
 * input, calls them and redraws from TD's current record. Two refreshes carry the display:
 * ApplyState recomputes which controls are enabled or visible, and RefreshView reloads the lines
 * and amounts. ApplyState does nothing until SetupForDocumentType, run when the form is shown, has
 * fixed the type and set m_setUp. Data source signals lead to ApplyState, and table changes queue
 * a refill of the related documents.
 */
#include "faceditform.h"

#include "econtrol.h"
#include "empresa.h"
#include "fac.h"
#include "faccopylines.h"
#include "faceditlines.h"
#include "facpay.h"
#include "globals.h"
#include "ktconfig.h"
#include "ktlog2.h"
#include "prompter.h"
#include "shipaddress.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QHeaderView>
#include <QLabel>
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

// Without a control database there is no administrator, so the stricter answer is given.
bool CurrentUserIsAdmin()
{
    return Globals().ControlDB && Globals().ControlDB->IsAdmin();
}

} // namespace

TFACEditForm::TFACEditForm(TD &td, TFAC &fac, QWidget *parent)
    : TParentEditRecord(parent), ivaTimer(new QTimer(this)), m_td(td), m_fac(fac), m_session(td, fac),
      m_commands(m_session, DesktopCommandServices())
{
    setObjectName(QStringLiteral("FACEditForm"));
    setWindowTitle(QStringLiteral("Facturação"));
    SetContinueInsert(false);
    // The data set is attached before the signals are connected further down, so attaching it does
    // not call the handlers of this form.
    Source->SetDataSet(&td.FACTable());
    ivaTimer->setObjectName(QStringLiteral("ivaTimer"));
    // Single shot with a 100 ms delay: starting the timer again while it runs restarts the wait,
    // so a burst of changes leads to one VAT update.
    ivaTimer->setSingleShot(true);
    ivaTimer->setInterval(100);
    connect(ivaTimer, &QTimer::timeout, this, [this] {
        RunGuarded([this] {
            // Editing may have ended during the delay, and the VAT type must not be applied to a
            // record that is no longer being edited.
            if (!m_session.IsEditing())
                return;
            m_session.ApplyVatType();
            RefreshView();
        });
    });
    // The payment and copy dialogs are held as callables: the commands go through these members
    // instead of creating the dialogs themselves, so another function can take a dialog's place.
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
    BuildOptionsMenu();

    // The controls follow the document: its state, its posting and the record shown.
    for (auto signal : {&TDataSource::StateChanged, &TDataSource::RecordChanged, &TDataSource::DataSetChanged})
        connect(Source, signal, this, [this] { ApplyState(); });
    // A change without a field counts as a change of the whole record. Otherwise only Lancado and
    // ATDocCodeID, in any letter case, lead to new rules, so typing in other fields does not
    // recompute every control.
    connect(Source, &TDataSource::DataChanged, this, [this](TField *field) {
        if (!field || field->FieldName().compare(QLatin1String("Lancado"), Qt::CaseInsensitive) == 0
            || field->FieldName().compare(QLatin1String("ATDocCodeID"), Qt::CaseInsensitive) == 0)
            ApplyState();
    });
    // The related documents follow what any write changes (this document's lines, another
    // document settling this one), read once after the writer is done.
    connect(&td.DB(), &SqlConnection::TablesChanged, this, [this](const QSet<QString> &tables) {
        // Nothing is read for a form not yet set up or not visible. The flag merges a burst: five
        // writes before the event loop runs again queue one refill, because the first sets it and
        // the other four return here. Table names are matched in lower case.
        if (!m_setUp || !isVisible() || m_relatedQueued
            || !(tables.contains(QStringLiteral("fac")) || tables.contains(QStringLiteral("faclines"))))
            return;
        m_relatedQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the refill, so a write that happens during it can queue another one.
            m_relatedQueued = false;
            RunGuarded([this] { FillRelatedDocuments(); });
        });
    });
    resize(820, 600);
}

TFACEditForm::~TFACEditForm()
{
    // The members of this class are destroyed before the base class parts, and the connected
    // handlers read those members. Cutting the connections first means a late signal from the
    // source finds no handler here.
    disconnect(Source, nullptr, this, nullptr);
}

// --- state and rules -------------------------------------------------------------------------------

void TFACEditForm::SetEnabledLook(QWidget *widget, bool enabled)
{
    if (!widget)
        return;
    widget->setEnabled(enabled);
    QPalette p = widget->palette();
    // Both colours come from the form's palette, not from the widget's, which this function
    // overwrites. Enabling a field again therefore brings back the normal background.
    p.setColor(QPalette::Base, palette().color(enabled ? QPalette::Base : QPalette::Button));
    widget->setPalette(p);
}

// Prepares the form for the document now current. The order matters: m_type comes first because
// columns, rules and width keys depend on it, and m_setUp must be true before ApplyState, which
// would otherwise return at once. Stored widths go over the defaults of BuildLineColumns, and row
// heights are fitted after the widths are final.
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
    // Skips calls that come before setup, without an open record, or while a state is already
    // being applied. Changing controls may raise signals that lead back here, and m_applying turns
    // such nested calls into nothing.
    if (!m_setUp || m_applying || !Source->Active() || m_td.FACTable().IsEmpty())
        return;
    m_applying = true;
    SetPostedState(m_session.IsPosted());
    m_applying = false;
}

// Puts one set of rules onto the controls. computeUiRules decides from the type, the user's
// rights, posting, PVP and the authority's code; this method only carries the answers over, so a
// rule about a field belongs there. Rows are found by field name in m_rows, and a name without a
// row is skipped by both helpers.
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
    // Asked of the commands and not taken from the rules, so the menu entry follows the same test
    // that the command class offers.
    m_changeClient->setVisible(m_commands.CanChangeClient());
    // The telephone code needs a transport type only; the web service needs a registered service
    // as well.
    const bool transport = TD::IsTransportDoc(m_type);
    m_saftButton->setVisible(bool(RegisteredSaftDocumentsExporter()));
    m_phoneCodeButton->setVisible(transport);
    m_webServiceButton->setVisible(transport && bool(RegisteredTransportWebService()));
}

// --- view ------------------------------------------------------------------------------------------

void TFACEditForm::RefreshView()
{
    TSqlTable &doc = m_td.FACTable();
    if (!doc.Active() || doc.IsEmpty())
        return;
    m_fac.BuildPrintGrid();
    const auto field = [&doc](const char *name) { return doc.FieldByName(QLatin1String(name)); };
    // An empty VAT type and "ISE" both count as not rated: the reason row IVAISE is shown and the
    // rate and amount rows are hidden. Any other code does the opposite. Spaces around the code
    // are ignored, but letter case is not.
    const QString tipoIva = field("TIPOIVA")->AsString().trimmed();
    const bool rated = !tipoIva.isEmpty() && tipoIva != QLatin1String("ISE");
    m_rows.value(QStringLiteral("IvaPerc"))->setVisible(rated);
    m_rows.value(QStringLiteral("Iva"))->setVisible(rated);
    m_rows.value(QStringLiteral("IVAISE"))->setVisible(!rated);

    // The row number is noted before the reload, which may leave fewer rows. With row 5 selected
    // and 4 rows left, qMin(5, 3) selects row 3, the last one.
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
    // The balance has its own currency field, MOESALDO, which may differ from the Moeda used for
    // the other amounts.
    m_saldo->setText(m_td.FormatAmountWithCode(field("MOESALDO")->AsString(), field("Saldo")->AsCurrency()));

    // Zero or less means no referenced document and hides the box. A link of 15 shows the name of
    // "FAC15", escaped so that characters such as < in it are not read as markup.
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
    // Focus also leaves these fields when the document is merely being viewed, and totals must not
    // be recalculated then.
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
    // Runs ahead of the save, so an exception from the header checks stops the click before
    // anything is stored. AfterSave follows only when the base class has returned normally.
    ValidateHeader();
    TParentEditRecord::PostClick();
    m_session.AfterSave();
    RefreshView();
}

// Accept, reject and closing the dialog all pass through here, so the widths are stored whichever
// way it ends. They are read before the base class hides the window, and a form that was not set
// up would have no meaningful widths to store.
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
    // Default widths: 300 for the column numbered 4 and 80 for the others. The test uses the
    // column's own number, not its position, which can differ between types and profiles.
    for (int i = 0; i < columns.size(); ++i)
        m_lines->setColumnWidth(i, columns.at(i).number == 4 ? 300 : 80);
}

void TFACEditForm::RestoreColumnWidths()
{
    TKTConfig *store = Globals().ProgramConfig.get();
    if (!store)
        return;
    // Keys combine document type and column position, so each type keeps its own layout. A stored
    // width of 0 counts as nothing stored and leaves the default in place.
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

// The line's key sits in the user role of column 0, whichever cell is current. An empty string
// means no current line, and the edit and delete commands then do nothing.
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
    // The selection check comes first, so DeleteLine is not called without a key; when it answers
    // false the view is left as it is.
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
    // Outside the try block: if the preparation refuses, the dialog does not open and there is
    // nothing to refresh.
    m_session.PrepareCopyLines();
    // The lines may have changed even when the dialog failed half-way.
    const auto refresh = [this] {
        RecalcTotals();
        AfterLinesChanged();
    };
    try {
        m_copyLinesDialog();
    } catch (...) {
        // Refreshes first and then passes the exception on, so the screen matches the record by
        // the time the error is handled.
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
    // A result of 0 or more redraws the lines; a negative one leaves them alone.
    if (m_session.ReplaceInLines(dialog.FindText(), dialog.ReplaceText()) >= 0)
        AfterLinesChanged();
}

// --- posting, links, related documents ---------------------------------------------------------------

void TFACEditForm::PostDocumentCommand()
{
    // The header text is built after posting, so it shows the number and suffix that the record
    // holds then.
    m_session.Post();
    TSqlTable &doc = m_td.FACTable();
    m_headerLabel->setText(m_td.DocTypeName(m_type) + QLatin1Char(' ') + doc.FieldByName(QStringLiteral("Numero"))->AsString()
                           + QLatin1Char(' ') + doc.FieldByName(QStringLiteral("SUFIXO"))->AsString());
    ApplyState();
    RefreshView();
}

// Rebuilds the list from the session and refreshes m_deliveryNotes in the same call; the print
// commands rely on that text. Each row keeps the document's Serie in the user role of column 0,
// from which OpenRelatedDocument forms its target. An invalid date shows as blank.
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
    // The target is the table name followed by the key, so Serie 15 becomes "FAC15".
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
    // The session receives the dialog as a callable and decides when to open it, so payment rules
    // stay out of the form.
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
