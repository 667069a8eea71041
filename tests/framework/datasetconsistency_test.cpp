// Open tables on one connection stay consistent with the database: what one cursor, a raw
// statement or a transaction writes is seen by the others, and a rollback touches only what it
// undid.
#include "ktmemtable.h"
#include "sandbox.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QSqlDriver>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>

using namespace tolmar;
using namespace tolmar::test;

namespace {

class Consistency : public ::testing::Test
{
protected:
    std::unique_ptr<SqlConnection> db;

    void SetUp() override
    {
        db = std::make_unique<SqlConnection>("consistency", SandboxDir() + "/empresa", "empresa.db");
        db->ExecScript("CREATE TABLE ENT (ID INTEGER PRIMARY KEY AUTOINCREMENT, NOME VARCHAR(40) NOT NULL, SALDO MONEY);"
                       "CREATE INDEX ENT_porNome ON ENT (NOME COLLATE NOCASE);"
                       "CREATE TABLE MOV (ID INTEGER PRIMARY KEY AUTOINCREMENT, ENT INTEGER, VALOR MONEY);");
        for (const char *nome : {"ana", "bruno", "carla", "duarte", "eva"})
            db->Exec("INSERT INTO ENT (NOME) VALUES (?)", {QString::fromLatin1(nome)});
    }
    std::unique_ptr<TSqlTable> Open(const QString &table, const QString &index = QString())
    {
        auto t = std::make_unique<TSqlTable>(*db, table);
        if (!index.isEmpty())
            t->SetIndexName(index);
        t->Open();
        return t;
    }
    // MOV as details of the entity current in `ent`.
    std::unique_ptr<TSqlTable> OpenMovementsOf(TSqlTable &ent)
    {
        auto mov = std::make_unique<TSqlTable>(*db, "MOV");
        mov->SetMasterSource(&ent, {"ID"}, {"ENT"});
        mov->Open();
        return mov;
    }
    // Entities 1 and 2 with a movement each (5 and 7), the first current with its details.
    std::pair<std::unique_ptr<TSqlTable>, std::unique_ptr<TSqlTable>> FirstEntityWithMovements()
    {
        auto ent = Open("ENT");
        auto mov = OpenMovementsOf(*ent);
        db->Run("INSERT INTO MOV (ENT, VALOR) VALUES (1, 5), (2, 7)");
        EXPECT_TRUE(ent->Locate("ID", 1));
        EXPECT_EQ(mov->RecordCount(), 1);
        return {std::move(ent), std::move(mov)};
    }
    static QStringList Names(TDataSet &ds)
    {
        QStringList names;
        for (ds.First(); !ds.Eof(); ds.Next())
            names << ds.FieldByName("NOME")->AsString();
        return names;
    }
    static QString Nome(const TDataSet &ds) { return ds.FieldByName("NOME")->AsString(); }
};

// Counts the selects that read the tables ENT and MOV while alive.
class ReadCounter
{
public:
    explicit ReadCounter(SqlConnection &db)
        : m_engine(*static_cast<sqlite3 *const *>(db.Database().driver()->handle().constData()))
    {
        sqlite3_trace_v2(m_engine, SQLITE_TRACE_STMT, &ReadCounter::OnTrace, &reads);
    }
    ~ReadCounter() { sqlite3_trace_v2(m_engine, 0, nullptr, nullptr); }
    qint64 reads = 0;

private:
    static int OnTrace(unsigned, void *counter, void *statement, void *)
    {
        const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
        if (sql.startsWith("SELECT") && (sql.contains("\"ENT\"") || sql.contains("\"MOV\"")))
            ++*static_cast<qint64 *>(counter);
        return 0;
    }
    sqlite3 *m_engine;
};

TEST_F(Consistency, TwoCursorsOnOneTableSeeEachOther)
{
    auto a = Open("ENT", "porNome");
    auto b = Open("ENT", "porNome");
    ASSERT_TRUE(b->Locate("NOME", "carla"));

    a->Append();
    a->FieldByName("NOME")->SetAsString("beatriz");
    a->Post();
    EXPECT_EQ(b->RecordCount(), 6);
    EXPECT_EQ(Nome(*b), "carla"); // kept by key
    EXPECT_EQ(b->RecNo(), 4);     // and placed after the new one

    ASSERT_TRUE(a->Locate("NOME", "carla"));
    a->Edit();
    a->FieldByName("NOME")->SetAsString("zita");
    a->Post();
    EXPECT_EQ(Nome(*b), "zita"); // the same record, with its new values, in its new place
    EXPECT_EQ(b->RecNo(), 6);

    ASSERT_TRUE(b->Locate("NOME", "duarte"));
    ASSERT_TRUE(a->Locate("NOME", "duarte"));
    a->Delete();
    EXPECT_EQ(Nome(*b), "eva"); // gone: the next one takes its place
    EXPECT_EQ(Names(*b), (QStringList{"ana", "beatriz", "bruno", "eva", "zita"}));
}

TEST_F(Consistency, ARawStatementIsSeenByAnOpenTable)
{
    auto ent = Open("ENT");
    ent->Last();
    db->Exec("UPDATE ENT SET SALDO = ? WHERE NOME = ?", {QVariant::fromValue(Currency::fromString("12.34")), "eva"});
    EXPECT_EQ(ent->FieldByName("SALDO")->AsCurrency(), Currency::fromString("12.34"));
    db->Exec("DELETE FROM ENT");
    EXPECT_TRUE(ent->IsEmpty());
    EXPECT_EQ(ent->RecordCount(), 0);
}

TEST_F(Consistency, AWriteInsideATransactionIsReadOnceAtItsEnd)
{
    auto ent = Open("ENT");
    auto mov = Open("MOV");
    int entReads = 0, movReads = 0;
    QObject::connect(ent.get(), &TDataSet::DataSetChanged, [&] { ++entReads; });
    QObject::connect(mov.get(), &TDataSet::DataSetChanged, [&] { ++movReads; });
    {
        SqlTransaction posting(*db);
        for (int i = 0; i < 10; ++i)
            db->Exec("INSERT INTO MOV (ENT, VALOR) VALUES (1, ?)", {i});
        db->Exec("UPDATE ENT SET SALDO = 45 WHERE ID = 1");
        EXPECT_EQ(movReads, 0);
        EXPECT_EQ(mov->RecordCount(), 0); // not yet: nothing told it
        posting.Commit();
    }
    EXPECT_EQ(movReads, 1);
    EXPECT_EQ(entReads, 1);
    EXPECT_EQ(mov->RecordCount(), 10);
    EXPECT_EQ(ent->FieldByName("SALDO")->AsCurrency(), Currency(45));
}

// A cursor's own writes are read back as it makes them: their commit reads again only the
// cursors that have not seen them, and a write by anything else still reaches the writer.
TEST_F(Consistency, ACommitReadsAgainOnlyWhatACursorHasNotSeen)
{
    auto writer = Open("ENT", "porNome");
    auto other = Open("ENT", "porNome");
    ASSERT_TRUE(other->Locate("NOME", "carla"));
    int writerReads = 0, otherReads = 0;
    QObject::connect(writer.get(), &TDataSet::DataSetChanged, [&] { ++writerReads; });
    QObject::connect(other.get(), &TDataSet::DataSetChanged, [&] { ++otherReads; });

    const auto post = [&](const QString &from, const QString &to) {
        ASSERT_TRUE(writer->Locate("NOME", from));
        writer->Edit();
        writer->FieldByName("NOME")->SetAsString(to);
        writer->Post();
    };
    {
        SqlTransaction posting(*db);
        post("carla", "catarina");
        posting.Commit();
    }
    EXPECT_EQ(writerReads, 1); // its own post
    EXPECT_EQ(otherReads, 1);  // the commit
    EXPECT_EQ(Nome(*other), "catarina");
    EXPECT_EQ(Names(*writer), QStringList({"ana", "bruno", "catarina", "duarte", "eva"}));

    {
        SqlTransaction posting(*db);
        post("bruno", "beatriz");
        db->Exec("UPDATE ENT SET SALDO = 9 WHERE NOME = 'beatriz'");
        posting.Commit();
    }
    EXPECT_EQ(Nome(*writer), "beatriz");
    EXPECT_EQ(writer->FieldByName("SALDO")->AsCurrency(), Currency(9));

    // After a rollback the writer reads the table again, whoever wrote it.
    {
        SqlTransaction posting(*db);
        post("beatriz", "bia");
    }
    EXPECT_EQ(Names(*writer), QStringList({"ana", "beatriz", "catarina", "duarte", "eva"}));
}

TEST_F(Consistency, ARollbackElsewhereKeepsWhatTheUserTyped)
{
    auto ent = Open("ENT");
    ent->Edit();
    ent->FieldByName("NOME")->SetAsString("ana maria");
    int entReads = 0;
    QObject::connect(ent.get(), &TDataSet::DataSetChanged, [&] { ++entReads; });
    db->StartTransaction();
    {
        SqlTransaction inner(*db);
        db->Exec("INSERT INTO MOV (ENT, VALOR) VALUES (1, 1)");
    } // the savepoint is rolled back
    db->Rollback();
    EXPECT_EQ(ent->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Nome(*ent), "ana maria");
    EXPECT_EQ(entReads, 0);
    ent->Post();
    EXPECT_EQ(db->SelectValue("SELECT NOME FROM ENT WHERE ID = 1").toString(), "ana maria");
}

TEST_F(Consistency, ARollbackOfTheScopeThatHeldTheRecordCancelsIt)
{
    auto ent = Open("ENT");
    QStringList journal;
    ent->BeforeCancel = [&journal](TDataSet &) { journal << "BeforeCancel"; };
    ent->AfterCancel = [&journal](TDataSet &d) { journal << "AfterCancel " + Nome(d); };
    db->StartTransaction();
    ent->Append();
    ent->FieldByName("NOME")->SetAsString("nova");
    ent->Post(); // written inside the transaction
    ent->Edit();
    ent->FieldByName("NOME")->SetAsString("nova editada");
    db->Rollback();
    EXPECT_EQ(journal, (QStringList{"BeforeCancel", "AfterCancel eva"})); // its neighbour in the order
    EXPECT_EQ(ent->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ent->RecordCount(), 5);
    EXPECT_FALSE(ent->Locate("NOME", "nova"));
}

// A refresh reads again only when something may have changed: a write of this connection, or a
// commit of another program on the file.
TEST_F(Consistency, ARefreshSeesEveryChangeAndCostsNothingWithout)
{
    auto t = Open("ENT", "porNome");
    ASSERT_TRUE(t->Locate("NOME", "carla"));
    const quint64 before = db->WriteCount("ENT");
    t->Refresh();
    EXPECT_EQ(Nome(*t), "carla");
    EXPECT_EQ(db->WriteCount("ent"), before);

    // Another connection commits: this one's counts do not move, the file's version does.
    {
        SqlConnection other("consistency-other", SandboxDir() + "/empresa", "empresa.db");
        other.Exec("INSERT INTO ENT (NOME) VALUES ('bela')");
    }
    t->Refresh();
    EXPECT_EQ(Names(*t), QStringList({"ana", "bela", "bruno", "carla", "duarte", "eva"}));

    // A write of this connection that was rolled back changed the table and changed it back.
    db->StartTransaction();
    db->Exec("UPDATE ENT SET NOME = 'zé' WHERE NOME = 'ana'");
    db->Rollback();
    EXPECT_EQ(db->WriteCount("ENT"), before + 2);
    t->Refresh();
    EXPECT_EQ(Names(*t).first(), "ana");
}

// A statement compiled once is run again with new values; one read inside a notice of its own
// text gets a copy, so neither reader sees the other's rows.
TEST_F(Consistency, ReusedStatementsNeverMixTheirReaders)
{
    const QString sql = "SELECT NOME FROM ENT WHERE NOME >= ? ORDER BY NOME";
    QStringList nested;
    QObject::connect(db.get(), &SqlConnection::TablesChanged, [&](const QSet<QString> &) {
        for (const QVariantList &row : db->Select(sql, {"d"}))
            nested << row.value(0).toString();
    });
    // A write made on the engine's handle directly is announced with the connection's next statement.
    const QVariant handle = db->Database().driver()->handle();
    ASSERT_EQ(sqlite3_exec(*static_cast<sqlite3 *const *>(handle.constData()), "INSERT INTO MOV (ENT) VALUES (9)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    QStringList outer;
    for (const QVariantList &row : db->Select(sql, {"b"}))
        outer << row.value(0).toString();
    EXPECT_EQ(outer, QStringList({"bruno", "carla", "duarte", "eva"}));
    EXPECT_EQ(nested, QStringList({"duarte", "eva"}));

    // A reused write still works after the table changed shape, and a failing one is not kept.
    db->Exec("INSERT INTO MOV (ENT, VALOR) VALUES (?, ?)", {1, 2});
    db->ExecScript("ALTER TABLE MOV ADD COLUMN NOTA TEXT");
    db->Exec("INSERT INTO MOV (ENT, VALOR) VALUES (?, ?)", {2, 3});
    EXPECT_EQ(db->SelectValue("SELECT COUNT(*) FROM MOV").toInt(), 3);
    db->ExecScript("CREATE UNIQUE INDEX MOV_porEnt ON MOV (ENT)");
    EXPECT_THROW(db->Exec("INSERT INTO MOV (ENT, VALOR) VALUES (?, ?)", {2, 4}), EDatabaseError);
    db->Exec("INSERT INTO MOV (ENT, VALOR) VALUES (?, ?)", {3, 4});
    EXPECT_EQ(db->SelectValue("SELECT SUM(ENT) FROM MOV").toInt(), 15);
}

// A range that holds the leading fields to one value reads by the fields after them: navigation
// over a large group agrees with a plain ORDER BY.
TEST_F(Consistency, ARangeOnLeadingFieldsNavigatesWithinTheGroup)
{
    db->ExecScript("CREATE INDEX MOV_porEntValor ON MOV (ENT, VALOR)");
    db->StartTransaction();
    for (int i = 0; i < 300; ++i)
        db->Exec("INSERT INTO MOV (ENT, VALOR) VALUES (?, ?)", {i % 3, (i * 7) % 50});
    db->Commit();
    auto t = Open("MOV", "porEntValor");
    t->SetRange({1}, {1});
    QList<qint64> ids;
    for (t->First(); !t->Eof(); t->Next())
        ids << t->FieldByName("ID")->AsLargeInt();
    QList<qint64> expected;
    for (const QVariantList &row : db->Select("SELECT ID FROM MOV WHERE ENT = 1 ORDER BY VALOR, rowid"))
        expected << row.value(0).toLongLong();
    EXPECT_EQ(ids, expected);
    QList<qint64> backwards;
    for (t->Last(); !t->Bof(); t->Prior())
        backwards << t->FieldByName("ID")->AsLargeInt();
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, expected);
    ASSERT_TRUE(t->FindKey({1, 21}));
    EXPECT_EQ(t->FieldByName("VALOR")->AsInteger(), 21);
    EXPECT_EQ(t->FieldByName("ENT")->AsInteger(), 1);
}

// Details follow their master without reading again while it names the same details and their
// table is unchanged; a write of their table, even inside an open transaction, is read.
TEST_F(Consistency, DetailsReadAgainOnlyWhenTheirMasterOrTheirTableChanged)
{
    auto [ent, mov] = FirstEntityWithMovements();

    db->StartTransaction();
    db->Exec("INSERT INTO MOV (ENT, VALOR) VALUES (1, 6)");
    ent->Refresh(); // the same master record, but the details' table was written
    EXPECT_EQ(mov->RecordCount(), 2);
    ASSERT_TRUE(ent->Locate("ID", 2));
    EXPECT_EQ(mov->RecordCount(), 1);
    EXPECT_EQ(mov->FieldByName("VALOR")->AsInteger(), 7);
    db->Rollback();
    ASSERT_TRUE(ent->Locate("ID", 1));
    EXPECT_EQ(mov->RecordCount(), 1);
}

// Refreshes, posts and master moves that nobody reads before the next one cost no read of the
// table; the first look shows exactly what a read at that moment shows.
TEST_F(Consistency, ReadsWaitUntilSomeoneLooks)
{
    auto ent = Open("ENT", "porNome");
    auto mov = OpenMovementsOf(*ent);
    db->Exec("INSERT INTO MOV (ENT, VALOR) VALUES (1, 5), (2, 7), (2, 8)");
    ASSERT_TRUE(ent->Locate("NOME", "carla"));

    ReadCounter counter(*db);
    qint64 &reads = counter.reads;

    // Written and refreshed three times, read by nobody.
    for (int i = 0; i < 3; ++i) {
        db->Exec("UPDATE ENT SET SALDO = ? WHERE NOME = 'carla'", {i});
        ent->Refresh();
        mov->Refresh();
    }
    EXPECT_EQ(reads, 0);

    // The first look reads what is stored now, on the record that was current.
    EXPECT_EQ(Nome(*ent), "carla");
    EXPECT_EQ(ent->FieldByName("SALDO")->AsInteger(), 2);
    EXPECT_EQ(ent->RecNo(), 3);

    // A search right after a refresh reads only what it finds; the details follow the master when
    // they are looked at.
    reads = 0;
    ent->Refresh();
    db->Exec("UPDATE ENT SET SALDO = 9 WHERE NOME = 'bruno'");
    ASSERT_TRUE(ent->Locate("NOME", "bruno"));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(ent->FieldByName("SALDO")->AsInteger(), 9);
    EXPECT_EQ(mov->RecordCount(), 2);
    double total = 0;
    for (mov->First(); !mov->Eof(); mov->Next())
        total += mov->FieldByName("VALOR")->AsFloat();
    EXPECT_EQ(total, 15);

    // A search in the details after their master moved unwatched searches the new master's.
    ASSERT_TRUE(ent->Locate("NOME", "ana"));
    EXPECT_TRUE(mov->Locate("VALOR", 5));
    EXPECT_FALSE(mov->Locate("VALOR", 7));
    EXPECT_EQ(mov->Lookup({"VALOR"}, {8}, "ENT"), QVariant());

    // A post is read back when looked at: a value the table gives (the key) is there.
    ent->Append();
    ent->FieldByName("NOME")->SetAsString("filipa");
    ent->Post();
    EXPECT_GT(ent->FieldByName("ID")->AsInteger(), 5);
    EXPECT_EQ(Nome(*ent), "filipa");
    EXPECT_TRUE(mov->IsEmpty());
}

// An edit starts from the record as stored. Right after a search or a re-read under this
// connection's write lock, with no write of the table since, that is the record just read; any
// write, another program's commit between transactions, or no transaction at all reads it again.
TEST_F(Consistency, AnEditStartsFromTheStoredRecord)
{
    struct Case
    {
        const char *name;
        bool inTransaction;
        std::function<void()> between;  // after the search, before the edit
        int saldo;                      // the edit's starting value
        qint64 reads;                   // of the table, by search and edit
    };
    auto ent = Open("ENT", "porNome");
    auto other = Open("ENT");
    const Case cases[] = {
        {"nothing, in a transaction", true, [] {}, 1, 1},
        {"a raw write of the record", true, [&] { db->Run("UPDATE ENT SET SALDO = 2 WHERE NOME = 'carla'"); }, 2, 2},
        {"another cursor posts it", true,
         [&] {
             ASSERT_TRUE(other->Locate("NOME", "carla"));
             other->Edit();
             other->FieldByName("SALDO")->SetAsInteger(3);
             other->Post();
         },
         3, 3},
        {"a write of another record", true, [&] { db->Run("UPDATE ENT SET SALDO = 4 WHERE NOME = 'ana'"); }, 1, 2},
        {"nothing, no transaction", false, [] {}, 1, 2},
        {"another program, no transaction", false,
         [&] {
             SqlConnection program("consistency-other", SandboxDir() + "/empresa", "empresa.db");
             program.Run("UPDATE ENT SET SALDO = 5 WHERE NOME = 'carla'");
         },
         5, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db->Run("UPDATE ENT SET SALDO = 1");
        ent->Refresh();
        if (c.inTransaction)
            db->StartTransaction();
        ReadCounter counter(*db);
        ASSERT_TRUE(ent->Locate("NOME", "carla"));
        c.between();
        ent->Edit();
        EXPECT_EQ(ent->FieldByName("SALDO")->AsInteger(), c.saldo);
        ent->Cancel();
        EXPECT_EQ(counter.reads, c.reads);
        if (c.inTransaction)
            db->Commit();
    }

    // Another program commits between two transactions: the record read in the first is read again.
    db->StartTransaction();
    ASSERT_TRUE(ent->Locate("NOME", "carla"));
    db->Commit();
    {
        SqlConnection program("consistency-other", SandboxDir() + "/empresa", "empresa.db");
        program.Run("UPDATE ENT SET SALDO = 6 WHERE NOME = 'carla'");
    }
    db->StartTransaction();
    ent->Edit();
    EXPECT_EQ(ent->FieldByName("SALDO")->AsInteger(), 6);
    ent->Cancel();
    db->Commit();
}

// A search replaces a read still put off, whether the refresh kept a record or none; the cursor
// then stands on the record found, among its neighbours.
TEST_F(Consistency, ASearchAfterARefreshReadsOnlyWhatItFinds)
{
    auto mov = Open("MOV");
    ASSERT_TRUE(mov->IsEmpty());
    db->Run("INSERT INTO MOV (ENT, VALOR) VALUES (1, 5), (1, 7), (1, 9)");
    ReadCounter counter(*db);
    mov->Refresh();  // an empty view keeps no record: the read would start at the first
    ASSERT_TRUE(mov->Locate("VALOR", 7));
    EXPECT_EQ(counter.reads, 1);
    EXPECT_EQ(mov->FieldByName("VALOR")->AsInteger(), 7);
    EXPECT_FALSE(mov->Bof());
    mov->Prior();
    EXPECT_EQ(mov->FieldByName("VALOR")->AsInteger(), 5);
    mov->Last();
    EXPECT_EQ(mov->FieldByName("VALOR")->AsInteger(), 9);
}

// Details whose master moved unwatched read neither the master nor themselves when their table
// is refreshed; looked at, they show the new master's details as stored then.
TEST_F(Consistency, RefreshedDetailsOfAMovedMasterWaitUntilLookedAt)
{
    auto [ent, mov] = FirstEntityWithMovements();

    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "no transaction");
        if (inTransaction)
            db->StartTransaction();
        ent->Edit();
        ent->FieldByName("SALDO")->SetAsInteger(inTransaction ? 2 : 1);
        ent->Post();  // the master's record is read again only when looked at
        db->Run("INSERT INTO MOV (ENT, VALOR) VALUES (?, 8)", {inTransaction ? 2 : 1});
        {
            ReadCounter counter(*db);
            mov->Refresh();
            EXPECT_EQ(counter.reads, 0);
        }
        ASSERT_TRUE(ent->Locate("ID", inTransaction ? 2 : 1));
        int total = 0;
        for (mov->First(); !mov->Eof(); mov->Next())
            total += mov->FieldByName("VALOR")->AsInteger();
        EXPECT_EQ(total, inTransaction ? 15 : 13);
        EXPECT_EQ(ent->FieldByName("SALDO")->AsInteger(), inTransaction ? 0 : 1);
        if (inTransaction)
            db->Commit();
    }
}

// The record a post left to be read again is told without reading it; moving back to it after
// other work reads it once, as stored then.
TEST_F(Consistency, TheHeldRecordIsKnownBeforeItIsRead)
{
    auto ent = Open("ENT", "porNome");
    ASSERT_TRUE(ent->Locate("NOME", "carla"));
    qint64 carla = -1;
    ASSERT_TRUE(ent->CurrentIdentity(&carla));
    ent->Edit();
    ent->FieldByName("SALDO")->SetAsInteger(3);
    ent->Post();
    ReadCounter counter(*db);
    qint64 held = -1;
    ASSERT_TRUE(ent->HeldIdentity(&held));
    EXPECT_EQ(held, carla);
    EXPECT_EQ(counter.reads, 0);

    db->Run("UPDATE ENT SET SALDO = 4 WHERE NOME = 'carla'");
    ent->Refresh();
    ASSERT_TRUE(ent->MoveToIdentity(held));
    EXPECT_EQ(Nome(*ent), "carla");
    EXPECT_EQ(ent->FieldByName("SALDO")->AsInteger(), 4);
    EXPECT_EQ(counter.reads, 1);

    // A post that takes the record out of the view leaves the cursor on another; moving back fails.
    ent->SetFilter("NOME <> 'zé'");
    ent->Edit();
    ent->FieldByName("NOME")->SetAsString("zé");
    ent->Post();
    ASSERT_TRUE(ent->HeldIdentity(&held));
    EXPECT_FALSE(ent->MoveToIdentity(held));
    EXPECT_NE(Nome(*ent), "zé");
}

TEST_F(Consistency, AnEditKeepsItsValuesWhenOthersWriteItsTable)
{
    auto a = Open("ENT");
    auto b = Open("ENT");
    b->Edit();
    b->FieldByName("SALDO")->SetAsCurrency(Currency(7));
    a->Last();
    a->Delete(); // "eva", another record
    EXPECT_EQ(b->State(), TDataSetState::dsEdit);
    EXPECT_EQ(b->FieldByName("SALDO")->AsCurrency(), Currency(7));
    b->Post();
    EXPECT_EQ(b->RecordCount(), 4); // read again once posted
    EXPECT_EQ(Names(*b), (QStringList{"ana", "bruno", "carla", "duarte"}));
}

// --- reading by key windows agrees with a plain ORDER BY ---------------------------------------------

class KeyWindows : public ::testing::Test
{
protected:
    std::unique_ptr<SqlConnection> db = SqlConnection::OpenInMemory("keywindows");

    void SetUp() override
    {
        // Many ties, NULLs in a nullable order field, names that differ only in case; more rows than
        // a window holds so moving crosses many reads.
        db->ExecScript("CREATE TABLE A (ID INTEGER PRIMARY KEY AUTOINCREMENT, GRUPO INTEGER, NOME VARCHAR(20) NOT NULL, COD VARCHAR(10));"
                       "CREATE INDEX A_porGrupo ON A (GRUPO, NOME);"
                       "CREATE INDEX A_porNome ON A (NOME COLLATE NOCASE);"
                       "CREATE INDEX A_porCodDesc ON A (COD DESC);");
        db->ExecScript("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 1499) "
                       "INSERT INTO A (GRUPO, NOME, COD) SELECT CASE WHEN i % 11 = 0 THEN NULL ELSE i % 5 END, "
                       "CASE WHEN i % 2 THEN 'N' ELSE 'n' END || printf('%02d', i % 97), "
                       "CASE WHEN i % 13 = 0 THEN NULL ELSE 'c' || printf('%02d', i % 50) END FROM s ORDER BY i");
    }
    QList<qint64> Expected(const QString &where, const QString &order, const QVariantList &params = {})
    {
        QList<qint64> ids;
        for (const QVariantList &row : db->Select("SELECT ID FROM A" + where + " ORDER BY " + order, params))
            ids << row.first().toLongLong();
        return ids;
    }
    static qint64 Id(const TDataSet &ds) { return ds.FieldByName("ID")->AsLargeInt(); }
    static QList<qint64> Forward(TDataSet &ds)
    {
        QList<qint64> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids << Id(ds);
        return ids;
    }
    static QList<qint64> Backward(TDataSet &ds)
    {
        QList<qint64> ids;
        for (ds.Last(); !ds.Bof(); ds.Prior())
            ids.prepend(Id(ds));
        return ids;
    }
};

TEST_F(KeyWindows, NavigationAndSearchesAgreeWithTheOrder)
{
    const struct
    {
        const char *index;
        const char *order; // the same order in SQL
        QVariantList rangeFrom, rangeTo;
        const char *rangeWhere;
        QVariantList seek; // a key search on the leading order fields
    } cases[] = {
        {"", "ID", {}, {}, "", {700}},
        {"porGrupo", "GRUPO, NOME, ID", {}, {}, "", {3, "n10"}},
        {"porGrupo", "GRUPO, NOME, ID", {}, {}, "", {QVariant(), "N33"}},
        {"porNome", "NOME COLLATE NOCASE, ID", {}, {}, "", {"n50"}},
        {"porCodDesc", "COD DESC, ID DESC", {}, {}, "", {"c25"}},
        {"porGrupo", "GRUPO, NOME, ID", {2}, {3}, " WHERE GRUPO >= 2 AND GRUPO <= 3", {3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + c.order);
        TSqlTable table(*db, "A");
        table.SetIndexName(c.index);
        table.Open();
        if (!c.rangeFrom.isEmpty())
            table.SetRange(c.rangeFrom, c.rangeTo);
        const QList<qint64> expected = Expected(c.rangeWhere, c.order);
        EXPECT_EQ(Forward(table), expected);
        EXPECT_EQ(Backward(table), expected);
        EXPECT_EQ(table.RecordCount(), expected.size());

        // FindNearest lands on the first record not before the key, FindKey on the first equal.
        QStringList fields = table.OrderFields().mid(0, c.seek.size());
        QStringList eq, ge;
        QVariantList eqParams, geParams;
        const bool desc = QString(c.order).contains("DESC");
        const bool nocase = QString(c.order).contains("NOCASE");
        for (int k = 0; k < fields.size(); ++k) {
            const QString f = fields.at(k) + (nocase ? " COLLATE NOCASE" : "");
            if (c.seek.at(k).isNull()) {
                eq << fields.at(k) + " IS NULL";
            } else {
                eq << f + " = ?";
                eqParams << c.seek.at(k);
            }
        }
        QString where = QString(c.rangeWhere);
        const QString join = where.isEmpty() ? " WHERE " : " AND ";
        const QList<qint64> equal = Expected(where + join + eq.join(" AND "), c.order, eqParams);
        ASSERT_FALSE(equal.isEmpty());
        ASSERT_TRUE(table.FindKey(c.seek));
        EXPECT_EQ(Id(table), equal.first());
        EXPECT_EQ(table.RecNo(), expected.indexOf(equal.first()) + 1);
        table.Next();
        EXPECT_EQ(Id(table), expected.value(expected.indexOf(equal.first()) + 1));
        table.Prior();
        table.Prior();
        EXPECT_EQ(Id(table), expected.value(expected.indexOf(equal.first()) - 1));
        if (c.seek.size() == 1 && !c.seek.first().isNull()) {
            const QString f = fields.first() + (nocase ? " COLLATE NOCASE" : "");
            const QList<qint64> nearest = Expected(where + join + "(" + f + (desc ? " <= ? OR " : " >= ? AND ") + fields.first()
                                                       + (desc ? " IS NULL)" : " IS NOT NULL)"),
                                                   c.order, {c.seek.first()});
            table.FindNearest(c.seek);
            EXPECT_EQ(Id(table), nearest.first());
        }
        ASSERT_TRUE(table.Locate("COD", "c07"));
        EXPECT_EQ(Id(table), Expected(where + join + "COD = 'c07'", c.order).first());
        TLocateOptions partial;
        partial.partialKey = true;
        partial.caseInsensitive = true;
        ASSERT_TRUE(table.Locate("NOME", "N4", partial));
        EXPECT_EQ(Id(table), Expected(where + join + "NOME LIKE 'n4%'", c.order).first());
        table.SetPosition(expected.size() / 2);
        EXPECT_EQ(Id(table), expected.at(expected.size() / 2));
        EXPECT_EQ(table.MoveBy(-200), -200);
        EXPECT_EQ(Id(table), expected.at(expected.size() / 2 - 200));
    }
}

TEST_F(KeyWindows, AfterAWriteTheNeighboursAreThoseOfTheStore)
{
    // After a write the dataset holds only its record; what lies beside it in the order must be
    // what the store holds now, also when the write put a record right next to it and took away
    // the one before.
    const struct
    {
        const char *index;
        const char *order;
        QVariantList rangeFrom, rangeTo;
        const char *rangeWhere;
    } cases[] = {
        {"", "ID", {}, {}, ""},
        {"porNome", "NOME COLLATE NOCASE, ID", {}, {}, ""},
        {"porCodDesc", "COD DESC, ID DESC", {}, {}, ""},
        {"porGrupo", "GRUPO, NOME, ID", {2}, {3}, " WHERE GRUPO >= 2 AND GRUPO <= 3"},
    };
    for (const auto &c : cases) {
        for (const char *where : {"start", "middle", "end"}) {
            SCOPED_TRACE(std::string(c.index) + " " + where);
            TSqlTable table(*db, "A");
            table.SetIndexName(c.index);
            table.Open();
            if (!c.rangeFrom.isEmpty())
                table.SetRange(c.rangeFrom, c.rangeTo);
            const QList<qint64> before = Expected(c.rangeWhere, c.order);
            const int at = QString(where) == "start" ? 0 : QString(where) == "end" ? int(before.size()) - 1 : int(before.size()) / 2;
            table.SetPosition(at);
            const qint64 current = Id(table);
            ASSERT_EQ(current, before.at(at));

            // A twin of the current record (same order values, so it sorts right beside it), and
            // the record before it gone.
            db->Exec("INSERT INTO A (GRUPO, NOME, COD) SELECT GRUPO, NOME, COD FROM A WHERE ID = ?", {current});
            if (at > 0)
                db->Exec("DELETE FROM A WHERE ID = ?", {before.at(at - 1)});
            const QList<qint64> after = Expected(c.rangeWhere, c.order);
            const int now = int(after.indexOf(current));
            ASSERT_GE(now, 0);
            EXPECT_EQ(Id(table), current);
            EXPECT_EQ(table.RecNo(), now + 1);
            table.Next();
            if (now + 1 < after.size()) {
                EXPECT_FALSE(table.Eof());
                EXPECT_EQ(Id(table), after.at(now + 1));
                table.Prior();
            } else {
                EXPECT_TRUE(table.Eof());
            }
            EXPECT_EQ(Id(table), current);
            table.Prior();
            if (now > 0) {
                EXPECT_FALSE(table.Bof());
                EXPECT_EQ(Id(table), after.at(now - 1));
            } else {
                EXPECT_TRUE(table.Bof());
            }
            EXPECT_EQ(Forward(table), after);
            EXPECT_EQ(Backward(table), after);
        }
    }
}

TEST_F(KeyWindows, DetailsFollowTheirMaster)
{
    db->ExecScript("CREATE TABLE M (ID INTEGER PRIMARY KEY, GRUPO INTEGER);"
                   "INSERT INTO M VALUES (1, 1), (2, 4), (3, NULL), (4, 9);");
    TSqlTable master(*db, "M");
    master.Open();
    TSqlTable detail(*db, "A");
    detail.SetIndexName("porNome");
    detail.SetMasterSource(&master, {"GRUPO"}, {"GRUPO"});
    detail.Open();
    for (master.First(); !master.Eof(); master.Next()) {
        const QVariant grupo = master.FieldByName("GRUPO")->Value();
        const QList<qint64> expected = grupo.isNull() ? QList<qint64>() : Expected(" WHERE GRUPO = ?", "NOME COLLATE NOCASE, ID", {grupo});
        EXPECT_EQ(Forward(detail), expected) << grupo.toInt();
        EXPECT_EQ(Backward(detail), expected) << grupo.toInt();
    }
}

TEST_F(KeyWindows, OpeningAndSearchingReadOnlyAWindow)
{
    // Counts the records the database hands over.
    class Counting : public TSqlTable
    {
    public:
        using TSqlTable::TSqlTable;
        int read = 0;

    protected:
        QList<TStoreRow> DoReadRows(const TRowRequest &request) override
        {
            const QList<TStoreRow> rows = TSqlTable::DoReadRows(request);
            read += static_cast<int>(rows.size());
            return rows;
        }
    } table(*db, "A");
    table.SetIndexName("porNome");
    table.Open();
    table.Last();
    ASSERT_TRUE(table.FindKey({"n50"}));
    table.FindNearest({"N6"});
    db->Exec("UPDATE A SET COD = 'x' WHERE ID = 1"); // read again after a write
    EXPECT_LT(table.read, 400);
}

} // namespace

namespace {

// The memory store answers the same windows from its ordered records.
TEST(MemoryKeyWindows, NavigationAcrossWindowsFollowsTheOrder)
{
    TKTMemTable table;
    table.AddFieldDef("ID", TFieldType::ftAutoInc);
    table.AddFieldDef("GRUPO", TFieldType::ftInteger);
    table.AddIndexDef({"porGrupoDesc", {"GRUPO"}, true, false, false});
    table.Open();
    struct Row
    {
        qint64 id;
        QVariant grupo;
    };
    QList<Row> rows;
    for (int i = 0; i < 300; ++i) {
        table.Append();
        const QVariant grupo = i % 10 == 0 ? QVariant() : QVariant(i % 7);
        table.FieldByName("GRUPO")->SetValue(grupo);
        table.Post();
        rows << Row{table.FieldByName("ID")->AsLargeInt(), grupo};
    }
    table.SetIndexName("porGrupoDesc");
    // Larger groups first, NULL last; ties in the order they were added.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        const int ga = a.grupo.isNull() ? -1 : a.grupo.toInt();
        const int gb = b.grupo.isNull() ? -1 : b.grupo.toInt();
        return ga > gb;
    });
    QList<qint64> expected;
    for (const Row &r : rows)
        expected << r.id;

    QList<qint64> forward, backward;
    for (table.First(); !table.Eof(); table.Next())
        forward << table.FieldByName("ID")->AsLargeInt();
    for (table.Last(); !table.Bof(); table.Prior())
        backward.prepend(table.FieldByName("ID")->AsLargeInt());
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, expected);

    table.FindNearest({3});
    const auto firstOf3 = std::find_if(rows.begin(), rows.end(), [](const Row &r) { return !r.grupo.isNull() && r.grupo.toInt() <= 3; });
    EXPECT_EQ(table.FieldByName("ID")->AsLargeInt(), firstOf3->id);
    EXPECT_EQ(table.RecNo(), static_cast<int>(firstOf3 - rows.begin()) + 1);
    table.SetPosition(250);
    EXPECT_EQ(table.FieldByName("ID")->AsLargeInt(), expected.at(250));
    EXPECT_EQ(table.MoveBy(-100), -100);
    EXPECT_EQ(table.FieldByName("ID")->AsLargeInt(), expected.at(150));
}

} // namespace
