#pragma once

#include "localhttpserver.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <gtest/gtest.h>

namespace tolmar::test {

// One entry of a package a test builds.
struct PackageEntry
{
    QString name;
    QByteArray data;
    int unixMode = -1; // the permission bits; -1: no Unix attributes, as a zip made on Windows
    bool symlink = false;
    bool directory = false;
};

inline const QString kPackagePassword = QStringLiteral("8273");

// A package made with libzip; file entries encrypted with the password (AES, the strongest this
// libzip writes) unless `encrypt` is false, and stored uncompressed when `store` is true.
QByteArray ZipWithLibzip(const QList<PackageEntry> &entries, bool encrypt = true, bool store = false);
// A package made by the `zip -P <password>` tool over a folder of the entries (old PKWARE
// encryption, as the packages already published).
QByteArray ZipWithZipTool(const QList<PackageEntry> &entries);

// An Ed25519 key pair made by `openssl genpkey`, kept for the whole test program.
struct SigningKey
{
    QString privatePem;
    QString publicPem;
};
const SigningKey &ReleaseKey();
const SigningKey &OtherKey();
// The raw signature of `openssl pkeyutl -sign -rawin`.
QByteArray Sign(const SigningKey &key, const QByteArray &message);
// The manifest of a package.
QByteArray Manifest(const QString &appid, const QString &version, const QByteArray &package);

// An executable of the given file version: the marker our builds embed, inside other bytes.
QByteArray ExecutableOfVersion(const QString &version);

// Every file and folder under `folder` (hidden ones too) with its bytes and permission bits.
QMap<QString, QPair<QByteArray, int>> FolderState(const QString &folder);

// An update server on 127.0.0.1 and an installation that uses it: installation.ini names the
// server's folder "/upd/" and the release key (a PEM file next to the program).
class UpdateServerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

public:
    QString Prog() const;
    // The server's update folder, "http://127.0.0.1:<port>/upd/".
    QString ServerAddress() const;
    // The installation with this update folder and the release key.
    void UseServerAddress(const QString &address);
    void WriteAppIni(const QByteArray &text);
    // What /upd/pelvane.php answers.
    void SetVersionReply(const HttpReply &reply) { m_versionReply = reply; }
    // Serves "/upd/<appid>.pkg" with its manifest and signature as a release of that version.
    void Publish(const QString &appid, const QString &version, const QByteArray &package);
    // Serves (or with an empty body, stops serving) one file under /upd/.
    void Serve(const QByteArray &name, const HttpReply &reply);
    void Unserve(const QByteArray &name) { m_files.remove("/upd/" + name); }
    // The requests whose path ends with this text.
    QList<HttpRequest> RequestsTo(const QByteArray &pathEnd) const;

    LocalHttpServer m_server;
    HttpReply m_versionReply = HttpReply::Ok("version=2.0.0.0\r\n");
    QMap<QByteArray, HttpReply> m_files;
};

} // namespace tolmar::test
