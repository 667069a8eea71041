/*
 * Asks which copies of the current document to print and where, then sends them there. The
 * constructor fills the controls from the stored choices and the installed printers. The print
 * button runs PrintChosen, which gathers the controls into a PrintChoice and hands it to
 * PrintDocumentCopies with a sink that receives the reports. For a printer that sink is printSink;
 * for a PDF file it is a local one that numbers the files. The dialog refers to the document, the
 * company data and the store without owning them, so they must outlive it.
 */
#include "printdocform.h"

#include "empresa.h"
#include "globals.h"
#include "ktconfig.h"
#include "ktdialogs.h"
#include "sqltable.h"
#include "prompter.h"
#include "report.h"
#include "td.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// A store passed in wins. Otherwise the program's store is created on first use and stays owned by
// Globals(), so later dialogs share it.
TKTConfig &StoreOrProgram(TKTConfig *store)
{
    if (store)
        return *store;
    if (!Globals().ProgramConfig)
        Globals().ProgramConfig = std::make_unique<TKTConfig>(QStringLiteral("TOLMAR"));
    return *Globals().ProgramConfig;
}

// The name a document's PDF is proposed under: "FT 12A.pdf", "FT rascunho.pdf" for a draft.
QString DocumentFileName(TSqlTable &doc)
{
    // A Numero of 0 or below counts as a draft, and the suffix is then left out as well.
    const QString number = doc.FieldByName(QStringLiteral("Numero"))->AsInteger() > 0
                               ? doc.FieldByName(QStringLiteral("Numero"))->AsString()
                                     + doc.FieldByName(QStringLiteral("SUFIXO"))->AsString().trimmed()
                               : QStringLiteral("rascunho");
    return doc.FieldByName(QStringLiteral("Tipo"))->AsString().trimmed() + QLatin1Char(' ') + number
        + QStringLiteral(".pdf");
}

} // namespace

TPrintDocForm::TPrintDocForm(TD &td, TFAC &fac, const QString &deliveryNotes, QWidget *parent, TKTConfig *store)
    : QDialog(parent), printSink(&TPrintDocForm::PrintOnDefaultPrinter), m_td(td), m_fac(fac),
      m_deliveryNotes(deliveryNotes), m_store(StoreOrProgram(store))
{
    setWindowTitle(QStringLiteral("Imprimir documento"));
    setModal(true);
    m_original = new QCheckBox(QStringLiteral("Original"), this);
    m_secondCopy = new QCheckBox(QStringLiteral("Segunda Via"), this);
    m_duplicates = new QSpinBox(this);
    m_duplicates->setRange(0, 10);
    m_measures = new QComboBox(this);
    m_measures->addItems({QStringLiteral("Centímetros"), QStringLiteral("Metros")});

    m_original->setChecked(m_store.ReadBool(QStringLiteral("printdoc\\original")));
    m_secondCopy->setChecked(m_store.ReadBool(QStringLiteral("printdoc\\segundavia")));
    // A stored number outside the spin box's range is brought back into it: 25 becomes 10 and -3
    // becomes 0.
    m_duplicates->setValue(qBound(0, m_store.ReadInteger(QStringLiteral("printdoc\\duplicados")), 10));
    // Anything stored other than 1 falls back to centimetres, so the index is a valid one.
    m_measures->setCurrentIndex(m_store.ReadInteger(QStringLiteral("printdoc\\unitmedidas")) == 1 ? 1 : 0);
    m_measures->setEnabled(td.Company().Profile() != QLatin1String("COMERCIAL"));
    m_destination = new QComboBox(this);
    m_destination->setObjectName(QStringLiteral("destino"));
    m_noPrinter = new QLabel(QStringLiteral("Não há nenhuma impressora instalada: o documento é gravado num ficheiro PDF."),
                             this);
    m_noPrinter->setWordWrap(true);
    // SetPrinters fills m_destination and shows or hides m_noPrinter, so both must exist by now.
    SetPrinters(QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName());
    // Takes the place of the sink set in the initializer list. The destination is read when a copy
    // is printed, so it follows the user's final choice.
    printSink = [this](rpt::Report &report) { PrintOnPrinter(report, m_destination->currentData().toString()); };

    auto *form = new QFormLayout;
    form->addRow(m_original);
    form->addRow(m_secondCopy);
    form->addRow(QStringLiteral("Duplicados"), m_duplicates);
    form->addRow(QStringLiteral("Medidas"), m_measures);
    form->addRow(QStringLiteral("Destino"), m_destination);
    form->addRow(m_noPrinter);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *print = buttons->addButton(QStringLiteral("&Imprimir"), QDialogButtonBox::AcceptRole);
    print->setObjectName(QStringLiteral("imprimir"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelar"));
    // An exception must not escape into Qt's event loop. Caught here, it is reported and the
    // dialog stays open, because accept() was not reached.
    connect(print, &QPushButton::clicked, this, [this] {
        try {
            PrintChosen();
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

TPrintDocForm::~TPrintDocForm() = default;

// Rebuilds the list from scratch, dropping the current selection. The default printer moves to the
// front only if it is among the names: A, B, C with default B gives B, A, C, while an unknown
// default leaves the order alone.
void TPrintDocForm::SetPrinters(const QStringList &names, const QString &defaultName)
{
    m_destination->clear();
    QStringList ordered = names;
    if (ordered.removeAll(defaultName) > 0)
        ordered.prepend(defaultName);
    for (const QString &name : std::as_const(ordered))
        m_destination->addItem(QStringLiteral("Impressora: ") + name, name);
    // The PDF file is the last choice and the item without a printer name.
    m_destination->addItem(QStringLiteral("Ficheiro PDF"), QString());
    // Index 0 is the first printer or, with no names at all, the PDF item, so there is a selection
    // in both cases.
    m_destination->setCurrentIndex(0);
    m_noPrinter->setVisible(ordered.isEmpty());
}

bool TPrintDocForm::PdfChosen() const
{
    // Printer items carry their name as data and the PDF item an empty string, so the test depends
    // on neither caption nor position.
    return m_destination->currentData().toString().isEmpty();
}

void TPrintDocForm::PrintChosen()
{
    PrintChoice choice;
    choice.original = m_original->isChecked();
    choice.secondCopy = m_secondCopy->isChecked();
    choice.duplicates = m_duplicates->value();
    choice.metres = m_measures->currentIndex() == 1;
    // Taken as a copy so that the PDF sink below can replace it for this run without changing
    // printSink.
    PrintSink sink = printSink;
    const bool somethingChosen = choice.original || choice.secondCopy || choice.duplicates > 0;
    // With no copy chosen there is nothing to save, so the user is not asked for a file name
    // first.
    if (PdfChosen() && somethingChosen) {
        const QString name = DocumentFileName(m_td.FACTable());
        const QString chosen = KTSaveFileDialog(QStringLiteral("Imprimir para PDF"), QStringLiteral("*.pdf"),
                                                QStringLiteral("Adobe PDF|*.pdf"), true, name);
        // No name means the user gave up on the file: nothing is printed and the dialog stays
        // open.
        if (chosen.isEmpty())
            return;
        // The count is shared, so copies of the sink continue the same numbering. It is raised
        // before use, so the first report gets 1 and the chosen path unchanged.
        auto copy = std::make_shared<int>(0);
        sink = [chosen, copy](rpt::Report &report) {
            rpt::PdfInfo info;
            info.title = report.title;
            report.ExportPdf(PdfCopyPath(chosen, ++*copy), info);
        };
    }
    if (PrintDocumentCopies(m_td, m_fac, m_deliveryNotes, choice, m_store, sink))
        accept();
}

QString TPrintDocForm::PdfCopyPath(const QString &chosen, int copy)
{
    if (copy <= 1)
        return chosen;
    const QFileInfo file(chosen);
    // Cuts the suffix and its dot off the full path, which keeps the folder: "FT 1.pdf" has 8
    // characters, less 3 + 1 leaves "FT 1". A path without a suffix is kept whole and gets just
    // the number.
    const QString base = chosen.left(chosen.size() - (file.suffix().isEmpty() ? 0 : file.suffix().size() + 1));
    return base + QStringLiteral(" (") + QString::number(copy) + QLatin1Char(')')
        + (file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix());
}

void TPrintDocForm::PrintOnDefaultPrinter(rpt::Report &report)
{
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    report.Print(printer);
}

void TPrintDocForm::PrintOnPrinter(rpt::Report &report, const QString &printerName)
{
    // An empty name is what the PDF item carries; here it means the default printer.
    if (printerName.isEmpty()) {
        PrintOnDefaultPrinter(report);
        return;
    }
    QPrinter printer(QPrinterInfo::printerInfo(printerName), QPrinter::HighResolution);
    report.Print(printer);
}

} // namespace tolmar
