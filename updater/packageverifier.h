#pragma once

#include <QByteArray>
#include <QString>

namespace tolmar {

// The authenticity proof of an update package: beside "<appid>.pkg" the server publishes
// "<appid>.pkg.manifest", lines "appid=", "version=" and "sha256=" (the package's SHA-256 in hex),
// and "<appid>.pkg.manifest.sig", the manifest's raw Ed25519 signature. The package is trusted
// only when the signature verifies with the installation's public key and the manifest names
// this application, the version the server announced and the package's own bytes. Binding the
// version stops a replay of an older, validly signed package; binding the hash ties the package.
struct PackageProof
{
    QByteArray manifest;
    QByteArray signature;
};

// What the package must be: for this application, of the version the server announced, and newer
// than the installed one unless the user chose to go back to an older release.
struct PackageExpectation
{
    QString appid;
    QString version;
    QString installedVersion;
    bool olderAllowed = false;
};

// Raises EKTPelvane "update package verification failed: " + the reason unless the package file
// passes. `keyFile` is the PEM public key (empty: none configured). Touches nothing.
void VerifyPackage(const QString &packagePath, const PackageProof &proof, const QString &keyFile,
                   const PackageExpectation &expected);

} // namespace tolmar
