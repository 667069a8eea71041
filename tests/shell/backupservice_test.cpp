#include "backupfixture.h"

#include "backupvolumes.h"
#include "empresa.h"
#include "scopedumask.h"

#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

const QString kInUse =
    QStringLiteral("Foram encontrados ficheiros abertos na empresa - certifique-se que não tem a empresa aberta.");

QString NotBackup(const QString &file, const QString &reason)
{
    return "O arquivo " + file + " não é uma cópia de segurança TOLMAR (" + reason + ")";
}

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
    const QDateTime moment(QDate(2013, 5, 2), QTime(14, 7, 59));
    EXPECT_EQ(BackupService::BackupFileName("/media/E", "ACME", moment, false), "/media/E/ACME.201305021407.tolmar.zip");
    EXPECT_EQ(BackupService::BackupFileName("/media/E/", "ACME", moment, true), "/media/E/ACME.201305021407.tolmar.jar");
}

TEST(BackupNames, SideFilesOfTheDatabaseAndTheLockNeverTravel)
{
    for (const char *name : {".tolmar.lock", "empresa.db-journal", "empresa.db-wal", "empresa.db-shm", "docs/x.db-journal"})
        EXPECT_TRUE(BackupService::LeftOutOfArchive(name)) << name;
    for (const char *name : {"empresa.db", "docs/.tolmar.lock", "journal", "migrated.ini"})
        EXPECT_FALSE(BackupService::LeftOutOfArchive(name)) << name;
}

TEST(BackupVolumes, RemovableOnlyUnlessAllAreAsked)
{
    const QList<MountedVolume> volumes = {
        {"/", "ext4", false, false, true},           {"/media/pen", "vfat", true, false, true},
        {"/mnt/cd", "iso9660", true, true, true},    {"/mnt/dvd", "udf", true, false, true},
        {"/mnt/nas", "nfs", false, false, true},     {"/dev/shm", "tmpfs", false, false, true},
        {"/boot/efi", "vfat", false, true, true},    {"/media/gone", "vfat", true, false, false},
    };
    EXPECT_EQ(BackupTargets(volumes, false), QStringList({"/media/pen"}));
    EXPECT_EQ(BackupTargets(volumes, true), QStringList({"/", "/media/pen", "/mnt/nas", "/dev/shm"}));
}

// --- Backup ----------------------------------------------------------------------------------

TEST_F(BackupTest, RoundTripRestoresEveryFileByteForByte)
{
    const QString folder = MakeCompany();
    QMap<QString, QByteArray> before = Snapshot(folder);
    ScopedUmask permissive(022);
    const QString file = Backup();

    EXPECT_EQ(QFileInfo(file).fileName(), "ALFA.201305021407.tolmar.zip");
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_FALSE(QFile::exists(file + ".part"));
    EXPECT_EQ(control->Database().SelectValue("SELECT dt_backup FROM E WHERE id = 'ALFA'").toString(), "2013-05-02 14:07:31");

    // Changed after the backup: a file rewritten, one removed, one added, the migration marker.
    WriteFile(folder + "docs/orçamento.txt", "alterado");
    QFile::remove(folder + "docs/fatura 1.pdf");
    WriteFile(folder + "novo.txt", "ficou");
    WriteFile(folder + "migrated.ini", "x");
    {
        SqlConnection db("CHANGE", folder, "empresa.db");
        db.Exec("DELETE FROM FAC");
    }
    answers = {true, true};
    shown.clear();
    EXPECT_EQ(Restore(file), "ALFA");

    EXPECT_EQ(shown, QStringList({"ask:ATENÇÃO: VAI REPOR A CÓPIA DE SEGURANÇA DA EMPRESA Alfa Lda.\r\rESTA OPERAÇÃO IRÁ "
                                  "ELIMINAR OS DADOS ACTUAIS:\rCONTINUA COM REPOSIÇÃO DE CÓPIA DE SEGURANÇA?",
                                  "ask:Confirma repor a cópia de segurança?\rEmpresa \"Alfa Lda\" (ALFA)\rBackup em "
                                  "2013/05/02 14:07:31",
                                  "message:Reposição terminada."}));
    QMap<QString, QByteArray> after = Snapshot(folder);
    // What the archive lacked stays; journals and the marker do not come back.
    EXPECT_EQ(after.take("novo.txt"), "ficou");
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
    TEmpresa reopened("ALFA", folder, TestCompanySchema());
}

TEST_F(BackupTest, OutsideToolsReadTheArchive)
{
    const QString folder = MakeCompany();
    const QString file = Backup();
    QStringList files;
    for (const QString &name : Snapshot(folder).keys()) {
        if (name != CompanyLock::kFileName && name != "docs/antigo.db-journal")
            files << name + " 8 False";
    }

    QProcess unzip;
    unzip.start("unzip", {"-t", file});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();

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
    EXPECT_TRUE(control->Database().SelectValue("SELECT dt_backup FROM E WHERE id = 'VAZIA'").isNull());
}

TEST_F(BackupTest, AHotJournalIsRolledBackBeforeTheCopy)
{
    const QString folder = MakeCompany();
    // A program killed in the middle of a transaction leaves its journal behind.
    QProcess child;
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
    struct Case
    {
        const char *label;
        QList<ZipMember> members;
        QString reason; // empty: refused without a reason
    };
    const Case cases[] = {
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
    int n = 0;
    for (const Case &c : cases) {
        const QString file = SandboxDir() + "/hostile" + QString::number(++n) + ".tolmar.zip";
        MakeZip(file, c.members);
        shown.clear();
        answers = {true, true};
        const QString expected = c.reason.isEmpty() ? "O arquivo " + file + " não é uma cópia de segurança TOLMAR"
                                                    : NotBackup(file, c.reason);
        EXPECT_EQ(ExceptionText([&] { Restore(file); }), expected) << c.label;
        EXPECT_EQ(shown, QStringList()) << c.label;
        EXPECT_EQ(Companies(), QStringList({"ALFA"})) << c.label;
        EXPECT_EQ(SideFolders(), QStringList()) << c.label;
        EXPECT_FALSE(QFile::exists(dataFolder + "NOVAEMPR")) << c.label;
        EXPECT_FALSE(QFile::exists(SandboxDir() + "/evil")) << c.label;
        EXPECT_TRUE(Snapshot(folder) == before) << c.label;
    }

    const QString garbage = WriteFile(SandboxDir() + "/garbage.tolmar.zip", RandomBytes(9000));
    EXPECT_TRUE(ExceptionText([&] { Restore(garbage); }).startsWith(NotBackup(garbage, "").chopped(1)));
    EXPECT_EQ(shown, QStringList());
}

TEST_F(BackupTest, NoAnswerChangesNothing)
{
    const QString folder = MakeCompany();
    const QString file = Backup();
    const QMap<QString, QByteArray> before = Snapshot(folder);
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
    const Case cases[] = {{"installed", Descriptor("ALFA", "Alfa Lda")}, {"not installed", Descriptor("NOVA", "Nova Empresa")}};
    for (const Case &c : cases) {
        for (const QList<ZipMember> &members :
             {QList<ZipMember>{{"_TOLMAR_", c.descriptor}, {"docs/a.bin", RandomBytes(5000)}, {"empresa.db", db, false, true}},
              QList<ZipMember>{{"_TOLMAR_", c.descriptor}, {"empresa.db", db}, {"docs", "file"}, {"docs/a", "under a file"}}}) {
            const QString file = SandboxDir() + "/broken.tolmar.zip";
            MakeZip(file, members);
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

    for (const QString &archive : {file, other}) {
        for (int failing : {1, 2}) {
            int calls = 0;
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
        }
    }
}

TEST_F(BackupTest, ACompanyOpenInAnotherProgramIsNotReplaced)
{
    const QString folder = MakeCompany();
    const QString file = Backup();
    const QMap<QString, QByteArray> before = Snapshot(folder);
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
    OpenControl("elsewhere");
    shown.clear();

    answers = {true};
    EXPECT_EQ(Restore(file), "ALFALDA");
    EXPECT_EQ(shown, QStringList({"ask:Confirma repor a cópia de segurança?\rEmpresa \"Alfa Lda\" (ALFA)\rBackup em "
                                  "2013/05/02 14:07:31",
                                  "message:Reposição terminada."}));
    EXPECT_EQ(control->Database().Select("SELECT id, Nome, NIF, tipo FROM E"),
              QList<QVariantList>({{"ALFALDA", "Alfa Lda", "500100200", "COMERCIAL"}}));
    const QString restored = control->CompanyFolder("ALFALDA");
    for (auto it = archived.cbegin(); it != archived.cend(); ++it) {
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
    MakeZip(file, {{"_TOLMAR_", "cid=CONF\r\nnome=Confec\xe7\xf5" "es S\xe1\r\ntipo=COMERCIAL\r\ndt=2009/01/31 10:00:00\r\n"},
                   {"empresa.db", ReadFile(folder + "empresa.db")},
                   {"docs\\or\u00e7amento.txt", "texto", false, false, true}});
    answers = {true};
    EXPECT_EQ(Restore(file), "CONFECES");
    EXPECT_EQ(shown.first(), "ask:Confirma repor a cópia de segurança?\rEmpresa \"Confecções Sá\" (CONF)\rBackup em "
                             "2009/01/31 10:00:00");
    EXPECT_EQ(control->Database().SelectValue("SELECT Nome FROM E WHERE id = 'CONFECES'").toString(), "Confecções Sá");
    EXPECT_EQ(ReadFile(control->CompanyFolder("CONFECES") + "docs/orçamento.txt"), "texto");
}
