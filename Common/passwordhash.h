#pragma once

#include <QString>

namespace tolmar {

// Stored passwords: "$pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>", a PBKDF2-HMAC-SHA256
// of the protected text with a 16-byte random salt. The leading "$" tells it apart from the older
// packed form, whose MIME Base64 text never holds a "$".
extern const QString kPasswordHashMarker;

bool IsPasswordHash(const QString &stored);

// The stored form of a protected text, with a fresh salt.
QString HashPassword(const QString &protectedText, int iterations);

// Whether the text matches a stored form of the new kind; a malformed form never matches.
// The comparison takes the same time wherever the bytes differ.
bool VerifyPasswordHash(const QString &stored, const QString &protectedText);

// The iteration count written in a stored form; 0 when it is not one.
int PasswordHashIterations(const QString &stored);

// A well-formed stored form with the given rounds that no text matches. Verifying against it costs
// what verifying a real one does, so an unknown user name takes as long to refuse as a known one.
QString UnmatchablePasswordHash(int iterations);

// The PBKDF2 rounds this process has computed so far, for tests that compare the work of two paths.
quint64 PasswordRoundsSpent();

// Equality of two byte strings in time independent of where they differ.
bool ConstantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace tolmar
