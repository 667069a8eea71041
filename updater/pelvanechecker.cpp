/*
 * Asks the update server which version it offers, downloads that package and hands it to
 * verification and installation. Execute has to run first, because it records the installed and
 * the offered version that OffersNewer compares and doInstall passes on. doDownload then leaves
 * the package at PackagePath and its manifest and signature in m_proof, where doInstall picks them
 * up. Execute turns failures into a result text, while doDownload and doInstall throw.
 */
#include "pelvanechecker.h"

#include "installation.h"
#include "packageinstaller.h"
#include "pelvaneerror.h"
#include "pelvanefileversion.h"
#include "pelvanehttp.h"
#include "programfolder.h"
#include "systemfacts.h"
#include "updatequery.h"

#include <QFile>
#include <QUrl>

namespace tolmar {

namespace {

const QByteArray kCheckAgent = QByteArrayLiteral("brenquistaServiceUpdater");
const QByteArray kDownloadAgent = QByteArrayLiteral("TKTPelvaneChecker");

// Raised by BaseAddress in two settings: within Execute it ends up as the result "EXCEPTION", from
// doDownload it reaches the caller.
TOLMAR_DECLARE_EXCEPTION(EKTPelvaneSettings, Exception)

QUrl ServerUrl(const QString &base, const QByteArray &rest)
{
    // `rest` must already be percent-encoded, as it is appended byte for byte. No "/" is added: a
    // base ending in "upd/" with "x.pkg" gives "upd/x.pkg", one ending in "upd" gives "updx.pkg".
    return QUrl::fromEncoded(QUrl(base).toEncoded() + rest, QUrl::StrictMode);
}

// The manifest or its signature: absent when the server has none.
QByteArray FetchSmall(const QUrl &url)
{
    const PelvaneHttpResult result = PelvaneGet(url, kDownloadAgent);
    // An unsuccessful request gives an empty array and no error here; VerifyPackage later refuses
    // an empty manifest or signature.
    return result.ok ? result.body : QByteArray();
}

} // namespace

TKTPelvaneChecker::TKTPelvaneChecker(QString exename, QString appid, QString customUN)
    : m_exename(std::move(exename))
    , m_appid(std::move(appid))
    , m_customUN(std::move(customUN))
{
}

QString TKTPelvaneChecker::Folder() const
{
    return m_folder.isEmpty() ? ProgramFolder() : m_folder;
}

void TKTPelvaneChecker::Report(const QString &text, qint64 progress) const
{
    if (OnProgress)
        OnProgress(text, progress);
}

QString TKTPelvaneChecker::BaseAddress() const
{
    const QString base = Installation::Current().UpdaterBaseAddress();
    if (base.isEmpty())
        throw EKTPelvaneSettings(QStringLiteral("no update server is set (UpdaterBaseAddress in installation.ini)"));
    const QUrl url(base, QUrl::StrictMode);
    // QUrl lowercases the scheme, so "HTTP" passes too. The host test catches text that parses as
    // a URL but names no server.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty())
        throw EKTPelvaneSettings(QStringLiteral("the update server address is not an http or https folder: ") + base);
    return base;
}

QString TKTPelvaneChecker::PackagePath() const
{
    return Folder() + QLatin1Char('/') + m_appid + QStringLiteral(".zip");
}

void TKTPelvaneChecker::Execute()
{
    QUrl url;
    try {
        m_appversion = PelvaneFileVersion(Folder() + QLatin1Char('/') + m_exename);
        // Set ahead of the request, so that a reply that is not ok simply returns with it. A throw
        // in this first block replaces it with "EXCEPTION".
        m_resvalue = QStringLiteral("ERROR");
        UpdateRequestFields fields;
        fields.sys = OsVersionName();
        fields.cname = HostName();
        fields.un = m_customUN.isEmpty() ? LogonUserName() : m_customUN;
        fields.hds = RootVolumeId();
        fields.exe = m_exename;
        fields.id = m_appid;
        fields.appver = m_appversion;
        const QByteArray query =
            BuildUpdateQuery(BootTickCount(), fields, UpdateValueRules::BlanksAsDashesNoParensOrCommas);
        url = ServerUrl(BaseAddress(), QByteArrayLiteral("pelvane.php?") + query);
        if (!url.isValid())
            throw EKTPelvaneSettings(QStringLiteral("invalid check address"));
    } catch (...) {
        m_resvalue = QStringLiteral("EXCEPTION");
        return;
    }

    try {
        Report(QStringLiteral("Contacting update server..."), 0);
        const PelvaneHttpResult result = PelvaneGet(url, kCheckAgent);
        if (!result.ok)
            return;
        Report(QString(), 0);
        m_newversion = VersionReplyValue(VersionReplyLines(result.body));
        if (m_newversion.isEmpty())
            m_resvalue = QStringLiteral("UNKNOWN");
        else
            m_resvalue = m_newversion == m_appversion ? QStringLiteral("UPDATED") : QStringLiteral("UPDATEREQUIRED");
    } catch (...) {
        // A failure while asking leaves "ERROR"; the check never raises.
    }
}

void TKTPelvaneChecker::doDownload()
{
    const QString target = PackagePath();
    const QString part = target + QStringLiteral(".part");
    // The results of an earlier download are cleared before anything below can throw, so a failed
    // attempt does not leave an old proof or byte count behind.
    QFile::remove(target);
    QFile::remove(part);
    m_proof = PackageProof();
    m_totalbytes = 0;

    const QString base = BaseAddress();
    const QByteArray package = QUrl::toPercentEncoding(m_appid) + QByteArrayLiteral(".pkg");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EKTPelvane(QStringLiteral("update package download failed: 0: ") + out.errorString());
    const PelvaneHttpResult result = PelvaneGet(
        ServerUrl(base, package), kDownloadAgent, &out,
        [this](qint64 block) {
            // `block` is added to a running total: blocks of 1000 and 500 bytes report 1000 and
            // then 1500.
            m_totalbytes += block;
            Report(QStringLiteral("Downloading (%1 bytes)").arg(m_totalbytes), m_totalbytes);
        },
        kPelvanePackageLimit);
    // Buffered bytes may fail to reach the disk only at this point, so the flush counts as part of
    // the download. If it fails, the message carries the file's error text in place of the
    // server's.
    const bool written = out.flush();
    out.close();
    if (!result.ok || !written) {
        QFile::remove(part);
        throw EKTPelvane(QStringLiteral("update package download failed: %1: %2")
                             .arg(result.status)
                             .arg(written ? result.statusText : out.errorString()));
    }
    m_proof.manifest = FetchSmall(ServerUrl(base, package + QByteArrayLiteral(".manifest")));
    m_proof.signature = FetchSmall(ServerUrl(base, package + QByteArrayLiteral(".manifest.sig")));
    Report(QStringLiteral("Download done"), 0);
    // The package gets its final name only once it is complete. QFile::rename does not overwrite,
    // so the target must be gone first.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw EKTPelvane(QStringLiteral("update package download failed: 0: cannot write ") + target);
    }
}

bool TKTPelvaneChecker::OffersNewer() const
{
    // An offered text that is not a dotted number orders lowest, so it counts as not newer.
    return CompareVersions(m_newversion, m_appversion) > 0;
}

void TKTPelvaneChecker::doInstall(bool olderAllowed)
{
    const QString package = PackagePath();
    try {
        // The manifest has to name the very version Execute was told. If the server publishes
        // another release between check and download, the package is refused and a new check is
        // needed.
        VerifyPackage(package, m_proof, Installation::Current().PackageVerificationKey(),
                      {m_appid, m_newversion, m_appversion, olderAllowed});
        PackageInstallOptions options;
        options.folder = Folder();
        options.password = Installation::Current().PackagePassword();
        options.executables = QStringList{m_exename, QStringLiteral("pelvane")};
        InstallPackage(package, options);
    } catch (...) {
        QFile::remove(package);
        // The bare throw keeps the exception's own type, which the handlers in RunPelvane depend
        // on to show its message.
        throw;
    }
    QFile::remove(package);
}

} // namespace tolmar
