#pragma once

#include <QString>

namespace tolmar {

// The Qor service's form of a password: Base64 of the MD5 of its Windows-1252 bytes (UTF-8 when a
// character has none there), as the service stores it.
QString QorPasswordForm(const QString &password);

// Logs the user in at the Qor service and answers the user's full name. The caller passes the
// password in lower case. Every failure is raised again with the message the login dialog shows.
QString LoginViaQor(const QString &user, const QString &lowerPassword);

} // namespace tolmar
