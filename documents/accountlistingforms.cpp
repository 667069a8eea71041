/*
 * Builds three modal dialogs that collect the choices for account listings and hand the resulting
 * report to a print sink. Each dialog creates its widgets in the constructor, reads them back when
 * a button is pressed, constructs a report on the stack and passes it to previewSink, which starts
 * as the print preview and can be replaced from outside. The balances dialog closes after its
 * preview, while the other two stay open for further runs. The movements dialog works in two
 * steps: OK builds the rows and fills the grid, and Imprimir then prints those same rows.
 */
#include "accountlistingforms.h"

#include "accountlistingreports.h"
#include "empresa.h"
#include "extractosform.h"
#include "globals.h"
#include "ktdates.h"
#include "ktnumbers.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "td.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace tolmar {

namespace {

QComboBox *TypeBox(QWidget *parent, TD &td)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("Tipo"));
    FillAccountTypes(*box, td);
    return box;
}

// The leading stretch pushes the buttons to the right. The row is created without a parent, so the
// caller has to put it into a layout, which then owns it.
QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *button : buttons)
        row->addWidget(button);
    return row;
}

// Runs the action with the hourglass cursor.
template <class F> void Busy(F &&action)
{
    BeginBusy();
    // Runs on every way out, so an exception from the action doesn't leave the hourglass on.
    const auto done = qScopeGuard([] { EndBusy(); });
    action();
}

} // namespace

PrintSink PreviewSink(QWidget *parent)
{
    // Captures the bare pointer, so the widget has to outlive the sink. The dialogs pass
    // themselves and keep the sink as a member, which ties the two lifetimes together.
    return [parent](rpt::Report &report) { report.Preview(parent); };
}

// --- balances list -----------------------------------------------------------------------------

TListSaldosForm::TListSaldosForm(TD &td, QWidget *parent) : QDialog(parent), previewSink(PreviewSink(this)), m_td(td)
{
    setObjectName(QStringLiteral("ListSaldosForm"));
    setWindowTitle(QStringLiteral("Listagem de Saldos"));
    m_tipo = TypeBox(this, td);
    m_data = new QCalendarWidget(this);
    m_data->setObjectName(QStringLiteral("data"));
    m_data->setSelectedDate(td.Now().date());
    auto *ordem = new QGroupBox(this);
    auto *porNumero = new QRadioButton(QStringLiteral("Ordenar por número"), ordem);
    auto *porSaldo = new QRadioButton(QStringLiteral("Ordenar por saldo (decrescente)"), ordem);
    m_porNumero = porNumero;
    // Order by balance is checked and the whole group is then disabled, so the user can't change
    // it and OKExecute passes false for byNumber.
    porSaldo->setChecked(true);
    ordem->setEnabled(false);
    auto *ordemLayout = new QVBoxLayout(ordem);
    ordemLayout->addWidget(porNumero);
    ordemLayout->addWidget(porSaldo);
    m_ok = NamedButton(this, QStringLiteral("OK"));
    m_ok->setDefault(true);
    QPushButton *cancelar = NamedButton(this, QStringLiteral("Cancelar"));
    auto *layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Tipo"), m_tipo);
    layout->addRow(m_data);
    layout->addRow(ordem);
    layout->addRow(ButtonRow({m_ok, cancelar}));
    connect(m_ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { OKExecute(); }); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Without a type the dialog stays open for another try; otherwise it closes only once the sink has
// returned.
void TListSaldosForm::OKExecute()
{
    const QString type = ChosenType(*m_tipo);
    if (type.isEmpty()) {
        ShowMessage(QStringLiteral("Tem de escolher um tipo de extracto."));
        return;
    }
    {
        // The inner block destroys the report before the dialog is accepted. The sink gets a
        // reference to a local, so it has to finish with the report before returning.
        TListSaldosReport report(m_td, type, m_tipo->currentText(), m_data->selectedDate(), m_porNumero->isChecked());
        previewSink(report);
    }
    accept();
}

// --- recapitulative balances ---------------------------------------------------------------------

TRecapForm::TRecapForm(TD &td, QWidget *parent) : QDialog(parent), previewSink(PreviewSink(this)), m_td(td)
{
    setObjectName(QStringLiteral("RecapForm"));
    setWindowTitle(QStringLiteral("Saldos Recapitulativos"));
    const auto [first, last] = RecapDefaultPeriod(td.Now().date());
    m_date1 = ListingDateBox(this, QStringLiteral("date1"), first);
    m_date2 = ListingDateBox(this, QStringLiteral("date2"), last);
    m_moeda = new QComboBox(this);
    m_moeda->setObjectName(QStringLiteral("Moeda"));
    // EUR goes in first, so it is the initial choice and is offered even when MOE lacks it; the
    // loop skips it to avoid a second entry.
    m_moeda->addItem(QStringLiteral("EUR"));
    for (const QVariantList &row : td.Company().Database().Select(QStringLiteral("SELECT TRIM(Serie) FROM MOE ORDER BY Serie")))
        if (row.at(0).toString() != QLatin1String("EUR"))
            m_moeda->addItem(row.at(0).toString());
    m_tipo = TypeBox(this, td);

    auto *filtro = new QGroupBox(QStringLiteral("Filtrar por valores"), this);
    // Radio buttons exclude one another within a parent, so the filter and direction choices need
    // separate group boxes as parents to stay independent.
    m_tudo = new QRadioButton(QStringLiteral("Imprimir tudo"), filtro);
    m_tudo->setChecked(true);
    m_quando = new QRadioButton(QStringLiteral("Imprimir quando"), filtro);
    m_filtro = new QComboBox(filtro);
    // Options() turns the position plus one into a RecapFilter, so entries can't be reordered or
    // inserted without matching the enum. The preselected entry, at position 1, becomes value 2.
    m_filtro->addItems({QStringLiteral("Débito+Crédito maior que"), QStringLiteral("Débito maior que"),
                        QStringLiteral("Crédito maior que"), QStringLiteral("Débito ou Crédito maior que")});
    m_filtro->setCurrentIndex(1);
    m_valor = new QDoubleSpinBox(filtro);
    m_valor->setRange(0, 1e12);
    m_valor->setDecimals(2);
    auto *filtroLayout = new QVBoxLayout(filtro);
    filtroLayout->addWidget(m_tudo);
    auto *quando = new QHBoxLayout;
    quando->addWidget(m_quando);
    quando->addWidget(m_filtro);
    quando->addWidget(m_valor);
    filtroLayout->addLayout(quando);

    m_ordem = new QComboBox(this);
    m_ordem->setObjectName(QStringLiteral("Ordem"));
    // Here the position is cast to RecapSort with no offset, so these entries have to follow that
    // enum's order as well.
    m_ordem->addItems({QStringLiteral("Número"), QStringLiteral("Nome"), QStringLiteral("Débito"),
                       QStringLiteral("Crédito"), QStringLiteral("Total")});
    m_ordem->setCurrentIndex(1);
    auto *sentido = new QGroupBox(QStringLiteral("Sentido"), this);
    auto *ascendente = new QRadioButton(QStringLiteral("Ascendente"), sentido);
    ascendente->setChecked(true);
    m_decrescente = new QRadioButton(QStringLiteral("Decrescente"), sentido);
    auto *sentidoLayout = new QHBoxLayout(sentido);
    sentidoLayout->addWidget(ascendente);
    sentidoLayout->addWidget(m_decrescente);

    m_imprimir = NamedButton(this, QStringLiteral("Imprimir"));
    QPushButton *sair = NamedButton(this, QStringLiteral("Sair"));
    auto *layout = new QFormLayout(this);
    auto *period = new QHBoxLayout;
    period->addWidget(m_date1);
    period->addWidget(new QLabel(QStringLiteral("a"), this));
    period->addWidget(m_date2);
    layout->addRow(QStringLiteral("Periodo de"), period);
    layout->addRow(QStringLiteral("Moeda"), m_moeda);
    layout->addRow(QStringLiteral("Tipo"), m_tipo);
    layout->addRow(filtro);
    layout->addRow(QStringLiteral("Ordenar por"), m_ordem);
    layout->addRow(sentido);
    layout->addRow(ButtonRow({m_imprimir, sair}));
    connect(m_imprimir, &QPushButton::clicked, this, [this] { RunGuarded([this] { ImprimirExecute(); }); });
    connect(sair, &QPushButton::clicked, this, &QDialog::reject);
}

RecapOptions TRecapForm::Options() const
{
    RecapOptions options;
    options.data1 = m_date1->date();
    options.data2 = m_date2->date();
    options.currency = m_moeda->currentText();
    options.type = ChosenType(*m_tipo);
    // The combo box counts only while "Imprimir tudo" is not selected; All has no entry in it,
    // hence the plus one.
    options.filter = m_tudo->isChecked() ? RecapFilter::All : static_cast<RecapFilter>(m_filtro->currentIndex() + 1);
    options.amount = RoundMoney(Currency(m_valor->value()));
    options.sort = static_cast<RecapSort>(m_ordem->currentIndex());
    options.descending = m_decrescente->isChecked();
    return options;
}

// Takes one snapshot of the choices, builds the rows from it and previews them. A missing type or
// an empty result ends in a message with the dialog still open, so the choices can be corrected.
void TRecapForm::ImprimirExecute()
{
    const RecapOptions options = Options();
    if (options.type.isEmpty()) {
        ShowMessage(QStringLiteral("Tem de escolher um tipo."));
        return;
    }
    QList<RecapRow> rows;
    // Only building the rows runs under the hourglass; it is switched off before the message box
    // or the preview appears.
    Busy([&] {
        rows = BuildRecapRows(m_td.Company().Database(), options,
                              [this](const QString &parent) { return m_td.DObjName(parent); });
    });
    if (rows.isEmpty()) {
        ShowMessage(QStringLiteral("Não há dados para imprimir."));
        return;
    }
    // The rows are moved into the report, so the list must not be read after this.
    TRecapReport report(m_td, std::move(rows), m_tipo->currentText(), options.data1, options.data2);
    previewSink(report);
}

// --- movements list ------------------------------------------------------------------------------

TListMovsForm::TListMovsForm(TD &td, QWidget *parent) : QDialog(parent), previewSink(PreviewSink(this)), m_td(td)
{
    setObjectName(QStringLiteral("ListMovsForm"));
    setWindowTitle(QStringLiteral("Listagem de Movimentos de Conta Corrente"));
    const auto [first, last] = PreviousMonth(td.Now().date());
    m_de = ListingDateBox(this, QStringLiteral("De"), first);
    m_ate = ListingDateBox(this, QStringLiteral("ate"), last);
    m_tipo = TypeBox(this, td);
    // Preselects by the code stored as item data. If CL is not among the types, findData gives -1
    // and the box starts with no selection.
    m_tipo->setCurrentIndex(m_tipo->findData(QStringLiteral("CL")));
    m_moeda = new QComboBox(this);
    m_moeda->setObjectName(QStringLiteral("Moeda"));
    // Editable, so a currency outside the four listed can be typed; OKExecute passes the text on
    // as it stands.
    m_moeda->setEditable(true);
    m_moeda->addItems({QStringLiteral("EUR"), QStringLiteral("GBP"), QStringLiteral("USD"), QStringLiteral("JPY")});
    m_ok = NamedButton(this, QStringLiteral("OK"));
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("Heading"));
    m_model = new QStandardItemModel(0, 6, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Conta"), QStringLiteral("Data"), QStringLiteral("Descrição"),
                                        QStringLiteral("Débito"), QStringLiteral("Crédito"), QStringLiteral("Saldo")});
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_imprimir = NamedButton(this, QStringLiteral("Imprimir"));
    m_imprimir->setEnabled(false);
    QPushButton *sair = NamedButton(this, QStringLiteral("Sair"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("De"), this));
    top->addWidget(m_de);
    top->addWidget(new QLabel(QStringLiteral("até"), this));
    top->addWidget(m_ate);
    top->addWidget(new QLabel(QStringLiteral("Tipo de conta"), this));
    top->addWidget(m_tipo);
    top->addWidget(new QLabel(QStringLiteral("Moeda"), this));
    top->addWidget(m_moeda);
    top->addWidget(m_ok);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_heading);
    layout->addWidget(m_grid);
    layout->addLayout(ButtonRow({m_imprimir, sair}));
    resize(820, 520);
    connect(m_ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { OKExecute(); }); });
    connect(m_imprimir, &QPushButton::clicked, this, [this] { RunGuarded([this] { ImprimirExecute(); }); });
    connect(sair, &QPushButton::clicked, this, &QDialog::reject);
}

void TListMovsForm::OKExecute()
{
    Busy([this] {
        // Switched off first and on again only at the end, so if a step in between throws, a
        // half-updated heading and list can't be printed.
        m_imprimir->setEnabled(false);
        const QString type = ChosenType(*m_tipo);
        const QString currency = m_moeda->currentText();
        m_heading->setText(MovementsHeading(m_tipo->currentText(), currency, m_de->date(), m_ate->date()));
        m_rows = BuildMovementRows(m_td.Company().Database(), type, currency, m_de->date(), m_ate->date());
        // Removes the rows only; clear() would take the column headings too.
        m_model->removeRows(0, m_model->rowCount());
        for (const MovementRow &row : m_rows) {
            QList<QStandardItem *> items;
            // The order has to match the header labels set in the constructor, since items are
            // placed by position.
            for (const QString &text : {row.conta, DateToYMDSlash(row.dt), row.descr, FormatNumber(2, true, row.debito),
                                        FormatNumber(2, true, row.credito), FormatNumber(2, true, row.saldo)})
                items << new QStandardItem(text);
            for (int column : {3, 4, 5})
                items[column]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The model takes ownership of the items, and removeRows deletes them on the next run.
            m_model->appendRow(items);
        }
        m_imprimir->setEnabled(true);
    });
}

// Prints what the last OK produced: changing a date or the currency afterwards has no effect on
// the printout until OK is pressed again, so heading and rows stay consistent.
void TListMovsForm::ImprimirExecute()
{
    TListMovsRep report(m_td, m_rows, m_heading->text());
    previewSink(report);
}

void RunListSaldosForm(QWidget *parent)
{
    // The dialog lives on the stack and exec() blocks until it closes, so the TD has to stay valid
    // for that whole time.
    if (TD *td = Globals().MainData) {
        TListSaldosForm form(*td, parent);
        form.exec();
    }
}

void RunRecapForm(QWidget *parent)
{
    if (TD *td = Globals().MainData) {
        TRecapForm form(*td, parent);
        form.exec();
    }
}

void RunListMovsForm(QWidget *parent)
{
    if (TD *td = Globals().MainData) {
        TListMovsForm form(*td, parent);
        form.exec();
    }
}

} // namespace tolmar
