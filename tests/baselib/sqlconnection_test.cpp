/*
 * Tests the SQLite connection class from opening a company file to the notices about changed
 * tables. Most tests open a file in the sandbox through OpenCompany, and several open it twice
 * under different connection names to see locks and committed data from outside. CatchMessage
 * turns an expected EDatabaseError into its text, and Shell asks the sqlite3 program what the file
 * really holds. The later tests follow nested transactions, where inner levels are savepoints and
 * the outermost commit makes the work visible to others.
 */
#include "sqlconnection.h"

#include "sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include <filesystem>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Neither of the two levels below the sandbox is there at the start, so opening a new database
// must create both.
QString DataFolder()
{
    return SandboxDir() + QStringLiteral("/dados/empresa1");
}

// Connections opened here share one file, so a test that wants two at once must give them
// different names. Destroying the returned object closes the connection and frees its name.
std::unique_ptr<SqlConnection> OpenCompany(const QString &name = QStringLiteral("conn"))
{
    return std::make_unique<SqlConnection>(name, DataFolder(), QStringLiteral("empresa.db"));
}

// The file as the command-line shell sees it: proves the stored forms, not just our round trip.
QString Shell(const QString &path, const QString &sql)
{
    QProcess process;
    // The arguments go to the program as a list, without a command shell in between, so quotes in
    // the SQL need no escaping.
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-separator"), QStringLiteral("|"),
                                              path, sql});
    if (!process.waitForFinished(10000))
        ADD_FAILURE() << "sqlite3 did not finish";
    // Only standard output is returned. If the SQL fails, its error text is not in the result, and
    // the caller's comparison shows the difference.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Runs the work and returns the message of the EDatabaseError it must throw. Without an exception
// the test fails and gets an empty string. An exception of another type passes through to the test
// framework.
QString CatchMessage(const std::function<void()> &work)
{
    try {
        work();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.className(), QStringLiteral("EDatabaseError"));
        return e.message();
    }
    ADD_FAILURE() << "no EDatabaseError";
    return QString();
}

// Reads the mode through the file system library and not through Qt, keeping just the permission
// bits.
std::filesystem::perms Mode(const QString &path)
{
    return std::filesystem::status(path.toStdString()).permissions() & std::filesystem::perms::mask;
}

} // namespace

// ---- opening ----

TEST(SqlConnection, NewDatabaseIsCreatedForItsOwnerOnly)
{
    {
        // The inner block closes the connection before the file is inspected below.
        auto db = OpenCompany();
        EXPECT_EQ(db->FilePath(), DataFolder() + QStringLiteral("/empresa.db"));
        EXPECT_EQ(db->ConnectionName(), QStringLiteral("conn"));
        EXPECT_TRUE(db->Database().isOpen());
        // SQLite writes nothing to a new file until there is something to store, so a table is
        // created to give it content.
        db->Exec(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    }
    const QString file = DataFolder() + QStringLiteral("/empresa.db");
    const QFileInfo info(file);
    ASSERT_TRUE(info.exists());
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                        | QFile::ExeOther;
    EXPECT_EQ(info.permissions() & others, QFile::Permissions());
    EXPECT_TRUE(info.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(Mode(file), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Both created levels are private; the sandbox that existed before is left alone.
    EXPECT_EQ(Mode(DataFolder()), std::filesystem::perms::owner_all);
    EXPECT_EQ(Mode(SandboxDir() + QStringLiteral("/dados")), std::filesystem::perms::owner_all);
    EXPECT_EQ(Shell(file, QStringLiteral("SELECT name FROM sqlite_master")), QStringLiteral("T"));
}

TEST(SqlConnection, ExistingDatabaseIsOpenedAsItIs)
{
    {
        // The block ends the first connection, which frees the name conn for the second one and
        // leaves the file as the only carrier of the row.
        auto db = OpenCompany();
        db->Exec(QStringLiteral("CREATE TABLE T (A INTEGER)"));
        db->Exec(QStringLiteral("INSERT INTO T VALUES (7)"));
    }
    auto db = OpenCompany();
    EXPECT_EQ(db->SelectValue(QStringLiteral("SELECT A FROM T")).toInt(), 7);
}

TEST(SqlConnection, PragmasAreSetOnEveryConnection)
{
    auto db = OpenCompany();
    EXPECT_EQ(db->SelectValue(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    EXPECT_EQ(db->SelectValue(QStringLiteral("PRAGMA synchronous")).toInt(), 2);  // FULL
    // SQLite keeps this switch per connection, not in the file, so it has to be set at each
    // opening.
    EXPECT_EQ(db->SelectValue(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
    EXPECT_EQ(db->SelectValue(QStringLiteral("PRAGMA busy_timeout")).toInt(), 10000);

    db->ExecScript(QStringLiteral("CREATE TABLE P (ID INTEGER PRIMARY KEY);"
                                  "CREATE TABLE C (ID INTEGER, P INTEGER REFERENCES P(ID));"));
    // There is no row 99 in P, so the insert fails only if foreign keys are really enforced and
    // not merely reported as on.
    const QString message = CatchMessage([&] { db->Exec(QStringLiteral("INSERT INTO C VALUES (1, 99)")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("FOREIGN KEY constraint failed"))) << message.toStdString();
}

TEST(SqlConnection, ConnectionNameIsReleasedAndNeverShared)
{
    {
        auto db = OpenCompany(QStringLiteral("company"));
        EXPECT_TRUE(QSqlDatabase::contains(QStringLiteral("company")));
        const QString elsewhere = SandboxDir() + QStringLiteral("/outra");
        const QString message = CatchMessage([&] { SqlConnection(QStringLiteral("company"), elsewhere, QStringLiteral("e.db")); });
        EXPECT_EQ(message, QStringLiteral("The database connection name is already in use: company"));
        // The name is checked before anything is created: the refused attempt has not even made
        // its folder.
        EXPECT_FALSE(QFileInfo::exists(elsewhere));
        // The failed attempt did not pull the live connection away.
        EXPECT_EQ(db->SelectValue(QStringLiteral("SELECT 1")).toInt(), 1);
    }
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("company")));
}

TEST(SqlConnection, UnopenableFileThrowsAndLeavesNoConnection)
{
    // SQLite does not look at a file's header until it first reads from it, so the constructor has
    // to touch the database to refuse this text.
    WriteFile(DataFolder() + QStringLiteral("/empresa.db"), QByteArray("this is not a database at all, only text"));
    const QString message = CatchMessage([] {
        auto db = OpenCompany(QStringLiteral("broken"));
    });
    EXPECT_EQ(message, QStringLiteral("Não foi possível abrir a base de dados ") + DataFolder()
                           + QStringLiteral("/empresa.db: file is not a database"));
    // The constructor threw, so no destructor ran for the object. The name must have been given
    // back on the failure path itself.
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("broken")));
}

TEST(SqlConnection, AnotherProgramsWriteLockIsNamedWhenTheWaitRunsOut)
{
    auto holder = OpenCompany(QStringLiteral("holder"));
    // The table is committed before the lock is taken, so the waiter can see it.
    holder->Exec(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    // A short wait keeps the test quick; the program waits kBusyTimeoutMs.
    SqlConnection waiter(QStringLiteral("waiter"), DataFolder(), QStringLiteral("empresa.db"), 50);
    // Starting a transaction takes the write lock at once, even before the insert below.
    holder->StartTransaction();
    holder->Exec(QStringLiteral("INSERT INTO T VALUES (1)"));

    // This is just the start of the message; the text that names the failed statement or label
    // follows it.
    const QString expected =
        QStringLiteral("A base de dados está a ser usada por outro programa.\r") + DataFolder() + QStringLiteral("/empresa.db");
    struct Case
    {
        const char *what;
        std::function<void()> work;
    };
    // The three ways to write each reach the lock through a different method, and each must turn
    // the engine's busy error into the same wording.
    const Case cases[] = {
        {"transaction", [&] { waiter.StartTransaction(); }},
        {"statement", [&] { waiter.Exec(QStringLiteral("INSERT INTO T VALUES (2)")); }},
        {"script", [&] { waiter.ExecScript(QStringLiteral("INSERT INTO T VALUES (3);"), QStringLiteral("step")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString message = CatchMessage(c.work);
        EXPECT_TRUE(message.startsWith(expected)) << message.toStdString();
        // A refused StartTransaction must not count as a level, or a later Commit would act on a
        // transaction that never began.
        EXPECT_FALSE(waiter.InTransaction());
    }
    // Readers are not held up by a writer that has not committed yet.
    EXPECT_EQ(waiter.SelectValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
    holder->Commit();
    waiter.Exec(QStringLiteral("INSERT INTO T VALUES (4)"));
    // The two rows are 1 and 4. The refused inserts of 2 and 3 left nothing behind.
    EXPECT_EQ(waiter.SelectValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 2);
}

TEST(SqlConnection, InMemoryDatabasesArePrivate)
{
    // Both databases have the path :memory:, yet a table made in one must not appear in the other.
    auto a = SqlConnection::OpenInMemory(QStringLiteral("memA"));
    auto b = SqlConnection::OpenInMemory(QStringLiteral("memB"));
    EXPECT_EQ(a->FilePath(), QStringLiteral(":memory:"));
    a->Exec(QStringLiteral("CREATE TABLE T (A)"));
    EXPECT_TRUE(a->TableExists(QStringLiteral("T")));
    EXPECT_FALSE(b->TableExists(QStringLiteral("T")));
}

TEST(SqlConnection, DatabasePathJoinsFolderAndFile)
{
    // Doubled and trailing slashes are cleaned, so different spellings of a folder give the same
    // path.
    EXPECT_EQ(SqlConnection::DatabasePath(QStringLiteral("/data//x"), QStringLiteral("e.db")), QStringLiteral("/data/x/e.db"));
    EXPECT_EQ(SqlConnection::DatabasePath(QStringLiteral("/data/x/"), QStringLiteral("e.db")), QStringLiteral("/data/x/e.db"));
}

// ---- statements and bound values ----

TEST(SqlConnection, BoundTextRoundTripsWithQuotesAndAccents)
{
    auto db = OpenCompany();
    db->Exec(QStringLiteral("CREATE TABLE ENT (ID INTEGER PRIMARY KEY, NOME VARCHAR(80))"));
    // The first name would end the statement and drop the table if values were pasted into the SQL
    // instead of bound.
    const QStringList names{QStringLiteral("O'Neil \"Lda\"; DROP TABLE ENT;--"), QStringLiteral("Construções Ãção, S.A."),
                            QStringLiteral("€ 100 — ½"), QString::fromUtf8("")};
    for (int i = 0; i < names.size(); ++i)
        db->Exec(QStringLiteral("INSERT INTO ENT (ID, NOME) VALUES (?, ?)"), {i + 1, names[i]});

    const auto rows = db->Select(QStringLiteral("SELECT ID, NOME FROM ENT WHERE ID >= ? ORDER BY ID"), {1});
    // This has to stop the test on a mismatch, because the loop below indexes rows by the size of
    // names.
    ASSERT_EQ(rows.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(rows[i].value(0).toInt(), i + 1);
        EXPECT_EQ(rows[i].value(1).toString(), names[i]);
    }
    // IDs start at 1 and the list at 0, so names[1] belongs to ID 2.
    EXPECT_EQ(db->SelectValue(QStringLiteral("SELECT ID FROM ENT WHERE NOME = ?"), {names[1]}).toInt(), 2);
    // No matching row gives an invalid value, not an exception.
    EXPECT_FALSE(db->SelectValue(QStringLiteral("SELECT ID FROM ENT WHERE NOME = ?"), {QStringLiteral("none")}).isValid());
    // The condition 0 matches no row, so the names must come from the statement itself. An alias
    // keeps its own spelling.
    EXPECT_EQ(db->ColumnNames(QStringLiteral("SELECT ID, NOME AS Nome FROM ENT WHERE 0")),
              (QStringList{QStringLiteral("ID"), QStringLiteral("Nome")}));
    EXPECT_EQ(Shell(db->FilePath(), QStringLiteral("SELECT NOME FROM ENT WHERE ID = 2")), names[1]);
}

TEST(SqlConnection, ValuesAreStoredInTheProgramsForms)
{
    auto db = OpenCompany();
    db->Exec(QStringLiteral("CREATE TABLE FAC (ID INTEGER PRIMARY KEY, Data DATE, dt_sys TIMESTAMP, Lancado BOOLEAN,"
                            " Total MONEY, Obs TEXT)"));
    const QDate day(2024, 2, 29);
    // The 750 milliseconds are there to be lost: the stored form ends at whole seconds.
    const QDateTime stamp(QDate(2024, 2, 29), QTime(13, 5, 9, 750));
    // A Currency counts ten-thousandths, so raw 123456789 is 12345.6789. A column declared DATE
    // prefers numbers in SQLite, but text with dashes does not read as one and stays text.
    db->Exec(QStringLiteral("INSERT INTO FAC VALUES (?, ?, ?, ?, ?, ?)"),
             {1, day, stamp, true, QVariant::fromValue(Currency::fromRaw(123456789)), QVariant()});
    // Invalid dates and a null string must all be stored as NULL, while false is stored as 0. Raw
    // -3 is the small amount -0.0003.
    db->Exec(QStringLiteral("INSERT INTO FAC VALUES (?, ?, ?, ?, ?, ?)"),
             {2, QDate(), QDateTime(), false, QVariant::fromValue(Currency::fromRaw(-3)), QString()});

    // What the file holds, seen by another program.
    EXPECT_EQ(Shell(db->FilePath(), QStringLiteral("SELECT Data, typeof(Data), dt_sys, Lancado, typeof(Lancado), Total,"
                                                   " typeof(Obs) FROM FAC WHERE ID = 1")),
              QStringLiteral("2024-02-29|text|2024-02-29 13:05:09|1|integer|12345.6789|null"));
    EXPECT_EQ(Shell(db->FilePath(), QStringLiteral("SELECT typeof(Data), typeof(dt_sys), Lancado, Total, typeof(Obs)"
                                                   " FROM FAC WHERE ID = 2")),
              QStringLiteral("null|null|0|-0.0003|null"));

    // And back through the readers.
    const auto rows = db->Select(QStringLiteral("SELECT Data, dt_sys, Lancado, Total, Obs FROM FAC ORDER BY ID"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(DateFromSql(rows[0][0]), day);
    // The stamp comes back without the milliseconds it was given.
    EXPECT_EQ(DateTimeFromSql(rows[0][1]), QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9)));
    EXPECT_TRUE(BoolFromSql(rows[0][2]));
    EXPECT_EQ(CurrencyFromSql(rows[0][3]), Currency::fromRaw(123456789));
    EXPECT_TRUE(rows[0][4].isNull());
    EXPECT_FALSE(DateFromSql(rows[1][0]).isValid());
    EXPECT_FALSE(DateTimeFromSql(rows[1][1]).isValid());
    EXPECT_FALSE(BoolFromSql(rows[1][2]));
    EXPECT_EQ(CurrencyFromSql(rows[1][3]), Currency::fromRaw(-3));
}

TEST(SqlConnection, ReadsHandOverTheFormsOfTheQtDriver)
{
    // Reads go straight through the engine; every caller was written against the Qt driver's
    // forms, so each value must come in the same type and with the same content.
    auto db = OpenCompany();
    db->Exec(QStringLiteral("CREATE TABLE V (ID INTEGER PRIMARY KEY, I INTEGER, R REAL, T TEXT, B BLOB, M MONEY, D DATE)"));
    // The length is given because the data begins with a zero byte. The ten bytes are the nine
    // written ones and the literal's closing zero, so there is a zero at each end.
    const QByteArray blob("\0\x01\xff bytes", 10);
    // 1 shifted by 40 is 1099511627776, which does not fit in 32 bits, so a reader that narrows
    // integers would fail here.
    db->Exec(QStringLiteral("INSERT INTO V VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {1, qint64(1) << 40, 2.5, QStringLiteral("Põe 'aspas' \"e\" acentos ç"), blob,
              QVariant::fromValue(Currency::fromString("12.3456")), QDate(2024, 5, 6)});
    // In row 2 the columns other than ID are NULL, to compare the null forms of each type.
    db->Exec(QStringLiteral("INSERT INTO V (ID) VALUES (2)"));
    // Row 3 holds values that do not match the declared types, such as plain text in the DATE
    // column and an integer in the MONEY column.
    db->Exec(QStringLiteral("INSERT INTO V VALUES (3, -7, -0.125, '', x'', 10, 'texto')"));

    // The last two columns are expressions without a declared type, so the type of the result must
    // come from the value itself.
    const QString select = QStringLiteral("SELECT ID, I, R, T, B, M, D, I * 2, NULL FROM V WHERE ID >= ? ORDER BY ID");
    // The reference answer comes from Qt's own query on the same connection, so both readers see
    // the same data.
    QSqlQuery qt(db->Database());
    ASSERT_TRUE(qt.prepare(select));
    qt.bindValue(0, 1);
    ASSERT_TRUE(qt.exec());
    const QList<QVariantList> rows = db->Select(select, {1});
    int at = 0;
    while (qt.next()) {
        // Stops the test before rows.at() would go past the end, should Select return fewer rows
        // than Qt.
        ASSERT_LT(at, rows.size());
        for (int i = 0; i < qt.record().count(); ++i) {
            SCOPED_TRACE(testing::Message() << "row " << at << " column " << i);
            const QVariant expected = qt.value(i);
            const QVariant got = rows.at(at).value(i);
            // QVariant may call values of different numeric types equal, so the type is compared
            // separately.
            EXPECT_EQ(got.metaType(), expected.metaType());
            EXPECT_EQ(got.isNull(), expected.isNull());
            EXPECT_EQ(got, expected);
        }
        ++at;
    }
    EXPECT_EQ(at, rows.size());
    // Comparing the two counts alone would also pass if both readers returned nothing.
    EXPECT_EQ(at, 3);

    // Bound values of every kind find what the Qt driver finds.
    const QList<QPair<QString, QVariant>> searches = {
        {QStringLiteral("I = ?"), qint64(1) << 40},
        {QStringLiteral("I = ?"), -7},
        {QStringLiteral("R = ?"), 2.5},
        {QStringLiteral("T = ?"), QStringLiteral("Põe 'aspas' \"e\" acentos ç")},
        {QStringLiteral("T = ?"), QString(QLatin1String(""))},
        {QStringLiteral("B = ?"), blob},
        {QStringLiteral("M = ?"), QVariant::fromValue(Currency::fromString("12.3456"))},
        {QStringLiteral("D = ?"), QDate(2024, 5, 6)},
        {QStringLiteral("(I < 0) = ?"), true},
        {QStringLiteral("I IS ?"), QVariant()},
    };
    for (const auto &[where, value] : searches) {
        SCOPED_TRACE(where.toStdString());
        QSqlQuery query(db->Database());
        ASSERT_TRUE(query.prepare(QStringLiteral("SELECT ID FROM V WHERE ") + where));
        // Qt's driver knows nothing of Currency, so the value is converted by hand here. Select
        // takes the unconverted value and must do the same conversion itself.
        query.bindValue(0, ToSqlValue(value));
        ASSERT_TRUE(query.exec());
        QList<qint64> expected;
        while (query.next())
            expected << query.value(0).toLongLong();
        QList<qint64> got;
        for (const QVariantList &row : db->Select(QStringLiteral("SELECT ID FROM V WHERE ") + where, {value}))
            got << row.value(0).toLongLong();
        EXPECT_EQ(got, expected);
        // Each search is made to find one row. For example I IS NULL finds row 2, and (I < 0) = 1
        // finds row 3, because NULL < 0 is NULL and not false. Two empty lists would otherwise
        // count as equal.
        EXPECT_EQ(got.size(), 1);
    }

    // A statement kept compiled follows the table's new shape; a wrong count of values is refused.
    EXPECT_EQ(db->Select(QStringLiteral("SELECT * FROM V WHERE ID = ?"), {1}).value(0).size(), 7);
    db->Exec(QStringLiteral("ALTER TABLE V ADD COLUMN X INTEGER DEFAULT 5"));
    // The SQL text is the same as before the ALTER TABLE, so a kept compiled statement that still
    // returned seven columns would fail here. The existing row reads the new column's default.
    const QVariantList widened = db->Select(QStringLiteral("SELECT * FROM V WHERE ID = ?"), {1}).value(0);
    ASSERT_EQ(widened.size(), 8);
    EXPECT_EQ(widened.at(7).toInt(), 5);
    // Two values for one placeholder are refused, and so is the missing value on the next line.
    // SQLite itself would treat an unbound placeholder as NULL.
    EXPECT_THROW(db->Select(QStringLiteral("SELECT * FROM V WHERE ID = ?"), {1, 2}), EDatabaseError);
    EXPECT_THROW(db->SelectValue(QStringLiteral("SELECT * FROM V WHERE ID = ?")), EDatabaseError);
}

TEST(SqlConnection, MoneyReadsBackToTheTenThousandth)
{
    auto db = OpenCompany();
    db->Exec(QStringLiteral("CREATE TABLE M (V MONEY)"));
    // The amounts run from 0.0001 to 123456789012.3456. The largest has 16 digits, still below
    // 2^53 as a raw count, so rounding to four decimals can recover it from a double.
    const QList<int64_t> raws{1, 1000, 3333, 999999999, -12345678, 1234567890123456};
    for (int64_t raw : raws)
        db->Exec(QStringLiteral("INSERT INTO M VALUES (?)"), {QVariant::fromValue(Currency::fromRaw(raw))});
    // Ordering by rowid returns the rows in the order of insertion, so they line up with raws.
    const auto rows = db->Select(QStringLiteral("SELECT V FROM M ORDER BY rowid"));
    ASSERT_EQ(rows.size(), raws.size());
    for (int i = 0; i < raws.size(); ++i)
        EXPECT_EQ(CurrencyFromSql(rows[i][0]).raw(), raws[i]) << raws[i];

    // Sums the engine makes in binary floating point come back exact.
    db->Exec(QStringLiteral("DELETE FROM M"));
    // Ten plain additions of 0.1 in doubles give 0.9999999999999999. Rounding to ten-thousandths
    // on reading makes that 10000, which is exactly 1.
    for (int i = 0; i < 10; ++i)
        db->Exec(QStringLiteral("INSERT INTO M VALUES (?)"), {QVariant::fromValue(Currency::fromRaw(1000))});
    EXPECT_EQ(CurrencyFromSql(db->SelectValue(QStringLiteral("SELECT SUM(V) FROM M"))), Currency(1));
    // SUM over no rows is NULL in SQL, and that must read as zero.
    EXPECT_EQ(CurrencyFromSql(db->SelectValue(QStringLiteral("SELECT SUM(V) FROM M WHERE 0"))), Currency());
}

TEST(SqlConnection, BooleansReadFalseWhenNull)
{
    auto db = OpenCompany();
    db->Exec(QStringLiteral("CREATE TABLE B (ID INTEGER, V BOOLEAN)"));
    db->Exec(QStringLiteral("INSERT INTO B VALUES (1, ?), (2, ?), (3, ?)"), {true, false, QVariant()});
    const auto rows = db->Select(QStringLiteral("SELECT V FROM B ORDER BY ID"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(BoolFromSql(rows[0][0]));
    EXPECT_FALSE(BoolFromSql(rows[1][0]));
    EXPECT_TRUE(rows[2][0].isNull());
    EXPECT_FALSE(BoolFromSql(rows[2][0]));
    // COALESCE turns the NULL of row 3 into 0, so it counts together with row 2. The bound false
    // must reach the engine as the integer 0 to match.
    EXPECT_EQ(db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM B WHERE COALESCE(V, 0) = ?"), {false}).toInt(), 2);
}

TEST(SqlConnectionValues, ToSqlValueTable)
{
    // The what text names the failing case in the test output.
    struct Case
    {
        const char *what;
        QVariant in;
        QVariant out;
    };
    // Milliseconds are cut off, not rounded: 23:59:58.999 stays at second 58. A UTC stamp is
    // written with its own digits and is not moved to local time. Raw -15 becomes the double
    // -0.0015.
    const QList<Case> cases{
        {"date", QDate(2025, 1, 9), QStringLiteral("2025-01-09")},
        {"timestamp drops 'T' and milliseconds", QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58, 999)),
         QStringLiteral("2025-12-31 23:59:58")},
        {"time", QTime(7, 3, 0), QStringLiteral("07:03:00")},
        {"midnight", QTime(0, 0, 0), QStringLiteral("00:00:00")},
        {"year of three digits padded", QDate(987, 6, 5), QStringLiteral("0987-06-05")},
        {"last day of year 9999", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)), QStringLiteral("9999-12-31 23:59:59")},
        {"year past 9999 as Qt writes it", QDate(12345, 1, 2), QDate(12345, 1, 2).toString(QStringLiteral("yyyy-MM-dd"))},
        {"UTC stamp in its own zone", QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC),
         QStringLiteral("2026-03-29 01:30:00")},
        {"true", true, 1},
        {"false", false, 0},
        {"money", QVariant::fromValue(Currency::fromRaw(-15)), -0.0015},
        {"text", QStringLiteral("abc"), QStringLiteral("abc")},
        {"integer", 42, 42},
    };
    for (const Case &c : cases) {
        const QVariant out = ToSqlValue(c.in);
        EXPECT_EQ(out, c.out) << c.what;
        // Equality between variants can convert between types, so true stored as a bool would
        // equal 1. The type check insists on the integer.
        EXPECT_EQ(out.typeId(), c.out.typeId()) << c.what;
    }
    // Nulls that still carry a type, such as an invalid date or an empty int variant, must all
    // become the plain invalid variant.
    for (const QVariant &null : {QVariant(), QVariant(QDate()), QVariant(QDateTime()), QVariant(QMetaType::fromType<int>())})
        EXPECT_FALSE(ToSqlValue(null).isValid()) << null.typeName();
}

TEST(SqlConnectionValues, ReadersTable)
{
    const QDate d(2023, 3, 4);
    EXPECT_EQ(DateFromSql(QStringLiteral("2023-03-04")), d);
    // A time after the date is ignored, whether a space or a T separates them.
    EXPECT_EQ(DateFromSql(QStringLiteral("2023-03-04 10:11:12")), d);
    EXPECT_EQ(DateFromSql(QStringLiteral("2023-03-04T10:11:12.123")), d);
    EXPECT_EQ(DateFromSql(QStringLiteral(" 2023-03-04 ")), d);
    EXPECT_EQ(DateFromSql(QStringLiteral("2024-02-29")), QDate(2024, 2, 29));
    // 2023-1-014 has the right length of ten characters but its dashes in the wrong places, and
    // 2023-02-30 has the right shape but names no real day. Neither may be repaired into a date.
    for (const QVariant &bad : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("")), QVariant(QStringLiteral("2023/03/04")),
                                QVariant(QStringLiteral("2023-02-30")), QVariant(QStringLiteral("2023-13-01")),
                                QVariant(QStringLiteral("2023-1-014")), QVariant(QStringLiteral("x"))})
        EXPECT_FALSE(DateFromSql(bad).isValid()) << bad.toString().toStdString();

    // The date is the same in each case, so only the expected time is listed.
    struct Stamp
    {
        QString text;
        QTime time;
    };
    // The digits after the point are a fraction of a second: .5 is 500 milliseconds and .007 is 7.
    // A date alone means midnight.
    for (const Stamp &s : QList<Stamp>{{QStringLiteral("2023-03-04 10:11:12"), QTime(10, 11, 12)},
                                       {QStringLiteral("2023-03-04 10:11:12.5"), QTime(10, 11, 12, 500)},
                                       {QStringLiteral("2023-03-04 10:11:12.123"), QTime(10, 11, 12, 123)},
                                       {QStringLiteral("2023-03-04T10:11:12"), QTime(10, 11, 12)},
                                       {QStringLiteral("2023-03-04T10:11:12.007"), QTime(10, 11, 12, 7)},
                                       {QStringLiteral("2023-03-04"), QTime(0, 0)}}) {
        const QDateTime stamp = DateTimeFromSql(s.text);
        EXPECT_EQ(stamp.date(), d) << s.text.toStdString();
        EXPECT_EQ(stamp.time(), s.time) << s.text.toStdString();
    }
    // A bad time makes the whole stamp invalid. It does not fall back to midnight of the good
    // date.
    EXPECT_FALSE(DateTimeFromSql(QStringLiteral("2023-03-04 25:00:00")).isValid());
    EXPECT_FALSE(DateTimeFromSql(QVariant()).isValid());

    // Any number other than zero is true. 0.5 is listed because converting it to an integer first
    // could lose it.
    for (const QVariant &yes : {QVariant(1), QVariant(-1LL), QVariant(0.5), QVariant(true), QVariant(QStringLiteral("1")),
                                QVariant(QStringLiteral("T")), QVariant(QStringLiteral("true"))})
        EXPECT_TRUE(BoolFromSql(yes)) << yes.toString().toStdString();
    // NULL and text that is not a known word for true read as false instead of failing.
    for (const QVariant &no : {QVariant(), QVariant(0), QVariant(false), QVariant(QStringLiteral("0")),
                               QVariant(QStringLiteral("F")), QVariant(QStringLiteral("")), QVariant(QStringLiteral("no"))})
        EXPECT_FALSE(BoolFromSql(no)) << no.toString().toStdString();

    // This is what 0.1 + 0.2 gives in doubles; rounding to four decimals removes the stray digits.
    EXPECT_EQ(CurrencyFromSql(0.30000000000000004), Currency::fromRaw(3000));
    EXPECT_EQ(CurrencyFromSql(12.34565), Currency::fromRaw(123456));  // beyond four decimals: rounded
    EXPECT_EQ(CurrencyFromSql(7LL), Currency(7));
    EXPECT_EQ(CurrencyFromSql(QStringLiteral("-1234.5")), Currency::fromRaw(-12345000));
    // Text may be in exponent form: 1.5e-3 is 0.0015, or raw 15.
    EXPECT_EQ(CurrencyFromSql(QStringLiteral("1.5e-3")), Currency::fromRaw(15));
    // Text that is not a number gives zero, not an error, just as NULL does.
    EXPECT_EQ(CurrencyFromSql(QStringLiteral("abc")), Currency());
    EXPECT_EQ(CurrencyFromSql(QVariant()), Currency());
}

// ---- errors ----

TEST(SqlConnection, ErrorsNameTheStatementButNeverTheBoundValues)
{
    auto db = OpenCompany();
    const QString secret = QStringLiteral("pw-S3cr3t!");

    // The message has the engine's text, a carriage return and the statement with its question
    // mark, so the bound value has no way in.
    EXPECT_EQ(CatchMessage([&] { db->Exec(QStringLiteral("SELECT * FROM FAC WHERE Senha = ?"), {secret}); }),
              QStringLiteral("no such table: FAC\rStatement: SELECT * FROM FAC WHERE Senha = ?"));

    db->Exec(QStringLiteral("CREATE TABLE USR (Nome TEXT UNIQUE, Senha TEXT NOT NULL)"));
    // This row makes the first failure below a duplicate of Nome.
    db->Exec(QStringLiteral("INSERT INTO USR VALUES (?, ?)"), {secret, secret});
    // The failures come from different stages: a UNIQUE and a NOT NULL constraint while running, a
    // wrong count of values, and a syntax error while compiling.
    const QList<std::function<void()>> failures{
        [&] { db->Exec(QStringLiteral("INSERT INTO USR VALUES (?, ?)"), {secret, secret}); },
        [&] { db->Exec(QStringLiteral("INSERT INTO USR VALUES (?, ?)"), {QStringLiteral("x"), QVariant()}); },
        [&] { db->Select(QStringLiteral("SELECT Nome FROM USR WHERE Senha = ?"), {secret, secret}); },
        [&] { db->SelectValue(QStringLiteral("SELEC Nome FROM USR WHERE Senha = ?"), {secret}); },
    };
    for (const auto &failure : failures) {
        const QString message = CatchMessage(failure);
        EXPECT_TRUE(message.contains(QStringLiteral("\rStatement: "))) << message.toStdString();
        EXPECT_FALSE(message.contains(secret)) << message.toStdString();
    }
    // The same insert can be run again because its failure in the loop changed nothing.
    EXPECT_TRUE(CatchMessage(failures[0]).startsWith(QStringLiteral("UNIQUE constraint failed: USR.Nome\r")));
}

TEST(SqlConnection, SchemaHelpersNameTheTableOnFailure)
{
    auto db = OpenCompany();
    db->Exec(QStringLiteral("CREATE TABLE X (A)"));
    auto other = OpenCompany(QStringLiteral("other"));
    // With no waiting time the lock is reported at once instead of after the default ten seconds.
    other->Exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    // EXCLUSIVE shuts out readers as well. A plain write lock would let the schema be read, and
    // Columns would not fail.
    db->Exec(QStringLiteral("BEGIN EXCLUSIVE"));
    try {
        other->Columns(QStringLiteral("X"));
        ADD_FAILURE() << "no error while the file is locked";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Table(), QStringLiteral("X"));
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("\rTable: X"))) << e.message().toStdString();
        // The table's name is added to the message only. DatabaseText keeps the bare text, so
        // callers can compare it.
        EXPECT_EQ(e.DatabaseText(), SqlConnection::BusyText(db->FilePath()));
    }
}

// ---- scripts ----

TEST(SqlConnection, ScriptRunsEveryStatement)
{
    auto db = OpenCompany();
    // Statements are separated by either kind of line end or by none, and the accented text checks
    // that the script reaches the engine as UTF-8.
    db->ExecScript(QStringLiteral("CREATE TABLE A (ID INTEGER);\n"
                                  "CREATE TABLE B (ID INTEGER, Nome TEXT);\r\n"
                                  "INSERT INTO A VALUES (1); INSERT INTO A VALUES (2);\n"
                                  "INSERT INTO B VALUES (1, 'Açores');"));
    EXPECT_EQ(db->TableNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(db->SelectValue(QStringLiteral("SELECT SUM(ID) FROM A")).toInt(), 3);
    EXPECT_EQ(db->SelectValue(QStringLiteral("SELECT Nome FROM B")).toString(), QStringLiteral("Açores"));
}

TEST(SqlConnection, ScriptErrorsCarryTheEngineMessageAndTheLabel)
{
    auto db = OpenCompany();
    // The first statement is sound, so the error has to come from the second. Without a label the
    // message quotes the whole script, literals included.
    const QString script = QStringLiteral("CREATE TABLE A (ID INTEGER); INSERT INTO NOPE VALUES ('k3y');");
    EXPECT_EQ(CatchMessage([&] { db->ExecScript(script); }), QStringLiteral("no such table: NOPE\rStatement: ") + script);
    try {
        // Table A is still there from the first script, whose failure undid nothing, so the DROP
        // passes and the error is that of the last statement. The label takes the place of the
        // script text, which keeps the literal out of the message.
        db->ExecScript(QStringLiteral("DROP TABLE A; CREATE TABLE C (X) ; SELEKT 'k3y'"), QStringLiteral("step 7"));
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.DatabaseText(), QStringLiteral("near \"SELEKT\": syntax error"));
        EXPECT_EQ(e.Statement(), QStringLiteral("step 7"));
        EXPECT_FALSE(e.message().contains(QStringLiteral("k3y")));
    }
}

// ---- transactions ----

namespace {

// Counts the notices and ignores the table names they carry.
struct SignalCounts
{
    int rolledBack = 0;
    int committed = 0;
};

// The lambdas keep a reference to counts, so it must still exist whenever the connection emits one
// of these signals.
void Count(SqlConnection &db, SignalCounts &counts)
{
    QObject::connect(&db, &SqlConnection::RolledBack, [&counts] { ++counts.rolledBack; });
    QObject::connect(&db, &SqlConnection::Committed, [&counts] { ++counts.committed; });
}

// Sorting makes the result independent of the order of insertion.
QStringList Names(SqlConnection &db)
{
    QStringList names;
    for (const QVariantList &row : db.Select(QStringLiteral("SELECT N FROM T ORDER BY N")))
        names << row.value(0).toString();
    return names;
}

} // namespace

TEST(SqlConnectionTransactions, InnerRollbackKeepsOuterWork)
{
    auto db = OpenCompany();
    db->Exec(QStringLiteral("CREATE TABLE T (N TEXT)"));
    SignalCounts counts;
    Count(*db, counts);

    db->StartTransaction();
    EXPECT_TRUE(db->InTransaction());
    db->Exec(QStringLiteral("INSERT INTO T VALUES ('outer')"));
    db->StartTransaction();
    EXPECT_EQ(db->TransactionDepth(), 2);
    db->Exec(QStringLiteral("INSERT INTO T VALUES ('inner')"));
    // The third level is committed into the second and then goes down with it, which shows that an
    // inner commit is not final.
    db->StartTransaction();
    db->Exec(QStringLiteral("INSERT INTO T VALUES ('innermost')"));
    db->Commit();  // released into the inner level
    EXPECT_EQ(counts.committed, 0);
    db->Rollback();  // undoes inner and innermost
    EXPECT_EQ(counts.rolledBack, 1);
    // The rollback ended one level, not the whole transaction, so the outer row is still there.
    EXPECT_EQ(db->TransactionDepth(), 1);
    EXPECT_EQ(Names(*db), QStringList{QStringLiteral("outer")});
    // A new inner level must work after one was rolled back. Its commit and the outer one follow,
    // and only the outer one counts as committed.
    db->StartTransaction();
    db->Exec(QStringLiteral("INSERT INTO T VALUES ('again')"));
    db->Commit();
    db->Commit();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(counts.committed, 1);
    EXPECT_EQ(counts.rolledBack, 1);

    // A second connection reads the file, so the rows are known to be committed and not just
    // visible to their writer.
    auto other = OpenCompany(QStringLiteral("other"));
    EXPECT_EQ(Names(*other), (QStringList{QStringLiteral("again"), QStringLiteral("outer")}));
}

TEST(SqlConnectionTransactions, OuterRollbackDiscardsEverything)
{
    auto db = OpenCompany();
    db->Exec(QStringLiteral("CREATE TABLE T (N TEXT)"));
    SignalCounts counts;
    Count(*db, counts);

    db->StartTransaction();
    db->Exec(QStringLiteral("INSERT INTO T VALUES ('a')"));
    db->StartTransaction();
    db->Exec(QStringLiteral("INSERT INTO T VALUES ('b')"));
    // Creating a table belongs to the transaction as well, so the outer rollback must remove it
    // again.
    db->Exec(QStringLiteral("CREATE TABLE U (X)"));
    db->Commit();
    db->Rollback();
    EXPECT_FALSE(db->InTransaction());
    // The outer rollback gives one notice, although work from two levels is undone.
    EXPECT_EQ(counts.rolledBack, 1);
    EXPECT_EQ(counts.committed, 0);
    EXPECT_TRUE(Names(*db).isEmpty());
    EXPECT_FALSE(db->TableExists(QStringLiteral("U")));
    // The engine agrees that nothing is open any more.
    EXPECT_NO_THROW(db->Exec(QStringLiteral("BEGIN")));
    // Closes the BEGIN above, so the connection is not destroyed with a transaction open.
    db->Exec(QStringLiteral("ROLLBACK"));
}

TEST(SqlConnectionTransactions, CommitOrRollbackWithoutTransactionThrows)
{
    auto db = OpenCompany();
    // The error has the usual form, with the statement that the call stands for.
    EXPECT_EQ(CatchMessage([&] { db->Commit(); }), QStringLiteral("No transaction is active\rStatement: COMMIT"));
    EXPECT_EQ(CatchMessage([&] { db->Rollback(); }), QStringLiteral("No transaction is active\rStatement: ROLLBACK"));
}

TEST(SqlConnectionTransactions, SecondConnectionSeesCommittedDataOnly)
{
    auto writer = OpenCompany(QStringLiteral("writer"));
    // The table is committed first, so the reader finds it and counts zero rows instead of
    // failing.
    writer->Exec(QStringLiteral("CREATE TABLE T (N TEXT)"));
    // A short busy timeout keeps the test quick.
    auto reader = std::make_unique<SqlConnection>(QStringLiteral("reader"), DataFolder(), QStringLiteral("empresa.db"), 50);

    writer->StartTransaction();
    writer->Exec(QStringLiteral("INSERT INTO T VALUES ('x')"));
    EXPECT_EQ(reader->SelectValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
    // BEGIN IMMEDIATE took the write lock at once: a second writer waits out its busy timeout.
    EXPECT_EQ(CatchMessage([&] { reader->StartTransaction(); }),
              SqlConnection::BusyText(reader->FilePath()) + QStringLiteral("\rStatement: BEGIN IMMEDIATE"));
    // The reader had no level open before, so the failed start must leave it at none.
    EXPECT_FALSE(reader->InTransaction());
    writer->Commit();
    EXPECT_EQ(reader->SelectValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 1);
}

TEST(SqlConnectionTransactions, OneMomentReadsTheDataVersionOnceAndAfreshEachTime)
{
    auto writer = OpenCompany(QStringLiteral("writer"));
    writer->Exec(QStringLiteral("CREATE TABLE T (N TEXT)"));
    auto reader = OpenCompany(QStringLiteral("reader"));
    // The starting value is taken before the writer's insert, so that the commit can be seen as a
    // change.
    const qint64 start = reader->DataVersion();
    writer->Exec(QStringLiteral("INSERT INTO T VALUES ('before')"));
    qint64 inside = 0;
    {
        // While this object lives, the first DataVersion() call reads the value and later calls
        // repeat it. When the scope ends, the next call reads afresh.
        const SqlConnection::SameMoment moment(*reader);
        inside = reader->DataVersion();
        EXPECT_NE(inside, start) << "a commit before the moment is seen at its first check";
        // This commit must stay hidden until the block ends, even though it is already in the
        // file.
        writer->Exec(QStringLiteral("INSERT INTO T VALUES ('during')"));
        EXPECT_EQ(reader->DataVersion(), inside);
    }
    EXPECT_NE(reader->DataVersion(), inside) << "the commit during the moment is seen right after it";
}

TEST(SqlConnectionTransactions, ReadsLeaveNoStatementOpen)
{
    auto reader = OpenCompany(QStringLiteral("reader"));
    reader->Exec(QStringLiteral("CREATE TABLE T (N INTEGER)"));
    reader->Exec(QStringLiteral("INSERT INTO T VALUES (1), (2), (3)"));
    // Three rows match but just the first is taken, so the statement stops half way and must be
    // reset explicitly.
    EXPECT_EQ(reader->SelectValue(QStringLiteral("SELECT N FROM T ORDER BY N")).toInt(), 1);
    EXPECT_EQ(reader->Select(QStringLiteral("SELECT N FROM T")).size(), 3);
    reader->ColumnNames(QStringLiteral("SELECT N FROM T"));

    // A statement left open would hold a read lock and keep the writer from committing.
    auto writer = OpenCompany(QStringLiteral("writer"));
    // Without a waiting time, a read lock left behind makes the commit fail at once.
    writer->Exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    // SQLite lets a write transaction begin beside a reader in this journal mode. The commit is
    // the step that needs the readers gone.
    writer->StartTransaction();
    writer->Exec(QStringLiteral("INSERT INTO T VALUES (4)"));
    EXPECT_NO_THROW(writer->Commit());
}

// ---- schema ----

TEST(SqlConnection, SchemaHelpersDescribeTablesAsDeclared)
{
    auto db = OpenCompany();
    db->ExecScript(QStringLiteral(
        "CREATE TABLE FAC (ID INTEGER NOT NULL, Total MONEY DEFAULT 0, Lancado BOOLEAN, Data DATE,"
        " dt_sys TIMESTAMP, Nome VARCHAR(40) DEFAULT 'Sem nome', PRIMARY KEY (ID));"
        "CREATE INDEX FAC_Nome ON FAC (Nome COLLATE NOCASE, Data DESC);"
        "CREATE UNIQUE INDEX FAC_Data ON FAC (Data, ID);"
        "CREATE TABLE SER (Codigo TEXT, Ano INTEGER, PRIMARY KEY (Codigo, Ano));"));

    EXPECT_EQ(db->TableNames(), (QStringList{QStringLiteral("FAC"), QStringLiteral("SER")}));
    EXPECT_TRUE(db->TableExists(QStringLiteral("fac")));
    EXPECT_TRUE(db->TableExists(QStringLiteral("Ser")));
    // The beginning of a table's name must not match, and neither must the name of an index on the
    // next line.
    EXPECT_FALSE(db->TableExists(QStringLiteral("FA")));
    EXPECT_FALSE(db->TableExists(QStringLiteral("FAC_Nome")));

    const QList<ColumnInfo> columns = db->Columns(QStringLiteral("fac"));
    // The loop and the checks below index six columns, so a different count has to stop the test
    // here.
    ASSERT_EQ(columns.size(), 6);
    QStringList types;
    for (const ColumnInfo &c : columns)
        types << c.name + QLatin1Char(' ') + c.type;
    EXPECT_EQ(types, (QStringList{"ID INTEGER", "Total MONEY", "Lancado BOOLEAN", "Data DATE", "dt_sys TIMESTAMP",
                                  "Nome VARCHAR(40)"}));
    EXPECT_TRUE(columns[0].notNull);
    // Positions in the primary key count from 1, and Ano further down is second in its key.
    EXPECT_EQ(columns[0].pkPosition, 1);
    EXPECT_FALSE(columns[1].notNull);
    // Defaults come as the SQL text of the declaration. That is why the text default below keeps
    // its quotes, and a column without one gives a null value.
    EXPECT_EQ(columns[1].defaultValue.toString(), QStringLiteral("0"));
    EXPECT_TRUE(columns[2].defaultValue.isNull());
    EXPECT_EQ(columns[5].defaultValue.toString(), QStringLiteral("'Sem nome'"));
    EXPECT_EQ(db->Columns(QStringLiteral("SER"))[1].pkPosition, 2);
    // An unknown table gives an empty list and not an exception.
    EXPECT_TRUE(db->Columns(QStringLiteral("NOPE")).isEmpty());

    const QList<IndexInfo> indexes = db->Indexes(QStringLiteral("FAC"));
    // ID is an INTEGER primary key, which SQLite keeps as the rowid without an index, so just the
    // two declared ones are left. They come sorted by name, not in the order of creation.
    ASSERT_EQ(indexes.size(), 2);
    EXPECT_EQ(indexes[0].name, QStringLiteral("FAC_Data"));
    EXPECT_TRUE(indexes[0].unique);
    EXPECT_EQ(indexes[0].ColumnNames(), (QStringList{QStringLiteral("Data"), QStringLiteral("ID")}));
    EXPECT_EQ(indexes[1].name, QStringLiteral("FAC_Nome"));
    EXPECT_FALSE(indexes[1].unique);
    // The origin c marks an index made by CREATE INDEX; pk below marks the one that a primary key
    // brought along.
    EXPECT_EQ(indexes[1].origin, QStringLiteral("c"));
    ASSERT_EQ(indexes[1].columns.size(), 2);
    EXPECT_EQ(indexes[1].columns[0].name, QStringLiteral("Nome"));
    EXPECT_EQ(indexes[1].columns[0].collation, QStringLiteral("NOCASE"));
    EXPECT_FALSE(indexes[1].columns[0].descending);
    // BINARY is SQLite's collation when none is declared.
    EXPECT_EQ(indexes[1].columns[1].collation, QStringLiteral("BINARY"));
    EXPECT_TRUE(indexes[1].columns[1].descending);

    const QList<IndexInfo> serIndexes = db->Indexes(QStringLiteral("SER"));
    // A key of two columns cannot be the rowid, so SQLite builds a unique index for it, and that
    // one is listed.
    ASSERT_EQ(serIndexes.size(), 1);
    EXPECT_EQ(serIndexes[0].origin, QStringLiteral("pk"));
    EXPECT_TRUE(serIndexes[0].unique);
    EXPECT_EQ(serIndexes[0].ColumnNames(), (QStringList{QStringLiteral("Codigo"), QStringLiteral("Ano")}));
}

// ---- which tables writes touch ----

namespace {

// Every notice, in order: "changed a,b" or "rolledback a" (names sorted).
struct Notices
{
    // Holds what has arrived since the last Take().
    QStringList seen;

    // The lambdas capture this object's address, so it must not be copied or moved while the
    // connection can still emit.
    explicit Notices(SqlConnection &db)
    {
        QObject::connect(&db, &SqlConnection::TablesChanged, [this](const QSet<QString> &t) { seen << "changed " + Sorted(t); });
        QObject::connect(&db, &SqlConnection::RolledBack, [this](const QSet<QString> &t) { seen << "rolledback " + Sorted(t); });
    }
    // A QSet has no fixed order, so the names are sorted before they are joined. Their lower case
    // comes from the connection and is not made here.
    static QString Sorted(const QSet<QString> &tables)
    {
        QStringList names(tables.begin(), tables.end());
        names.sort();
        return names.join(',');
    }
    // Empties the list while returning it, so each check sees just the notices since the one
    // before.
    QStringList Take()
    {
        QStringList out;
        out.swap(seen);
        return out;
    }
};

std::unique_ptr<SqlConnection> WithTables()
{
    auto db = OpenCompany();
    // The trigger makes an insert into Fac write to Audit as well. AUTOINCREMENT makes SQLite keep
    // a table of its own, which the expected notices leave out.
    db->ExecScript(QStringLiteral("CREATE TABLE Fac (ID INTEGER PRIMARY KEY AUTOINCREMENT, N TEXT);"
                                  "CREATE TABLE Lin (N TEXT); CREATE TABLE Audit (N TEXT);"
                                  "CREATE TRIGGER Fac_audit AFTER INSERT ON Fac BEGIN INSERT INTO Audit VALUES (new.N); END;"));
    return db;
}

} // namespace

TEST(SqlConnectionNotices, AWriteOutsideATransactionIsAnnouncedAtOnce)
{
    auto db = WithTables();
    // Attached after the tables are made, so the script in WithTables leaves no notices here.
    Notices notices(*db);
    struct Case
    {
        const char *sql;
        const char *notice; // empty: none
    } cases[] = {
        {"INSERT INTO Fac (N) VALUES ('a')", "changed audit,fac"}, // the trigger's table too
        {"UPDATE Fac SET N = 'b'", "changed fac"},
        {"UPDATE Fac SET N = 'b' WHERE 0", ""},
        {"SELECT * FROM Fac", ""},
        {"INSERT INTO Lin VALUES ('x')", "changed lin"},
        {"DELETE FROM Lin", "changed lin"}, // emptied in one go: the engine reports no row
    };
    // The cases build on each other: the first insert supplies the row that the update changes,
    // and the insert into Lin gives the DELETE something to remove.
    for (const Case &c : cases) {
        db->Exec(QString::fromLatin1(c.sql));
        EXPECT_EQ(notices.Take(), *c.notice ? QStringList{QString::fromLatin1(c.notice)} : QStringList()) << c.sql;
    }
    db->ExecScript(QStringLiteral("INSERT INTO Lin VALUES ('y'); DELETE FROM Audit;"));
    // The whole script gives one notice with the tables of both statements, not one for each
    // statement.
    EXPECT_EQ(notices.Take(), QStringList{"changed audit,lin"});
    // ID 1 was taken by the first case, so the insert fails. Tables of a failed statement must not
    // be announced, now or with the next write.
    EXPECT_THROW(db->Exec(QStringLiteral("INSERT INTO Fac (ID, N) VALUES (1, 'dup')")), EDatabaseError);
    EXPECT_EQ(notices.Take(), QStringList());
}

TEST(SqlConnectionNotices, ATransactionIsAnnouncedOnceAtItsCommit)
{
    auto db = WithTables();
    Notices notices(*db);
    db->StartTransaction();
    // Lin is written at both levels but must be named once in the final notice.
    db->Exec(QStringLiteral("INSERT INTO Lin VALUES ('1')"));
    db->StartTransaction();
    db->Exec(QStringLiteral("UPDATE Lin SET N = '2'"));
    db->Exec(QStringLiteral("INSERT INTO Fac (N) VALUES ('kept')"));
    db->Commit(); // a savepoint released: its tables wait for the outermost commit
    EXPECT_EQ(notices.Take(), QStringList());
    db->Commit();
    // Fac and Audit were written in the inner level and Lin in both, so the notice joins the sets
    // of the two.
    EXPECT_EQ(notices.Take(), QStringList{"changed audit,fac,lin"});

    // A hand-written BEGIN holds its tables back until its own COMMIT.
    db->Exec(QStringLiteral("BEGIN"));
    db->Exec(QStringLiteral("INSERT INTO Lin VALUES ('3')"));
    EXPECT_EQ(notices.Take(), QStringList());
    db->Exec(QStringLiteral("COMMIT"));
    EXPECT_EQ(notices.Take(), QStringList{"changed lin"});
}

TEST(SqlConnectionNotices, ARollbackNamesOnlyTheTablesOfItsScope)
{
    auto db = WithTables();
    Notices notices(*db);
    db->StartTransaction();
    db->Exec(QStringLiteral("INSERT INTO Lin VALUES ('outer')"));
    {
        // Leaving the block without a commit makes the destructor roll the inner level back.
        SqlTransaction inner(*db);
        db->Exec(QStringLiteral("INSERT INTO Fac (N) VALUES ('undone')"));
    } // left without a commit
    // Lin was written before the inner level began, so its change still stands and it is not named
    // here.
    EXPECT_EQ(notices.Take(), QStringList{"rolledback audit,fac"});
    db->Commit();
    EXPECT_EQ(notices.Take(), QStringList{"changed lin"}); // the undone tables are not news
    // A fresh transaction shows that nothing is carried over from the one before: the rollback
    // below names Lin alone.
    db->StartTransaction();
    db->Exec(QStringLiteral("DELETE FROM Lin"));
    db->Rollback();
    EXPECT_EQ(notices.Take(), QStringList{"rolledback lin"});
    db->StartTransaction();
    db->Rollback();
    // A rollback is announced even when nothing was written. The set is empty, so the text ends
    // right after the space.
    EXPECT_EQ(notices.Take(), QStringList{"rolledback "});
}
