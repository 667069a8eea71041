/*
 * Prepares the process-wide state in which a benchmark runs the program's code: settings file,
 * program folder, logs and control database. The folder must be written first, because the
 * administrator's password in its settings is the one the later login has to give. Creating a
 * company uses a control database of its own, while logging in leaves one in Globals for the code
 * that follows.
 */
#include "benchprogram.h"

#include "econtrol.h"
#include "globals.h"
#include "installation.h"
#include "ktlog2.h"
#include "programfolder.h"

#include <QFile>
#include <QProcess>

#include <memory>
#include <stdexcept>

namespace tolmar::bench {

namespace {

// Encrypts the key and is repeated in the settings, so that the signer can open it.
const QString kKeyPassword = QStringLiteral("bench-key-password");

bool MakeKey(const QString &folder)
{
    QProcess openssl;
    // The arguments go to openssl as a list, without a shell, so a folder name with spaces needs
    // no quoting.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:1024"),
                   QStringLiteral("-sha256"), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=bench"), QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"),
                   QStringLiteral("-out"), folder + QStringLiteral("/cert.pem"), QStringLiteral("-passout"),
                   QStringLiteral("pass:") + kKeyPassword});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    // The signing file holds the certificate followed by the encrypted private key, joined from
    // the two files openssl wrote.
    QFile pem(folder + QStringLiteral("/signing.pem"));
    QFile cert(folder + QStringLiteral("/cert.pem")), key(folder + QStringLiteral("/key.pem"));
    if (!pem.open(QIODevice::WriteOnly) || !cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    pem.write(cert.readAll());
    pem.write(key.readAll());
    // The signer refuses a key file that other accounts can read.
    return pem.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

bool WriteProgramFolder(const QString &folder, const QString &adminPassword, const QByteArray &extraSettings)
{
    QFile ini(folder + QStringLiteral("/installation.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    // The extra settings are appended as they are, so they must be whole lines.
    ini.write("InitialAdminPassword=" + adminPassword.toUtf8() + "\r\nPasswordIterations=1000\r\n" + extraSettings);
    // QFile may hold the text in its buffer until it is closed, so this must come before the
    // reload.
    ini.close();
    SetProgramFolder(folder);
    Installation::Reload();
    SetupLogPaths(folder, QStringLiteral("tolmar"));
    return true;
}

QString CreateBenchCompany(const QString &dataFolder)
{
    TEControl control(dataFolder);
    return control.CreateCompany(QStringLiteral("Bench"), QStringLiteral("COMERCIAL"), QString(),
                                 QStringLiteral("501234567"));
}

void LogInBenchAdministrator(const QString &dataFolder, const QString &adminPassword)
{
    // Replaces the control database held in Globals; the new one stays there even when the login
    // fails and the exception is thrown.
    Globals().ControlDB = std::make_unique<TEControl>(dataFolder);
    if (!Globals().ControlDB->Login(QStringLiteral("admin"), adminPassword))
        throw std::runtime_error("the administrator cannot log in");
}

bool SetUpProgramFolder(const QString &folder, const QString &adminPassword, const QByteArray &extraSettings)
{
    // The chain stops at the first failure. The key comes first because the settings name it, and
    // the logs can be checked only once their paths are set.
    return MakeKey(folder)
           && WriteProgramFolder(folder, adminPassword,
                                 "SigningKeyFile=signing.pem\r\nSigningKeyPassword=" + kKeyPassword.toUtf8() + "\r\n"
                                     + extraSettings)
           && LoggingEnabled();
}

QByteArray LoadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    // Keeps the first three fields: "0.52 0.58 0.59 1/467 12345" becomes "0.52 0.58 0.59".
    return load.open(QIODevice::ReadOnly) ? load.readLine().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

} // namespace tolmar::bench
