/*
 * Turns a password text into a string that carries its own rounds and salt, and checks a text
 * against such a string. Hashing and verifying share Derive, so equal text, salt and rounds give
 * equal bytes. Reading goes through Parse, which rejects a malformed string before any costly
 * derivation starts.
 */
#include "passwordhash.h"

#include "ktexception.h"

#include <QByteArray>
#include <QStringList>

#include <atomic>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tolmar {

const QString kPasswordHashMarker = QStringLiteral("$pbkdf2-sha256$");

namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A stored form with more rounds than this is not ours: refusing it keeps a damaged row from
// stalling a login for minutes.
constexpr int kMaxIterations = 100'000'000;

// Atomic, so that derivations in different threads do not lose counts.
std::atomic<quint64> g_roundsSpent{0};

QByteArray Derive(const QByteArray &text, const QByteArray &salt, int iterations)
{
    // Counted before the work, so a derivation that fails is included.
    g_roundsSpent += static_cast<quint64>(iterations);
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(text.constData(), int(text.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        throw Exception(QStringLiteral("PBKDF2 failed"));
    return out;
}

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// Can leave its output partly filled when it returns false; callers read it only after true.
bool Parse(const QString &stored, Parsed &parsed)
{
    if (!IsPasswordHash(stored))
        return false;
    // The Base64 alphabet has no "$", so a whole form splits into exactly rounds, salt and hash.
    const QStringList parts = stored.mid(kPasswordHashMarker.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    parsed.iterations = parts.at(0).toInt(&ok);
    if (!ok || parsed.iterations < 1 || parsed.iterations > kMaxIterations)
        return false;
    // Strict decoding: the default would skip foreign characters and turn a damaged text into
    // other bytes.
    const auto salt = QByteArray::fromBase64Encoding(parts.at(1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The salt may have any length above zero, but the hash must match the length Derive produces.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    parsed.salt = salt.decoded;
    parsed.hash = hash.decoded;
    return true;
}

} // namespace

bool IsPasswordHash(const QString &stored)
{
    return stored.startsWith(kPasswordHashMarker);
}

QString HashPassword(const QString &protectedText, int iterations)
{
    if (iterations < 1)
        iterations = 1;
    QByteArray salt(kSaltBytes, '\0');
    // Without random bytes no hash is made, rather than one with a predictable salt.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        throw Exception(QStringLiteral("No random bytes for a password salt"));
    const QByteArray hash = Derive(protectedText.toUtf8(), salt, iterations);
    return kPasswordHashMarker + QString::number(iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64())
        + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

bool VerifyPasswordHash(const QString &stored, const QString &protectedText)
{
    Parsed parsed;
    if (!Parse(stored, parsed))
        return false;
    return ConstantTimeEquals(Derive(protectedText.toUtf8(), parsed.salt, parsed.iterations), parsed.hash);
}

int PasswordHashIterations(const QString &stored)
{
    Parsed parsed;
    return Parse(stored, parsed) ? parsed.iterations : 0;
}

QString UnmatchablePasswordHash(int iterations)
{
    // An all-zero digest: finding a text whose PBKDF2 gives it is as hard as inverting SHA-256.
    static const QString salt = QString::fromLatin1(QByteArray(kSaltBytes, '\x5a').toBase64());
    static const QString hash = QString::fromLatin1(QByteArray(kHashBytes, '\0').toBase64());
    // The bounds match those of Parse, so verification reaches the derivation instead of returning
    // early; a request for 0 rounds becomes 1.
    return kPasswordHashMarker + QString::number(qBound(1, iterations, kMaxIterations)) + QLatin1Char('$') + salt
        + QLatin1Char('$') + hash;
}

quint64 PasswordRoundsSpent()
{
    return g_roundsSpent.load();
}

bool ConstantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // Different lengths are refused at once, so the timing hides the content but not the size.
    // CRYPTO_memcmp needs equal lengths.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace tolmar
