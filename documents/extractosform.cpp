/*
 * Collects an entity range, a period, an account type and a destination, then produces one
 * statement per entity through RunStatements. The run calls back into the dialog through three
 * hooks: one shows progress, one prints or writes a PDF file, and one tells whether to stop. While
 * it works, the second page is shown and only "Parar" can be used; a failure brings the options
 * back, and a finished or stopped run closes the dialog. The widget helpers at the top are also
 * offered to other dialogs.
 */
#include "extractosform.h"

#include "dcco.h"
#include "empresa.h"
#include "globals.h"
#include "ktfiles.h"
#include "parenteditrecord.h"
#include "printdocform.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "statementreport.h"
#include "td.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolmar {

namespace {

constexpr int kLastNumber = 999999;

QSpinBox *NumberBox(QWidget *parent, const QString &name, int value)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    // A new QSpinBox ends at 99, so the range must be set before a value such as 999999.
    box->setRange(0, kLastNumber);
    box->setValue(value);
    return box;
}

} // namespace

QDateEdit *ListingDateBox(QWidget *parent, const QString &name, const QDate &value)
{
    auto *box = new QDateEdit(value, parent);
    box->setObjectName(name);
    box->setCalendarPopup(true);
    box->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    return box;
}

// The caption doubles as the object name, so changing the text also changes the name findChild
// needs.
QPushButton *NamedButton(QWidget *parent, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(text);
    return button;
}

void FillAccountTypes(QComboBox &combo, TD &td)
{
    combo.clear();
    // Name and code are trimmed, so that SetType can find a code by exact comparison with the
    // item's data.
    for (const QVariantList &row : td.Company().Database().Select(
             QStringLiteral("SELECT TRIM(NOME), TRIM(SERIE) FROM ENTROL ORDER BY NOME")))
        combo.addItem(row.at(0).toString(), row.at(1).toString());
    // A combo box selects its first item by itself once filled. Clearing the choice makes the user
    // pick a type, which ImprimirExecute insists on.
    combo.setCurrentIndex(-1);
}

QString ChosenType(const QComboBox &combo)
{
    return combo.currentIndex() < 0 ? QString() : combo.currentData().toString();
}

TExtractosForm::TExtractosForm(TD &td, TDCCO &ledger, QWidget *parent)
    : QDialog(parent), printSink(&TPrintDocForm::PrintOnDefaultPrinter), pdfFolder(StatementFolder()), m_td(td),
      m_ledger(ledger)
{
    setObjectName(QStringLiteral("ExtractosForm"));
    setWindowTitle(QStringLiteral("Extractos"));
    // Today comes from the data module's clock; the period starts out as the 365 days up to that
    // date.
    const QDate today = td.Now().date();

    m_pages = new QStackedWidget(this);
    auto *options = new QWidget(m_pages);
    auto *referente = new QGroupBox(QStringLiteral("Referente a:"), options);
    auto *todos = new QLabel(QStringLiteral("Todos os Clientes"), referente);
    m_ent1 = NumberBox(referente, QStringLiteral("Ent1"), 0);
    m_ent2 = NumberBox(referente, QStringLiteral("ent2"), kLastNumber);
    auto *range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("da Entidade nº"), referente));
    range->addWidget(m_ent1);
    range->addWidget(new QLabel(QStringLiteral("a"), referente));
    range->addWidget(m_ent2);
    auto *referenteLayout = new QVBoxLayout(referente);
    referenteLayout->addWidget(todos);
    referenteLayout->addLayout(range);

    m_data1 = ListingDateBox(options, QStringLiteral("data1"), today.addDays(-365));
    m_data2 = ListingDateBox(options, QStringLiteral("data2"), today);
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Imprimir de"), options));
    period->addWidget(m_data1);
    period->addWidget(new QLabel(QStringLiteral("até"), options));
    period->addWidget(m_data2);

    m_tipo = new QComboBox(options);
    m_tipo->setObjectName(QStringLiteral("Tipo"));
    FillAccountTypes(*m_tipo, td);
    m_logotipo = new QCheckBox(QStringLiteral("Imprimir logotipo e morada na primeira página"), options);
    m_logotipo->setObjectName(QStringLiteral("Logotipo"));

    auto *destino = new QGroupBox(QStringLiteral("Destino"), options);
    m_impressora = new QRadioButton(QStringLiteral("Impressora"), destino);
    m_impressora->setChecked(true);
    m_pdf = new QRadioButton(destino);
    // The caption is formed once, from the folder known at construction; a later change of
    // pdfFolder doesn't alter it.
    m_pdf->setText(QStringLiteral("Ficheiros PDF (em %1)").arg(QDir::toNativeSeparators(pdfFolder)));
    auto *destinoLayout = new QVBoxLayout(destino);
    destinoLayout->addWidget(m_impressora);
    destinoLayout->addWidget(m_pdf);
    // Both destination buttons must exist by now, because SetPrinters checks one of them.
    SetPrinters(QPrinterInfo::availablePrinterNames());

    auto *optionsLayout = new QFormLayout(options);
    optionsLayout->addRow(referente);
    optionsLayout->addRow(period);
    optionsLayout->addRow(QStringLiteral("Tipo de conta"), m_tipo);
    optionsLayout->addRow(m_logotipo);
    optionsLayout->addRow(destino);

    auto *progressPage = new QWidget(m_pages);
    m_nome = new QLabel(progressPage);
    m_nome->setObjectName(QStringLiteral("Nome"));
    m_estado = new QLabel(progressPage);
    m_progress = new QProgressBar(progressPage);
    auto *progressLayout = new QVBoxLayout(progressPage);
    progressLayout->addWidget(m_nome);
    progressLayout->addWidget(m_estado);
    progressLayout->addWidget(m_progress);
    progressLayout->addStretch();
    // The order counts: ImprimirExecute shows the progress as page 1 and GiveBackOptions returns
    // to the options as page 0.
    m_pages->addWidget(options);
    m_pages->addWidget(progressPage);

    m_imprimir = NamedButton(this, QStringLiteral("Imprimir"));
    m_imprimir->setDefault(true);
    m_parar = NamedButton(this, QStringLiteral("Parar"));
    m_parar->setEnabled(false);
    m_cancelar = NamedButton(this, QStringLiteral("Cancelar"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {m_imprimir, m_parar, m_cancelar})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);

    connect(m_imprimir, &QPushButton::clicked, this, [this] { RunGuarded([this] { ImprimirExecute(); }); });
    // Only raises a flag; the run sees it the next time it calls the stop hook.
    connect(m_parar, &QPushButton::clicked, this, [this] { m_stop = true; });
    connect(m_cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TExtractosForm::~TExtractosForm() = default;

// Equal bounds narrow the range to one entity: 42 gives 42 to 42. The other options keep their
// defaults.
void TExtractosForm::PresetEntity(int entity, const QString &type)
{
    m_ent1->setValue(entity);
    m_ent2->setValue(entity);
    SetType(type);
}

void TExtractosForm::SetType(const QString &type)
{
    // An unknown code gives index -1, which leaves no type chosen, and printing then asks for one.
    m_tipo->setCurrentIndex(m_tipo->findData(type));
}

void TExtractosForm::SetPrinters(const QStringList &names)
{
    // Without a printer a print can only fail: the files are what can be made.
    (names.isEmpty() ? m_pdf : m_impressora)->setChecked(true);
}

void TExtractosForm::GiveBackOptions()
{
    m_parar->setEnabled(false);
    m_imprimir->setEnabled(true);
    m_cancelar->setEnabled(true);
    m_pages->setCurrentIndex(0);
}

void TExtractosForm::ImprimirExecute()
{
    const QString type = ChosenType(*m_tipo);
    if (type.isEmpty()) {
        ShowMessage(QStringLiteral("Tem de seleccionar um tipo de conta."));
        return;
    }
    // The destination is read once and holds for the whole run. Only the printer needs a
    // confirmation, and both early returns come before any control is changed.
    const bool toPdf = m_pdf->isChecked();
    if (!toPdf && !AskYesNo(QStringLiteral("Confirma enviar para IMPRESSORA?")))
        return;
    // The stop hook handles window events during the run, so clicks do arrive. With these two left
    // enabled, a second run could start inside the first, or the dialog be rejected halfway
    // through.
    m_imprimir->setEnabled(false);
    m_cancelar->setEnabled(false);
    m_parar->setEnabled(true);
    m_pages->setCurrentIndex(1);
    // Clears a stop left by an earlier run; the dialog can run again after a failure.
    m_stop = false;

    StatementOptions options;
    options.ent1 = m_ent1->value();
    options.ent2 = m_ent2->value();
    options.data1 = m_data1->date();
    options.data2 = m_data2->date();
    options.type = type;
    const QString typeName = m_tipo->currentText();
    const bool letter = m_logotipo->isChecked();

    StatementRunHooks hooks;
    hooks.progress = [this](int done, int total, const QString &name, const QString &state) {
        // The maximum goes first because QProgressBar ignores a value beyond its current range.
        m_progress->setMaximum(total);
        m_progress->setValue(done);
        m_nome->setText(name);
        m_estado->setText(state);
    };
    // This hook uses local variables by reference, which holds because RunStatements is called and
    // returns within this method.
    hooks.print = [&](const StatementEntity &entity, const QList<StatementRow> &rows) {
        TExtractosReport report(m_td, entity, typeName, options.data1, options.data2, letter, rows);
        if (!toPdf) {
            printSink(report);
            return;
        }
        // Made for each statement; mkpath also succeeds when the folder already exists, so
        // repeating it does no harm.
        QDir().mkpath(pdfFolder);
        report.ExportPdf(StatementFileName(pdfFolder, entity.serie, options.data1, options.data2),
                         rpt::PdfInfo{report.title, QStringLiteral("TOLMARIN"), QString(), 72});
    };
    hooks.stop = [this] {
        // The run occupies the window's thread. Without this call a click on "Parar" would wait
        // until the end, and m_stop could not change in between.
        QCoreApplication::processEvents();
        return m_stop;
    };
    StatementRunResult result;
    try {
        result = RunStatements(m_td.Company().Database(), m_ledger, options, hooks);
    } catch (...) {
        // A failed print or file ends the run: its message follows, over a window the user can
        // use again (choose the PDF files, print again, or leave).
        GiveBackOptions();
        throw;
    }
    m_parar->setEnabled(false);
    Beep();
    // A stop is reported first, whatever the destination. Only a complete PDF run offers to open
    // the folder; all three outcomes then close the dialog.
    if (result.stopped)
        ShowMessage(QStringLiteral("Operação cancelada pelo utilizador."));
    else if (!toPdf)
        ShowMessage(QStringLiteral("Fim de impressão."));
    else if (AskYesNo(QStringLiteral("Ficheiros PDF gerados.\rDeseja abrir a pasta onde foram gravados os ficheiros?")))
        ShellOpen(pdfFolder);
    accept();
}

void RunExtractosForm(TD &td, TDCCO &ledger, QWidget *parent, int entity, const QString &type)
{
    TExtractosForm form(td, ledger, parent);
    // The default -1 leaves the full range and no type chosen; 0 counts as an entity number and is
    // preset.
    if (entity >= 0)
        form.PresetEntity(entity, type);
    form.exec();
}

} // namespace tolmar
