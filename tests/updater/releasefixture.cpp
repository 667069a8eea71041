/*
 * Builds signed update packages and serves them from a local server, so a test can run the updater
 * against a release of its own making. Package bytes come from libzip or the zip tool, then
 * Publish derives a manifest from them, signs it through openssl and files all three under
 * "/upd/". SetUp ties the installation to the server by writing its settings and the release
 * public key into the program folder. Keys are made once and shared by the tests, while the served
 * files belong to each fixture object.
 */
#include "releasefixture.h"

#include "installation.h"
#include "sandbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

#include <memory>

namespace tolmar::test {

namespace {

// Runs a tool to its end; a failure fails the test.
void Run(const QString &program, const QStringList &arguments, const QString &workingDir = QString())
{
    QProcess process;
    process.setWorkingDirectory(workingDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A tool that cannot start, runs past 30 seconds, crashes or exits nonzero ends here.
    // ADD_FAILURE does not stop the test, so callers go on and read whatever output file there is.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                      << process.readAll().toStdString();
}

// The folder lives until the program exits and takes the key files with it, as SigningKey holds
// only their paths.
QTemporaryDir &KeyFolder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tolmar-keys-XXXXXX"));
    return folder;
}

// The private key must come first, since the second openssl call derives the public one from its
// file.
SigningKey MakeKey(const QString &name)
{
    SigningKey key;
    key.privatePem = KeyFolder().filePath(name + QStringLiteral(".pem"));
    key.publicPem = KeyFolder().filePath(name + QStringLiteral(".pub.pem"));
    Run(QStringLiteral("openssl"), {"genpkey", "-algorithm", "ed25519", "-out", key.privatePem});
    Run(QStringLiteral("openssl"), {"pkey", "-in", key.privatePem, "-pubout", "-out", key.publicPem});
    return key;
}

} // namespace

QByteArray ZipWithLibzip(const QList<PackageEntry> &entries, bool encrypt, bool store)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.zip"));
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        ADD_FAILURE() << "zip_open " << error;
        return {};
    }
    for (const PackageEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (entry.directory) {
            index = zip_dir_add(zip, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // zip_source_buffer does not copy: the entry's bytes live until zip_close.
            zip_source_t *source = zip_source_buffer(zip, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
            // With the overwrite flag a repeated name replaces the earlier entry instead of
            // failing, so the last one wins.
            index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index >= 0 && store)
                zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
            // A symlink's data is its target path, and it stays unencrypted even when `encrypt` is
            // true.
            if (index >= 0 && encrypt && !entry.symlink)
                zip_file_set_encryption(zip, zip_uint64_t(index), ZIP_EM_AES_256, kPackagePassword.toUtf8().constData());
        }
        if (index < 0) {
            ADD_FAILURE() << "zip add " << entry.name.toStdString() << ": " << zip_strerror(zip);
            continue;
        }
        // Unix modes sit in the upper 16 bits: a regular file of 0755 is 0100755, or 0x81ED,
        // stored as 0x81ED0000. PlanEntries shifts it back down. Entries marked as DOS give it
        // mode 0, so nothing there says that the file runs.
        if (entry.symlink)
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
        else if (entry.unixMode >= 0)
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t((entry.directory ? S_IFDIR : S_IFREG) | entry.unixMode) << 16);
        else
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, 0);
    }
    // libzip reads the entry buffers and writes the archive only now. A failed close leaves the
    // handle open, hence the discard.
    if (zip_close(zip) != 0) {
        ADD_FAILURE() << "zip_close: " << zip_strerror(zip);
        zip_discard(zip);
        return {};
    }
    return ReadFile(path);
}

QByteArray ZipWithZipTool(const QList<PackageEntry> &entries)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("files"));
    QStringList names;
    for (const PackageEntry &entry : entries) {
        const QString path = root + QLatin1Char('/') + entry.name;
        WriteFile(path, entry.data);
        // With -1 the file keeps the mode it was created with. The symlink and directory flags are
        // not looked at here.
        if (entry.unixMode >= 0)
            ::chmod(QFile::encodeName(path).constData(), mode_t(entry.unixMode));
        names << entry.name;
    }
    const QString zipPath = dir.filePath(QStringLiteral("p.zip"));
    // Running inside `root` keeps the entry names relative, just as the list gives them.
    Run(QStringLiteral("zip"), QStringList{"-q", "-P", kPackagePassword, zipPath} + names, root);
    return ReadFile(zipPath);
}

const SigningKey &ReleaseKey()
{
    static const SigningKey key = MakeKey(QStringLiteral("release"));
    return key;
}

const SigningKey &OtherKey()
{
    static const SigningKey key = MakeKey(QStringLiteral("other"));
    return key;
}

// -rawin hands openssl the message itself, not a digest of it, and both pass through files in a
// folder that is gone on return.
QByteArray Sign(const SigningKey &key, const QByteArray &message)
{
    QTemporaryDir dir;
    const QString in = WriteFile(dir.filePath(QStringLiteral("m")), message);
    const QString out = dir.filePath(QStringLiteral("m.sig"));
    Run(QStringLiteral("openssl"), {"pkeyutl", "-sign", "-rawin", "-inkey", key.privatePem, "-in", in, "-out", out});
    return ReadFile(out);
}

QByteArray Manifest(const QString &appid, const QString &version, const QByteArray &package)
{
    return "appid=" + appid.toUtf8() + "\nversion=" + version.toUtf8() + "\nsha256="
        + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + "\n";
}

// The literal is split after \x7f because the E would otherwise be read as another hex digit. The
// marker starts at byte 3021 (21 + 3000) and the version at 3041, ended by a zero byte.
QByteArray ExecutableOfVersion(const QString &version)
{
    return QByteArray("\x7f" "ELF pretend program ") + QByteArray(3000, 'x') + "\001TOLMAR-FILEVERSION\002"
        + version.toLatin1() + '\0' + QByteArray(500, 'y');
}

// Keys are relative paths, so states of different folders can be compared. lstat does not follow
// links: a link or folder gets the placeholder text, with its own mode bits.
QMap<QString, QPair<QByteArray, int>> FolderState(const QString &folder)
{
    QMap<QString, QPair<QByteArray, int>> state;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info;
        ::lstat(QFile::encodeName(path).constData(), &info);
        state.insert(QDir(folder).relativeFilePath(path),
                     {S_ISREG(info.st_mode) ? ReadFile(path) : QByteArray("<not a file>"), int(info.st_mode & 07777)});
    }
    return state;
}

void UpdateServerTest::SetUp()
{
    QFile::copy(ReleaseKey().publicPem, Prog() + QStringLiteral("/release-key.pem"));
    UseServerAddress(ServerAddress());
    // The maps are read at each request, so replies set after SetUp take effect at once. A path
    // not served gets 404.
    m_server.SetReplier([this](const HttpRequest &request) {
        if (request.path == "/upd/pelvane.php")
            return m_versionReply;
        return m_files.value(request.path, HttpReply::Status(404, "not here"));
    });
}

void UpdateServerTest::TearDown()
{
    Installation::Reload();
}

QString UpdateServerTest::Prog() const
{
    return SandboxProgramDir();
}

QString UpdateServerTest::ServerAddress() const
{
    return m_server.BaseUrl() + QStringLiteral("/upd/");
}

// The reload must follow the write, or the installation would keep the settings it had read
// before. The key name is relative and matches the copy made in SetUp.
void UpdateServerTest::UseServerAddress(const QString &address)
{
    WriteFile(Prog() + QStringLiteral("/installation.ini"),
              "UpdaterBaseAddress=" + address.toUtf8() + "\nPackageVerificationKey=release-key.pem\n");
    Installation::Reload();
}

void UpdateServerTest::WriteAppIni(const QByteArray &text)
{
    WriteFile(Prog() + QStringLiteral("/app.ini"), text);
}

// The same manifest bytes are served and signed. A later Serve of one name, such as
// "app.pkg.manifest" for appid "app", replaces just that part of the release.
void UpdateServerTest::Publish(const QString &appid, const QString &version, const QByteArray &package)
{
    const QByteArray manifest = Manifest(appid, version, package);
    Serve(appid.toUtf8() + ".pkg", HttpReply::Ok(package));
    Serve(appid.toUtf8() + ".pkg.manifest", HttpReply::Ok(manifest));
    Serve(appid.toUtf8() + ".pkg.manifest.sig", HttpReply::Ok(Sign(ReleaseKey(), manifest)));
}

void UpdateServerTest::Serve(const QByteArray &name, const HttpReply &reply)
{
    m_files.insert("/upd/" + name, reply);
}

// Matching the end tells the parts apart: ".pkg" does not find requests for ".pkg.manifest".
QList<HttpRequest> UpdateServerTest::RequestsTo(const QByteArray &pathEnd) const
{
    QList<HttpRequest> found;
    for (const HttpRequest &request : m_server.Requests()) {
        if (request.path.endsWith(pathEnd))
            found << request;
    }
    return found;
}

} // namespace tolmar::test
