#pragma once
// A control database with one company that has documents and files of several kinds, a clock the
// test sets, and archives written by python's zipfile (an archiver that is not ours).

#include "backupservice.h"
#include "companylock.h"
#include "companyswap.h"
#include "controlfixture.h"
#include "econtrol.h"
#include "globals.h"
#include "ktconfig.h"
#include "prompter.h"
#include "recordingprompter.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <deque>

namespace tolmar::test {

// A member of an archive made by python: its stored name and bytes, optionally a symbolic link
// (Unix attributes), stored uncompressed, or with one byte of its stored data changed.
struct ZipMember
{
    QString name;
    QByteArray data;
    bool symlink = false;
    bool corrupt = false;
    bool windowsName = false; // stored in Windows-1252 without the UTF-8 flag
};

inline QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Runs python3 with the script and arguments; answers its standard output (fails the test on an error).
inline QByteArray RunPython(const char *script, const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput();
}

// Writes several archives with one python run (a run per archive costs more than the archive).
inline void MakeZips(const QList<std::pair<QString, QList<ZipMember>>> &archives)
{
    static const char *const script = R"(
import json, sys, zipfile
class WindowsInfo(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode('cp1252'), self.flag_bits
def make(path, members):
    corrupt = []
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for m in members:
            info = (WindowsInfo if m['windows'] else zipfile.ZipInfo)(m['name'])
            data = bytes.fromhex(m['data'])
            if m['symlink']:
                info.create_system = 3
                info.external_attr = (0o120777 << 16)
            if m['corrupt']:
                info.compress_type = zipfile.ZIP_STORED
                corrupt.append((m['name'], data))
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    raw = bytearray(open(path, 'rb').read())
    for name, data in corrupt:
        at = raw.find(data)
        raw[at] ^= 0xFF
    open(path, 'wb').write(bytes(raw))
for archive in json.loads(open(sys.argv[1], encoding='utf-8').read()):
    make(archive['path'], archive['members'])
)";
    if (archives.isEmpty())
        return;
    QJsonArray listedArchives;
    for (const auto &[path, members] : archives) {
        QJsonArray listed;
        for (const ZipMember &m : members)
            listed.append(QJsonObject{{"name", m.name},
                                   {"data", QString::fromLatin1(m.data.toHex())},
                                   {"symlink", m.symlink},
                                   {"corrupt", m.corrupt},
                                   {"windows", m.windowsName}});
        listedArchives.append(QJsonObject{{"path", path}, {"members", listed}});
    }
    const QString listPath = WriteFile(archives.first().first + ".json", QJsonDocument(listedArchives).toJson());
    RunPython(script, {listPath});
    QFile::remove(listPath);
}

inline void MakeZip(const QString &path, const QList<ZipMember> &members)
{
    MakeZips({{path, members}});
}

inline QByteArray Descriptor(const QString &cid, const QString &nome, const QString &tipo = "COMERCIAL",
                             const QString &dt = "2013/05/02 14:07:31")
{
    QByteArray text;
    if (!cid.isNull())
        text += "cid=" + cid.toUtf8() + "\r\n";
    if (!nome.isNull())
        text += "nome=" + nome.toUtf8() + "\r\n";
    text += "nif=500900900\r\n";
    if (!tipo.isNull())
        text += "tipo=" + tipo.toUtf8() + "\r\n";
    if (!dt.isNull())
        text += "dt=" + dt.toUtf8() + "\r\n";
    return text;
}

// Every file under a folder, the lock and journals included, with its bytes.
inline QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    QMap<QString, QByteArray> out;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(base.relativeFilePath(path), ReadFile(path));
    }
    return out;
}

// Another program holding a company open: it keeps the company's lock file locked until it is killed.
class OtherProgram
{
public:
    explicit OtherProgram(const QString &folder)
        : OtherProgram(CompanyLock::LockPath(folder), 0)
    {
        EXPECT_FALSE(CompanyLock::IsFree(folder));
    }
    // Another program holding the lock of this file (a restore's journal).
    static std::unique_ptr<OtherProgram> Holding(const QString &file) { return std::unique_ptr<OtherProgram>(new OtherProgram(file, 0)); }
    ~OtherProgram()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    OtherProgram(const QString &file, int)
    {
        m_process.start("python3", {"-c", "import fcntl, sys, time\n"
                                          "f = open(sys.argv[1], 'a')\n"
                                          "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                          "print('locked', flush=True)\n"
                                          "time.sleep(120)\n",
                                    file});
        EXPECT_TRUE(m_process.waitForReadyRead(30000));
    }

    QProcess m_process;
};

class BackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteInstallation();
        Globals().ProgramConfig = std::make_unique<TKTConfig>(QStringLiteral("TOLMAR"));
        SetPrompter(RecordingPrompter(shown, answers));
        env.now = [this] { return clock; };
        env.renameFolder = BackupEnvironment::System().renameFolder;
        env.freeSpace = BackupEnvironment::System().freeSpace;
        OpenControl("data");
        target = SandboxDir() + "/media/pen";
        QDir().mkpath(target);
    }

    void TearDown() override
    {
        control.reset();
        Globals().ProgramConfig.reset();
        SetPrompter(Prompter::Desktop());
        Installation::Reload();
    }

    void OpenControl(const QString &name)
    {
        control.reset();
        dataFolder = SandboxDir() + "/" + name + "/";
        control = std::make_unique<TEControl>(dataFolder);
        control->CompanySchemaSource = TestCompanySchema();
        // Restores are for administrators.
        ASSERT_TRUE(control->Login("admin", kInitialAdminPassword));
    }

    // The company moved on after its backup: only its first documents are left.
    void KeepDocuments(const QString &folder, int documents)
    {
        SqlConnection db("KEEP", folder, "empresa.db");
        db.Exec("DELETE FROM FAC WHERE Numero > ?", {documents});
    }

    // A non-administrator logged in.
    void LogInAsClerk()
    {
        AddClerk(*control, "rita", "guia");
        ASSERT_TRUE(control->Login("rita", "guia"));
        ASSERT_FALSE(control->IsAdmin());
    }

    // A company with documents in its database, files in sub-folders (one with a name outside
    // ASCII, one hidden) and side files that never go into an archive.
    QString MakeCompany(const QString &code = "ALFA", const QString &nome = "Alfa Lda", int documents = 300)
    {
        control->CreateCompany(nome, "COMERCIAL", code, "500100200");
        const QString folder = control->CompanyFolder(code);
        {
            SqlConnection db("FILL_" + code, folder, "empresa.db");
            SqlTransaction transaction(db);
            for (int i = 1; i <= documents; ++i)
                db.Exec("INSERT INTO FAC (Tipo, Numero, Data, usr_status) VALUES ('FAC', ?, '2013-05-02', ?)",
                        {i, QString::fromLatin1(RandomBytes(20).toHex())});
            transaction.Commit();
        }
        WriteFile(folder + "docs/fatura 1.pdf", RandomBytes(20000));
        WriteFile(folder + "docs/orçamento.txt", "texto\r\n");
        WriteFile(folder + ".hidden", "h");
        WriteFile(folder + "docs/antigo.db-journal", "not for the archive");
        return folder;
    }

    int Documents(const QString &folder)
    {
        SqlConnection db("COUNT", folder, "empresa.db");
        return db.SelectValue("SELECT COUNT(*) FROM FAC").toInt();
    }

    QString Backup(const QString &code = "ALFA")
    {
        BackupService service(*control, env);
        const QString file = BackupService::BackupFileName(target, code, clock, false);
        service.MakeBackup(code, file, true);
        return file;
    }

    QString Restore(const QString &file)
    {
        BackupService service(*control, env);
        return service.RestoreBackup(file);
    }

    // Folders beside the companies that a backup or restore may make for its own use.
    QStringList SideFolders() const
    {
        return QDir(dataFolder).entryList(QStringList{".*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Journals of restores left beside the companies.
    QStringList Journals() const
    {
        return QDir(dataFolder).entryList(QStringList{".swap-*"}, QDir::Files | QDir::Hidden);
    }

    QStringList Companies() const
    {
        QStringList out;
        for (const QVariantList &row : control->Database().Select("SELECT id FROM E ORDER BY id"))
            out << row.at(0).toString();
        return out;
    }

    QStringList shown;
    std::deque<bool> answers;
    QDateTime clock{QDate(2013, 5, 2), QTime(14, 7, 31)};
    BackupEnvironment env;
    std::unique_ptr<TEControl> control;
    QString dataFolder;
    QString target;
};

} // namespace tolmar::test
