/*
 * Drives a query-backed list page against an entity table of five rows, from building the
 * statement to exporting the grid. A test calls BuildSQL or BuildSelect first and RunSQL second,
 * then reads the outcome through Query(), the grid or GetKeyValue(). The page is given no
 * connection here, since it finds one through the registered services, and database failures come
 * back as messages to the scripted user. The export test swaps in its own file dialogs and unpacks
 * the saved workbook to look at its XML.
 */
#include "editorharness.h"
#include "ktdbisamparentform.h"
#include "ktdialogs.h"
#include "pagefixtures.h"
#include "pagequery.h"
#include "sandbox.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// A page over the company's entities, reading through the registered services' connection.
class QueryPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page = std::make_unique<TKTDBISAMParentForm>();
        page->SetTableName("ENT");
        page->SetKeyField("SERIE");
        page->SetObjectName("ENT");
    }

    // The order of these members matters: services takes the raw pointer of db, so db must be
    // built before it and outlive it. The page comes last and is destroyed first, while the
    // services are still there.
    ScriptedUser user;
    std::unique_ptr<SqlConnection> db = EntityDatabase("query-page");
    RecordingServices services{db.get()};
    std::unique_ptr<TKTDBISAMParentForm> page;
};

// Runs the external unzip program, whose -p option writes the member's bytes to standard output,
// so the tool must be on the path. The checks are not fatal: on failure the caller still gets
// whatever was read, perhaps nothing.
QByteArray Unzipped(const QString &archive, const QString &member)
{
    QProcess unzip;
    unzip.start("unzip", {"-p", archive, member});
    EXPECT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
    return unzip.readAllStandardOutput();
}

} // namespace

TEST_F(QueryPage, BuildSqlSelectsTheWholeTableAndRunSqlShowsIt)
{
    page->BuildSQL();
    EXPECT_EQ(page->SQL(), "SELECT * FROM ENT");
    EXPECT_EQ(page->ConditionCount(), 0);
    page->RunSQL();
    ASSERT_TRUE(page->Query()->Active());
    EXPECT_EQ(page->grid()->model(), page->Query());
    EXPECT_EQ(page->Query()->rowCount(), 5);
    EXPECT_EQ(page->Query()->FieldNames(), QStringList({"ID", "NOME", "CIDADE", "SERIE"}));
    EXPECT_EQ(page->GetKeyValue(), "11"); // the first row until one is chosen
    // Row 2 is the third record and column 1 is NOME, yet the key comes from SERIE: only the row
    // of the current cell counts.
    page->grid()->setCurrentIndex(page->Query()->index(2, 1));
    EXPECT_EQ(page->GetKeyValue(), "13");
    EXPECT_EQ(page->EditLink(), "!=edit,obj=ENT,id=13");
}

TEST_F(QueryPage, DerivedStatementsKeepTheirConditionsAndOrder)
{
    // The empty condition must be dropped, as an empty term between two others would make the
    // statement invalid.
    page->BuildSelect("NOME,CIDADE", {"NOME LIKE 'C%'", "", "SERIE > 0"}, "CIDADE");
    page->RunSQL();
    ASSERT_EQ(page->Query()->rowCount(), 2);
    // Field names are looked up without regard to case, so "cidade" and "CIDADE" reach the same
    // column.
    EXPECT_EQ(page->Query()->Value(0, "cidade"), "Aveiro");
    EXPECT_EQ(page->Query()->Value(1, "CIDADE"), "Faro");
}

TEST_F(QueryPage, AFailingStatementIsReportedAndLeavesTheQueryClosed)
{
    // A good statement runs first, so that the closed query below is the effect of the failure and
    // not merely a query that was never opened.
    page->BuildSQL();
    page->RunSQL();
    ASSERT_TRUE(page->Query()->Active());

    page->SetTableName("NAOEXISTE");
    page->BuildSQL();
    EXPECT_NO_THROW(page->RunSQL());
    EXPECT_FALSE(page->Query()->Active());
    EXPECT_EQ(page->Query()->rowCount(), 0);
    ASSERT_EQ(user.messages.size(), 1);
    // The report is the heading, the exception's class name and the database's text, parted by
    // carriage returns.
    EXPECT_TRUE(user.messages[0].startsWith("Erro ao ler de base de dados:\rEDatabaseError\r")) << user.messages[0].toStdString();
    EXPECT_TRUE(user.messages[0].contains("no such table: NAOEXISTE")) << user.messages[0].toStdString();
    EXPECT_EQ(page->GetKeyValue(), QString());
    EXPECT_TRUE(user.errors.isEmpty());
}

TEST_F(QueryPage, RefreshReadsTheStatementAgain)
{
    page->BuildSQL();
    page->RunSQL();
    db->Exec("INSERT INTO ENT VALUES (6, 'Eva', 'Tavira', 16)");
    // The page holds the rows it has read, so a row inserted behind its back stays unseen until
    // the refresh runs the statement again.
    EXPECT_EQ(page->Query()->rowCount(), 5);
    page->acRefresh()->trigger();
    EXPECT_EQ(page->Query()->rowCount(), 6);
}

TEST_F(QueryPage, LargeResultsAreReadAPageAtATime)
{
    // The recursion starts at 100 and adds one while i is below 699, so it yields 100 to 699: 600
    // rows, more than one page of the query.
    db->Exec("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 699) "
             "INSERT INTO ENT SELECT i, 'Nome ' || i, 'Sines', i FROM n");
    page->BuildSelect("ID", {"ID >= 100"}, "ID DESC");
    page->RunSQL();
    TPageQuery *query = page->Query();
    EXPECT_EQ(query->rowCount(), TPageQuery::kPageRows);
    EXPECT_TRUE(query->canFetchMore({}));
    while (query->canFetchMore({}))
        query->fetchMore({});
    ASSERT_EQ(query->rowCount(), 600);
    // In descending order row 0 holds 699 and row 599 holds 699 - 599 = 100, so no row was lost or
    // repeated where pages meet.
    EXPECT_EQ(query->Value(0, "ID").toInt(), 699);
    EXPECT_EQ(query->Value(599, "ID").toInt(), 100);
}

TEST_F(QueryPage, WithoutACompanyTheFailureIsReportedToo)
{
    page->SetConnection(nullptr);
    page->BuildSQL();
    page->RunSQL();
    ASSERT_EQ(user.messages.size(), 1);
    EXPECT_TRUE(user.messages[0].startsWith("Erro ao ler de base de dados:\r"));
}

TEST_F(QueryPage, TheGridExportsToAWorkbookExcelReads)
{
    // The ampersand, the angle brackets and the accents must survive being written as XML in
    // UTF-8.
    db->Exec("INSERT INTO ENT VALUES (6, 'Conceição & Filhos <Lda>', 'Évora', 16)");
    page->BuildSelect("ID, NOME, SERIE * 1.5 AS VALOR", {}, "ID");
    page->RunSQL();

    const QString path = SandboxDir() + "/lista.xlsx";
    FileDialogServices dialogs;
    QString seenTitle, seenFilter, seenSuffix;
    // The callback refers to locals of this test, so it must not stay registered after the test
    // returns.
    dialogs.chooseSave = [&](const QString &title, const QString &filter, const QString &suffix, const QString &) {
        seenTitle = title;
        seenFilter = filter;
        seenSuffix = suffix;
        return path;
    };
    dialogs.askYesNo = [](const QString &) { return true; };
    SetFileDialogServices(dialogs);
    // The result is kept rather than asserted at once, because a failing ASSERT returns from the
    // test and would skip putting the desktop dialogs back.
    const bool exported = !page->ExportGridToExcel().isEmpty();
    SetFileDialogServices(FileDialogServices::Desktop());
    ASSERT_TRUE(exported);
    EXPECT_EQ(seenTitle, "Exportar para Excel");
    EXPECT_EQ(seenFilter, "Folha de cálculo do Excel (*.xlsx *.XLSX)");
    EXPECT_EQ(seenSuffix, "xlsx");

    const QString strings = QString::fromUtf8(Unzipped(path, "xl/sharedStrings.xml"));
    for (const char *text : {"ID", "NOME", "VALOR", "Duarte", "Conceição &amp; Filhos &lt;Lda&gt;"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(text))) << text;
    const QString sheet = QString::fromUtf8(Unzipped(path, "xl/worksheets/sheet1.xml"));
    // Six records under the header; numbers stay numbers.
    EXPECT_TRUE(sheet.contains("<row r=\"7\"")) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains("<row r=\"8\""));
    // Row 7 is the sixth record, as row 1 holds the headers, and C is the computed VALOR: 16 * 1.5
    // = 24.
    EXPECT_TRUE(sheet.contains("<c r=\"C7\"><v>24</v></c>")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<c r=\"A2\"><v>1</v></c>")) << sheet.toStdString();
}
