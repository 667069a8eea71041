#pragma once

#include <QString>

namespace tolmar {

// The remembered web-service password (company setting ws\pw), kept encrypted with AES-256-GCM
// under a random key of the user, in a file only the user can read ("transportws.key" in the
// user's application folder, made on first use). A packed value of older versions is still read.
class SaftWsSecret
{
public:
    // keyFolder: where the key file lives; empty: the user's application folder.
    explicit SaftWsSecret(QString keyFolder = QString());

    // The stored form of a password; "" for "".
    QString Protect(const QString &password) const;
    // The password of a stored value; "" when it is empty or does not decrypt (another user's,
    // a changed key, a damaged text): no remembered password.
    QString Unprotect(const QString &stored) const;

    QString KeyFile() const;

private:
    QByteArray Key(bool create) const;

    QString m_folder;
};

} // namespace tolmar
