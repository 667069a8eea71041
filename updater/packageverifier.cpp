/*
 * Decides whether a downloaded package may be installed. VerifyPackage loads the public key,
 * checks the signature over the raw manifest bytes, and only then parses that manifest and
 * compares its values with the expected application and version and with the hash of the package
 * file. A check that does not hold calls Fail, which throws, so a normal return is the sole sign
 * of success. The OpenSSL objects sit in unique_ptr with the deleters below, so a throw midway
 * still frees them.
 */
#include "packageverifier.h"

#include "pelvaneerror.h"
#include "pelvanefileversion.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace tolmar {

namespace {

[[noreturn]] void Fail(const QString &reason)
{
    throw EKTPelvane(QStringLiteral("update package verification failed: ") + reason);
}

struct PkeyFree { void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); } };
struct BioFree { void operator()(BIO *bio) const { BIO_free(bio); } };
struct MdCtxFree { void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); } };

std::unique_ptr<EVP_PKEY, PkeyFree> ReadPublicKey(const QString &keyFile)
{
    if (keyFile.isEmpty())
        Fail(QStringLiteral("no verification key is set (PackageVerificationKey in installation.ini)"));
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read the verification key ") + keyFile);
    const QByteArray pem = file.readAll();
    // The BIO reads straight from pem's buffer without copying it, so pem has to outlive bio.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    std::unique_ptr<EVP_PKEY, PkeyFree> key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // PEM_read_bio_PUBKEY accepts other key types too, hence the check of the type. A null key
    // covers both a BIO that could not be made and text that is no PEM public key.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        Fail(QStringLiteral("the verification key ") + keyFile + QStringLiteral(" is not an Ed25519 public key"));
    return key;
}

// EVP_DigestVerify can return 0 or a negative value when it does not succeed, so the results are
// compared with 1 and not merely tested for being nonzero.
bool SignatureVerifies(EVP_PKEY *key, const QByteArray &message, const QByteArray &signature)
{
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 hashes inside the scheme: no digest is named.
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size())) == 1;
}

// name -> value of the manifest's lines (the first of a name counts).
QHash<QString, QString> ManifestValues(const QByteArray &manifest)
{
    QHash<QString, QString> values;
    for (const QByteArray &raw : manifest.split('\n')) {
        // Trimming also drops the "\r" of a CRLF line. " SHA256 = AB12" is stored as name "sha256"
        // with value "AB12"; a line without "=" or with nothing before it is skipped.
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed().toLower();
        if (!values.contains(name))
            values.insert(name, line.mid(eq + 1).trimmed());
    }
    return values;
}

QByteArray FileSha256Hex(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the device to its end piece by piece, so a large package is not loaded whole;
    // it returns false when reading fails.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        Fail(QStringLiteral("cannot read the package ") + path);
    return hash.result().toHex();
}

} // namespace

void VerifyPackage(const QString &packagePath, const PackageProof &proof, const QString &keyFile,
                   const PackageExpectation &expected)
{
    const QString &appid = expected.appid;
    const QString &version = expected.version;
    const auto key = ReadPublicKey(keyFile);
    if (proof.manifest.isEmpty())
        Fail(QStringLiteral("the server published no manifest"));
    if (proof.signature.isEmpty())
        Fail(QStringLiteral("the server published no manifest signature"));
    if (!SignatureVerifies(key.get(), proof.manifest, proof.signature))
        Fail(QStringLiteral("the manifest's signature does not verify"));

    const QHash<QString, QString> values = ManifestValues(proof.manifest);
    const QString manifestAppid = values.value(QStringLiteral("appid"));
    if (manifestAppid != appid)
        Fail(QStringLiteral("the manifest is for application \"%1\", not \"%2\"").arg(manifestAppid, appid));
    const QString manifestVersion = values.value(QStringLiteral("version"));
    // The test for empty refuses a manifest without a version line even if the expected version is
    // empty as well.
    if (manifestVersion.isEmpty() || manifestVersion != version)
        Fail(QStringLiteral("the manifest is for version \"%1\", not \"%2\"").arg(manifestVersion, version));
    // A validly signed older release is still an older release: it goes in only by choice.
    if (!expected.olderAllowed && CompareVersions(manifestVersion, expected.installedVersion) <= 0)
        Fail(QStringLiteral("version \"%1\" is not newer than the installed \"%2\"")
                 .arg(manifestVersion, expected.installedVersion));
    // toHex gives lowercase digits, so the manifest's value is lowered to match. Hashing the whole
    // file is the costliest check and comes last.
    const QByteArray sha256 = values.value(QStringLiteral("sha256")).toLatin1().toLower();
    if (sha256.isEmpty() || FileSha256Hex(packagePath) != sha256)
        Fail(QStringLiteral("the package's SHA-256 is not the manifest's"));
}

} // namespace tolmar
