/*
 * Drives the maintenance window, and the checker behind it, against a real company database that
 * the tests damage on purpose. The fixture creates a company and fills a table through a
 * short-lived connection; helpers then falsify the schema or overwrite a page in the file, and the
 * window runs with or without repair. Results are read back from the report text, the recorded
 * prompts, the saved files and a fresh connection. The last test works without the window: a child
 * process dies inside a repair, and the parent then checks and repairs what it left.
 */
#include "dbmaintenance.h"
#include "dbmanutform.h"
#include "maintenancewindows.h"
#include "startform.h"
#include "startformlogic.h"

#include "../framework/artifacts.h"
#include "childtest.h"
#include "companylock.h"
#include "controlfixture.h"
#include "econtrol.h"
#include "errorreporter.h"
#include "globals.h"
#include "ktconfig.h"
#include "prompter.h"
#include "recordingprompter.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "tdfixture.h" // texts in failed checks
#include "waitfor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>
#include <gtest/gtest.h>

#include <deque>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Compared as a whole entry of shown, so the "message:" prefix is part of the expected text.
const QString kNoErrors = "message:A verificação terminou, não foram encontrados erros";
// Column b alone takes 2000 * 90 = 180000 bytes, more than the largest SQLite page of 65536, so
// the table's root has to be an interior page, as DamageTablePage requires.
constexpr int kRows = 2000;

// A company of the small test schema with one more table of its own, indexed and big enough to
// span many pages, checked through the maintenance window as an administrator uses it.
class DBMaintenanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteInstallation();
        logs = std::make_unique<ScopedLogs>();
        // Both members outlive the prompter, which TearDown replaces. A test fills answers before
        // the step that asks a question.
        SetPrompter(RecordingPrompter(shown, answers));
        // Errors land in the same list as the prompts, told apart by the "error:" prefix, so one
        // check on shown covers both.
        SetApplicationErrorHandler([this](const std::exception &e) { shown << "error:" + ExceptionMessage(e); });
        control = std::make_unique<TEControl>(SandboxDir() + "/data");
        control->CompanySchemaSource = TestCompanySchema();
        ASSERT_TRUE(control->Login("admin", kInitialAdminPassword));
        code = control->CreateCompany("Loja Teste", "COMERCIAL", "LOJA", "501234567");
        folder = control->CompanyFolder(code);
        WithDb([](SqlConnection &db) {
            db.ExecScript("CREATE TABLE zz_stock (id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT, b TEXT);"
                          "CREATE INDEX zz_stock_ix ON zz_stock (a);");
            // One transaction for all the inserts spares a commit per row. Row 1 gets a = "artigo
            // 00001" and b = 90 times 'b'; row 26 gets 90 times 'a'.
            SqlTransaction t(db);
            for (int i = 1; i <= kRows; ++i)
                db.Run("INSERT INTO zz_stock (a, b) VALUES (?, ?)",
                       {QString("artigo %1").arg(i, 5, 10, QChar('0')), QString(90, QChar('a' + i % 26))});
            t.Commit();
        });
    }

    void TearDown() override
    {
        // The window was built on *control, so it has to go before control does.
        form.reset();
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
        control.reset();
        // The handler captures this, so it must be gone before the fixture is destroyed.
        SetApplicationErrorHandler(nullptr);
        SetPrompter(Prompter::Desktop());
        logs.reset();
        Installation::Reload();
    }

    void WithDb(const std::function<void(SqlConnection &)> &work)
    {
        // The connection lives for this call alone, so each call reads the schema anew and none
        // stays open while a test edits the file or runs a check.
        SqlConnection db("maintenance-test", folder, "empresa.db");
        work(db);
    }

    // The index now claims to hold another column than the one its entries were built from.
    void DamageIndex()
    {
        WithDb([](SqlConnection &db) {
            // SQLite refuses updates of sqlite_master without this. Only the stored text changes:
            // the entries still hold "artigo 00001" and the like, while the schema now promises
            // column b.
            db.Exec("PRAGMA writable_schema=ON");
            db.Run("UPDATE sqlite_master SET sql = 'CREATE INDEX zz_stock_ix ON zz_stock (b)' WHERE name = 'zz_stock_ix'");
            db.Exec("PRAGMA writable_schema=OFF");
        });
    }

    // Overwrites a leaf page in the middle of the table's tree with garbage.
    void DamageTablePage(const QString &table = "zz_stock")
    {
        int root = 0;
        WithDb([&](SqlConnection &db) {
            root = db.SelectValue("SELECT rootpage FROM sqlite_master WHERE name = ?", {table}).toInt();
        });
        QFile file(folder + "empresa.db");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const auto u16 = [&](qsizetype at) { return qFromBigEndian<quint16>(bytes.constData() + at); };
        const auto u32 = [&](qsizetype at) { return qFromBigEndian<quint32>(bytes.constData() + at); };
        // The page size is a big-endian 16-bit value at offset 16 of the file, where 65536 does
        // not fit and is stored as 1.
        const qsizetype pageSize = u16(16) == 1 ? 65536 : u16(16);
        // SQLite numbers its pages from 1, so page 5 starts at 4 * pageSize.
        const qsizetype rootAt = (root - 1) * pageSize;
        ASSERT_EQ(quint8(bytes.at(rootAt)), 0x05) << "the table's root is an interior page";
        const int cells = u16(rootAt + 3);
        // An interior table page has a 12-byte header, then a 2-byte pointer per cell, and each
        // cell begins with the 4-byte number of its left child. With 40 cells the middle one is
        // cell 20, its pointer lies at 12 + 2 * 20 = 52 from the page start, and the child it
        // names is the page to overwrite.
        const quint32 leaf = u32(rootAt + u16(rootAt + 12 + 2 * (cells / 2)));
        bytes.replace((leaf - 1) * pageSize, pageSize, QByteArray(pageSize, char(0xA5)));
        file.seek(0);
        file.write(bytes);
        file.close();
    }

    void ShowForm()
    {
        form = std::make_unique<TDBManutForm>(*control, code);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Runs a check in the window; the option ticked as asked.
    void RunCheck(bool repair)
    {
        ShowForm();
        form->Corrigir()->setChecked(repair);
        // The click returns after the run has ended, which is why callers can read the report and
        // the error count straight away.
        QTest::mouseClick(form->Iniciar(), Qt::LeftButton);
    }

    QStringList ReportLines() const { return form->Relatorio()->toPlainText().split('\n'); }
    int StockRows(const QString &table = "zz_stock")
    {
        int rows = 0;
        WithDb([&](SqlConnection &db) { rows = db.SelectValue("SELECT COUNT(*) FROM \"" + table + "\"").toInt(); });
        return rows;
    }
    // The copies made before repairing, in the data folder's "localbak".
    QStringList KeptCopies() const
    {
        return QDir(DBMaintenance::CopyFolder(folder)).entryList({code + ".empresa.db.bak-*"}, QDir::Files);
    }
    QString IntegrityOfFile()
    {
        QString answer;
        // Anything but "ok" means damage; the callers compare with that one word and do not read
        // the details.
        WithDb([&](SqlConnection &db) { answer = db.SelectValue("PRAGMA integrity_check").toString(); });
        return answer;
    }
    QStringList ErrorReports() const
    {
        QStringList texts;
        for (const QString &name : QDir(ErrorReportsFolder()).entryList({"*" + kErrorReportSuffix}, QDir::Files))
            texts << QString::fromUtf8(ReadFile(ErrorReportsFolder() + name));
        return texts;
    }

    std::unique_ptr<ScopedLogs> logs;
    std::unique_ptr<TEControl> control;
    std::unique_ptr<TDBManutForm> form;
    QString code;
    QString folder;
    // Tests that run several checks clear this between them, or a message from an earlier run
    // would satisfy a later expectation.
    QStringList shown;
    std::deque<bool> answers;
    QProcess holder;
};

TEST_F(DBMaintenanceTest, SoundCompanyFromTheStartFormReportsNoErrorsAndKeepsTheReport)
{
    Globals().ProgramConfig = std::make_unique<TKTConfig>(QStringLiteral("TOLMAR"));
    RegisterMaintenanceWindows();
    TStartForm start(*control);
    // Replaces the update check with one that does nothing, so showing the start form does not
    // begin a real one.
    start.SetUpdateCheckStarter([](QObject *, const TKTUpdateCallback &) {});
    start.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&start));
    ASSERT_TRUE(start.Button6()->isEnabled());
    answers = {true}; // the warning to make a backup first

    QStringList report;
    QString caption, errorLabel;
    // Queued before the click on Button6, because that click opens a modal window and does not
    // return until it closes. The timer fires in the modal window's own event loop, does the work
    // there, and its reject() lets the click return.
    QTimer::singleShot(0, &start, [&] {
        auto *opened = qobject_cast<TDBManutForm *>(QApplication::activeModalWidget());
        ASSERT_TRUE(opened);
        caption = opened->windowTitle();
        QTest::mouseClick(opened->Iniciar(), Qt::LeftButton);
        EXPECT_FALSE(opened->Iniciar()->isEnabled());
        report = opened->Relatorio()->toPlainText().split('\n');
        errorLabel = opened->Erros()->text();
        opened->grab().save(ArtifactPath("dbmanutform-sound.png"));
        opened->reject();
    });
    const QList<QTreeWidgetItem *> items = start.LV()->findItems(code, Qt::MatchExactly, 0);
    ASSERT_EQ(items.size(), 1);
    start.LV()->setCurrentItem(items.first());
    QTest::mouseClick(start.Button6(), Qt::LeftButton);
    // The registration is shared by the whole test program, so an empty one takes its place.
    RegisterStartFormWindow(kMaintenanceWindow, {});
    Globals().ProgramConfig.reset();

    EXPECT_EQ(caption, "Manutenção de Base de Dados: " + code);
    EXPECT_TRUE(shown.contains(kNoErrors));
    EXPECT_EQ(errorLabel, "");
    ASSERT_GE(report.size(), 6);
    EXPECT_EQ(report.first(), "Pasta: " + folder);
    // Every table in name order, each sound, then the whole file.
    QStringList entries;
    for (int i = 1; i + 1 < report.size() && !report[i].isEmpty(); i += 2) {
        entries << report[i];
        EXPECT_EQ(report[i + 1], "    ok") << report[i];
    }
    QStringList expected;
    WithDb([&](SqlConnection &db) {
        // The AUTOINCREMENT key makes SQLite keep a sqlite_sequence table of its own; the filter
        // leaves such internal tables out of the expected names.
        for (const QVariantList &row : db.Select("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                  "AND name NOT LIKE 'sqlite_%' ORDER BY name"))
            expected << row.first().toString();
    });
    expected << "empresa.db";
    EXPECT_EQ(entries, expected);
    // The report as saved, then where it was saved; the same text went out as an error report.
    ASSERT_EQ(report.at(report.size() - 2), "Este relatório foi gravado em:");
    const QString saved = report.last();
    EXPECT_TRUE(saved.startsWith(SandboxProgramDir() + "/logs/dbmanut")) << saved;
    EXPECT_TRUE(saved.endsWith(".txt"));
    // The saved file lacks the last two lines, which tell where it was saved, and uses CRLF
    // endings with one after the last line too.
    EXPECT_EQ(QString::fromUtf8(ReadFile(saved)), report.mid(0, report.size() - 2).join("\r\n") + "\r\n");
    const QStringList reports = ErrorReports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().contains("Este relatório foi gravado em:"));
    EXPECT_TRUE(CompanyLock::IsFree(folder)) << "the lock goes with the window's run";
}

TEST_F(DBMaintenanceTest, DamagedIndexIsCountedThenRepaired)
{
    DamageIndex();
    RunCheck(false);
    EXPECT_FALSE(shown.contains(kNoErrors));
    // The table and the whole file both show it; the engine's own lines come indented.
    EXPECT_EQ(form->Erros()->text(), "2 erro(s) encontrado(s)");
    const QStringList unrepaired = ReportLines();
    const qsizetype at = unrepaired.indexOf("zz_stock");
    ASSERT_GE(at, 0);
    EXPECT_TRUE(unrepaired.at(at + 1).startsWith("    ") && unrepaired.at(at + 1).contains("zz_stock_ix"))
        << unrepaired.at(at + 1);
    EXPECT_NE(IntegrityOfFile(), "ok") << "nothing is changed unless asked";
    // Without this, ShowForm would construct the next window before the assignment destroyed the
    // old one.
    form.reset();

    shown.clear();
    RunCheck(true);
    form->grab().save(ArtifactPath("dbmanutform-repaired.png"));
    // The plain run counted the table and the whole file. Here the table is counted before its
    // REINDEX, and the file check after it adds nothing, so 2 becomes 1.
    EXPECT_EQ(form->Erros()->text(), "1 erro(s) encontrado(s)") << "counted, though repaired";
    EXPECT_FALSE(shown.contains(kNoErrors));
    EXPECT_TRUE(ReportLines().contains("    REINDEX \"zz_stock\""));
    EXPECT_TRUE(ReportLines().contains("    Corrigido: ok"));
    EXPECT_EQ(IntegrityOfFile(), "ok");
    EXPECT_EQ(StockRows(), kRows);
    // The file as it was found is kept outside the company folder (a backup would carry it
    // otherwise), and the report says where.
    EXPECT_EQ(DBMaintenance::CopyFolder(folder), control->DataFolder() + "localbak");
    const QStringList copies = KeptCopies();
    ASSERT_EQ(copies.size(), 1);
    const QString copy = DBMaintenance::CopyFolder(folder) + "/" + copies.first();
    EXPECT_TRUE(QRegularExpression("^" + code + "\\.empresa\\.db\\.bak-\\d{12}$").match(copies.first()).hasMatch())
        << copies.first();
    EXPECT_TRUE(ReportLines().contains("    Cópia da base de dados antes da correcção: " + copy));
    EXPECT_GT(QFileInfo(copy).size(), 0);
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Hidden is included so that a copy under a dot name would be noticed as well.
    EXPECT_TRUE(QDir(folder).entryList({"*.bak*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    {
        SqlConnection kept("kept-copy", DBMaintenance::CopyFolder(folder), copies.first());
        EXPECT_NE(kept.SelectValue("PRAGMA integrity_check").toString(), "ok") << "the file as it was found";
    }
    form.reset();

    shown.clear();
    RunCheck(false);
    EXPECT_TRUE(shown.contains(kNoErrors));
}

TEST_F(DBMaintenanceTest, DamagedTablePagesAreNeverCalledSound)
{
    DamageTablePage();
    RunCheck(false);
    EXPECT_FALSE(shown.contains(kNoErrors));
    EXPECT_FALSE(form->Erros()->text().isEmpty());
    form.reset();

    // The repair keeps every row it can still read, on both sides of the damaged page.
    shown.clear();
    RunCheck(true);
    EXPECT_FALSE(shown.contains(kNoErrors));
    EXPECT_FALSE(form->Erros()->text().isEmpty());
    const QStringList repaired = ReportLines();
    EXPECT_TRUE(std::any_of(repaired.cbegin(), repaired.cend(),
                            [](const QString &line) { return line.startsWith("    Tabela reconstruída: "); }))
        << repaired.join("\n");
    const int kept = StockRows();
    EXPECT_LT(kept, kRows);
    // Losing one leaf costs only the rows on it: a and b take 102 bytes together, so a 4096-byte
    // page would hold at most 40 of them.
    EXPECT_GT(kept, kRows - 200);
    WithDb([](SqlConnection &db) {
        // The first and last ids both survive, so the rescue read on past the damaged page instead
        // of stopping there.
        EXPECT_EQ(db.SelectValue("SELECT MIN(id) FROM zz_stock").toInt(), 1);
        EXPECT_EQ(db.SelectValue("SELECT MAX(id) FROM zz_stock").toInt(), kRows);
        // The index is back, and the key goes on from where it was.
        EXPECT_EQ(db.SelectValue("SELECT COUNT(*) FROM sqlite_master WHERE name = 'zz_stock_ix'").toInt(), 1);
        db.Run("INSERT INTO zz_stock (a) VALUES ('novo')");
        EXPECT_EQ(db.SelectValue("SELECT MAX(id) FROM zz_stock").toInt(), kRows + 1);
    });
    EXPECT_EQ(IntegrityOfFile(), "ok");
    form.reset();

    shown.clear();
    RunCheck(false);
    EXPECT_TRUE(shown.contains(kNoErrors));
}

TEST_F(DBMaintenanceTest, CompanyOpenInAnotherProgramFailsButTheReportIsKept)
{
    holder.start("flock", {CompanyLock::LockPath(folder), "sleep", "60"});
    ASSERT_TRUE(holder.waitForStarted());
    // A started process does not yet hold the lock, so the test waits until the lock is seen as
    // taken.
    ASSERT_TRUE(WaitFor([&] { return !CompanyLock::IsFree(folder); }));

    RunCheck(true);
    ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.first().startsWith("error:Erro na manuteção: A base de dados ")) << shown.first();
    EXPECT_TRUE(shown.first().endsWith(" (EDBMaintenanceError)")) << shown.first();
    EXPECT_FALSE(form->Iniciar()->isEnabled());
    const QStringList report = ReportLines();
    EXPECT_EQ(report.first(), "Pasta: " + folder);
    EXPECT_EQ(report.at(report.size() - 2), "Este relatório foi gravado em:");
    EXPECT_TRUE(QFileInfo::exists(report.last()));
    // The report of the run, and the failure with the window's name.
    const QStringList reports = ErrorReports();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports.filter("TDBManutForm").size() == 1);
    // The run failed on the lock before any copy was made, although repair was asked for.
    EXPECT_TRUE(KeptCopies().isEmpty());
}

TEST_F(DBMaintenanceTest, OnlyAdministratorsAndNeverClosedWhileBusy)
{
    AddClerk(*control, "rita", "guia");
    ASSERT_TRUE(control->Login("rita", "guia"));
    // The refusal comes as an exception from the constructor, so a clerk never gets a window
    // object.
    EXPECT_EQ(ExceptionText([&] { TDBManutForm refused(*control, code); }), "Acesso negado");
    ASSERT_TRUE(control->Login("admin", kInitialAdminPassword));

    // The report lines come while the check runs: the window refuses to close then.
    ShowForm();
    bool triedWhileBusy = false;
    form->Relatorio()->connect(form->Relatorio(), &QPlainTextEdit::textChanged, form.get(), [&] {
        // textChanged fires again for later report lines; one attempt to close is enough. The flag
        // also proves afterwards that the attempt took place.
        if (triedWhileBusy)
            return;
        triedWhileBusy = true;
        EXPECT_TRUE(form->Busy());
        form->reject();
        EXPECT_FALSE(form->close());
    });
    QTest::mouseClick(form->Iniciar(), Qt::LeftButton);
    EXPECT_TRUE(triedWhileBusy);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Busy());
    QTest::mouseClick(form->Cancelar(), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

// The child: repairs the company folder TOLMAR_TEST_FOLDER and dies, as a kill would, at the
// repair's moment numbered TOLMAR_TEST_CUT.
TEST(DBMaintenanceChild, DISABLED_RepairsAndDies)
{
    const int cut = qEnvironmentVariableIntValue("TOLMAR_TEST_CUT");
    // _exit skips destructors and buffered cleanup, so no rollback or closing code runs and the
    // files stay as they were at that moment. Exit code 0 tells the parent the cut was reached.
    // The hook is set in the child process alone.
    DBMaintenance::SetFaultHook([cut](DBMaintenance::FaultPoint point) {
        if (int(point) == cut)
            ::_exit(0);
    });
    DBMaintenance maintenance(qEnvironmentVariable("TOLMAR_TEST_FOLDER"), true);
    maintenance.Run();
    ::_exit(3); // the cut never came
}

TEST_F(DBMaintenanceTest, ARepairKilledAtAnyMomentLosesNoTable)
{
    WithDb([](SqlConnection &db) {
        db.Exec("CREATE TABLE zz_small (id INTEGER PRIMARY KEY, a TEXT)");
        SqlTransaction t(db);
        for (int i = 1; i <= 200; ++i)
            db.Run("INSERT INTO zz_small (a) VALUES (?)", {QString(90, QChar('a' + i % 26))});
        t.Commit();
    });
    DamageTablePage("zz_small");
    // Each round starts from these same bytes, so the result of one cut does not affect the next.
    const QByteArray damaged = ReadFile(folder + "empresa.db");
    // What a repair that runs to its end keeps.
    {
        // The full repair gives the row count that every interrupted and repeated repair must
        // match. The block ends the object's life before the file is used again.
        DBMaintenance whole(folder, true);
        whole.Run();
    }
    const int rescued = StockRows("zz_small");
    // Some rows must be lost and most kept, or the damage or the rescue did not work and the
    // comparisons below would prove nothing.
    ASSERT_GT(rescued, 150);
    ASSERT_LT(rescued, 200);

    using Point = DBMaintenance::FaultPoint;
    for (const Point cut : {Point::TableRemoved, Point::RowsCopied, Point::Rebuilt}) {
        SCOPED_TRACE(int(cut));
        WriteFile(folder + "empresa.db", damaged);
        auto child = StartChildTest("DBMaintenanceChild.DISABLED_RepairsAndDies",
                                    {{"TOLMAR_TEST_FOLDER", folder}, {"TOLMAR_TEST_CUT", QString::number(int(cut))}});
        ASSERT_TRUE(child->waitForFinished(60000));
        // A code of 3 would mean that the repair ran to its end without passing this point.
        ASSERT_EQ(child->exitCode(), 0);

        // The company opens with the table in it: damaged as before, or rebuilt.
        {
            std::unique_ptr<TEmpresa> company = control->OpenCompany(code, false);
            EXPECT_EQ(company->Database().SelectValue("SELECT COUNT(*) FROM sqlite_master WHERE name = 'zz_small'").toInt(), 1);
        }
        // A check after it never calls the file sound (the pages a rebuild leaves behind count too),
        // and a repair keeps what the whole one did.
        DBMaintenance check(folder, false);
        check.Run();
        EXPECT_GT(check.Errors(), 0);
        DBMaintenance repair(folder, true);
        repair.Run();
        EXPECT_EQ(StockRows("zz_small"), rescued);
        // The undamaged table must come through the cut and the second repair with all its rows.
        EXPECT_EQ(StockRows(), kRows);
        EXPECT_EQ(IntegrityOfFile(), "ok");
    }
}

} // namespace
