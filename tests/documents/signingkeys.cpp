/*
 * Runs the openssl tool to make throw-away signing keys and to check signatures independently of
 * the program's own signer. A test makes a key, installs its PEM file and password so that the
 * program signs with it, and later verifies the results against the public key file of the same
 * key. The calls to the tool share one runner, which reports failure through the exit code instead
 * of throwing. The installed key is state shared through installation.ini, so the latest one
 * installed is in force.
 */
#include "signingkeys.h"

#include "installation.h"
#include "sandbox.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace tolmar::test {

OpenSslRun RunOpenSsl(const QStringList &arguments, const QString &workingFolder)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral("openssl"), arguments);
    OpenSslRun run;
    // False both when openssl could not be started and when it is still running after 60 seconds.
    // The caller then gets the default exit code of -1.
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "openssl did not run: " << arguments.join(' ').toStdString();
        return run;
    }
    // A crashed process has no meaningful exit code, so it is reported as -1 and cannot pass for
    // success.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll();
    return run;
}

SigningKey MakeSigningKey(const QString &folder, const QString &keyType, const QString &password)
{
    QDir().mkpath(folder);
    SigningKey key;
    key.password = password;
    key.certificateFile = folder + QStringLiteral("/cert.pem");
    key.keyFile = folder + QStringLiteral("/key.pem");
    key.pemFile = folder + QStringLiteral("/signing.pem");
    key.publicKeyFile = folder + QStringLiteral("/public.pem");
    // The password goes through a file, so it never shows on a command line.
    const QString passFile = WriteFile(folder + QStringLiteral("/pass.txt"), password.toUtf8());
    QStringList args{"req", "-x509", "-newkey", keyType, "-keyout", key.keyFile, "-out", key.certificateFile,
                     "-days", "2", "-subj", "/CN=tolmar test signer", "-passout", "file:" + passFile};
    // "rsa:1024" carries its size in the argument, but "ec" says nothing about the curve, which
    // openssl needs to be told.
    if (keyType == QLatin1String("ec"))
        args << "-pkeyopt" << "ec_paramgen_curve:prime256v1";
    OpenSslRun run = RunOpenSsl(args);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The public key is taken from the certificate, so this step needs no password; -noout keeps
    // the certificate itself out of the file.
    run = RunOpenSsl({"x509", "-in", key.certificateFile, "-pubkey", "-noout", "-out", key.publicKeyFile});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    QFile::remove(passFile);
    // The certificate comes first, then the key, which is still encrypted with the password.
    WriteFile(key.pemFile, ReadFile(key.certificateFile) + ReadFile(key.keyFile));
    // The signer refuses key files that other accounts can read.
    for (const QString &file : {key.pemFile, key.keyFile, key.certificateFile})
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return key;
}

QString RandomPassword()
{
    // Two 64-bit numbers, each padded to 16 hexadecimal digits, make 35 characters with the
    // prefix. They are letters, digits and a hyphen, so the password can stand unquoted in
    // installation.ini.
    return QStringLiteral("pw-%1%2")
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

void InstallSigningKey(const QString &pemFile, const QString &password)
{
    WriteFile(SandboxProgramDir() + QStringLiteral("/installation.ini"),
              ("SigningKeyFile=" + pemFile + "\r\nSigningKeyPassword=" + password + "\r\n").toUtf8());
    Installation::Reload();
}

bool VerifiedByOpenSsl(const QString &publicKeyFile, const QByteArray &message, const QString &signatureBase64)
{
    // The file names are fixed, so a call overwrites the files of the one before; two checks must
    // not run at once in the same sandbox.
    const QString folder = SandboxDir() + QStringLiteral("/verify");
    const QString messageFile = WriteFile(folder + QStringLiteral("/message"), message);
    const QString signatureFile =
        WriteFile(folder + QStringLiteral("/signature"), QByteArray::fromBase64(signatureBase64.toLatin1()));
    const OpenSslRun run = RunOpenSsl(
        {"dgst", "-sha1", "-verify", publicKeyFile, "-signature", signatureFile, messageFile});
    // Success needs both the exit code and the text, so an openssl that could not run counts as
    // not verified.
    return run.exitCode == 0 && run.output.contains("Verified OK");
}

} // namespace tolmar::test
