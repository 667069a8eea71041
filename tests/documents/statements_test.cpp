// Account statements: the rows worked out from an account's movements, and the statements dialog
// over a real company writing one PDF per entity (read back with pdfinfo and pdftotext) or
// printing through a QPrinter.
#include "dcco.h"
#include "extractosform.h"
#include "facreportfixture.h"
#include "ktdates.h"
#include "ktfiles.h"
#include "statementbuilder.h"
#include "statementreport.h"

#include "../framework/artifacts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStackedWidget>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Amounts are given as decimal text, so a value such as 80.5 reaches Currency without passing
// through a double. The expected strings below show that Currency prints four decimals: "100"
// comes back as "100.0000".
Currency Eur(const char *amount)
{
    return Currency::fromString(QString::fromLatin1(amount));
}

// --- statement rows -----------------------------------------------------------------------------

struct RowsCase
{
    const char *name;
    QDate from;
    QDate to;
    QStringList expected; // "date|description|saldo", the opening row without a date
};

// 100 debited in January, 30 credited in February, 50 debited in March.
QList<StatementMovement> Movements()
{
    // The fifth value is the account's balance after the movement, kept consistent by hand: 100,
    // then 100 - 30 = 70, then 70 + 50 = 120. The expected opening balances depend on these
    // figures, so an amount changed here must be carried into the balances below it.
    return {{QDate(2025, 1, 10), "FT 1", Eur("100"), Eur("0"), Eur("100")},
            {QDate(2025, 2, 5), "RC 1", Eur("0"), Eur("30"), Eur("70")},
            {QDate(2025, 3, 1), "FT 2", Eur("50"), Eur("0"), Eur("120")}};
}

// Flattens the rows to text so that a failed comparison prints readable lines instead of raw
// structures. An invalid date, which marks the opening row, becomes an empty first field, hence
// the leading "|" in the expected values.
QStringList Describe(const QList<StatementRow> &rows)
{
    QStringList out;
    for (const StatementRow &row : rows)
        out << (row.data.isValid() ? row.data.toString(Qt::ISODate) : QString()) + "|" + row.nome + "|"
                   + row.saldo.toString() + "|" + row.moeda;
    return out;
}

class StatementRowsTest : public ::testing::TestWithParam<RowsCase>
{
};

TEST_P(StatementRowsTest, OpeningBalanceThenThePeriodsMovements)
{
    const RowsCase &c = GetParam();
    EXPECT_EQ(Describe(BuildStatementRows(Movements(), "EUR", c.from, c.to)), c.expected);
}

// The opening balance is the balance of the first movement in the period with that movement taken
// back. For February it is 70 + 30 = 100, and for 1 March it is 120 - 50 = 70. When the period
// holds no movement there is nothing to work back from, and the result is an empty list without
// even the opening row.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatementRowsTest,
    ::testing::Values(
        RowsCase{"FromBeforeTheFirstMovement", QDate(2024, 12, 1), QDate(2025, 12, 31),
                 {"|(saldo anterior)|0.0000|EUR", "2025-01-10|FT 1|100.0000|EUR", "2025-02-05|RC 1|70.0000|EUR",
                  "2025-03-01|FT 2|120.0000|EUR"}},
        RowsCase{"OpeningFromTheFirstMovementInThePeriod", QDate(2025, 2, 1), QDate(2025, 2, 28),
                 {"|(saldo anterior)|100.0000|EUR", "2025-02-05|RC 1|70.0000|EUR"}},
        RowsCase{"BothEndsInclusive", QDate(2025, 3, 1), QDate(2025, 3, 1),
                 {"|(saldo anterior)|70.0000|EUR", "2025-03-01|FT 2|120.0000|EUR"}},
        RowsCase{"AfterTheLastMovement", QDate(2025, 4, 1), QDate(2025, 12, 31), {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StatementNames, FileNameOfAYear)
{
    // The name carries the entity's number and both ends of the period as eight digits, so
    // statements of different entities or periods do not overwrite one another in the same folder.
    EXPECT_EQ(StatementFileName("/home/u/pdf", 12, QDate(2024, 1, 1), QDate(2024, 12, 31)),
              "/home/u/pdf/extracto-12-20240101-20241231.pdf");
}

TEST(StatementNames, AddressNamesForeignCountriesInCapitals)
{
    // Lines are separated by a carriage return, with an empty one after the name. The Portuguese
    // address ends at the postal code, while the Italian one gets a further line with the country.
    EXPECT_EQ(StatementAddress("Loja", "Rua A, 1", "1000-001 Lisboa", "054400", "Portugal"),
              "Loja\r\rRua A, 1\r1000-001 Lisboa");
    // Only a to z change case.
    EXPECT_EQ(StatementAddress("Bottega", "Via B", "00100 Roma", "038000", "Itália"),
              "Bottega\r\rVia B\r00100 Roma\rITáLIA");
}

TEST(StatementNames, RolesHoldTheType)
{
    // A role counts only with its brackets around it, so "CL" is not found inside "[CLX]". An
    // empty type matches nothing, even for an entity that has a role.
    EXPECT_TRUE(EntityHasRole("[FO][CL]", "CL"));
    EXPECT_FALSE(EntityHasRole("[FO]", "CL"));
    EXPECT_FALSE(EntityHasRole("[CLX]", "CL"));
    EXPECT_FALSE(EntityHasRole("[CL]", ""));
}

// --- the statements dialog over a company -------------------------------------------------------

class StatementsTest : public SessionTest
{
protected:
    // Builds three entities that a statement run must tell apart: a shop with movements before and
    // inside 2025, a supplier with no movements and another role, and a client whose one movement
    // is from 2023. The shop's balance goes 200, then 280.5, then 130.5, and the tests below rely
    // on these figures.
    void SetUp() override
    {
        // The base fixture comes first because the database and the session used by the following
        // lines belong to it.
        SessionTest::SetUp();
        RecordApplicationErrors();
        folder = SandboxDir() + "/home/pdf";
        loja = Client("Loja do Bairro");
        fornecedor = AddEntity("Fornecedor Sem Conta");
        Db().Exec("UPDATE ENT SET ROLES = '[FO]' WHERE Serie = ?", {fornecedor});
        antiga = Client("Cliente Antigo");
        Movement(loja, QDate(2024, 11, 2), "FT A 1", "200", "0");
        Movement(loja, QDate(2025, 1, 15), "FT A 2", "80.5", "0");
        Movement(loja, QDate(2025, 2, 3), "RC A 1", "0", "150");
        Movement(antiga, QDate(2023, 5, 5), "FT A 0", "10", "0");
    }
    void TearDown() override
    {
        // An error recorded during a test fails it here even when its own expectations hold. The
        // check runs before the base class takes the session down.
        EXPECT_TRUE(handled.isEmpty()) << handled.join("; ").toStdString();
        SessionTest::TearDown();
    }

    // Gives a new entity the client role that the dialog filters by, and the tax number that the
    // long statement is later searched for. Returns the entity's number, which also forms its
    // account name, "ENT" plus the number.
    int Client(const QString &name)
    {
        const int n = AddEntity(name);
        Db().Exec("UPDATE ENT SET ROLES = '[CL]', Contrib = '123456789' WHERE Serie = ?", {n});
        return n;
    }
    void Movement(int entity, const QDate &date, const QString &descr, const char *debit, const char *credit)
    {
        // This is the same ledger object that the dialog receives. Select has to come before
        // AddMovement, because the movement itself names no account.
        TDCCO &ledger = session->Accounts();
        ledger.Select("ENT" + QString::number(entity), "CL", "EUR");
        ledger.AddMovement(descr, QString(), date, date, Eur(debit), Eur(credit));
    }

    // The dialog for the period of the year 2025, the client type chosen.
    std::unique_ptr<TExtractosForm> NewForm()
    {
        // The printer list is replaced so that the dialog starts on the printer option whatever is
        // installed on the machine, and a test that wants files has to click Pdf(). The PDF folder
        // lies inside the sandbox.
        auto form = std::make_unique<TExtractosForm>(*td, session->Accounts());
        form->SetPrinters({QString::fromUtf8("Escritório")});
        form->pdfFolder = folder;
        form->Data1()->setDate(QDate(2025, 1, 1));
        form->Data2()->setDate(QDate(2025, 12, 31));
        form->Tipo()->setCurrentIndex(form->Tipo()->findData("CL"));
        // Stands in for the printer: a run records the title of each report it would have printed,
        // and the tests count those. It is a public member, so a test can put its own function
        // there before starting the run.
        form->printSink = [this](rpt::Report &report) { printed << report.title; };
        return form;
    }
    // Uses the same two dates as NewForm; a test that changes the dialog's period would not find
    // its file under this name.
    QString LojaPdf() const
    {
        return StatementFileName(folder, loja, QDate(2025, 1, 1), QDate(2025, 12, 31));
    }

    QString folder;
    QStringList printed;
    int loja = 0, fornecedor = 0, antiga = 0;
};

TEST_F(StatementsTest, OnePdfPerEntityWithMovementsInThePeriod)
{
    auto form = NewForm();
    form->Pdf()->click();
    EXPECT_TRUE(form->Pdf()->text().contains(folder)) << form->Pdf()->text().toStdString();
    // Declines the offer to open the folder at the end. The question is still recorded, so its
    // wording can be compared.
    answerYes = false;
    form->ImprimirExecute();

    EXPECT_EQ(questions, QStringList{"Ficheiros PDF gerados.\rDeseja abrir a pasta onde foram gravados os ficheiros?"});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Only the client with movements in 2025: not the supplier, not the client whose last
    // movement is older.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(LojaPdf()).fileName()});
    // Selecting the old client's account for the statement keeps its balance row.
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM CCOSAL WHERE PARENT = ?", {"ENT" + QString::number(antiga)}).toInt(),
              1);

    const QString info = RunTool("pdfinfo", {LojaPdf()});
    EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+TOLMARIN"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QString::number(loja) + " - Loja do Bairro - Cliente")) << info.toStdString();

    const QString text = PdfText(LojaPdf());
    EXPECT_TRUE(text.contains(QString::number(loja) + " - Loja do Bairro - Cliente")) << text.toStdString();
    EXPECT_TRUE(text.contains("Extracto de 2025/01/01 a 2025/12/31"));
    const QStringList lines = text.split('\n');
    // Returns the first line containing the text, with runs of blanks reduced to one, because the
    // column spacing in the extracted text is of no interest here. Without a match it returns an
    // empty string, which makes the expectations below fail in an orderly way.
    const auto line = [&lines](const QString &word) {
        for (const QString &l : lines)
            if (l.contains(word))
                return l.simplified();
        return QString();
    };
    // The first movement of 2025 leaves 280.5 after a debit of 80.5, so the statement opens at
    // 200, the amount debited in 2024.
    EXPECT_TRUE(line("(saldo anterior)").endsWith(td->FormatAmountWithCode("EUR", Eur("200"))))
        << line("(saldo anterior)").toStdString();
    EXPECT_TRUE(line("FT A 2").startsWith("2025/01/15 FT A 2")) << line("FT A 2").toStdString();
    // The closing balance follows from the opening one: 200 + 80.5 - 150 = 130.5.
    EXPECT_TRUE(line("RC A 1").endsWith(td->FormatAmountWithCode("EUR", Eur("130.5")))) << line("RC A 1").toStdString();
    // The 2024 movement must appear through the opening balance alone, not as a row of its own.
    EXPECT_FALSE(text.contains("FT A 1"));
    // The totals cover the movements of the period without the opening balance: 80.5 debited and
    // 150 credited. Including the opening 200 would give a debit of 280.5.
    const QString totals = line("Totais débito/crédito");
    EXPECT_TRUE(totals.contains(td->FormatAmount("EUR", -1, Eur("80.5"))) && totals.contains(td->FormatAmount("EUR", -1, Eur("150"))))
        << totals.toStdString();
}

TEST_F(StatementsTest, ARerunReplacesTheFileAndYesOpensTheFolder)
{
    QStringList opened;
    // Setting the service returns the one it replaces. The guard below puts that one back however
    // the test ends, since the function installed here refers to a local list.
    const OpenUrlService old = SetOpenUrlService([&opened](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    const auto restore = qScopeGuard([&old] { SetOpenUrlService(old); });
    QDir().mkpath(folder);
    // Plants a file that is not a PDF under the statement's name, so finding statement text there
    // afterwards proves that the content was replaced.
    WriteFile(LojaPdf(), "old");
    auto form = NewForm();
    form->Pdf()->click();
    form->ImprimirExecute();
    EXPECT_TRUE(PdfText(LojaPdf()).contains("(saldo anterior)"));
    // The question was answered with yes here, so the folder is opened once, and it is the folder
    // rather than the file.
    EXPECT_EQ(opened, QStringList{folder});
}

TEST_F(StatementsTest, LongStatementCarriesItsTotalsToTheLastPage)
{
    // Eighty debits of 10, dated from 2 March to 20 May, stay inside the period and push the
    // statement past one page.
    for (int day = 1; day <= 80; ++day)
        Movement(loja, QDate(2025, 3, 1).addDays(day), QString("FT B %1").arg(day), "10", "0");
    auto form = NewForm();
    form->Logotipo()->setChecked(true);
    form->Pdf()->click();
    answerYes = false;
    form->ImprimirExecute();

    const int pages = PdfPages(LojaPdf());
    // This must stop the test on failure, because the checks below read page 2 and expect the last
    // page to differ from the first.
    ASSERT_GE(pages, 2);
    const QString first = PdfText(LojaPdf(), 1);
    EXPECT_TRUE(first.contains("EXTRACTO DE CONTA CORRENTE"));
    EXPECT_TRUE(first.contains("Entidade nº"));
    EXPECT_TRUE(first.contains("123456789"));
    EXPECT_TRUE(first.contains("Loja do Bairro"));
    // The running debit total: 80.50 + 80 x 10 on the last page, less on the first.
    const QString all = td->FormatAmount("EUR", -1, Eur("880.5"));
    // The complete debit total on page one would mean that the sum was taken in advance instead of
    // running along with the rows.
    EXPECT_FALSE(first.contains(all));
    EXPECT_TRUE(PdfText(LojaPdf(), pages).contains(all)) << PdfText(LojaPdf(), pages).toStdString();
    EXPECT_TRUE(PdfText(LojaPdf(), 2).contains("Extracto de 2025/01/01 a 2025/12/31"));

    // Builds the same report without the dialog, from the movements stored in the database, in
    // order to save a picture of a page for inspection by eye.
    TExtractosReport report(*td, {loja, "Loja do Bairro", "Rua", "1000", "054400", "Portugal", "123456789", "EUR"},
                            "Cliente", QDate(2025, 1, 1), QDate(2025, 12, 31), true,
                            BuildStatementRows(ReadStatementMovements(Db(), "ENT" + QString::number(loja), "CL", "EUR"),
                                               "EUR", QDate(2025, 1, 1), QDate(2025, 12, 31)));
    EXPECT_TRUE(report.RenderPageImage(0, 96).save(ArtifactPath("extracto_carta.png")));
}

struct RangeCase
{
    const char *name;
    bool single; // ent1 = ent2 = the shop; else the range runs backwards
    int expectedPrints;
};

// Adds the parameter to the existing fixture through WithParamInterface. TestWithParam would bring
// in a second ::testing::Test base beside the one that StatementsTest already has.
class StatementRangeTest : public StatementsTest, public ::testing::WithParamInterface<RangeCase>
{
};

TEST_P(StatementRangeTest, PrintsTheEntitiesInTheRange)
{
    // With this movement both clients have something to print in 2025. A backwards range that was
    // silently turned round would therefore print two statements instead of none.
    Movement(antiga, QDate(2025, 6, 1), "FT A 9", "5", "0");
    auto form = NewForm();
    if (GetParam().single) {
        form->Ent1()->setValue(loja);
        form->Ent2()->setValue(loja);
    } else {
        // The numbers are compared rather than assumed, so the range runs backwards in whatever
        // order the entities were numbered.
        form->Ent1()->setValue(std::max(loja, antiga));
        form->Ent2()->setValue(std::min(loja, antiga));
    }
    form->ImprimirExecute();
    EXPECT_EQ(printed.size(), GetParam().expectedPrints) << printed.join("; ").toStdString();
    // Question and closing message are the same in both cases: a range without entities still
    // counts as a finished run.
    EXPECT_EQ(questions, QStringList{"Confirma enviar para IMPRESSORA?"});
    EXPECT_EQ(messages, QStringList{"Fim de impressão."});
}

INSTANTIATE_TEST_SUITE_P(Ranges, StatementRangeTest,
                         ::testing::Values(RangeCase{"OneEntity", true, 1}, RangeCase{"Backwards", false, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StatementsTest, PararStopsAfterTheEntityBeingPrinted)
{
    // Gives the second client a statement as well; with a single one to print, stopping early
    // could not be told from finishing.
    Movement(antiga, QDate(2025, 6, 1), "FT A 9", "5", "0");
    auto form = NewForm();
    // The function runs in the middle of ImprimirExecute, the one moment at which the progress
    // page and its button states can be observed.
    form->printSink = [this, &form](rpt::Report &report) {
        printed << report.title;
        EXPECT_EQ(form->Pages()->currentIndex(), 1);
        EXPECT_TRUE(form->Parar()->isEnabled());
        EXPECT_FALSE(form->Imprimir()->isEnabled());
        // The click asks the run to stop but does not interrupt the report in hand, which is why
        // one print is expected rather than none.
        form->Parar()->click();
    };
    form->ImprimirExecute();
    EXPECT_EQ(printed.size(), 1);
    EXPECT_EQ(messages, QStringList{"Operação cancelada pelo utilizador."});
    // A cancelled run closes the dialog with the same result as a completed one; the message is
    // what tells them apart.
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

// A print that cannot start ends the run with its reason, and the window is the user's again:
// back on its options with "Imprimir" and "Cancelar" enabled and "Parar" not, so that he can
// choose the PDF files and print.
TEST_F(StatementsTest, AFailedPrintGivesTheWindowBack)
{
    // The folder "sem-pasta" is not created, so a printer told to write there cannot start.
    const QString unwritable = SandboxDir() + "/sem-pasta/impressora.pdf";
    auto form = NewForm();
    form->Ent1()->setValue(loja);
    form->Ent2()->setValue(loja);
    form->Impressora()->click();
    form->printSink = [&unwritable](rpt::Report &report) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(unwritable);
        report.Print(printer);
    };
    // The window has to be shown first, otherwise the later check that it is still visible would
    // say nothing about the failure.
    form->show();
    form->Imprimir()->click();

    // Stops here if there is no message, since first() needs one. Exactly one also means that the
    // closing "Fim de impressão." did not follow the error.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QString::fromUtf8("Não foi possível iniciar a impressão de \"")))
        << messages.first();
    EXPECT_TRUE(messages.first().endsWith(unwritable + "\".")) << messages.first();
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Pages()->currentIndex(), 0);
    EXPECT_TRUE(form->Imprimir()->isEnabled());
    EXPECT_TRUE(form->Cancelar()->isEnabled());
    EXPECT_FALSE(form->Parar()->isEnabled());
    EXPECT_TRUE(form->grab().save(ArtifactPath("extractosform-falha.png")));

    // The same window then writes the files.
    messages.clear();
    answerYes = false; // the folder is not opened
    form->Pdf()->click();
    form->Imprimir()->click();
    EXPECT_TRUE(QFileInfo::exists(LojaPdf()));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(StatementsTest, PrinterPathThroughAQPrinter)
{
    // A QPrinter set to PDF output goes through the report's printing path without a physical
    // printer and leaves a file whose text can be read back.
    const QString out = SandboxDir() + "/printer.pdf";
    auto form = NewForm();
    form->Ent1()->setValue(loja);
    form->Ent2()->setValue(loja);
    form->printSink = [&out](rpt::Report &report) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        report.Print(printer);
    };
    form->ImprimirExecute();
    const QString text = PdfText(out);
    EXPECT_TRUE(text.contains("(saldo anterior)")) << text.toStdString();
    EXPECT_TRUE(text.contains("Totais débito/crédito"));
}

TEST_F(StatementsTest, NothingRunsWithoutATypeOrWhenThePrinterIsRefused)
{
    auto form = NewForm();
    // Index -1 leaves the type unchosen, and the run must end with this message before printing
    // anything.
    form->Tipo()->setCurrentIndex(-1);
    form->ImprimirExecute();
    EXPECT_EQ(messages, QStringList{"Tem de seleccionar um tipo de conta."});

    form->Tipo()->setCurrentIndex(form->Tipo()->findData("CL"));
    // Now the type is valid and the user answers no to the printer confirmation. Nothing is
    // printed, no beep sounds and the dialog stays on its options page.
    answerYes = false;
    form->ImprimirExecute();
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(form->Pages()->currentIndex(), 0);
}

// As in the document print dialog: with no printer installed the files are chosen at first.
TEST_F(StatementsTest, WithoutAPrinterThePdfFilesAreTheDefault)
{
    // Built directly because NewForm supplies a printer, and the empty list is the case of
    // interest here.
    TExtractosForm form(*td, session->Accounts());
    form.SetPrinters({});
    EXPECT_TRUE(form.Pdf()->isChecked());
    EXPECT_FALSE(form.Impressora()->isChecked());
    // Giving a list again moves the choice back to the printer, so the default follows the latest
    // list and not just the first one.
    form.SetPrinters({QString::fromUtf8("Escritório")});
    EXPECT_TRUE(form.Impressora()->isChecked());
    EXPECT_FALSE(form.Pdf()->isChecked());
}

TEST_F(StatementsTest, DialogDefaultsAndPreset)
{
    TExtractosForm form(*td, session->Accounts());
    EXPECT_EQ(form.Ent1()->value(), 0);
    EXPECT_EQ(form.Ent2()->value(), 999999);
    EXPECT_EQ(form.Data2()->date(), now.date());
    // The default period is the 365 days up to the fixture's current date, and the entity range
    // starts out at 0 to 999999.
    EXPECT_EQ(form.Data1()->date(), now.date().addDays(-365));
    EXPECT_EQ(form.Tipo()->currentIndex(), -1);
    // The printer list is not replaced in this test, so the expected choice depends on the machine
    // and is worked out from Qt's own list. The next check holds either way: exactly one of the
    // two options is chosen.
    EXPECT_EQ(form.Impressora()->isChecked(), !QPrinterInfo::availablePrinterNames().isEmpty());
    EXPECT_NE(form.Impressora()->isChecked(), form.Pdf()->isChecked());
    EXPECT_FALSE(form.Parar()->isEnabled());
    EXPECT_TRUE(form.Pdf()->text().startsWith("Ficheiros PDF (em "));
    // A preset narrows the range to one entity by setting both ends, and selects the type that is
    // otherwise left unchosen.
    form.PresetEntity(loja, "CL");
    EXPECT_EQ(form.Ent1()->value(), loja);
    EXPECT_EQ(form.Ent2()->value(), loja);
    EXPECT_EQ(form.Tipo()->currentData().toString(), "CL");
    form.show();
    EXPECT_TRUE(form.grab().save(ArtifactPath("extractosform.png")));
}

} // namespace
