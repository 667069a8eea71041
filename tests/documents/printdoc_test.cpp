// "Imprimir documento": the copies chosen, each its own job, and the settings kept.
#include "facreportfixture.h"

#include "ktconfig.h"
#include "ktdialogs.h"
#include "printdocform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// The jobs are files numbered from 1 and listed in print order, so a test can count the copies and
// read each one by itself.
class PrintDocTest : public FacReportTest
{
protected:
    // Every job becomes a PDF file of its own.
    PrintSink Sink()
    {
        // Prints through a QPrinter set to PDF output rather than the report's own export, so the
        // copies take the printing route.
        return [this](rpt::Report &report) {
            const QString path = SandboxDir() + QString("/job%1.pdf").arg(jobs.size() + 1);
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            report.Print(printer);
            jobs << path;
        };
    }

    QStringList jobs;
    TKTConfig store{"TOLMAR"};
};

TEST_F(PrintDocTest, EveryCopyIsItsOwnJobWithItsLabel)
{
    Config().WriteBool("fac\\originais", true);
    Draft("FT", {"10.00"});
    // The remembered choices have to be stored before the form is built, since the boxes are
    // checked against them straight afterwards.
    store.WriteBool("printdoc\\original", true);
    store.WriteInteger("printdoc\\duplicados", 2);
    TPrintDocForm form(*td, *fac, "GR 9", nullptr, &store);
    form.SetPrinters({"Escritório"}, "Escritório");
    form.printSink = Sink();
    EXPECT_TRUE(form.OriginalBox()->isChecked());
    EXPECT_FALSE(form.SecondCopyBox()->isChecked());
    EXPECT_EQ(form.DuplicatesBox()->value(), 2);
    // A company that sells by the piece has no measures to print in metres.
    EXPECT_FALSE(form.MeasuresBox()->isEnabled());

    // One original, one second copy and two duplicates make the four jobs expected below, printed
    // in that order.
    form.SecondCopyBox()->setChecked(true);
    form.findChild<QPushButton *>("imprimir")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_EQ(jobs.size(), 4);
    const QStringList labels = {"ORIGINAL", "SEGUNDA VIA", "DUPLICADO", "DUPLICADO"};
    for (int i = 0; i < jobs.size(); ++i) {
        const QString text = PdfText(jobs[i]);
        EXPECT_TRUE(text.contains(labels[i])) << i << ":\n" << text;
        EXPECT_TRUE(text.contains("GR 9")) << i;
    }
    // A copy carries its own label and not those of the others.
    EXPECT_FALSE(PdfText(jobs[0]).contains("DUPLICADO"));
    EXPECT_TRUE(store.ReadBool("printdoc\\segundavia"));
    EXPECT_EQ(store.ReadInteger("printdoc\\duplicados"), 2);
    EXPECT_EQ(store.ReadInteger("printdoc\\unitmedidas"), 0);
}

TEST_F(PrintDocTest, WithoutOriginalsTheCopiesAreUnlabelled)
{
    Draft("FT", {"10.00"});
    // Choices not named keep their defaults, so this asks for one original and one duplicate: two
    // jobs. "fac\\originais" isn't turned on in this test, and without it neither copy gets a
    // label.
    ASSERT_TRUE(PrintDocumentCopies(*td, *fac, QString(), {.original = true, .duplicates = 1}, store, Sink()));
    ASSERT_EQ(jobs.size(), 2);
    for (const QString &job : jobs) {
        const QString text = PdfText(job);
        EXPECT_FALSE(text.contains("ORIGINAL") || text.contains("DUPLICADO")) << text;
    }
}

TEST_F(PrintDocTest, NothingChosenIsRefusedAndTheDialogStaysOpen)
{
    Draft("FT", {"10.00"});
    store.WriteBool("printdoc\\original", true);
    TPrintDocForm form(*td, *fac, QString(), nullptr, &store);
    form.SetPrinters({"Escritório"}, "Escritório");
    form.printSink = Sink();
    // The original was the only copy remembered, so unticking it leaves nothing to print.
    form.OriginalBox()->setChecked(false);
    form.findChild<QPushButton *>("imprimir")->click();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(jobs.isEmpty());
    EXPECT_EQ(messages,
              QStringList{"Não há nada para imprimir.\rPor favor escolha Original/Segunda Via e Nº de Duplicados"});
    // The choice is remembered all the same.
    EXPECT_FALSE(store.ReadBool("printdoc\\original"));
}

TEST_F(PrintDocTest, MeasuresPrintInMetresOnlyWhileTheCopiesPrint)
{
    const int ft = Draft("FT", {"10.00"});
    Db().Exec("UPDATE faclines SET Med1 = 150, Med2 = 20 WHERE Parent = ?", {ft});
    // The measures were written straight to the table, so the document is made current again
    // before its grid is read.
    MakeCurrent(ft);
    // Kept as the reference for the last check: printing in metres must leave the grid as it was.
    const QString centimetres = fac->GetGridCell(0, 5);
    ASSERT_FALSE(centimetres.isEmpty());

    ASSERT_TRUE(PrintDocumentCopies(*td, *fac, QString(), {.secondCopy = true, .metres = true}, store, Sink()));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(PdfText(jobs[0]).contains("Medidas (m)")) << PdfText(jobs[0]);
    EXPECT_EQ(store.ReadInteger("printdoc\\unitmedidas"), 1);
    // The unit is switched for the printing alone. The choice stays in the settings as 1, but the
    // data module is back to its usual unit once the copies are done.
    EXPECT_FALSE(td->PrintInMetres());
    EXPECT_EQ(fac->GetGridCell(0, 5), centimetres);
}

TEST_F(PrintDocTest, WithoutAPrinterTheCopiesGoToAPdfFile)
{
    Config().WriteBool("fac\\originais", true);
    Draft("FT", {"10.00"});
    store.WriteBool("printdoc\\original", true);
    store.WriteInteger("printdoc\\duplicados", 1);
    TPrintDocForm form(*td, *fac, QString(), nullptr, &store);
    // With no printers at all the PDF file becomes the chosen destination and the label about the
    // missing printer appears.
    form.SetPrinters({}, QString());
    form.printSink = Sink(); // a printer is never asked
    EXPECT_TRUE(form.PdfChosen());
    EXPECT_EQ(form.DestinationBox()->currentText(), "Ficheiro PDF");
    EXPECT_FALSE(form.NoPrinterLabel()->isHidden());

    const QString chosen = SandboxDir() + "/FT rascunho.pdf";
    QStringList asked;
    FileDialogServices dialogs;
    // Stands in for the save dialog: it notes the title, filter and suggested file name, then
    // answers with the chosen path. It is asked once although two copies are written.
    dialogs.chooseSave = [&](const QString &title, const QString &filter, const QString &, const QString &initial) {
        asked << title + "|" + filter + "|" + QFileInfo(initial).fileName();
        return chosen;
    };
    SetFileDialogServices(dialogs);
    form.findChild<QPushButton *>("imprimir")->click();
    // The services are set for the whole program and the lambda refers to locals of this test, so
    // the desktop ones are put back before those go out of scope.
    SetFileDialogServices(FileDialogServices::Desktop());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(jobs.isEmpty());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().startsWith("Imprimir para PDF|")) << asked.first().toStdString();
    EXPECT_TRUE(asked.first().endsWith("|FT rascunho.pdf")) << asked.first().toStdString();
    EXPECT_TRUE(PdfText(chosen).contains("ORIGINAL"));
    // The first copy takes the chosen name and later ones get their number before the extension,
    // so copy 2 becomes "FT rascunho (2).pdf".
    const QString second = TPrintDocForm::PdfCopyPath(chosen, 2);
    EXPECT_EQ(second, SandboxDir() + "/FT rascunho (2).pdf");
    EXPECT_TRUE(PdfText(second).contains("DUPLICADO"));

    // With a printer the PDF file stays on offer, after the printers.
    form.SetPrinters({"Armazém", "Escritório"}, "Escritório");
    // The default printer is listed first although it was passed second, so the PDF file, after
    // two printers, is at index 2.
    EXPECT_EQ(form.DestinationBox()->itemText(0), "Impressora: Escritório");
    EXPECT_EQ(form.DestinationBox()->itemText(2), "Ficheiro PDF");
    EXPECT_FALSE(form.PdfChosen());
    EXPECT_TRUE(form.NoPrinterLabel()->isHidden());
}

} // namespace
