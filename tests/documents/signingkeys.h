#pragma once

// Throw-away signing keys made with the openssl command-line tool, and the same tool as the outside
// check of every signature.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tolmar::test {

struct OpenSslRun
{
    int exitCode = -1;
    QByteArray output;  // standard output and error together
};

OpenSslRun RunOpenSsl(const QStringList &arguments, const QString &workingFolder = QString());

// A PEM file with a self-signed certificate and its private key protected by the password, and the
// public key in a file of its own. keyType is an openssl "-newkey" argument ("rsa:1024", "ec").
struct SigningKey
{
    QString pemFile;
    QString publicKeyFile;
    QString certificateFile;  // the certificate alone
    QString keyFile;          // the protected key alone
    QString password;
};

SigningKey MakeSigningKey(const QString &folder, const QString &keyType, const QString &password);

// A random password of the kind an installation would hold.
QString RandomPassword();

// Writes installation.ini next to the (sandbox) program with SigningKeyFile and SigningKeyPassword
// and makes the installation read it again.
void InstallSigningKey(const QString &pemFile, const QString &password);

// openssl dgst -sha1 -verify <public key> -signature <signature> <message bytes>
bool VerifiedByOpenSsl(const QString &publicKeyFile, const QByteArray &message, const QString &signatureBase64);

} // namespace tolmar::test
