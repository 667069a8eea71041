/*
 * Encrypts a setting's secret with AES-256-GCM through OpenSSL into a marker followed by Base64
 * text, and decrypts it again. Protect and Unprotect both take the key from Key, but only Protect
 * lets it create a missing one. The packed bytes are nonce, ciphertext and tag in that order, so
 * both methods must change together. Failures give an empty string and no reason.
 */
#include "settingsecret.h"

#include "ktappdata.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tolmar {

namespace {

// Stored values begin with this text, so changing it makes Unprotect return nothing for those
// already saved.
const QLatin1String kMarker("aesgcm1:");
constexpr int kKeySize = 32;
// Twelve bytes is OpenSSL's default nonce length for GCM; another size would need an extra control
// call in both directions.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext NewContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

// Writes a new key file readable by its owner alone; false when another process made it first or
// the folder cannot be written.
bool CreateKeyFile(const QString &path, const QByteArray &key)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL keeps an existing key from being overwritten, which would make every secret saved
    // under it unreadable.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size();
    const bool closed = ::close(fd) == 0;
    // A partial file must go: Key would refuse its size, and O_EXCL would block a new one.
    if (!written || !closed) {
        ::unlink(name.constData());
        return false;
    }
    return true;
}

} // namespace

// The name is authenticated with each value, so renaming a setting makes its stored secret
// undecryptable.
SettingSecret::SettingSecret(QString settingName, QString keyFolder)
    : m_aad(settingName.toUtf8()), m_folder(std::move(keyFolder))
{
    if (m_folder.isEmpty())
        m_folder = TKTAppData::Instance() ? TKTAppData::Instance()->BaseDir()
                                          : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString SettingSecret::KeyFile() const
{
    return QDir(m_folder).filePath(QStringLiteral("transportws.key"));
}

QByteArray SettingSecret::Key(bool create) const
{
    QFile file(KeyFile());
    if (file.open(QIODevice::ReadOnly)) {
        // One byte more than needed is requested so that an overlong file shows: 33 bytes read are
        // refused, 32 accepted. A file of the wrong size yields no key and is not replaced, even
        // when create is true.
        const QByteArray key = file.read(kKeySize + 1);
        return key.size() == kKeySize ? key : QByteArray();
    }
    if (!create)
        return {};
    QDir().mkpath(m_folder);
    QByteArray key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeySize) != 1)
        return {};
    if (CreateKeyFile(KeyFile(), key))
        return key;
    // Made by another instance meanwhile: its key holds.
    return Key(false);
}

QString SettingSecret::Protect(const QString &password) const
{
    if (password.isEmpty())
        return {};
    const QByteArray key = Key(true);
    if (key.isEmpty())
        return {}; // never stored in the clear: not remembered
    const QByteArray plain = password.toUtf8();
    // GCM must not repeat a nonce under one key, so each call draws a new one; the same password
    // therefore gives a different text each time.
    QByteArray nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), kNonceSize) != 1)
        return {};
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(kTagSize, '\0');
    CipherContext ctx = NewContext();
    int len = 0;
    int finalLen = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *iv = reinterpret_cast<const unsigned char *>(nonce.constData());
    // The order is fixed: key and nonce, then the name with a null output buffer, which marks it
    // as authenticated only, then the password. The tag can be fetched only after the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(m_aad.constData()),
                             int(m_aad.size())) != 1
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()), &len,
                             reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()) + len, &finalLen) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        return {};
    // An 8-byte password packs into 12 + 8 + 16 = 36 bytes, which is 48 Base64 characters after
    // the marker.
    return kMarker + QString::fromLatin1((nonce + cipher + tag).toBase64());
}

bool SettingSecret::IsProtected(const QString &stored)
{
    return stored.startsWith(kMarker);
}

QString SettingSecret::Unprotect(const QString &stored) const
{
    if (stored.isEmpty())
        return {};
    if (!IsProtected(stored))
        return {};
    const QByteArray raw = QByteArray::fromBase64(stored.mid(kMarker.size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray key = Key(false);
    // Invalid Base64 decodes to nothing and stops here as well. At least 28 bytes are needed, or
    // the ciphertext length below would turn negative, which mid takes as "up to the end".
    if (key.isEmpty() || raw.size() < kNonceSize + kTagSize)
        return {};
    const QByteArray nonce = raw.left(kNonceSize);
    const QByteArray cipher = raw.mid(kNonceSize, raw.size() - kNonceSize - kTagSize);
    QByteArray tag = raw.right(kTagSize);
    QByteArray plain(cipher.size(), '\0');
    CipherContext ctx = NewContext();
    int len = 0;
    int finalLen = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *iv = reinterpret_cast<const unsigned char *>(nonce.constData());
    // The tag must be set before the final step, which checks it. Until that succeeds the
    // decrypted bytes are unverified, so a failure returns none of them.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(m_aad.constData()),
                             int(m_aad.size())) != 1
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &len,
                             reinterpret_cast<const unsigned char *>(cipher.constData()), int(cipher.size())) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + len, &finalLen) != 1)
        return {};
    return QString::fromUtf8(plain);
}

} // namespace tolmar
