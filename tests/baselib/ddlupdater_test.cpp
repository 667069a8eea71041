#include "ddlupdater.h"
#include "childtest.h"

#include "ktlog2.h"
#include "ktprogress.h"
#include "sandbox.h"
#include "sqlconnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>
#include <string>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Records what the updater asks of the wait panel.
class FakeProgress : public IProgress
{
public:
    // The fixed id 7 comes back in the expected texts as "update 7" and "stop 7", which shows that
    // the updater hands on the id it was given.
    int Start(const QString &title, int maximum, bool showEstimate) override
    {
        calls << QStringLiteral("start %1 %2 %3").arg(title).arg(maximum).arg(showEstimate ? "true" : "false");
        return 7;
    }
    void Update(int id, const QString &message, int position) override
    {
        calls << QStringLiteral("update %1 %2 %3").arg(id).arg(message).arg(position);
    }
    void Stop(int id) override { calls << QStringLiteral("stop %1").arg(id); }

    // One text, so that a failing comparison prints readably.
    QString Calls() const { return calls.join(QLatin1Char('|')); }

    // Kept in the order of the calls. Tests that upgrade more than once clear it in between, to
    // see only the last upgrade.
    QStringList calls;
};

// Four steps: several statements per step, a step that alters, one that inserts rows.
const char *const kSteps = R"(<?xml version="1.0" encoding="iso-8859-1"?>
<KTDDL maxversion="4">
  <VERSION id="1" descr="Entidades" dialect="mysql">
    <![CDATA[
CREATE TABLE ENT (ID INTEGER PRIMARY KEY, NOME VARCHAR(80) NOT NULL);
CREATE INDEX ENT_NOME ON ENT (NOME COLLATE NOCASE);
]]>
  </VERSION>
  <VERSION id="2" descr="Documentos" dialect="mysql"><![CDATA[
CREATE TABLE FAC (ID INTEGER PRIMARY KEY, ENT INTEGER REFERENCES ENT(ID), Total MONEY);
INSERT INTO ENT VALUES (1, 'Consumidor final');
]]></VERSION>
  <VERSION id="3" descr="Observacoes" dialect="mysql"><![CDATA[ALTER TABLE FAC ADD COLUMN Obs TEXT;]]></VERSION>
  <VERSION id="4" descr="Linhas" dialect="mysql"><![CDATA[
CREATE TABLE LIN (FAC INTEGER, N INTEGER, Texto TEXT);
CREATE UNIQUE INDEX LIN_FAC ON LIN (FAC, N);
]]></VERSION>
</KTDDL>
)";

// The failure message up to the step number, exactly as users see it.
const QString kStepFailed = QStringLiteral("Ocorreu um erro ao actualizar base de dados para a versão nº");

// Answers kSteps with one step's SQL replaced and the other steps and maxversion as they were. The
// id has to be one that kSteps contains.
QByteArray WithStep(const char *id, const char *sql)
{
    QByteArray xml(kSteps);
    const QByteArray open = QByteArray("<VERSION id=\"") + id + "\"";
    const qsizetype start = xml.indexOf(open);
    // Searched from this step's own opening tag, so that an earlier step's end is not taken; the
    // tag's length is added to cut it out as well.
    const qsizetype end = xml.indexOf("</VERSION>", start) + int(strlen("</VERSION>"));
    xml.replace(start, end - start, open + " descr=\"x\" dialect=\"mysql\"><![CDATA[" + sql + "]]></VERSION>");
    return xml;
}

// Gives each test a connection to the company database, a recording wait panel and the main log.
// The updater reaches the panel through the global progress service, so the service has to be set
// before Update runs.
class TDDLUpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
        SetProgressService(&progress);
        folder = SandboxDir() + QStringLiteral("/dados/empresa1");
        db = std::make_unique<SqlConnection>(QStringLiteral("company"), folder, QStringLiteral("empresa.db"));
    }
    void TearDown() override
    {
        // The connection closes while the log and the panel still exist. The service must then let
        // go of `progress`, which is destroyed with the fixture.
        db.reset();
        SetProgressService(nullptr);
        ShutdownLogs();
    }

    // The updater works on the connection `db` holds at this moment, so a test that replaces `db`
    // has to make a new updater.
    std::unique_ptr<TDDLUpdater> Updater(const QByteArray &xml = kSteps) { return TDDLUpdater::FromXml(*db, folder, xml); }

    QString VersionFile() const { return folder + QStringLiteral("/dbver.ini"); }
    // SQLite keeps this number in the database itself, and it is 0 in a new database.
    int InsideVersion() const { return db->SelectValue(QStringLiteral("PRAGMA user_version")).toInt(); }
    // Where a database says it stands: inside it and in its version file.
    void SetVersion(int version)
    {
        // Both places get the same number, so the updater finds no disagreement to settle.
        db->Exec(QStringLiteral("PRAGMA user_version = ") + QString::number(version));
        WriteFile(VersionFile(), "dbver=" + QByteArray::number(version) + "\r\n");
    }
    QByteArray VersionBytes() const { return ReadFile(VersionFile()); }
    QString Log() const { return QString::fromUtf8(ReadFile(MainLogPath())); }

    // The message of the update's failure; the class must be the updater's.
    QString FailureOf(TDDLUpdater &updater)
    {
        // An exception of another class is not caught here and fails the test. When nothing is
        // thrown, the empty answer makes the caller's comparison fail as well.
        try {
            updater.Update();
        } catch (const EDDLUpdateError &e) {
            return e.message();
        }
        ADD_FAILURE() << "the update did not fail";
        return QString();
    }

    FakeProgress progress;
    QString folder;
    std::unique_ptr<SqlConnection> db;
};

} // namespace

TEST_F(TDDLUpdaterTest, NewFolderReceivesEveryStep)
{
    auto updater = Updater();
    EXPECT_EQ(updater->VersionFile(), VersionFile());
    EXPECT_EQ(updater->MaxVersion(), 4);
    updater->Update();

    EXPECT_EQ(VersionBytes(), QByteArray("dbver=4\r\n"));
    EXPECT_EQ(InsideVersion(), 4);
    EXPECT_EQ(db->TableNames(), (QStringList{"ENT", "FAC", "LIN"}));
    // Step 3 adds Obs to the table step 2 created, so finding it as the last column shows that the
    // steps ran in order.
    EXPECT_EQ(db->Columns(QStringLiteral("FAC")).last().name, QStringLiteral("Obs"));
    EXPECT_EQ(db->SelectValue(QStringLiteral("SELECT NOME FROM ENT WHERE ID = 1")).toString(), QStringLiteral("Consumidor final"));
    // The maximum is the number of pending steps plus one: 5 for the four steps here, 2 for the
    // single step of the resuming test. Each update gives the step's version and then its
    // position.
    EXPECT_EQ(progress.Calls(), QStringLiteral("start A actualizar base de dados... 5 false|"
                                               "update 7 Actualização 1 1|update 7 Actualização 2 2|"
                                               "update 7 Actualização 3 3|update 7 Actualização 4 4|stop 7"));
    const QString expected = LogObjectPrefix(updater.get()) + QStringLiteral(" applying DDL. Current version is 0\r\n"
                                                                             "Upgrading to version 4\r\n"
                                                                             "  Applying DDL #1\r\n"
                                                                             "  Applying DDL #2\r\n"
                                                                             "  Applying DDL #3\r\n"
                                                                             "  Applying DDL #4\r\n");
    EXPECT_TRUE(Log().endsWith(expected)) << Log().toStdString();
    EXPECT_TRUE(LogObjectPrefix(updater.get()).startsWith(QStringLiteral("[TDDLUpdater @")));
}

TEST_F(TDDLUpdaterTest, UpToDateFolderRunsNothingAndShowsNoProgress)
{
    Updater()->Update();
    // Forgets the calls of the first upgrade, so the list shows only what the second one does.
    progress.calls.clear();
    auto updater = Updater();
    updater->Update();
    EXPECT_TRUE(progress.calls.isEmpty());
    EXPECT_EQ(VersionBytes(), QByteArray("dbver=4\r\n"));
    EXPECT_TRUE(Log().endsWith(LogObjectPrefix(updater.get()) + QStringLiteral(" applying DDL. Current version is 4\r\n")));
}

TEST_F(TDDLUpdaterTest, PartlyUpgradedFolderResumesAtTheNextStep)
{
    Updater()->Update();
    // Together with the dropped table this undoes step 4 completely. With LIN still there, the
    // step would fail on CREATE TABLE.
    SetVersion(3);
    db->Exec(QStringLiteral("DROP TABLE LIN"));
    progress.calls.clear();
    Updater()->Update();
    EXPECT_TRUE(db->TableExists(QStringLiteral("LIN")));
    // Version 4 is at position 1 here: positions count the steps of this run, not the versions.
    EXPECT_EQ(progress.Calls(),
              QStringLiteral("start A actualizar base de dados... 2 false|update 7 Actualização 4 1|stop 7"));
    EXPECT_EQ(InsideVersion(), 4);
}

TEST_F(TDDLUpdaterTest, ADatabaseWithoutAVersionInsideTakesTheFilesOnce)
{
    // A database upgraded before versions were kept inside it: dbver.ini alone says where it is.
    Updater()->Update();
    // With 0 inside, the database looks as if it never held a version, and only then is the number
    // in dbver.ini taken over.
    db->Exec(QStringLiteral("PRAGMA user_version = 0"));
    db->Exec(QStringLiteral("DROP TABLE LIN"));
    WriteFile(VersionFile(), "dbver=3\r\n");
    auto updater = Updater();
    EXPECT_EQ(updater->CurrentVersion(), 3);
    updater->Update();
    EXPECT_TRUE(db->TableExists(QStringLiteral("LIN")));
    EXPECT_EQ(InsideVersion(), 4);
    EXPECT_TRUE(Log().contains(QStringLiteral("version 3 of ") + VersionFile() + QStringLiteral(" recorded in the database")));

    // From then on the database is the authority.
    QFile::remove(VersionFile());
    // The file is gone, yet the answer is 4, so it can only come from inside the database.
    EXPECT_EQ(Updater()->CurrentVersion(), 4);
}

TEST_F(TDDLUpdaterTest, WhereTheFileDisagreesTheDatabaseWinsAndTheFileFollows)
{
    Updater()->Update();
    struct Case
    {
        const char *what;
        QByteArray content;  // empty: no file
    };
    // The database stands at 4 in every case. "ahead" names a version beyond maxversion, and
    // "nothing" has no dbver entry at all.
    const QList<Case> cases{{"behind", "dbver=2\r\n"}, {"ahead", "dbver=9\r\n"}, {"unreadable", "nothing"}, {"missing", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(VersionFile());
        if (!c.content.isEmpty())
            WriteFile(VersionFile(), c.content);
        progress.calls.clear();
        Updater()->Update();  // a re-run step would fail: every step of the list fails twice
        EXPECT_TRUE(progress.calls.isEmpty());
        // The file is put right although no step ran, so an upgrade with nothing to apply still
        // writes it.
        EXPECT_EQ(VersionBytes(), QByteArray("dbver=4\r\n"));
    }
}

TEST_F(TDDLUpdaterTest, AKillBetweenAStepsCommitAndTheVersionFileResumesAtTheNextStep)
{
    // Every step of the list fails when it runs twice, so a finished update proves none did.
    for (int killedAt = 1; killedAt <= 4; ++killedAt) {
        SCOPED_TRACE(killedAt);
        // The connection has to be closed before its folder is removed; the new one then starts
        // from an empty folder in each round.
        db.reset();
        QDir(folder).removeRecursively();
        db = std::make_unique<SqlConnection>(QStringLiteral("company"), folder, QStringLiteral("empresa.db"));

        // Throws right after the chosen step's commit and before its version file is written. The
        // error is not an EDDLUpdateError and has to leave Update unchanged for the check below.
        const auto previous = TDDLUpdater::SetFaultHook([&](TDDLUpdater::FaultPoint point, int version) {
            if (point == TDDLUpdater::FaultPoint::StepCommitted && version == killedAt)
                throw std::runtime_error("killed");
        });
        EXPECT_THROW(Updater()->Update(), std::runtime_error);
        // The hook refers to this loop's killedAt, so it must not stay set beyond the round.
        TDDLUpdater::SetFaultHook(previous);
        EXPECT_EQ(InsideVersion(), killedAt);
        // In the first round no file has been written yet, and a missing file reads as 0.
        EXPECT_EQ(Updater()->ReadVersion(), killedAt - 1);  // the file lags behind

        // The log is shared by all rounds; only what is added from here on belongs to the resumed
        // update.
        const qsizetype logSize = Log().size();
        Updater()->Update();
        EXPECT_TRUE(Log().mid(logSize).contains(QStringLiteral("Current version is ") + QString::number(killedAt)));
        EXPECT_EQ(InsideVersion(), 4);
        EXPECT_EQ(VersionBytes(), QByteArray("dbver=4\r\n"));
        EXPECT_EQ(db->TableNames(), (QStringList{"ENT", "FAC", "LIN"}));
    }
}

TEST_F(TDDLUpdaterTest, MissingStepStopsTheUpdate)
{
    QByteArray xml(kSteps);
    // maxversion is still 4, so the updater looks for step 3 and does not accept "03" for it.
    xml.replace("<VERSION id=\"3\"", "<VERSION id=\"03\"");  // ids are matched as text
    auto updater = Updater(xml);
    EXPECT_EQ(FailureOf(*updater), QStringLiteral("Cant find version 3 on the DDL spec"));
    EXPECT_EQ(VersionBytes(), QByteArray("dbver=2\r\n"));
    EXPECT_FALSE(db->TableExists(QStringLiteral("LIN")));
    // The panel is told of steps 1 and 2 only, but it is still closed. The log, checked below,
    // already names step 3, as that line is written before the step is looked up.
    EXPECT_EQ(progress.Calls(), QStringLiteral("start A actualizar base de dados... 5 false|"
                                               "update 7 Actualização 1 1|update 7 Actualização 2 2|stop 7"));
    EXPECT_TRUE(Log().endsWith(QStringLiteral("  Applying DDL #3\r\n")));
}

TEST_F(TDDLUpdaterTest, FailingStepLeavesNothingOfItselfAndTheVersionBeforeIt)
{
    // The first two statements succeed and the third fails on a missing table, so the new table
    // and the new row both have to be rolled back.
    auto updater = Updater(WithStep("3", "CREATE TABLE OBS (ID INTEGER);\nINSERT INTO ENT VALUES (2, 'Outro');\n"
                                         "INSERT INTO NOPE VALUES (1);"));
    // The message ends with the step's number, a carriage return, the database's own text and the
    // class of its exception in brackets.
    EXPECT_EQ(FailureOf(*updater),
              kStepFailed + QStringLiteral("3\rno such table: NOPE (EDatabaseError)"));
    EXPECT_EQ(VersionBytes(), QByteArray("dbver=2\r\n"));
    EXPECT_TRUE(db->TableExists(QStringLiteral("FAC")));
    EXPECT_FALSE(db->TableExists(QStringLiteral("OBS")));
    // Step 2 inserted one row; a second would be what is left of the failed step.
    EXPECT_EQ(db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM ENT")).toInt(), 1);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(progress.calls.last(), QStringLiteral("stop 7"));
    // The start, three updates and the stop: the failing step was announced before it ran.
    EXPECT_EQ(progress.calls.size(), 5);
}

TEST_F(TDDLUpdaterTest, DeletedVersionFileOfAnOldDatabaseReRunsStepOne)
{
    // Only a database without a version inside depends on its file.
    Updater()->Update();
    // With 0 inside and no file, nothing tells how far the database is. The updater starts at step
    // 1, which fails because its table exists.
    db->Exec(QStringLiteral("PRAGMA user_version = 0"));
    QFile::remove(VersionFile());
    auto updater = Updater();
    EXPECT_EQ(updater->ReadVersion(), 0);
    EXPECT_EQ(FailureOf(*updater), kStepFailed + QStringLiteral("1\r"
                                                  "table ENT already exists (EDatabaseError)"));
    // A failed first step must not leave a version file behind.
    EXPECT_FALSE(QFile::exists(VersionFile()));
}

TEST_F(TDDLUpdaterTest, DuplicateAtcodeColumnInStep115CountsAsApplied)
{
    // SQLite compares column names without regard to case, so adding atcode to this table fails as
    // a duplicate.
    db->Exec(QStringLiteral("CREATE TABLE FAC (ID INTEGER, AtCode TEXT)"));
    const QByteArray xml = R"(<?xml version="1.0" encoding="Windows-1252"?>
<KTDDL maxversion="116">
<VERSION id="115" descr="ATCODE" dialect="mysql"><![CDATA[CREATE TABLE T115 (A);
ALTER TABLE FAC ADD COLUMN atcode VARCHAR(200);]]></VERSION>
<VERSION id="116" descr="next" dialect="mysql"><![CDATA[CREATE TABLE T116 (A);]]></VERSION>
</KTDDL>)";
    // The database is new and has 0 inside, so the 114 in the file is taken and the update begins
    // at step 115.
    WriteFile(VersionFile(), "dbver=114\r\n");
    Updater(xml)->Update();
    EXPECT_EQ(VersionBytes(), QByteArray("dbver=116\r\n"));
    EXPECT_TRUE(db->TableExists(QStringLiteral("T116")));
    // T115 was created earlier in the same step and went with its rollback, although the step
    // counts as applied.
    EXPECT_FALSE(db->TableExists(QStringLiteral("T115")));  // the step still ran whole or not at all

    // Only that failure, and only in step 115.
    struct Case
    {
        int dbver;
        QByteArray xml;
        QString message;
    };
    // Moves the same SQL to step 114, where the duplicate column is an ordinary failure. 115 has
    // to be renamed before 116, otherwise both steps would end up as 114.
    QByteArray otherStep = xml;
    otherStep.replace("id=\"115\"", "id=\"114\"")
        .replace("id=\"116\"", "id=\"115\"")
        .replace("maxversion=\"116\"", "maxversion=\"115\"");
    // Keeps step 115 but makes it fail on a missing table instead of a duplicate column.
    QByteArray otherFailure = xml;
    otherFailure.replace("ALTER TABLE FAC", "ALTER TABLE NOPE");
    const QList<Case> cases{
        {113, otherStep,
         kStepFailed + QStringLiteral("114\rduplicate column name: atcode (EDatabaseError)")},
        {114, otherFailure, kStepFailed + QStringLiteral("115\rno such table: NOPE (EDatabaseError)")},
    };
    for (const Case &c : cases) {
        // The upgrade above left 116 in both places; going back makes the step under test pending
        // again.
        SetVersion(c.dbver);
        auto updater = Updater(c.xml);
        EXPECT_EQ(FailureOf(*updater), c.message);
        // A failed step leaves the number as it was, in the file and inside the database alike.
        EXPECT_EQ(updater->ReadVersion(), c.dbver);
        EXPECT_EQ(updater->DatabaseVersion(), c.dbver);
    }
}

TEST_F(TDDLUpdaterTest, SecretIsQuotedAndNeverLogged)
{
    // The apostrophe has to be doubled in SQL, the star also occurs in the *SECRET* mark, and the
    // ö shows that text beyond ASCII survives.
    const QString secret = QStringLiteral("pa'ss*wörd");
    auto updater = Updater(
        WithStep("4", "CREATE TABLE S (P TEXT);\nINSERT INTO S VALUES (*SECRET*);\nINSERT INTO S VALUES (*SECRET*);"));
    updater->SetSecret(secret);
    // The mark is replaced wherever it stands by a complete SQL literal, quotes included, so the
    // step's text writes *SECRET* without quotes.
    EXPECT_EQ(updater->GetStepSQL(4),
              QStringLiteral("CREATE TABLE S (P TEXT);\nINSERT INTO S VALUES ('pa''ss*wörd');\n"
                             "INSERT INTO S VALUES ('pa''ss*wörd');"));
    updater->Update();
    EXPECT_EQ(db->Select(QStringLiteral("SELECT P FROM S")), (QList<QVariantList>{{secret}, {secret}}));

    // A failing step with the secret in it: neither the message nor the log carries it.
    db->Exec(QStringLiteral("DROP TABLE S"));
    auto failing = Updater(WithStep("4", "INSERT INTO ENT VALUES (9, *SECRET*);\nINSERT INTO NOPE VALUES (*SECRET*);"));
    failing->SetSecret(secret);
    // The successful update above left version 4; step 4 has to be pending again for the failing
    // updater to run it.
    SetVersion(3);
    const QString message = FailureOf(*failing);
    EXPECT_EQ(message, kStepFailed + QStringLiteral("4\rno such table: NOPE (EDatabaseError)"));
    try {
        // Run directly, the step raises the database's own exception without the updater's message
        // around it, and that text must not show the secret either.
        failing->ExecSQL(failing->GetStepSQL(4));
        ADD_FAILURE() << "the step ran";
    } catch (const EDatabaseError &e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("pa''ss"))) << e.message().toStdString();
    }
    // Looks for the secret as typed and as quoted for SQL, and then for the mark itself, so a
    // step's SQL does not reach the log in any of these forms.
    EXPECT_FALSE(Log().contains(QStringLiteral("pa'ss")));
    EXPECT_FALSE(Log().contains(QStringLiteral("pa''ss")));
    EXPECT_FALSE(Log().contains(QStringLiteral("*SECRET*")));
}

TEST_F(TDDLUpdaterTest, SingleByteDocumentsAreDecodedByTheirDeclaration)
{
    const QString sql = QStringLiteral("CREATE TABLE R (Nome TEXT); INSERT INTO R VALUES ('Açores'), ('São Brás'), ('€ Ñ');");
    const QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\r\n<KTDDL maxversion=\"1\">\r\n"
                                       "<VERSION id=\"1\" descr=\"Regiões\" dialect=\"mysql\"><![CDATA[%2]]></VERSION>\r\n"
                                       "</KTDDL>\r\n");
    // The euro sign is the byte 0x80 in Windows-1252, which ISO-8859-1 assigns to a control
    // character. The document that declares iso-8859-1 is encoded this way too, so it reads
    // correctly only when treated as Windows-1252.
    QStringEncoder cp1252("windows-1252");
    ASSERT_TRUE(cp1252.isValid());
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    const QList<Case> cases{
        {"Windows-1252", cp1252.encode(doc.arg(QStringLiteral("Windows-1252"), sql))},
        {"iso-8859-1", cp1252.encode(doc.arg(QStringLiteral("iso-8859-1"), sql))},
        {"UTF-8", doc.arg(QStringLiteral("UTF-8"), sql).toUtf8()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs step 1 pending again, so the table, the number inside and the version
        // file all have to go.
        db->Exec(QStringLiteral("DROP TABLE IF EXISTS R"));
        db->Exec(QStringLiteral("PRAGMA user_version = 0"));
        QFile::remove(VersionFile());
        auto updater = Updater(c.bytes);
        // Stops the test here when the count is wrong, as the next line reads the first step.
        ASSERT_EQ(updater->Steps().size(), 1);
        EXPECT_EQ(updater->Steps()[0].descr, QStringLiteral("Regiões"));
        EXPECT_EQ(updater->GetStepSQL(1), sql);
        updater->Update();
        QStringList names;
        // Ordered by rowid, the rows come back in the order they were inserted.
        for (const QVariantList &row : db->Select(QStringLiteral("SELECT Nome FROM R ORDER BY rowid")))
            names << row[0].toString();
        EXPECT_EQ(names, (QStringList{"Açores", "São Brás", "€ Ñ"}));
    }
    EXPECT_TRUE(cases[0].bytes.contains("A\xE7ores"));  // really one byte per character
}

TEST_F(TDDLUpdaterTest, StepTextIsTheFirstMatchingElementsFirstNode)
{
    const QByteArray xml = R"(<KTDDL maxversion="2">
  <NOTE>ignored</NOTE>
  <VERSION id="1" descr="a" dialect="mysql">
      <![CDATA[SELECT 1;]]>
  </VERSION>
  <VERSION id="1" descr="duplicate" dialect="mysql"><![CDATA[SELECT 2;]]></VERSION>
  <VERSION id="2" descr="plain text" dialect="mysql">SELECT 'a &amp; b';</VERSION>
</KTDDL>)";
    // For the repeated id 1 the first element wins, and the line breaks around its CDATA are not
    // part of the SQL. Plain text works as well, with &amp; read as a single ampersand.
    auto updater = Updater(xml);
    EXPECT_EQ(updater->GetStepSQL(1), QStringLiteral("SELECT 1;"));
    EXPECT_EQ(updater->GetStepSQL(2), QStringLiteral("SELECT 'a & b';"));
}

TEST_F(TDDLUpdaterTest, UnreadableDocumentsAndMissingResourcesThrow)
{
    // A document cut off in the middle, one with another root element and an empty one. The
    // exception comes from making the updater, before any Update.
    for (const QByteArray &bad : {QByteArray("<KTDDL maxversion=\"1\"><VERSION id=\"1\">"), QByteArray("<OTHER/>"), QByteArray()}) {
        EXPECT_THROW(Updater(bad), EDDLUpdateError) << bad.toStdString();
    }
    try {
        // Here the third argument is the name of a resource that holds the document, not the
        // document itself as with FromXml.
        TDDLUpdater updater(*db, folder, QStringLiteral("NOPEDDL"));
        ADD_FAILURE() << "a missing resource was accepted";
    } catch (const EResourceNotFound &e) {
        EXPECT_EQ(e.className(), QStringLiteral("EResourceNotFound"));
        EXPECT_EQ(e.message(), QStringLiteral("Resource NOPEDDL not found"));
    }
}

TEST_F(TDDLUpdaterTest, VersionFileIsReadLenientlyAndWrittenWhole)
{
    auto updater = Updater();
    struct Case
    {
        QByteArray content;
        int version;
    };
    // The key is found in either case and after other lines, and digits count up to the first
    // other character, so "12abc" is 12. Without a usable number the version is 0.
    const QList<Case> cases{{"dbver=12\r\n", 12}, {"DBVER=7", 7}, {"other=3\ndbver=5\n", 5}, {"dbver=12abc", 12},
                            {"dbver=", 0},         {"nothing", 0}, {"", 0}};
    for (const Case &c : cases) {
        WriteFile(VersionFile(), c.content);
        EXPECT_EQ(updater->ReadVersion(), c.version) << c.content.toStdString();
    }
    updater->WriteVersion(42);
    EXPECT_EQ(VersionBytes(), QByteArray("dbver=42\r\n"));

    // In a folder that does not exist, reading answers 0 as for a missing file, while writing
    // throws, so a lost version does not go unnoticed.
    auto elsewhere = TDDLUpdater::FromXml(*db, SandboxDir() + QStringLiteral("/missing/folder"), kSteps);
    EXPECT_EQ(elsewhere->ReadVersion(), 0);
    EXPECT_THROW(elsewhere->WriteVersion(1), EDDLUpdateError);
}

// --- Two programs upgrading one database --------------------------------------------------------

namespace {

// Each step records that it ran; a step run twice fails on its table.
const char *const kCountedSteps = R"(<KTDDL maxversion="4">
<VERSION id="1" descr="1" dialect="mysql"><![CDATA[CREATE TABLE RUNS (V INTEGER); CREATE TABLE T1 (A); INSERT INTO RUNS VALUES (1);]]></VERSION>
<VERSION id="2" descr="2" dialect="mysql"><![CDATA[CREATE TABLE T2 (A); INSERT INTO RUNS VALUES (2);]]></VERSION>
<VERSION id="3" descr="3" dialect="mysql"><![CDATA[CREATE TABLE T3 (A); INSERT INTO RUNS VALUES (3);]]></VERSION>
<VERSION id="4" descr="4" dialect="mysql"><![CDATA[CREATE TABLE T4 (A); INSERT INTO RUNS VALUES (4);]]></VERSION>
</KTDDL>)";

// The child program gets its folder and the step to hold at through these environment variables.
const char *const kFolderVariable = "TOLMAR_UPGRADE_FOLDER";
const char *const kHoldVariable = "TOLMAR_UPGRADE_HOLD";

// One upgrading program: this test executable running only the child test below.
std::unique_ptr<QProcess> StartUpgrader(const QString &folder, int holdAt)
{
    // Steps count from 1, so a holdAt of 0 makes an upgrader that never holds.
    return test::StartChildTest(QStringLiteral("DDLUpdaterChild.DISABLED_Upgrade"),
                                {{QLatin1String(kFolderVariable), folder},
                                 {QLatin1String(kHoldVariable), QString::number(holdAt)}},
                                QProcess::MergedChannels);
}

// Reads the program's output until the mark shows; false when it ends first.
bool WaitForMark(QProcess &process, QByteArray &output, const QByteArray &mark)
{
    // Output is collected over several reads, because a mark may arrive in pieces. A wait that
    // times out while the program still runs simply starts again; only its end gives false.
    while (!output.contains(mark)) {
        if (!process.waitForReadyRead(60000) && process.state() == QProcess::NotRunning)
            return false;
        output += process.readAll();
    }
    return true;
}

} // namespace

// The child program of the next test: upgrades the folder's database, holding at the given step's
// commit until a line comes on its input, and telling when it waits for another upgrader.
TEST(DDLUpdaterChild, DISABLED_Upgrade)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    // The DISABLED_ prefix keeps this test out of normal runs. If disabled tests are run as well,
    // the missing variable skips it.
    if (folder.isEmpty())
        GTEST_SKIP() << "only run by TwoProgramsUpgradingOneDatabaseRunEveryStepOnce";
    const int holdAt = qEnvironmentVariableIntValue(kHoldVariable);
    SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
    {
        SqlConnection db(QStringLiteral("child"), folder, QStringLiteral("empresa.db"));
        TDDLUpdater::SetFaultHook([&](TDDLUpdater::FaultPoint point, int version) {
            if (point == TDDLUpdater::FaultPoint::WaitingForLock) {
                // std::endl also flushes. Without that the mark could stay in this program's
                // buffer while it blocks, and the parent would wait for it in vain.
                std::cout << "@@waiting@@" << std::endl;
            } else if (version == holdAt) {
                std::cout << "@@held@@" << std::endl;
                std::string line;
                // Returns on a line or at the end of the input, so the hold also ends when the
                // parent closes the channel.
                std::getline(std::cin, line);
            }
        });
        TDDLUpdater::FromXml(db, folder, kCountedSteps)->Update();
        TDDLUpdater::SetFaultHook(nullptr);
    }
    ShutdownLogs();
}

TEST(DDLUpdaterTwoPrograms, TwoProgramsUpgradingOneDatabaseRunEveryStepOnce)
{
    const QString folder = SandboxDir() + QStringLiteral("/dados/partilhada");
    // The first holds between the commit of step 2 and its version file; the second starts then.
    std::unique_ptr<QProcess> first = StartUpgrader(folder, 2);
    QByteArray firstOutput;
    ASSERT_TRUE(WaitForMark(*first, firstOutput, "@@held@@")) << firstOutput.toStdString();
    std::unique_ptr<QProcess> second = StartUpgrader(folder, 0);
    QByteArray secondOutput;
    // The second program can report waiting only while the first still holds the lock, so the lock
    // has to outlast the commit of a single step.
    ASSERT_TRUE(WaitForMark(*second, secondOutput, "@@waiting@@")) << secondOutput.toStdString();

    // Lets the first program go on with steps 3 and 4. The second gets its turn afterwards and has
    // to notice that nothing is left to do.
    first->write("\n");
    first->closeWriteChannel();
    for (QProcess *process : {first.get(), second.get()}) {
        ASSERT_TRUE(process->waitForFinished(60000));
        const QByteArray output = process->readAll();
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        // The exit code is 0 only when the child's own test passed; otherwise the output of both
        // programs is shown.
        EXPECT_EQ(process->exitCode(), 0) << (firstOutput + secondOutput + output).toStdString();
    }

    SqlConnection db(QStringLiteral("check"), folder, QStringLiteral("empresa.db"));
    // Each pair is a step and how often it ran: a missing step would lack its row, and a repeated
    // one would count 2.
    EXPECT_EQ(db.Select(QStringLiteral("SELECT V, COUNT(*) FROM RUNS GROUP BY V ORDER BY V")),
              (QList<QVariantList>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(db.SelectValue(QStringLiteral("PRAGMA user_version")).toInt(), 4);
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/dbver.ini")), QByteArray("dbver=4\r\n"));
}
