#pragma once

#include <QByteArray>
#include <QString>

namespace tolmar {

// A secret kept in a setting (a remembered password), encrypted with AES-256-GCM under a random
// key of the user, in a file only the user can read ("transportws.key" in the user's application
// folder, made on first use; every secret of the user shares it). Each value is bound to the name
// of its setting: a text copied into another setting does not decrypt there.
class SettingSecret
{
public:
    // keyFolder: where the key file lives; empty: the user's application folder.
    explicit SettingSecret(QString settingName, QString keyFolder = QString());

    // The stored form of a secret; "" for "" (and when no key can be made: never in the clear).
    QString Protect(const QString &secret) const;
    // The secret of a stored form; "" when it is empty, not a stored form, or does not decrypt
    // (another user's, a changed key, a damaged text).
    QString Unprotect(const QString &stored) const;
    // Whether a text is a stored form (as opposed to an older plain or packed value).
    static bool IsProtected(const QString &stored);

    QString KeyFile() const;

private:
    QByteArray Key(bool create) const;

    QByteArray m_aad;
    QString m_folder;
};

} // namespace tolmar
