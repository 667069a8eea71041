#pragma once

#include "currency.h"
#include "ktexception.h"
#include "ktobject.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>

namespace tolmar {

// The signer could not load its key, or a signature failed its check.
TOLMAR_DECLARE_EXCEPTION(EKTSignerError, Exception)

// Signs posted documents with the software's RSA key (PKCS #1 v1.5 over SHA-1, Base64), the form
// the tax authority verifies with the public key registered for the software's certificate.
//
// The key is installation data: the setting "SigningKeyFile" names a PEM file (a relative name lies
// next to the program) holding the X.509 certificate and its password-protected RSA private key;
// "SigningKeyPassword" holds the password.
// Neither the password nor the key ever reaches a log or an error message.
//
// Load failures raise "Erro de inicialização TKTSigner #001.A." followed by a code: 1 no key file
// configured, 2 the file cannot be read, 3 it holds no certificate, 4 the private key cannot be
// read (wrong password or a damaged file); "#002" when there is no private key for the certificate,
// "#003" when the key is not an RSA key.
class TKTSigner : public KTObject
{
public:
    // A 1024-bit key gives 128 bytes, 172 Base64 characters: the length every signature must have.
    static constexpr int kSignatureLength = 172;

    // Loads the installation's certificate and key.
    TKTSigner();
    // Loads them from the given PEM file with the given password.
    TKTSigner(const QString &keyFile, const QString &password);
    ~TKTSigner() override;

    TKTSigner(const TKTSigner &) = delete;
    TKTSigner &operator=(const TKTSigner &) = delete;

    QString className() const override { return QStringLiteral("TKTSigner"); }

    // Builds the document's message (SignedMessage), logs it, signs it and keeps it as the last
    // signed message; logs the signature too.
    QString SignDocument(const QString &documentId, const QString &previousSignature, const QDate &date,
                         const QDateTime &systemTime, Currency total);

    // The Base64 signature of the text's bytes in the program's single-byte code page; a signature
    // of any length but 172 characters raises "Erro de validação TKTSigner, a assinatura não tem
    // 172 chars, tem " + its length.
    QString SignText(const QString &text);

    // The message of the last SignDocument: what the document stores as its signed text.
    const QString &LastSignedMessage() const { return m_lastMessage; }

    // Two decimals (half away from zero), "." and no grouping: 1234.5 gives "1234.50".
    static QString FormatTotal(Currency amount);

private:
    struct Key;
    static std::shared_ptr<const Key> Load(const QString &keyFile, const QString &password);

    std::shared_ptr<const Key> m_key;
    QString m_lastMessage;
};

// The document id inside a signed message: type + " " + series + "/" + number ("FT 3/1").
QString SignedDocumentId(const QString &tipo, qint64 facserie, qint64 numero);

// The signed message of a document: date "YYYY-MM-DD", posting time "YYYY-MM-DDTHH:NN:SS", the
// document id, the total as FormatTotal writes it and the previous signature of its series (empty
// for the first document), joined by ";".
QString SignedMessage(const QDate &date, const QDateTime &systemTime, const QString &documentId, Currency total,
                      const QString &previousSignature);

} // namespace tolmar
