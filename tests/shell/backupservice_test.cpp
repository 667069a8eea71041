/*
 * Runs backups and restores on real databases, archives and folders in a sandbox, and checks that
 * a refused, declined or failed restore leaves the company as it was. A typical test makes a
 * company, backs it up, changes something and restores, with answers scripting the questions and
 * shown recording the dialogs. Snapshot, SideFolders, Journals and Companies then compare what is
 * on disk and registered. The kill tests let a child process die at a chosen point and run the
 * recovery in the parent. Answers are used up by a restore, so they are set anew before the next.
 */
#include "backupfixture.h"

#include "backupvolumes.h"
#include "childtest.h"
#include "empresa.h"
#include "leftoverfiles.h"
#include "programfolder.h"
#include "scopedumask.h"

#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Backup and restore refuse a company in use with this same sentence, compared in full.
const QString kInUse =
    QStringLiteral("Foram encontrados ficheiros abertos na empresa - certifique-se que não tem a empresa aberta.");

// The refusal with its reason in brackets. Where only the start of the reason is known, callers
// drop the closing bracket with chopped(1) and compare the beginning: the reason "conteúdo de "
// then gives a text ending in "(conteúdo de ".
QString NotBackup(const QString &file, const QString &reason)
{
    return "O arquivo " + file + " não é uma cópia de segurança TOLMAR (" + reason + ")";
}

// Keeps the permission bits and drops the file type. For a path that cannot be read the zeroed
// struct gives 0, which differs from the 0600 the tests expect.
mode_t ModeOf(const QString &path)
{
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

// --- Names, descriptor, volumes ----------------------------------------------------------------

TEST(BackupNames, FileNameCarriesTheMinuteOfTheBackupAndTheFormat)
{
    // The 59 seconds are cut, not rounded: 14:07:59 still gives 1407. The folder may come with or
    // without its closing slash; the second name shows that it is not doubled.
    const QDateTime moment(QDate(2013, 5, 2), QTime(14, 7, 59));
    EXPECT_EQ(BackupService::BackupFileName("/media/E", "ACME", moment, false), "/media/E/ACME.201305021407.tolmar.zip");
    EXPECT_EQ(BackupService::BackupFileName("/media/E/", "ACME", moment, true), "/media/E/ACME.201305021407.tolmar.jar");
}

TEST(BackupNames, SideFilesOfTheDatabaseAndTheLockNeverTravel)
{
    // The lock is left out only at the top of the company folder, so docs/.tolmar.lock does
    // travel. Journal endings count in subfolders too, but the plain name journal is no ending and
    // stays in.
    for (const char *name : {".tolmar.lock", "empresa.db-journal", "empresa.db-wal", "empresa.db-shm", "docs/x.db-journal"})
        EXPECT_TRUE(BackupService::LeftOutOfArchive(name)) << name;
    for (const char *name : {"empresa.db", "docs/.tolmar.lock", "journal", "migrated.ini"})
        EXPECT_FALSE(BackupService::LeftOutOfArchive(name)) << name;
}

TEST(BackupVolumes, RemovableOnlyUnlessAllAreAsked)
{
    // The flags are removable, read-only and ready, in that order. The two discs drop out by their
    // file system, even the writable udf one, /boot/efi because it is read-only and /media/gone
    // because it is not ready. Asking for all adds the fixed, network and memory volumes but
    // brings none of these back.
    const QList<MountedVolume> volumes = {
        {"/", "ext4", false, false, true},           {"/media/pen", "vfat", true, false, true},
        {"/mnt/cd", "iso9660", true, true, true},    {"/mnt/dvd", "udf", true, false, true},
        {"/mnt/nas", "nfs", false, false, true},     {"/dev/shm", "tmpfs", false, false, true},
        {"/boot/efi", "vfat", false, true, true},    {"/media/gone", "vfat", true, false, false},
    };
    EXPECT_EQ(BackupTargets(volumes, false), QStringList({"/media/pen"}));
    EXPECT_EQ(BackupTargets(volumes, true), QStringList({"/", "/media/pen", "/mnt/nas", "/dev/shm"}));
}

// The media mounted for this user (a folder of the sandbox stands for /media/<user>) are offered;
// another user's are not, whatever their device.
TEST(BackupVolumes, TheUsersMediaAreRemovableOtherUsersAreNot)
{
    // The removable flag comes from where a volume is mounted. PEN and DISCO lie under this user's
    // roots and usb0 directly in the media folder, so they are offered at once; /outro/PEN lies in
    // another user's folder and appears only when all are asked for. The CD passes VolumesFrom,
    // hence the equal sizes, and is dropped by BackupTargets in both lists.
    const QString media = SandboxDir() + "/media";
    const QStringList roots = {media + "/ana", SandboxDir() + "/run/media/ana"};
    const QList<MountEntry> entries = {
        {"/", "ext4", "", false, true},
        {media + "/ana/PEN", "vfat", "", false, true},
        {SandboxDir() + "/run/media/ana/DISCO", "exfat", "", false, true},
        {media + "/outro/PEN", "vfat", "", false, true},
        {media + "/usb0", "vfat", "", false, true},
        {media + "/ana/CD", "iso9660", "", true, true},
        {"/srv/dados", "ext4", "", false, true},
    };
    const QList<MountedVolume> volumes = VolumesFrom(entries, roots);
    ASSERT_EQ(volumes.size(), entries.size());
    EXPECT_EQ(BackupTargets(volumes, false),
              QStringList({media + "/ana/PEN", SandboxDir() + "/run/media/ana/DISCO", media + "/usb0"}));
    EXPECT_EQ(BackupTargets(volumes, true), QStringList({"/", media + "/ana/PEN", SandboxDir() + "/run/media/ana/DISCO",
                                                         media + "/outro/PEN", media + "/usb0", "/srv/dados"}));
    const QStringList own = UserMediaRoots();
    ASSERT_EQ(own.size(), 2);
    // mid(7) cuts the seven characters of "/media/" and leaves the user's name, so both roots must
    // be for the same user.
    EXPECT_TRUE(own[0].startsWith("/media/") && own[1] == "/run/media/" + own[0].mid(7)) << own.join(" ").toStdString();
}

// --- Backup ----------------------------------------------------------------------------------

TEST_F(BackupTest, RoundTripRestoresEveryFileByteForByte)
{
    const QString folder = MakeCompany();
    QMap<QString, QByteArray> before = Snapshot(folder);
    // Under this mask new files would ordinarily come out as 0644. The 0600 found on the archive
    // and on a restored document must therefore be set by the service itself.
    ScopedUmask permissive(022);
    const QString file = Backup();

    EXPECT_EQ(QFileInfo(file).fileName(), "ALFA.201305021407.tolmar.zip");
    EXPECT_EQ(ModeOf(file), 0600u);
    // The archive is written under the .part name; once the backup has ended only the final name
    // may be left.
    EXPECT_FALSE(QFile::exists(file + ".part"));
    // The date kept in the control database has the seconds that the file name leaves out.
    EXPECT_EQ(control->Database().SelectValue("SELECT dt_backup FROM E WHERE id = 'ALFA'").toString(), "2013-05-02 14:07:31");

    // Changed after the backup: a file rewritten, one removed, one added, the migration marker.
    WriteFile(folder + "docs/orçamento.txt", "alterado");
    QFile::remove(folder + "docs/fatura 1.pdf");
    WriteFile(folder + "novo.txt", "ficou");
    WriteFile(folder + "migrated.ini", "x");
    {
        // The inner block closes this connection before the restore, which needs the company to be
        // free.
        SqlConnection db("CHANGE", folder, "empresa.db");
        db.Exec("DELETE FROM FAC");
    }
    // Replacing an installed company takes two answers: one for the loss of the current data, one
    // for the archive's details.
    answers = {true, true};
    shown.clear();
    EXPECT_EQ(Restore(file), "ALFA");

    EXPECT_EQ(shown, QStringList({"ask:ATENÇÃO: VAI REPOR A CÓPIA DE SEGURANÇA DA EMPRESA Alfa Lda.\r\rESTA OPERAÇÃO IRÁ "
                                  "ELIMINAR OS DADOS ACTUAIS:\rCONTINUA COM REPOSIÇÃO DE CÓPIA DE SEGURANÇA?",
                                  "ask:Confirma repor a cópia de segurança?\rEmpresa \"Alfa Lda\" (ALFA)\rBackup em "
                                  "2013/05/02 14:07:31\rSubstitui a empresa instalada \"Alfa Lda\" (ALFA), NIF 500100200",
                                  "message:Reposição terminada."}));
    QMap<QString, QByteArray> after = Snapshot(folder);
    // What the archive lacked stays; journals and the marker do not come back.
    EXPECT_EQ(after.take("novo.txt"), "ficou");
    // The snapshot was taken before the backup and holds files that do not travel. They are taken
    // out, so that the rest can be compared name by name and byte by byte.
    before.remove("docs/antigo.db-journal");
    EXPECT_FALSE(after.contains("migrated.ini"));
    EXPECT_FALSE(after.contains("docs/antigo.db-journal"));
    before.remove(CompanyLock::kFileName);
    after.remove(CompanyLock::kFileName);
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString();
    EXPECT_EQ(ModeOf(folder + "docs/orçamento.txt"), 0600u);
    EXPECT_EQ(Documents(folder), 300);
    EXPECT_EQ(SideFolders(), QStringList());
    // Opening the restored company is the check; an exception here would fail the test.
    TEmpresa reopened("ALFA", folder, TestCompanySchema());
}

TEST_F(BackupTest, OutsideToolsReadTheArchive)
{
    const QString folder = MakeCompany();
    const QString file = Backup();
    QStringList files;
    // Builds the lines the Python script should print: name, compression method and whether it is
    // a folder, where 8 is deflate in the zip format. Snapshot's keys come sorted, so the
    // archive's members are sorted before the comparison.
    for (const QString &name : Snapshot(folder).keys()) {
        if (name != CompanyLock::kFileName && name != "docs/antigo.db-journal")
            files << name + " 8 False";
    }

    QProcess unzip;
    unzip.start("unzip", {"-t", file});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();

    // testzip checks every member's checksum and returns None when all are right. The descriptor
    // is printed with repr, so that its line ends are visible as \\r\\n in the first line and the
    // listing can still be split at newlines.
    const QByteArray listing = RunPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(repr(z.read(z.namelist()[0])))
for i in z.infolist():
    print(i.filename, i.compress_type, i.is_dir())
)",
                                         {file});
    const QStringList lines = QString::fromUtf8(listing).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.at(0), "b'cid=ALFA\\r\\nnome=Alfa Lda\\r\\nnif=500100200\\r\\ntipo=COMERCIAL\\r\\n"
                           "dt=2013/05/02 14:07:31\\r\\n'");
    // Deflated files only, the descriptor first, nothing of the lock or the journals.
    ASSERT_GT(lines.size(), 1);
    EXPECT_EQ(lines.at(1), "_TOLMAR_ 8 False");
    QStringList members = lines.mid(2);
    members.sort();
    EXPECT_EQ(members, files);
    EXPECT_TRUE(files.contains("docs/orçamento.txt 8 False"));
}

TEST_F(BackupTest, BackupRefusals)
{
    MakeCompany();
    BackupService service(*control, env);
    // The three refused backups share this name in target, so the one listing at the end shows
    // that none of them left an archive or a hidden or partial file.
    const QString file = target + "/x.tolmar.zip";
    EXPECT_EQ(ExceptionText([&] { service.MakeBackup("NOPE", file, true); }),
              "Detalhes da empresa não encontrados (erro interno)");
    {
        OtherProgram other(control->CompanyFolder("ALFA"));
        EXPECT_EQ(ExceptionText([&] { service.MakeBackup("ALFA", file, true); }), kInUse);
    }
    // A company this small cannot make an archive of 8000 bytes: the archive is not trusted.
    control->CreateCompany("Vazia", "COMERCIAL", "VAZIA", "1");
    EXPECT_EQ(ExceptionText([&] { service.MakeBackup("VAZIA", file, true); }),
              "Ocorreu um erro ao verificar a cópia de segurança");
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The backup date is still null: an archive that failed its check is not recorded as a backup.
    EXPECT_TRUE(control->Database().SelectValue("SELECT dt_backup FROM E WHERE id = 'VAZIA'").isNull());
}

TEST_F(BackupTest, AHotJournalIsRolledBackBeforeTheCopy)
{
    const QString folder = MakeCompany();
    // A program killed in the middle of a transaction leaves its journal behind.
    QProcess child;
    // A cache of one page makes SQLite write changed pages into the database before the commit, so
    // the file itself is left half changed. _exit then ends the process without closing the
    // connection, and the journal stays as the only way back.
    child.start("python3", {"-c", R"(
import os, sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute('PRAGMA cache_size=1')
db.execute('BEGIN')
db.execute('UPDATE FAC SET usr_status = hex(randomblob(400))')
db.execute('DELETE FROM FAC')
os._exit(0)
)",
                            folder + "empresa.db"});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_TRUE(QFile::exists(folder + "empresa.db-journal"));
    const QString file = Backup();
    // With the folder emptied, the 300 documents can only come from the archive, so the journal
    // must have been rolled back before the copy was made. The company is still registered, hence
    // two answers.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    answers = {true, true};
    Restore(file);
    EXPECT_EQ(Documents(folder), 300);
}

// --- Restore refusals: nothing asked, nothing changed --------------------------------------------

TEST_F(BackupTest, HostileOrForeignArchivesAreRefusedBeforeAnyQuestion)
{
    const QString folder = MakeCompany();
    const QMap<QString, QByteArray> before = Snapshot(folder);
    const QByteArray db = ReadFile(folder + "empresa.db");
    const QByteArray nova = Descriptor("NOVA", "Nova Empresa");
    // The company's database spoilt in the ways a foreign or damaged archive brings.
    const auto changed = [&](const char *name, const std::function<void(SqlConnection &)> &change) {
        const QString copy = SandboxDir() + "/" + name;
        WriteFile(copy + "/empresa.db", db);
        {
            SqlConnection other(QString("CHANGE_") + name, copy, "empresa.db");
            change(other);
        }
        return ReadFile(copy + "/empresa.db");
    };
    const QByteArray unversioned = changed("unversioned", [](SqlConnection &c) { c.Exec("PRAGMA user_version = 0"); });
    const QByteArray newer = changed("newer", [](SqlConnection &c) { c.Exec("PRAGMA user_version = 999"); });
    // The documents' root page overwritten: the file opens, its documents do not read.
    int root = 0;
    int pageSize = 0;
    // Only the two numbers are wanted here; the returned copy is dropped.
    changed("root", [&](SqlConnection &c) {
        root = c.SelectValue("SELECT rootpage FROM sqlite_master WHERE name = 'FAC'").toInt();
        pageSize = c.SelectValue("PRAGMA page_size").toInt();
    });
    // Page 1 holds the file header and the schema. Overwriting it would make the file no database
    // at all, which is a case of its own below.
    ASSERT_GT(root, 1);
    QByteArray damaged = db;
    // SQLite counts pages from 1, so page n begins at (n - 1) times the page size: with 4096-byte
    // pages, page 5 begins at 16384. Exactly one page is replaced and the file keeps its length.
    damaged.replace((root - 1) * pageSize, pageSize, QByteArray(pageSize, char(0xA5)));
    // One archive and the refusal it must meet. With engineText the reason is only the beginning,
    // since the rest is worded by SQLite.
    struct Case
    {
        const char *label;
        QList<ZipMember> members;
        QString reason; // empty: refused without a reason
        bool engineText = false; // the reason goes on with the database engine's words
    };
    // Each archive has a single defect, so the reason tells which check refused it. Member names
    // are compared after separators and dot parts are evened out: "./empresa.db" repeats
    // empresa.db and "docs\\a" repeats docs/a. The message still quotes the name as the archive
    // has it.
    const Case cases[] = {
        {"unknown tipo", {{"_TOLMAR_", Descriptor("NOVA", "Nova", "OUTRO")}, {"empresa.db", db}}, "tipo de empresa inválido: OUTRO"},
        {"not a database", {{"_TOLMAR_", nova}, {"empresa.db", RandomBytes(9000)}}, "base de dados ilegível: ", true},
        {"damaged database", {{"_TOLMAR_", nova}, {"empresa.db", damaged}}, "base de dados danificada: ", true},
        {"no schema version", {{"_TOLMAR_", nova}, {"empresa.db", unversioned}}, "base de dados sem versão"},
        {"newer schema",
         {{"_TOLMAR_", nova}, {"empresa.db", newer}},
         "base de dados da versão 999, mais recente do que este programa (2)"},
        {"no descriptor", {{"empresa.db", db}}, QString()},
        {"no cid", {{"_TOLMAR_", Descriptor(QString(), "Nova")}, {"empresa.db", db}}, "parâmetro \"cid\" em falta"},
        {"no tipo", {{"_TOLMAR_", Descriptor("NOVA", "Nova", QString())}, {"empresa.db", db}}, "parâmetro \"tipo\" em falta"},
        {"empty dt", {{"_TOLMAR_", Descriptor("NOVA", "Nova", "COMERCIAL", "")}, {"empresa.db", db}},
         "parâmetro \"dt\" em falta"},
        {"parent", {{"_TOLMAR_", nova}, {"empresa.db", db}, {"../evil", "x"}}, "caminho para fora da pasta da empresa: ../evil"},
        {"backslash parent",
         {{"_TOLMAR_", nova}, {"empresa.db", db}, {"docs\\..\\..\\evil", "x"}},
         "caminho para fora da pasta da empresa: docs\\..\\..\\evil"},
        {"absolute", {{"_TOLMAR_", nova}, {"empresa.db", db}, {"/tmp/evil", "x"}}, "caminho absoluto: /tmp/evil"},
        {"drive", {{"_TOLMAR_", nova}, {"empresa.db", db}, {"C:\\evil", "x"}}, "letra de unidade: C:\\evil"},
        {"symlink", {{"_TOLMAR_", nova}, {"empresa.db", db}, {"link", "/etc/passwd", true}}, "ligação simbólica: link"},
        {"duplicate", {{"_TOLMAR_", nova}, {"empresa.db", db}, {"./empresa.db", "x"}}, "membro repetido: ./empresa.db"},
        {"duplicate by separator",
         {{"_TOLMAR_", nova}, {"empresa.db", db}, {"docs/a", "1"}, {"docs\\a", "2"}},
         "membro repetido: docs\\a"},
        {"journal", {{"_TOLMAR_", nova}, {"empresa.db", db}, {"empresa.db-journal", "x"}},
         "ficheiro reservado: empresa.db-journal"},
        {"no database", {{"_TOLMAR_", nova}, {"dados.dat", "x"}}, "sem empresa.db"},
    };
    // The archives are made in one call and numbered from 1: the list is empty when the first name
    // is built, so it becomes hostile1. The loop below counts in the same way and must keep the
    // same order.
    QList<std::pair<QString, QList<ZipMember>>> archives;
    for (const Case &c : cases)
        archives.append({SandboxDir() + "/hostile" + QString::number(archives.size() + 1) + ".tolmar.zip", c.members});
    MakeZips(archives);
    int n = 0;
    for (const Case &c : cases) {
        const QString file = SandboxDir() + "/hostile" + QString::number(++n) + ".tolmar.zip";
        shown.clear();
        // Yes is ready for both questions, so that a question asked by mistake would let the
        // restore go on and show up in the checks that follow.
        answers = {true, true};
        const QString expected = c.reason.isEmpty() ? "O arquivo " + file + " não é uma cópia de segurança TOLMAR"
                                                    : NotBackup(file, c.reason);
        const QString message = ExceptionText([&] { Restore(file); });
        // The beginning must match without the closing bracket, and the message must be longer
        // than the bare reason, or the engine's words are missing.
        if (c.engineText)
            EXPECT_TRUE(message.startsWith(expected.chopped(1)) && message.size() > expected.size())
                << c.label << ": " << message.toStdString();
        else
            EXPECT_EQ(message, expected) << c.label;
        EXPECT_EQ(shown, QStringList()) << c.label;
        EXPECT_EQ(Companies(), QStringList({"ALFA"})) << c.label;
        EXPECT_EQ(SideFolders(), QStringList()) << c.label;
        // NOVAEMPR is the folder "Nova Empresa" would get: capitals, no space, cut at eight
        // letters.
        EXPECT_FALSE(QFile::exists(dataFolder + "NOVAEMPR")) << c.label;
        EXPECT_FALSE(QFile::exists(SandboxDir() + "/evil")) << c.label;
        EXPECT_TRUE(Snapshot(folder) == before) << c.label;
        EXPECT_EQ(Journals(), QStringList()) << c.label;
    }

    // Random bytes are not even a zip file, yet the refusal has the same form and also comes
    // before any question.
    const QString garbage = WriteFile(SandboxDir() + "/garbage.tolmar.zip", RandomBytes(9000));
    EXPECT_TRUE(ExceptionText([&] { Restore(garbage); }).startsWith(NotBackup(garbage, "").chopped(1)));
    EXPECT_EQ(shown, QStringList());
}

TEST_F(BackupTest, NoAnswerChangesNothing)
{
    const QString folder = MakeCompany();
    const QString file = Backup();
    const QMap<QString, QByteArray> before = Snapshot(folder);
    // Once refused at the first question and once at the second. As many dialogs as answers means
    // that nothing was asked or announced after the no, and the result is an empty code, not an
    // exception.
    for (const std::deque<bool> &script : {std::deque<bool>{false}, std::deque<bool>{true, false}}) {
        answers = script;
        shown.clear();
        EXPECT_EQ(Restore(file), QString());
        EXPECT_EQ(shown.size(), int(script.size()));
        EXPECT_TRUE(Snapshot(folder) == before);
        EXPECT_EQ(SideFolders(), QStringList());
    }
}

// --- Restore failures after the questions ----------------------------------------------------------

TEST_F(BackupTest, AFailedExtractionLeavesTheCompanyAsItWas)
{
    const QString folder = MakeCompany();
    const QMap<QString, QByteArray> before = Snapshot(folder);
    const QByteArray db = ReadFile(folder + "empresa.db");
    struct Case
    {
        const char *label;
        QByteArray descriptor;
    };
    // With ALFA the installed data must survive; with NOVA neither a folder nor an entry in the
    // company list may appear.
    const Case cases[] = {{"installed", Descriptor("ALFA", "Alfa Lda")}, {"not installed", Descriptor("NOVA", "Nova Empresa")}};
    // Both archives get through the checks made before the questions and fail only while
    // unpacking. In the second, docs is a file and docs/a needs a folder of that name, so the two
    // cannot both be written.
    for (const Case &c : cases) {
        for (const QList<ZipMember> &members :
             {QList<ZipMember>{{"_TOLMAR_", c.descriptor}, {"docs/a.bin", RandomBytes(5000)}, {"empresa.db", db, false, true}},
              QList<ZipMember>{{"_TOLMAR_", c.descriptor}, {"empresa.db", db}, {"docs", "file"}, {"docs/a", "under a file"}}}) {
            const QString file = SandboxDir() + "/broken.tolmar.zip";
            MakeZip(file, members);
            // Set for each run, because a company not installed asks one question only and would
            // leave an answer over.
            answers = {true, true};
            EXPECT_NE(ExceptionText([&] { Restore(file); }), "(no exception)") << c.label;
            EXPECT_TRUE(Snapshot(folder) == before) << c.label;
            EXPECT_EQ(Companies(), QStringList({"ALFA"})) << c.label;
            EXPECT_EQ(SideFolders(), QStringList()) << c.label;
            EXPECT_FALSE(QFile::exists(dataFolder + "NOVAEMPR")) << c.label;
        }
    }
}

TEST_F(BackupTest, AFailedSwapLeavesTheCompanyAsItWas)
{
    const QString folder = MakeCompany();
    const QString file = Backup();
    const QMap<QString, QByteArray> before = Snapshot(folder);
    const QString other = SandboxDir() + "/other.tolmar.zip";
    MakeZip(other, {{"_TOLMAR_", Descriptor("NOVA", "Nova Empresa")}, {"empresa.db", ReadFile(folder + "empresa.db")}});

    // An installed company is moved aside and the restored one moved in; a new one is only moved in.
    const std::pair<QString, QList<int>> swaps[] = {{file, {1, 2}}, {other, {1}}};
    for (const auto &[archive, renames] : swaps) {
        for (int failing : renames) {
            int calls = 0;
            // Stands in for the real rename and makes just the call numbered failing go wrong,
            // with the error of a move between file systems; the others are carried out. With
            // failing 2 the old company has already been moved aside when the error comes, so the
            // snapshot can only match if it is put back.
            env.renameFolder = [&calls, failing](const QString &from, const QString &to) {
                if (++calls == failing) {
                    errno = EXDEV;
                    return false;
                }
                return BackupEnvironment::System().renameFolder(from, to);
            };
            answers = {true, true};
            EXPECT_NE(ExceptionText([&] { Restore(archive); }), "(no exception)");
            EXPECT_TRUE(Snapshot(folder) == before) << failing;
            EXPECT_EQ(Companies(), QStringList({"ALFA"})) << failing;
            EXPECT_EQ(SideFolders(), QStringList()) << failing;
            EXPECT_FALSE(QFile::exists(dataFolder + "NOVAEMPR")) << failing;
            EXPECT_EQ(Journals(), QStringList()) << failing;
        }
    }
}

TEST_F(BackupTest, ACompanyOpenInAnotherProgramIsNotReplaced)
{
    const QString folder = MakeCompany();
    const QString file = Backup();
    const QMap<QString, QByteArray> before = Snapshot(folder);
    // Stays alive to the end of the test, so the company is held throughout the restore even
    // though both questions are answered yes.
    OtherProgram other(folder);
    answers = {true, true};
    EXPECT_EQ(ExceptionText([&] { Restore(file); }), kInUse);
    EXPECT_TRUE(Snapshot(folder) == before);
    EXPECT_EQ(SideFolders(), QStringList());
}

// --- A company not installed ---------------------------------------------------------------------

TEST_F(BackupTest, ACompanyNotInstalledIsCreatedUnderACodeOfItsName)
{
    const QString folder = MakeCompany();
    const QMap<QString, QByteArray> archived = Snapshot(folder);
    const QString file = Backup();
    // Switches to another data folder, where ALFA is not registered. The snapshot was taken
    // before, as it describes the company the archive came from.
    OpenControl("elsewhere");
    shown.clear();

    // One answer is enough: with no installed company there is no data to lose, and the first
    // warning is left out.
    answers = {true};
    // The new code is made from the company's name, not from the ALFA in the descriptor: "Alfa
    // Lda" loses its space and becomes ALFALDA.
    EXPECT_EQ(Restore(file), "ALFALDA");
    EXPECT_EQ(shown, QStringList({"ask:Confirma repor a cópia de segurança?\rEmpresa \"Alfa Lda\" (ALFA)\rBackup em "
                                  "2013/05/02 14:07:31",
                                  "message:Reposição terminada."}));
    EXPECT_EQ(control->Database().Select("SELECT id, Nome, NIF, tipo FROM E"),
              QList<QVariantList>({{"ALFALDA", "Alfa Lda", "500100200", "COMERCIAL"}}));
    const QString restored = control->CompanyFolder("ALFALDA");
    for (auto it = archived.cbegin(); it != archived.cend(); ++it) {
        // Lock and journals are not in the archive, so only the files that travel can be compared.
        if (!BackupService::LeftOutOfArchive(it.key())) {
            EXPECT_TRUE(ReadFile(restored + it.key()) == it.value()) << it.key().toStdString();
        }
    }
    EXPECT_EQ(Documents(restored), 300);
    EXPECT_EQ(SideFolders(), QStringList());
    auto company = control->OpenCompany("ALFALDA", false);
    EXPECT_EQ(company->Code(), "ALFALDA");
}

TEST_F(BackupTest, AnArchiveWrittenOnWindowsIsReadInItsCodePage)
{
    const QString folder = MakeCompany();
    const QString file = SandboxDir() + "/windows.tolmar.zip";
    // The descriptor's bytes e7, f5 and e1 are ç, õ and á in the Windows code page. The literal is
    // split after \\xf5 because the e that follows is a hexadecimal digit and would be taken into
    // the escape. The member name with a backslash must end up as a file inside docs.
    MakeZip(file, {{"_TOLMAR_", "cid=CONF\r\nnome=Confec\xe7\xf5" "es S\xe1\r\ntipo=COMERCIAL\r\ndt=2009/01/31 10:00:00\r\n"},
                   {"empresa.db", ReadFile(folder + "empresa.db")},
                   {"docs\\or\u00e7amento.txt", "texto", false, false, true}});
    answers = {true};
    // The accented letters are dropped from the code and it stops at eight: "Confecções" gives
    // CONFEC and then ES, which leaves no room for the second word.
    EXPECT_EQ(Restore(file), "CONFECES");
    EXPECT_EQ(shown.first(), "ask:Confirma repor a cópia de segurança?\rEmpresa \"Confecções Sá\" (CONF)\rBackup em "
                             "2009/01/31 10:00:00");
    EXPECT_EQ(control->Database().SelectValue("SELECT Nome FROM E WHERE id = 'CONFECES'").toString(), "Confecções Sá");
    EXPECT_EQ(ReadFile(control->CompanyFolder("CONFECES") + "docs/orçamento.txt"), "texto");
}

// --- Bounds and questions --------------------------------------------------------------------------

TEST_F(BackupTest, AnArchiveThatUnpacksFarBeyondItsSizeIsRefusedBeforeAnyQuestion)
{
    const QString folder = MakeCompany();
    const QMap<QString, QByteArray> before = Snapshot(folder);
    // 80 MB of zeros deflate to a few dozen kilobytes.
    const QString file = SandboxDir() + "/bomb.tolmar.zip";
    // The zeros are written through an open member in 80 pieces of 1 MiB, so the script does not
    // build the whole content in memory.
    RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('_TOLMAR_', sys.argv[2])
    z.write(sys.argv[3], 'empresa.db')
    with z.open('docs/zeros.bin', 'w') as member:
        for _ in range(80):
            member.write(bytes(1 << 20))
)",
              {file, QString::fromUtf8(Descriptor("NOVA", "Nova Empresa")), folder + "empresa.db"});
    // If the archive were not small, the test would say nothing about the ratio between packed and
    // unpacked size.
    ASSERT_LT(QFileInfo(file).size(), 1 << 20);
    answers = {true, true};
    const QString message = ExceptionText([&] { Restore(file); });
    EXPECT_TRUE(message.startsWith(NotBackup(file, "conteúdo de ").chopped(1))) << message.toStdString();
    EXPECT_EQ(shown, QStringList());
    EXPECT_EQ(Companies(), QStringList({"ALFA"}));
    EXPECT_EQ(SideFolders(), QStringList());
    EXPECT_TRUE(Snapshot(folder) == before);
    // The limit grows with the archive: 2 MiB may unpack to 200 MiB, a hundred times as much.
    EXPECT_EQ(BackupService::UnpackedLimit(2 << 20), 200 << 20);
}

TEST_F(BackupTest, ARestoreThatDoesNotFitOnTheDiskIsRefusedBeforeAnythingIsWritten)
{
    const QString folder = MakeCompany();
    const QString file = Backup();
    const QMap<QString, QByteArray> before = Snapshot(folder);
    shown.clear();
    QString asked;
    // Reports 1 MiB free wherever it is asked and keeps the path. The space must be measured in
    // the data folder, because the restored files are first unpacked into a side folder there.
    env.freeSpace = [&asked](const QString &where) {
        asked = where;
        return qint64(1 << 20);
    };
    answers = {true, true};
    const QString message = ExceptionText([&] { Restore(file); });
    EXPECT_TRUE(message.startsWith("Não há espaço livre suficiente em " + dataFolder + " para repor a cópia de segurança (são precisos "))
        << message.toStdString();
    EXPECT_EQ(asked, control->DataFolder());
    EXPECT_EQ(shown, QStringList());
    EXPECT_EQ(SideFolders(), QStringList());
    EXPECT_TRUE(Snapshot(folder) == before);
}

TEST_F(BackupTest, TheConfirmationNamesTheCompanyReplacedAndADifferentTaxNumber)
{
    // The wording is checked without a restore: this descriptor is compared with no company, one
    // with the same tax number and one with another. Only the last adds the warning, and it quotes
    // both numbers.
    const BackupDescriptor archive{"ALFA", "Alfa Lda", "500900900", "COMERCIAL", "2013/05/02 14:07:31"};
    const QString head = "Confirma repor a cópia de segurança?\rEmpresa \"Alfa Lda\" (ALFA)\rBackup em 2013/05/02 14:07:31";
    struct Case
    {
        const char *label;
        std::optional<BackupService::InstalledCompany> installed;
        QString expected;
    };
    const Case cases[] = {
        {"not installed", std::nullopt, head},
        {"same number", BackupService::InstalledCompany{"ALFA", "Alfa Lda", "500900900"},
         head + "\rSubstitui a empresa instalada \"Alfa Lda\" (ALFA), NIF 500900900"},
        {"other number", BackupService::InstalledCompany{"ALFA", "Alfa Comércio", "501234567"},
         head + "\rSubstitui a empresa instalada \"Alfa Comércio\" (ALFA), NIF 501234567\rATENÇÃO: o NIF da cópia (500900900) "
                "é diferente do NIF da empresa instalada (501234567)."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BackupService::RestoreConfirmation(archive, c.installed), c.expected) << c.label;

    // As asked: the archive's descriptor names another tax number than the installed company's.
    const QString folder = MakeCompany();
    const QString file = SandboxDir() + "/other-nif.tolmar.zip";
    MakeZip(file, {{"_TOLMAR_", Descriptor("ALFA", "Alfa Lda")}, {"empresa.db", ReadFile(folder + "empresa.db")}});
    // Yes to the first question and no to the second: the confirmation is shown and recorded, but
    // nothing is replaced.
    answers = {true, false};
    EXPECT_EQ(Restore(file), QString());
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown.at(1).endsWith("\rATENÇÃO: o NIF da cópia (500900900) é diferente do NIF da empresa instalada (500100200)."))
        << shown.at(1).toStdString();
}

TEST_F(BackupTest, OnlyAnAdministratorRestores)
{
    const QString folder = MakeCompany();
    const QString file = Backup();
    const QMap<QString, QByteArray> before = Snapshot(folder);
    shown.clear();
    // The clerk logs in after the backup is made. The refusal must come before any question,
    // although yes is ready for both.
    LogInAsClerk();
    answers = {true, true};
    EXPECT_EQ(ExceptionText([&] { Restore(file); }), "Acesso negado");
    EXPECT_EQ(shown, QStringList());
    EXPECT_TRUE(Snapshot(folder) == before);
    // Backups stay open to every user.
    clock = clock.addSecs(120);
    EXPECT_TRUE(QFile::exists(Backup()));
}

// --- A restore cut short --------------------------------------------------------------------------

// The child: restores the archive TOLMAR_TEST_ZIP into the data folder TOLMAR_TEST_DATA as an
// administrator and dies, as a kill would, at the restore's step numbered TOLMAR_TEST_CUT.
TEST(BackupRestoreChild, DISABLED_RestoresAndDies)
{
    WriteInstallation();
    QStringList shown;
    std::deque<bool> answers{true, true};
    SetPrompter(RecordingPrompter(shown, answers));
    TEControl control(qEnvironmentVariable("TOLMAR_TEST_DATA"));
    control.CompanySchemaSource = TestCompanySchema();
    if (!control.Login("admin", kInitialAdminPassword))
        ::_exit(4);
    const int cut = qEnvironmentVariableIntValue("TOLMAR_TEST_CUT");
    // _exit runs no destructors, so the side folders and the journal stay as they are at that
    // step, while the system releases the locks of the dead process.
    CompanySwap::SetFaultHook([cut](CompanySwap::Step step) {
        if (int(step) == cut)
            ::_exit(0);
    });
    BackupService service(control);
    service.RestoreBackup(qEnvironmentVariable("TOLMAR_TEST_ZIP"));
    ::_exit(3); // the cut never came
}

namespace {

// Returns once the child is dead. Anything but a normal exit with 0 means the restore did not
// reach the step, and what the caller finds on disk would prove nothing.
void RestoreAndDie(const QString &dataFolder, const QString &file, CompanySwap::Step cut)
{
    auto child = StartChildTest("BackupRestoreChild.DISABLED_RestoresAndDies",
                                {{"TOLMAR_TEST_DATA", dataFolder}, {"TOLMAR_TEST_ZIP", file},
                                 {"TOLMAR_TEST_CUT", QString::number(int(cut))}});
    ASSERT_TRUE(child->waitForFinished(120000));
    ASSERT_EQ(child->exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child->exitCode(), 0);
}

} // namespace

TEST_F(BackupTest, ARestoreKilledAtAnyStepIsFinishedByTheNextStartOrOpening)
{
    const QString folder = MakeCompany();
    const QString file = Backup();
    using Step = CompanySwap::Step;
    // The steps in the order a restore takes them. The journal is the turning point: before it is
    // written the restore is dropped, afterwards it is carried through to the end.
    for (const Step cut : {Step::StagingReady, Step::JournalWritten, Step::OldMovedAside, Step::RestoredMovedIn,
                           Step::Registered, Step::AsideRemoved}) {
        for (const bool atStart : {true, false}) {
            SCOPED_TRACE(QString("step %1, %2").arg(int(cut)).arg(atStart ? "start" : "opening").toStdString());
            // Puts the installed company back to 100 documents for each run, while the archive has
            // 300, so the count tells which of the two survived.
            KeepDocuments(folder, 100);
            RestoreAndDie(dataFolder, file, cut);
            EXPECT_EQ(Journals().size(), cut == Step::StagingReady ? 0 : 1);

            // The next start of the program, or the company opened without it: never an empty company.
            OpenControl("data");
            // Otherwise nothing is recovered here, and OpenCompany has to finish the interrupted
            // restore by itself.
            if (atStart)
                RecoverInterruptedRestores(*control);
            {
                // The block closes the company again before the recovery below runs.
                std::unique_ptr<TEmpresa> company = control->OpenCompany("ALFA", false);
                EXPECT_EQ(company->Database().SelectValue("SELECT COUNT(*) FROM FAC").toInt(),
                          cut == Step::StagingReady ? 100 : 300);
            }
            EXPECT_EQ(Journals(), QStringList());
            // Opening one company deals with its journal but may leave side folders behind; only
            // the recovery at the start is held to clearing them. It runs once more below, where
            // both ways must end with the same clean result.
            if (atStart) {
                EXPECT_EQ(SideFolders(), QStringList());
            }
            RecoverInterruptedRestores(*control);
            EXPECT_EQ(SideFolders(), QStringList());
            EXPECT_EQ(Companies(), QStringList({"ALFA"}));
        }
    }
}

TEST_F(BackupTest, ARestoreOfACompanyNotInstalledKilledAtAnyStepLeavesNoEmptyCompany)
{
    MakeCompany();
    const QString file = Backup();
    using Step = CompanySwap::Step;
    // OldMovedAside is missing because a company not installed has no old folder to move.
    for (const Step cut : {Step::StagingReady, Step::JournalWritten, Step::RestoredMovedIn, Step::Registered,
                           Step::AsideRemoved}) {
        SCOPED_TRACE(int(cut));
        OpenControl("elsewhere");
        RestoreAndDie(dataFolder, file, cut);
        // What the kill left never shows as a company.
        EXPECT_EQ(Companies(), cut >= Step::Registered ? QStringList({"ALFALDA"}) : QStringList());

        // Opened afresh, as a next start of the program would be, so nothing the parent had in
        // memory can help the recovery.
        OpenControl("elsewhere");
        RecoverInterruptedRestores(*control);
        EXPECT_EQ(SideFolders(), QStringList());
        EXPECT_EQ(Journals(), QStringList());
        // Without a journal there is nothing to finish: the unpacked folder goes and the company
        // does not come into being.
        if (cut == Step::StagingReady) {
            EXPECT_EQ(Companies(), QStringList());
            EXPECT_FALSE(QFile::exists(dataFolder + "ALFALDA"));
            continue;
        }
        ASSERT_EQ(Companies(), QStringList({"ALFALDA"}));
        {
            std::unique_ptr<TEmpresa> company = control->OpenCompany("ALFALDA", false);
            EXPECT_EQ(company->Database().SelectValue("SELECT COUNT(*) FROM FAC").toInt(), 300);
        }
        // Takes the company off the list and off the disk, so that the next step again begins with
        // one that is not installed.
        control->Database().Exec("DELETE FROM E WHERE id = 'ALFALDA'");
        QDir(dataFolder + "ALFALDA").removeRecursively();
    }
}

TEST_F(BackupTest, ARestoreRunningInAnotherProgramIsWaitedForAndItsFoldersKept)
{
    const QString folder = MakeCompany();
    const QString journal = CompanySwap::JournalPath(dataFolder, "ALFA");
    // Written by hand as a restore in progress would leave it. The line end=1 closes a complete
    // journal; the one for BETA further down breaks off before it.
    WriteFile(journal, "code=ALFA\r\nstaging=.restore-live01\r\naside=.replaced-live01\r\ncreated=0\r\nend=1\r\n");
    WriteFile(dataFolder + ".restore-live01/empresa.db", "restored");
    {
        // Holding the gate is the sign that the restore is still running. Opening is then refused
        // with a message, while the recovery passes over the company and leaves its side folder
        // and documents alone.
        const auto running = OtherProgram::Holding(CompanySwap::GatePath(dataFolder, "ALFA"));
        EXPECT_EQ(ExceptionText([&] { control->OpenCompany("ALFA", false); }),
                  "A empresa ALFA está a ser reposta de uma cópia de segurança noutro programa. Aguarde que termine.");
        RecoverInterruptedRestores(*control);
        EXPECT_EQ(SideFolders(), QStringList({".restore-live01"}));
        EXPECT_EQ(Documents(folder), 300);
    }
    // Once the gate is released the recovery would act on this journal, so it is removed with its
    // folder before the second half.
    QFile::remove(journal);
    QDir(dataFolder + ".restore-live01").removeRecursively();

    // Folders of restores whose program is gone go at the next start; those of a running one stay.
    WriteFile(dataFolder + ".restore-abc123/empresa.db", "x");
    WriteFile(dataFolder + ".replaced-abc123/empresa.db", "y");
    WriteFile(dataFolder + ".restore-live02/empresa.db", "z");
    WriteFile(CompanySwap::JournalPath(dataFolder, "BETA"), "code=BETA\r\nstaging=.rest"); // cut short while written
    // Holds the lock in live02 only. The two abc123 folders have no holder and are cleared away,
    // and the journal that breaks off is discarded without being followed.
    OtherProgram running(dataFolder + ".restore-live02");
    RecoverInterruptedRestores(*control);
    EXPECT_EQ(SideFolders(), QStringList({".restore-live02"}));
    EXPECT_EQ(Journals(), QStringList());
    EXPECT_EQ(Documents(folder), 300);
    EXPECT_EQ(Companies(), QStringList({"ALFA"}));
}

// --- Part files of killed programs -------------------------------------------------------------

TEST_F(BackupTest, PartFilesWhoseWriterIsGoneAreRemovedAtTheNextStart)
{
    // Notes as killed programs leave them (no lock held), and one of a backup being written now.
    const QString notes = LeftoverFile::NotesFolder();
    const QString abandoned = WriteFile(target + "/ALFA.201305021407.tolmar.zip.part", "half an archive");
    const QString writing = WriteFile(target + "/ALFA.201305021408.tolmar.zip.part", "being written");
    const QString notPart = WriteFile(SandboxDir() + "/docs/relatorio.pdf", "a user's file");
    const QString unmounted = "/media/absent-drive/ALFA.201305021409.tolmar.zip.part";
    // A note holds the path of the file its writer was working on. The four cover a part file that
    // can go, a path that does not end in .part and must be spared, a drive that is absent and an
    // empty note.
    WriteFile(notes + "killed-1", abandoned.toUtf8());
    WriteFile(notes + "killed-2", notPart.toUtf8());
    WriteFile(notes + "killed-3", unmounted.toUtf8());
    WriteFile(notes + "killed-4", QByteArray());
    {
        // Leaves a note for writing and keeps it locked while the object lives, as a backup under
        // way does.
        const LeftoverFile running(writing);
        LeftoverFile::RemoveAbandoned();
        EXPECT_FALSE(QFile::exists(abandoned));
        EXPECT_TRUE(QFile::exists(writing));
        EXPECT_TRUE(QFile::exists(notPart));
        // The drive that is not there keeps its note for a later start; the running backup its own.
        EXPECT_EQ(QDir(notes).entryList(QDir::Files).size(), 2);
        EXPECT_TRUE(QFile::exists(notes + "killed-3"));
    }
    // A backup that ends takes its note away.
    EXPECT_EQ(QDir(notes).entryList(QDir::Files), QStringList({"killed-3"}));
    MakeCompany();
    // A complete backup adds its own note and takes it away again, so the list is the same as
    // before.
    Backup();
    EXPECT_EQ(QDir(notes).entryList(QDir::Files), QStringList({"killed-3"}));
}

// The child: backs ALFA of TOLMAR_TEST_DATA up into TOLMAR_TEST_TARGET and dies, as a kill would,
// while the archive library writes the archive.
TEST(BackupKillChild, DISABLED_BacksUpAndDies)
{
    // Takes over the parent's program folder, so that the note written here is found when the
    // parent clears up.
    SetProgramFolder(qEnvironmentVariable("TOLMAR_TEST_PROG"));
    WriteInstallation();
    TEControl control(qEnvironmentVariable("TOLMAR_TEST_DATA"));
    control.CompanySchemaSource = TestCompanySchema();
    BackupService service(control);
    // The service reports its progress within each member. From 50 percent of the database on, the
    // archive has been begun and is not complete, which is the state wanted at the kill.
    service.OnMember = [](const QString &member, int percent) {
        if (member == "empresa.db" && percent >= 50)
            ::_exit(0);
    };
    service.MakeBackup("ALFA", qEnvironmentVariable("TOLMAR_TEST_TARGET") + "/ALFA.201305021407.tolmar.zip", true);
    ::_exit(3); // the kill never came
}

TEST_F(BackupTest, AKilledBackupLeavesNoPartialArchiveAfterTheNextStart)
{
    // Ten times the usual 300 documents, so that packing the database takes long enough to be cut
    // in the middle.
    MakeCompany("ALFA", "Alfa Lda", 3000);
    auto child = StartChildTest("BackupKillChild.DISABLED_BacksUpAndDies",
                                {{"TOLMAR_TEST_DATA", dataFolder}, {"TOLMAR_TEST_TARGET", target},
                                 {"TOLMAR_TEST_PROG", ProgramFolder()}});
    ASSERT_TRUE(child->waitForFinished(120000));
    // Code 0 comes only from the kill in the progress callback; 3 would mean that the backup ran
    // to its end.
    ASSERT_EQ(child->exitCode(), 0);
    // What the kill left is the part file its writer noted, nothing else.
    const QStringList left = QDir(target).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList({"ALFA.201305021407.tolmar.zip.part"}));

    // Stands for the next start of the program: it follows the dead child's note to the part file
    // and deletes it.
    LeftoverFile::RemoveAbandoned();
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The company is free for the next backup.
    EXPECT_TRUE(QFile::exists(Backup()));
}
