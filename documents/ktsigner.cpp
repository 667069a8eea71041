/*
 * Loads an RSA key with its certificate from a PEM file and signs document messages with it. Load
 * refuses a key that is exposed, unreadable, not RSA or not the certificate's, so signing starts
 * from a checked pair. SignDocument builds the text with SignedMessage, which includes the
 * previous signature and so chains the documents, and passes it to SignText. Technical reasons go
 * to the log, while most of the exceptions carry just a short code.
 */
#include "ktsigner.h"

#include "installation.h"
#include "ktlog2.h"
#include "programfolder.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>

namespace tolmar {

namespace {

// These deleters let unique_ptr release the OpenSSL objects on every way out, including when a
// load step throws.
struct BioFree { void operator()(BIO *b) const { BIO_free(b); } };
struct X509Free { void operator()(X509 *x) const { X509_free(x); } };
struct PKeyFree { void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); } };
struct MdCtxFree { void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); } };

using BioPtr = std::unique_ptr<BIO, BioFree>;

// Hands OpenSSL the key's password; never called for a key stored without one.
int PasswordCallback(char *buffer, int size, int, void *userData)
{
    const auto *password = static_cast<const QByteArray *>(userData);
    // Returning 0 makes the key read fail, which Load reports as code 4. A password longer than
    // OpenSSL's buffer is refused rather than cut short.
    if (!password || password->isEmpty() || password->size() > size)
        return 0;
    std::memcpy(buffer, password->constData(), static_cast<size_t>(password->size()));
    return static_cast<int>(password->size());
}

// OpenSSL's reason for the last failure, for the log (its texts never hold key material).
QString OpenSslReason()
{
    // Takes the newest entry and then empties the queue, so that a later failure is not explained
    // by an old error. With nothing queued the text is empty.
    const unsigned long code = ERR_peek_last_error();
    char text[256] = {};
    if (code)
        ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(text);
}

[[noreturn]] void LoadFailed(int code, const QString &reason)
{
    LogMain(QStringLiteral("TKTSigner: ") + reason);
    throw EKTSignerError(QStringLiteral("Erro de inicialização TKTSigner #001.A.") + QString::number(code));
}

[[noreturn]] void KeyRefused(const QString &number, const QString &reason)
{
    LogMain(QStringLiteral("TKTSigner: ") + reason);
    throw EKTSignerError(QStringLiteral("Erro de inicialização TKTSigner #") + number);
}

// Whoever can read the key can sign documents in the company's name: a key file that other
// accounts of the machine can read is refused, with the way to mend it.
void RefuseExposedKeyFile(const QString &keyFile)
{
    const QFileInfo info(keyFile);
    // A missing file passes here, so that Load reports it as a file it cannot read.
    if (!info.exists() || !(info.permissions() & (QFile::ReadGroup | QFile::ReadOther)))
        return;
    LogMain(QStringLiteral("TKTSigner: the key file can be read by other users: ") + keyFile);
    throw EKTSignerError(QStringLiteral("O ficheiro da chave de assinatura ") + keyFile
                         + QStringLiteral(" pode ser lido por outros utilizadores deste computador. "
                                          "Proteja-o com o comando: chmod 600 \"")
                         + keyFile + QLatin1Char('"'));
}

} // namespace

struct TKTSigner::Key
{
    std::unique_ptr<X509, X509Free> certificate;
    std::unique_ptr<EVP_PKEY, PKeyFree> privateKey;
};

namespace {
// A relative key file lies next to the program.
QString InstalledKeyFile()
{
    const QString file = Installation::Current().Value(QStringLiteral("SigningKeyFile"));
    // A blank setting must stay empty to reach Load's code 1; joined to the program folder it
    // would name the folder itself. An absolute path is returned by filePath unchanged.
    return file.trimmed().isEmpty() ? QString() : QDir(ProgramFolder()).filePath(file);
}
} // namespace

TKTSigner::TKTSigner()
    : TKTSigner(InstalledKeyFile(), Installation::Current().Value(QStringLiteral("SigningKeyPassword")))
{
}

TKTSigner::TKTSigner(const QString &keyFile, const QString &password) : m_key(std::make_unique<Key>())
{
    Load(keyFile, password);
}

TKTSigner::~TKTSigner() = default;

void TKTSigner::Load(const QString &keyFile, const QString &password)
{
    ERR_clear_error();
    if (keyFile.trimmed().isEmpty())
        LoadFailed(1, QStringLiteral("a definição SigningKeyFile não está configurada"));
    // Comes before the file is opened, so the contents of an exposed key are never read.
    RefuseExposedKeyFile(keyFile);
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly))
        LoadFailed(2, QStringLiteral("não foi possível ler o ficheiro da chave ") + keyFile);
    const QByteArray pem = file.readAll();

    // The BIO reads straight from pem without copying it, so pem has to outlive both BIOs.
    BioPtr certBio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    m_key->certificate.reset(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    if (!m_key->certificate)
        LoadFailed(3, QStringLiteral("o ficheiro da chave não tem certificado (") + OpenSslReason() + QStringLiteral(") ") + keyFile);

    // A file with the certificate alone has no private key to offer, whatever the password.
    if (!pem.contains("PRIVATE KEY-----"))
        KeyRefused(QStringLiteral("002"), QStringLiteral("o ficheiro da chave não tem chave privada ") + keyFile);

    // Encoded as UTF-8, so a password with accents opens the key only if the key was encrypted
    // with those same bytes.
    QByteArray secret = password.toUtf8();
    // A second BIO starts again from the top of the file. The first has been read past the
    // certificate, and a private key placed before it would be missed. The PEM readers skip blocks
    // of other kinds, so the order in the file is free.
    BioPtr keyBio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    m_key->privateKey.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, PasswordCallback, &secret));
    // The copy is overwritten before the result is tested, so this also happens when the key read
    // fails.
    secret.fill('\0');
    if (!m_key->privateKey)
        LoadFailed(4, QStringLiteral("não foi possível ler a chave privada (") + OpenSslReason() + QStringLiteral(") ") + keyFile);

    if (!EVP_PKEY_is_a(m_key->privateKey.get(), "RSA"))
        KeyRefused(QStringLiteral("003"), QStringLiteral("a chave não é RSA ") + keyFile);
    // Catches a certificate stored with some other key, whose signatures would not verify against
    // that certificate.
    if (X509_check_private_key(m_key->certificate.get(), m_key->privateKey.get()) != 1) {
        // Called for its side effect: it drops the errors that the failed comparison left in
        // OpenSSL's queue.
        OpenSslReason();
        KeyRefused(QStringLiteral("002"), QStringLiteral("a chave privada não é a do certificado ") + keyFile);
    }
}

QString TKTSigner::SignDocument(const QString &documentId, const QString &previousSignature, const QDate &date,
                                const QDateTime &systemTime, Currency total)
{
    const QString message = SignedMessage(date, systemTime, documentId, total, previousSignature);
    LogMain(QStringLiteral("sigining: [") + message + QStringLiteral("]"));
    const QString signature = SignText(message);
    // Stored once SignText has returned, so a failed signature leaves the last successful message
    // in place.
    m_lastMessage = message;
    LogMain(QStringLiteral("         =[") + signature + QStringLiteral("]"));
    return signature;
}

QString TKTSigner::SignText(const QString &text)
{
    // One byte per character: the messages are plain ASCII, and the verifier reads them so.
    QStringEncoder cp1252("windows-1252");
    const QByteArray bytes = cp1252.encode(text);

    QByteArray signature;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    size_t length = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    // The first EVP_DigestSign has no output buffer and only reports the size needed; the second
    // signs and sets the real length. RSA keys use PKCS #1 v1.5 padding here by default. A failure
    // at any step leaves the signature empty.
    if (ctx && EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, m_key->privateKey.get()) == 1
        && EVP_DigestSign(ctx.get(), nullptr, &length, data, static_cast<size_t>(bytes.size())) == 1) {
        signature.resize(static_cast<qsizetype>(length));
        if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, data,
                           static_cast<size_t>(bytes.size())) == 1)
            signature.resize(static_cast<qsizetype>(length));
        else
            signature.clear();
    }
    if (signature.isEmpty())
        LogMain(QStringLiteral("TKTSigner: a assinatura falhou (") + OpenSslReason() + QStringLiteral(")"));

    // No signature at all fails the same length check as a wrong key size.
    const QString encoded = QString::fromLatin1(signature.toBase64());
    // A 1024-bit key gives 128 bytes and so 172 characters. A 2048-bit key would give 256 bytes,
    // or 344 characters, and is refused here; a failed signature is reported with length 0.
    if (encoded.size() != kSignatureLength)
        throw EKTSignerError(QStringLiteral("Erro de validação TKTSigner, a assinatura não tem 172 chars, tem ")
                             + QString::number(encoded.size()));
    return encoded;
}

QString TKTSigner::FormatTotal(Currency amount)
{
    // Currency keeps four decimals, so dividing the rounded raw value by 100 gives cents: 1234.5
    // is 12345000 raw, then 123450 cents, then "1234.50".
    const int64_t cents = RoundTo(amount, 2).raw() / 100;
    // The sign is split off because the whole part alone can lose it: -0.05 is -5 cents, whose
    // whole part is 0, and must still read "-0.05".
    const uint64_t magnitude = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char('.')
           + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString SignedDocumentId(const QString &tipo, qint64 facserie, qint64 numero)
{
    // SignedMessageTotal compares this text exactly with the third field of a stored message, so a
    // change of format would stop earlier messages from being recognised.
    return tipo + QLatin1Char(' ') + QString::number(facserie) + QLatin1Char('/') + QString::number(numero);
}

QString SignedMessage(const QDate &date, const QDateTime &systemTime, const QString &documentId, Currency total,
                      const QString &previousSignature)
{
    // SignedMessageTotal reads the id and total by their position, so the order of the fields must
    // not change. An invalid date gives empty text rather than an error, so callers must pass
    // valid ones.
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(';')
           + systemTime.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char(';') + documentId
           + QLatin1Char(';') + TKTSigner::FormatTotal(total) + QLatin1Char(';') + previousSignature;
}

} // namespace tolmar
