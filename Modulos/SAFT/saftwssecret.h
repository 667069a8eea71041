#pragma once

#include "settingsecret.h"

#include <QString>

namespace tolmar {

// The remembered web-service password (company setting ws\pw), a secret of the user (see
// SettingSecret). A packed value of older versions is still read.
class SaftWsSecret
{
public:
    // keyFolder: where the key file lives; empty: the user's application folder.
    explicit SaftWsSecret(QString keyFolder = QString());

    // The stored form of a password; "" for "".
    QString Protect(const QString &password) const { return m_secret.Protect(password); }
    // The password of a stored value; "" when it is empty or does not decrypt: no remembered password.
    QString Unprotect(const QString &stored) const;

    QString KeyFile() const { return m_secret.KeyFile(); }

private:
    SettingSecret m_secret;
};

} // namespace tolmar
