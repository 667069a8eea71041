/*
 * Runs a database link through its whole life against the embedded engine: connecting, typed
 * queries, bound parameters, catalogue reads, transactions, shared and duplicated links, logs and
 * failures. The fixture commits three rows of CLI through a link of its own, and the tests then
 * open their own links, so what they see is what was really stored. Many tests check two sides,
 * the value a call returns and the text it leaves in the daily logs. Transactions are the shared
 * thread: a start, a rollback or the end of a link decides which rows another link can see, so the
 * order of those calls matters throughout.
 */
#include "fbfixture.h"

#include <QDirIterator>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Adds one table, one generator and three committed rows to the empty database. Expected counts
// and sums below rest on these rows, so a fourth row here would break several tests.
class DBLinkIB : public FirebirdTest
{
protected:
    // The base set-up goes first, as it creates the database file and the path that Connect puts
    // in the parameters.
    void SetUp() override
    {
        FirebirdTest::SetUp();
        auto link = Connect();
        link->ExecScript(QStringLiteral(
            "CREATE TABLE CLI (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), SALDO NUMERIC(15,2),\n"
            "  DATA DATE, HORA TIMESTAMP, NOTA BLOB SUB_TYPE TEXT);\n"
            "CREATE GENERATOR GEN_CLI;\n"
            "INSERT INTO CLI VALUES (1, 'Ana', 10.50, '2024-03-05', '2024-03-05 10:20:30', 'longa nota');\n"
            "INSERT INTO CLI VALUES (2, 'Rui', -3.25, NULL, NULL, NULL);\n"
            "INSERT INTO CLI VALUES (3, 'Eva', 0, NULL, NULL, NULL);\n"));
        // The link ends with this method and its open transaction would be rolled back, so without
        // the commit the tests would find no rows.
        link->Commit();
    }
};

TEST_F(DBLinkIB, QueryReturnsTypedRowsInOrder)
{
    auto link = Connect();
    const auto rows = link->Query(QStringLiteral("SELECT ID, NOME, SALDO, DATA, HORA, NOTA FROM CLI ORDER BY ID"));
    ASSERT_EQ(rows->RecordCount(), 3);
    rows->First();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID"))->Value().toInt(), 1);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("NOME"))->Value().toString(), QStringLiteral("Ana"));
    // The raw form of a Currency counts ten-thousandths: 10.50 is 105000, although the column
    // holds two decimals.
    EXPECT_EQ(rows->FieldByName(QStringLiteral("SALDO"))->Value().value<Currency>(), Currency::fromRaw(105000));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("DATA"))->Value().toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("HORA"))->Value().toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("NOTA"))->Value().toString(), QStringLiteral("longa nota"));
    rows->Next();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("SALDO"))->Value().value<Currency>(), Currency::fromRaw(-32500));
    // A NULL column comes back as a null value, not as a default date.
    EXPECT_TRUE(rows->FieldByName(QStringLiteral("DATA"))->Value().isNull());
}

TEST_F(DBLinkIB, SingleValueQueries)
{
    auto link = Connect();
    EXPECT_EQ(link->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM CLI")), 3);
    // With no matching row the answer is 0, which a caller cannot tell from a stored 0.
    EXPECT_EQ(link->QueryInteger(QStringLiteral("SELECT ID FROM CLI WHERE ID = 99")), 0);
    EXPECT_EQ(link->QueryString(QStringLiteral("SELECT NOME FROM CLI WHERE ID = 2")), QStringLiteral("Rui"));
    // 10.50 - 3.25 + 0 = 7.25, raw 72500.
    EXPECT_EQ(link->QueryCurrency(QStringLiteral("SELECT SUM(SALDO) FROM CLI")), Currency::fromRaw(72500));
    EXPECT_EQ(link->QueryDateTime(QStringLiteral("SELECT HORA FROM CLI WHERE ID = 1")),
              QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    // The answer comes from the column called XRESULT and not from the first one, which holds 1
    // here. A DATE becomes midnight at the start of that day.
    EXPECT_EQ(link->QueryXResult(QStringLiteral("SELECT 1 AS A, DATA AS XRESULT FROM CLI WHERE ID = 1")),
              QDate(2024, 3, 5).startOfDay());
}

TEST_F(DBLinkIB, ExecAnswersRowsAffectedAndGeneratorsCount)
{
    auto link = Connect();
    // IDs 2 and 3 match, so 2 rows are affected. A statement that matches nothing answers 0 and
    // raises no error.
    EXPECT_EQ(link->Exec(QStringLiteral("UPDATE CLI SET SALDO = 0 WHERE ID > 1")), 2);
    EXPECT_EQ(link->Exec(QStringLiteral("DELETE FROM CLI WHERE ID = 99")), 0);
    EXPECT_EQ(link->Exec(QStringLiteral("INSERT INTO CLI (ID, NOME) VALUES (4, 'Rita')")), 1);
    // Reading the current value does not advance the generator, while GenID adds 1 and answers the
    // new value: 0, then 1, 2, and still 2.
    EXPECT_EQ(link->CurrentGenID(QStringLiteral("GEN_CLI")), 0);
    EXPECT_EQ(link->GenID(QStringLiteral("GEN_CLI")), 1);
    EXPECT_EQ(link->GenID(QStringLiteral("GEN_CLI")), 2);
    EXPECT_EQ(link->CurrentGenID(QStringLiteral("GEN_CLI")), 2);
}

TEST_F(DBLinkIB, ParametersAreBoundAndLoggedAsLiterals)
{
    auto link = Connect();
    // The name holds a quote, a semicolon and a statement, so it would change the SQL if it were
    // pasted in as text.
    const QString name = QStringLiteral("O'Neil; DROP TABLE CLI");
    // No row has that name; row 1 is found by the second half, through its date and ID. This shows
    // that values of three types reach their own places.
    const auto rows = link->OpenQueryParams(
        QStringLiteral("SELECT ID FROM CLI WHERE NOME = ? OR (DATA = ? AND ID = ?)"),
        {name, QDate(2024, 3, 5), 1});
    ASSERT_EQ(rows->RecordCount(), 1);
    // The table still exists with its three rows, so the name travelled as data.
    EXPECT_EQ(link->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM CLI")), 3);
    // The logged text has the values in place of the question marks: the quote is doubled, the
    // date is quoted with slashes and the integer stands bare.
    EXPECT_TRUE(OpLines(*link).contains(
        QStringLiteral("[-.----s][{Query}]SELECT ID FROM CLI WHERE NOME = 'O''Neil; DROP TABLE CLI' OR "
                       "(DATA = '2024/03/05' AND ID = 1)")));
}

TEST_F(DBLinkIB, TextsTravelInTheConnectionCharacterSet)
{
    // The database itself is WIN1252, so the UTF8 pass also makes the engine convert between two
    // character sets.
    for (const QString &charset : {QStringLiteral("WIN1252"), QStringLiteral("UTF8")}) {
        SCOPED_TRACE(charset.toStdString());
        auto link = Connect(charset);
        const QString text = QStringLiteral("ação €");
        link->OpenQueryParams(QStringLiteral("UPDATE CLI SET NOME = ? WHERE ID = 3"), {text});
        EXPECT_EQ(link->QueryString(QStringLiteral("SELECT NOME FROM CLI WHERE ID = 3")), text);
        // The text has 6 characters but takes 10 bytes in UTF-8 (1+2+2+1+1+3). A length of 6
        // proves the engine read characters and not raw bytes.
        EXPECT_EQ(link->QueryInteger(QStringLiteral("SELECT CHAR_LENGTH(NOME) FROM CLI WHERE ID = 3")), 6);
        // Here the text is part of the statement, so the SQL itself must be encoded in the
        // connection's character set, not just the bound values.
        EXPECT_EQ(link->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM CLI WHERE NOME = 'ação €'")), 1);
    }
}

TEST_F(DBLinkIB, Catalogue)
{
    auto link = Connect();
    link->Exec(QStringLiteral("CREATE TABLE LIN (FAC INTEGER NOT NULL, N SMALLINT NOT NULL, Q INTEGER, "
                              "PRIMARY KEY (FAC, N))"));
    // The engine completes table definitions at commit, so the catalogue is read after it.
    link->Commit();
    EXPECT_EQ(link->GetTableNames(), QStringList({QStringLiteral("CLI"), QStringLiteral("LIN")}));
    EXPECT_EQ(link->GetFieldNames(QStringLiteral("LIN")),
              QStringList({QStringLiteral("FAC"), QStringLiteral("N"), QStringLiteral("Q")}));
    // Both columns of a compound key are listed in key order, and the plain column Q is left out.
    EXPECT_EQ(link->GetPrimaryKeyFields(QStringLiteral("LIN")), QStringList({QStringLiteral("FAC"), QStringLiteral("N")}));
    EXPECT_EQ(link->GetPrimaryKeyFields(QStringLiteral("CLI")), QStringList({QStringLiteral("ID")}));
}

TEST_F(DBLinkIB, QueryToMemTableCopiesRowsWithKeyAndIndex)
{
    auto link = Connect();
    // No ORDER BY is given, so the checks below find rows by key or by index and do not depend on
    // the order of arrival.
    const auto table = link->QueryToMemTable(QStringLiteral("SELECT ID, NOME, SALDO FROM CLI"), QStringLiteral("ID"),
                                             QStringLiteral("NOME"), true);
    ASSERT_EQ(table->RecordCount(), 3);
    // Locate moves the cursor to the row it finds, and the next line reads the balance from that
    // row.
    EXPECT_TRUE(table->Locate(QStringLiteral("ID"), 2));
    EXPECT_EQ(table->FieldByName(QStringLiteral("SALDO"))->Value().value<Currency>(), Currency::fromRaw(-32500));
    // The index goes by the name of its field. By name the rows are Ana, Eva, Rui, so Rui is last;
    // by ID the last would be Eva.
    table->SetIndexName(QStringLiteral("NOME"));
    table->First();
    EXPECT_EQ(table->FieldByName(QStringLiteral("NOME"))->Value().toString(), QStringLiteral("Ana"));
    table->Last();
    EXPECT_EQ(table->FieldByName(QStringLiteral("NOME"))->Value().toString(), QStringLiteral("Rui"));

    // Into a table the caller gives: appended to what it holds, nothing returned.
    TKTMemTable given;
    // The caller's table needs its field defined beforehand. The call returns null because the
    // caller already holds the result.
    given.AddFieldDef(QStringLiteral("ID"), TFieldType::ftInteger);
    EXPECT_EQ(link->QueryToMemTable(QStringLiteral("SELECT ID FROM CLI"), {}, {}, true, &given), nullptr);
    EXPECT_EQ(given.RecordCount(), 3);
}

TEST_F(DBLinkIB, InsertDataSetWritesTheCurrentRecord)
{
    auto link = Connect();
    auto rows = link->Query(QStringLiteral("SELECT ID, NOME, SALDO, DATA FROM CLI WHERE ID = 1"));
    // The edit changes the fetched copy of row 1. Its ID becomes 7 because inserting 1 again would
    // break the primary key.
    rows->Edit();
    rows->FieldByName(QStringLiteral("ID"))->SetValue(7);
    rows->FieldByName(QStringLiteral("NOME"))->SetValue(QStringLiteral("D'Ávila"));
    rows->Post();
    // The column list comes from the fields of the data set, so HORA and NOTA, which were not
    // selected, are not named in the INSERT.
    link->InsertDataSet(*rows, QStringLiteral("CLI"));
    EXPECT_EQ(link->QueryString(QStringLiteral("SELECT NOME FROM CLI WHERE ID = 7")), QStringLiteral("D'Ávila"));
    EXPECT_EQ(link->QueryCurrency(QStringLiteral("SELECT SALDO FROM CLI WHERE ID = 7")), Currency::fromRaw(105000));
    EXPECT_EQ(link->QueryDateTime(QStringLiteral("SELECT DATA FROM CLI WHERE ID = 7")), QDate(2024, 3, 5).startOfDay());
    // The amount is written with four decimals and a point, 10.5000, and the quote in the name is
    // doubled.
    EXPECT_TRUE(OpLines(*link).contains(QStringLiteral(
        "[-.----s][{Exec}]INSERT INTO CLI (ID,NOME,SALDO,DATA) VALUES (7,'D''Ávila',10.5000,'2024/03/05')")))
        << OpLines(*link).join('\n').toStdString();
}

TEST_F(DBLinkIB, SharedAndDuplicatedLinks)
{
    auto link = Connect();
    // The row with ID 10 stays uncommitted until the commit near the end, and the visibility
    // checks on the duplicate depend on that.
    link->StartWriter();
    link->Exec(QStringLiteral("INSERT INTO CLI (ID) VALUES (10)"));

    // A shared link uses the same attachment with a transaction of its own.
    TKTDBLinkIB shared(*link);
    shared.SetConnected(true);
    EXPECT_TRUE(shared.Shared);
    EXPECT_EQ(shared.Source, link.get());
    // Sharing means the very same database object, so the engine reports one connection number for
    // both links but two transaction numbers.
    EXPECT_EQ(shared.Database(), link->Database());
    EXPECT_EQ(shared.QueryInteger(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")),
              link->QueryInteger(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")));
    EXPECT_NE(shared.QueryInteger(QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE")),
              link->QueryInteger(QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE")));

    // A duplicate has a connection of its own.
    const auto copy = link->Duplicate();
    EXPECT_TRUE(copy->Connected);
    EXPECT_FALSE(copy->Shared);
    EXPECT_NE(copy->QueryInteger(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")),
              link->QueryInteger(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")));
    // The insert is not committed yet, so another connection counts 0. Even after the commit the
    // copy keeps its open transaction, and it is rolled back so that the next query starts from
    // the new state.
    EXPECT_EQ(copy->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM CLI WHERE ID = 10")), 0);
    link->Commit();
    copy->Rollback(); // a new snapshot
    EXPECT_EQ(copy->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM CLI WHERE ID = 10")), 1);
    // The name is built from the address of the object, so a duplicate has a name of its own.
    EXPECT_EQ(copy->LinkName, QStringLiteral("TKTDBLinkIB[%1]").arg(reinterpret_cast<quintptr>(copy.get())));
}

TEST_F(DBLinkIB, TransactionParametersAsTheEngineSeesThem)
{
    auto link = Connect();
    const QString sql = QStringLiteral("SELECT MON$ISOLATION_MODE, MON$LOCK_TIMEOUT, MON$READ_ONLY FROM MON$TRANSACTIONS "
                                       "WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION");
    // Pointers to the start methods let one loop check both kinds of transaction with the same
    // query.
    struct Case { const char *name; void (TKTDBLink::*start)(); int isolation; int lockTimeout; };
    // Isolation 2: read committed, record versions; 0: consistency. Lock time-out 0: no wait; -1: wait.
    for (const Case &c : {Case{"reader", &TKTDBLink::StartReader, 2, 0}, Case{"writer", &TKTDBLink::StartWriter, 0, -1}}) {
        SCOPED_TRACE(c.name);
        (link.get()->*c.start)();
        // The query looks up its own transaction, so it must run on the link that has just started
        // one.
        const auto rows = link->Query(sql);
        ASSERT_EQ(rows->RecordCount(), 1);
        EXPECT_EQ(rows->Fields(0)->Value().toInt(), c.isolation);
        EXPECT_EQ(rows->Fields(1)->Value().toInt(), c.lockTimeout);
        // The engine does not mark the reader as read-only: both kinds answer 0.
        EXPECT_EQ(rows->Fields(2)->Value().toInt(), 0);
    }
}

TEST_F(DBLinkIB, StartingATransactionRollsBackTheOpenOne)
{
    auto link = Connect();
    link->StartWriter();
    link->Exec(QStringLiteral("DELETE FROM CLI"));
    // The delete is dropped without any explicit Rollback call, so all three rows are back.
    link->StartReader();
    EXPECT_EQ(link->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM CLI")), 3);
}

TEST_F(DBLinkIB, DestroyingALinkRollsBackItsTransaction)
{
    auto observer = Connect();
    // The pass without commit must come first: it leaves row 3 in place for the second pass, which
    // removes it for good.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        auto link = Connect();
        link->StartWriter();
        link->Exec(QStringLiteral("DELETE FROM CLI WHERE ID = 3"));
        if (commit)
            link->Commit();
        // The link is destroyed before the observer looks, so any rollback has already happened.
        link.reset();
        // A transaction started on each pass keeps the observer from reading through one opened
        // before the change.
        observer->StartReader();
        EXPECT_EQ(observer->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM CLI WHERE ID = 3")), commit ? 0 : 1);
    }
}

TEST_F(DBLinkIB, DestroyReportsToTheCallbackAndTheCount)
{
    // The count covers the whole process, so the test compares it with its value at the start.
    const int before = KTDBLinkLiveCount();
    QStringList calls;
    {
        auto link = Connect();
        EXPECT_EQ(KTDBLinkLiveCount(), before + 1);
        // The callback writes into a list declared outside the block, because it is called while
        // the link is being destroyed.
        link->SetLogCallback([&](const QString &name, const QString &message) { calls << name + QLatin1Char('|') + message; });
        // The name is kept now, as the link is gone by the time it is compared.
        calls << link->LinkName;
    }
    EXPECT_EQ(KTDBLinkLiveCount(), before);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1], calls[0] + QStringLiteral("|Destroyed"));
}

TEST_F(DBLinkIB, OperationsAreLoggedInOrder)
{
    auto link = Connect();
    link->StartReader();
    link->Query(QStringLiteral("SELECT ID FROM CLI WHERE ID = 1"));
    link->StartWriter();
    link->Exec(QStringLiteral("DELETE FROM CLI WHERE ID = 1"));
    link->GenID(QStringLiteral("GEN_CLI"));
    link->Commit();
    EXPECT_THROW(link->Query(QStringLiteral("SELECT NADA FROM CLI")), EKTDBLinkIBError);
    // Both starts log a rollback first, since a transaction is already open. GenID leaves two
    // lines, its query and its own entry, and the failed query is logged as an error in place of a
    // query line.
    const QStringList expected{
        "[-.----s][{StartReader...}]", "[-.----s][{Rollback...}]", "[-.----s][{Rollback OK}]",
        "[-.----s][{StartReader: OK}]",
        "[-.----s][{Query}]SELECT ID FROM CLI WHERE ID = 1",
        "[-.----s][{StartWriter...}]", "[-.----s][{Rollback...}]", "[-.----s][{Rollback OK}]",
        "[-.----s][{StartWriter OK}]",
        "[-.----s][{Exec}]DELETE FROM CLI WHERE ID = 1",
        "[-.----s][{Query}]SELECT GEN_ID(GEN_CLI,1) FROM RDB$DATABASE", "[-.----s][{GENID}]GEN_CLI",
        "[-.----s][{Commit...}]", "[-.----s][{Commit OK}]",
        "[-.----s][{ERROR}]SELECT NADA FROM CLI"};
    EXPECT_EQ(OpLines(*link), expected);
    // A failure is also written to the main log, so it can be found without opening the link's own
    // log.
    const QString main = QString::fromUtf8(ReadFile(MainLogPath()));
    EXPECT_TRUE(main.contains(QStringLiteral("An error ocurred in: SELECT NADA FROM CLI")));
}

TEST_F(DBLinkIB, LoggingOffWritesNoOperationLine)
{
    // The default goes off before the link is created, and the new link takes it up, as its
    // Logging flag shows.
    SetKTDBLinkDefaultLogging(false);
    auto link = Connect();
    EXPECT_FALSE(link->Logging);
    // This reads the whole table without a condition, yet with logging off the plan log stays
    // empty as well.
    link->Query(QStringLiteral("SELECT ID FROM CLI"));
    EXPECT_TRUE(OpLines(*link).isEmpty());
    EXPECT_TRUE(LogText(QStringLiteral("TKTDBLinkIB.plan")).isEmpty());
}

TEST_F(DBLinkIB, PlansReadingWithoutAnIndexAreLogged)
{
    auto link = Connect();
    // The primary key gives ID an index, so this plan is not logged. NOME has none, so the next
    // two statements read the table in natural order and both are.
    link->Query(QStringLiteral("SELECT ID FROM CLI WHERE ID = 2"));
    EXPECT_TRUE(LogText(QStringLiteral("TKTDBLinkIB.plan")).isEmpty());
    link->Query(QStringLiteral("SELECT ID FROM CLI WHERE NOME = 'Rui'"));
    link->Exec(QStringLiteral("UPDATE CLI SET SALDO = 1 WHERE NOME = 'Eva'"));
    // A bare carriage return separates the statement from its plan, and a full line end closes the
    // entry. Updates are logged in the same form as queries.
    EXPECT_EQ(LogText(QStringLiteral("TKTDBLinkIB.plan")),
              QStringLiteral("SELECT ID FROM CLI WHERE NOME = 'Rui'\rPLAN (CLI NATURAL)\r\n"
                             "UPDATE CLI SET SALDO = 1 WHERE NOME = 'Eva'\rPLAN (CLI NATURAL)\r\n"));
}

TEST_F(DBLinkIB, ConnectionFailuresAndMissingDatabase)
{
    // The folder exists but the file does not. A failed connection must leave the link as if it
    // had not been tried: not connected and with no database object.
    TKTDBLinkIB refused(ToCommaText({QStringLiteral("dbname=") + SandboxDir() + QStringLiteral("/none.fdb"),
                                     QStringLiteral("username=SYSDBA"), QStringLiteral("password=") + kPassword}));
    EXPECT_THROW(refused.SetConnected(true), EKTDBLinkIBError);
    EXPECT_FALSE(refused.Connected);
    EXPECT_EQ(refused.Database(), nullptr);
    try {
        // Using such a link raises the link's own error before any SQL can run.
        refused.Query(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        FAIL() << "query without a database";
    } catch (const EKTDBLink &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TKTDBLinkIB.IBDB not assigned"));
    }
}

TEST_F(DBLinkIB, StartReaderFailureIsWrapped)
{
    // This link has valid parameters but was not connected. The error raised inside StartReader is
    // wrapped with the method name, the class of the inner error and its text.
    TKTDBLinkIB idle(ParamsText());
    try {
        idle.StartReader();
        FAIL() << "no database";
    } catch (const EKTDBLink &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Exception in KTDBLink:StartReader : EKTDBLink, TKTDBLinkIB.IBDB not assigned"));
    }
}

TEST_F(DBLinkIB, ThePasswordReachesNoLog)
{
    {
        auto link = Connect();
        link->StartWriter();
        // A search by NOME has no index to use, so it also makes the plan log appear.
        link->Query(QStringLiteral("SELECT * FROM CLI WHERE NOME = 'x'"));
        EXPECT_THROW(link->ExecScript(QStringLiteral("SELECT * FROM NADA;")), EKTDBLinkIBSQLExec);
        EXPECT_FALSE(link->LinkName.contains(kPassword));
        TKTDBLinkIB refused(ToCommaText({QStringLiteral("dbname=/nowhere/x.fdb"), QStringLiteral("password=") + kPassword}));
        try {
            refused.SetConnected(true);
        } catch (const Exception &e) {
            EXPECT_FALSE(e.message().contains(kPassword));
            // Writing the exception to the log brings its text under the file check below as well.
            LogException(e, QStringLiteral("connect"));
        }
        // The unit is closed while links are alive, so the warning about them is in the log before
        // the files are read.
        FinalizeKTDBLinkUnit();
    }
    // Counting the files keeps the check from passing on an empty folder.
    int files = 0;
    QDirIterator it(LogsFolder(), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        EXPECT_FALSE(ReadFile(path).contains(kPassword.toUtf8())) << path.toStdString();
    }
    EXPECT_GE(files, 3); // the main log, the link's log and its plan log
}

TEST_F(DBLinkIB, UnitEndWarnsOfLinksStillAlive)
{
    const int before = KTDBLinkLiveCount();
    // The last message states an exact number of links, so the test must begin with none alive.
    ASSERT_EQ(before, 0);
    InitKTDBLinkUnit();
    FinalizeKTDBLinkUnit();
    auto first = Connect();
    // The second link is not connected, yet it counts: links are counted from construction, which
    // makes 2.
    TKTDBLinkIB second(*first);
    // With links alive the end of the unit adds a warning but still finishes normally. The first
    // call, with none alive, wrote no warning.
    FinalizeKTDBLinkUnit();
    EXPECT_EQ(QString::fromUtf8(ReadFile(MainLogPath())),
              QStringLiteral("KTDBLink: initialized.\r\nKTDBLink: Finalized.\r\n"
                             "KTDBLink: WARNING, 2 were still active.\r\nKTDBLink: Finalized.\r\n"));
}

TEST(DBLinkBase, DefaultsOfTheAbstractLink)
{
    // The base link can be created without a database; its comma-separated parameters are readable
    // by name.
    TKTDBLink link(QStringLiteral("dbname=x,username=y"));
    EXPECT_EQ(link.Params.Name(), QStringLiteral("dblink"));
    EXPECT_EQ(link.Params.ReadString(QStringLiteral("username")), QStringLiteral("y"));
    EXPECT_EQ(link.QuoteStr(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
    EXPECT_EQ(link.VersionText(), QStringLiteral("KTDBLink framework\r$Version: 0 $ $Revision$ $Label:  $)\r"));
    // GenID and Exec answer 0 here, while Duplicate and GetTableNames throw, so a caller cannot
    // rely on an error from every operation a base link lacks.
    EXPECT_EQ(link.GenID(QStringLiteral("G")), 0);
    EXPECT_EQ(link.Exec(QStringLiteral("X")), 0);
    try {
        link.Duplicate();
        FAIL();
    } catch (const EKTDBLink &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TKTDBLink:Duplicate not implemented."));
    }
    try {
        link.GetTableNames();
        FAIL();
    } catch (const EKTDBLink &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Not implemented"));
    }
}

} // namespace
