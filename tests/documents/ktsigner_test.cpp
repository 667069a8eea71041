// The document signer: messages, signatures checked by openssl, load failures and what the log gets.
#include "ktsigner.h"

#include "installation.h"
#include "ktlog2.h"
#include "sandbox.h"
#include "signingkeys.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace tolmar {
namespace {

using test::InstallSigningKey;
using test::MakeSigningKey;
using test::ReadFile;
using test::SandboxDir;
using test::SandboxProgramDir;
using test::VerifiedByOpenSsl;

// Reads the amount from decimal text, so a case such as "123.4" reaches Currency without passing
// through a binary floating-point value.
Currency Money(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

// Gives each test its own 1024-bit RSA key under a random password, named in the sandbox
// installation as the signing key. The TKTSigner constructor without arguments loads whatever the
// installation names at that moment, so tests change the setup with InstallSigningKey and then
// build a new signer.
class SignerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
        // The size matters: a 1024-bit key gives a 128-byte signature, which Base64 writes in 43
        // groups of 4, the 172 characters the signer insists on.
        key = MakeSigningKey(SandboxDir() + QStringLiteral("/keys"), QStringLiteral("rsa:1024"), test::RandomPassword());
        InstallSigningKey(key.pemFile, key.password);
    }
    void TearDown() override
    {
        ShutdownLogs();
        Installation::Reload();
    }

    // Reads the whole file anew at each call, so a test must call it after the actions whose lines
    // it looks for.
    QString Log() const { return QString::fromUtf8(ReadFile(MainLogPath())); }

    // The message of the loader's failure with the installation as it is.
    static QString LoadError()
    {
        // Loading happens in the constructor, so building a signer is enough to provoke the
        // failure. Only EKTSignerError is caught; anything else escapes and fails the test.
        try {
            TKTSigner signer;
        } catch (const EKTSignerError &e) {
            return e.message();
        }
        // A load that unexpectedly succeeds comes back as text, so the caller's EXPECT_EQ shows it
        // as an ordinary mismatch.
        return QStringLiteral("(loaded)");
    }

    test::SigningKey key;
};

TEST(SignedMessage, FieldsInTheirFixedForms)
{
    struct Case { QDate date; QDateTime time; const char *tipo; qint64 serie, numero; const char *total, *previous, *message; };
    // The document date and the signing time are separate fields: the second case is dated 31
    // December and timed 2 January. Its 999 milliseconds are dropped, not rounded up to 09:05:04.
    // With no previous signature the message still ends in its semicolon.
    const Case cases[] = {
        {QDate(2021, 3, 5), QDateTime(QDate(2021, 3, 5), QTime(10, 15, 7)), "FT", 3, 1, "123.4", "",
         "2021-03-05;2021-03-05T10:15:07;FT 3/1;123.40;"},
        {QDate(2024, 12, 31), QDateTime(QDate(2025, 1, 2), QTime(9, 5, 3, 999)), "NC", 12, 1045, "-1234.5", "abc=",
         "2024-12-31;2025-01-02T09:05:03;NC 12/1045;-1234.50;abc="},
        {QDate(2024, 1, 9), QDateTime(QDate(2024, 1, 9), QTime(23, 59, 59)), "GT", 1, 7, "0", "x",
         "2024-01-09;2024-01-09T23:59:59;GT 1/7;0.00;x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SignedMessage(c.date, c.time, SignedDocumentId(QString::fromLatin1(c.tipo), c.serie, c.numero),
                                Money(c.total), QString::fromLatin1(c.previous)),
                  QString::fromLatin1(c.message));
}

TEST(SignedMessage, FormatTotal)
{
    struct Case { const char *amount, *text; };
    // Two decimals, halves rounded away from zero: 0.125 gives 0.13 and -0.005 gives -0.01. An
    // amount that rounds to nothing loses its sign, so -0.0049 is "0.00" and not "-0.00", and
    // thousands get no separator.
    const Case cases[] = {
        {"1234.5", "1234.50"}, {"0", "0.00"},        {"-12.3", "-12.30"},           {"0.125", "0.13"},
        {"-0.005", "-0.01"},   {"0.0049", "0.00"},   {"1000000", "1000000.00"},     {"-0.0049", "0.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TKTSigner::FormatTotal(Money(c.amount)), QString::fromLatin1(c.text)) << c.amount;
}

TEST_F(SignerTest, SignsTheDocumentMessageAndLogsIt)
{
    TKTSigner signer;
    const QString signature = signer.SignDocument(QStringLiteral("FT 3/1"), QString(), QDate(2021, 3, 5),
                                                  QDateTime(QDate(2021, 3, 5), QTime(10, 15, 7)), Money("123.40"));
    const QString message = QStringLiteral("2021-03-05;2021-03-05T10:15:07;FT 3/1;123.40;");
    EXPECT_EQ(signer.LastSignedMessage(), message);
    EXPECT_EQ(signature.size(), 172);
    // The signature is one unbroken line of Base64; a line break would also split its entry in the
    // log.
    EXPECT_FALSE(signature.contains(QLatin1Char('\n')));
    EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, message.toLatin1(), signature));
    // One extra byte must make the check fail, which proves that the helper does not simply accept
    // everything.
    EXPECT_FALSE(VerifiedByOpenSsl(key.publicKeyFile, message.toLatin1() + "x", signature));

    const QStringList lines = Log().split(QStringLiteral("\r\n"));
    // The log wording is matched letter for letter, "sigining" included, so changing the spelling
    // in the signer breaks this test.
    const qsizetype at = lines.indexOf(QStringLiteral("sigining: [") + message + QStringLiteral("]"));
    ASSERT_GE(at, 0) << Log().toStdString();
    // Guards the at() below, which needs an entry after the message: the signature must be on the
    // very next line.
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines.at(at + 1), QStringLiteral("         =[") + signature + QStringLiteral("]"));
}

TEST_F(SignerTest, SignTextSignsTheSingleByteText)
{
    TKTSigner signer;
    const QString text = QStringLiteral("Fatura nº 7; céu");
    const QString signature = signer.SignText(text);
    // The expected bytes are Latin-1, with º as BA and é as E9, one byte each. UTF-8 would use two
    // bytes for each and the signature would not verify. The hex escapes end where they should
    // because a space and "u" are not hex digits.
    EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, QByteArray("Fatura n\xba 7; c\xe9u"), signature));
    // PKCS #1 v1.5 is deterministic: the same text, the same signature.
    EXPECT_EQ(signer.SignText(text), signature);
    // The last signed message belongs to SignDocument; signing plain text leaves it empty.
    EXPECT_TRUE(signer.LastSignedMessage().isEmpty());
}

TEST_F(SignerTest, ASignatureOfAnotherLengthIsRefused)
{
    // 2048 bits make 256 bytes, and so 86 Base64 groups of 4, or 344 characters.
    const test::SigningKey big =
        MakeSigningKey(SandboxDir() + QStringLiteral("/big"), QStringLiteral("rsa:2048"), key.password);
    // Takes the file and password directly, past the installation. It stands outside the try
    // because the larger key loads normally; the length is checked only on signing.
    TKTSigner signer(big.pemFile, big.password);
    try {
        signer.SignText(QStringLiteral("2021-03-05;2021-03-05T10:15:07;FT 3/1;123.40;"));
        ADD_FAILURE() << "a 2048-bit signature was accepted";
    } catch (const EKTSignerError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Erro de validação TKTSigner, a assinatura não tem 172 chars, tem 344"));
    }
}

TEST_F(SignerTest, LoadFailures)
{
    const QString keys = SandboxDir() + QStringLiteral("/keys/");
    struct Case { const char *name; QString file; QString password; const char *message; };
    // The keys made here share the fixture's password, so a case fails for its own reason and not
    // for a password that does not fit.
    const test::SigningKey ec = MakeSigningKey(SandboxDir() + QStringLiteral("/ec"), QStringLiteral("ec"), key.password);
    const test::SigningKey other =
        MakeSigningKey(SandboxDir() + QStringLiteral("/other"), QStringLiteral("rsa:1024"), key.password);
    // The certificate of one key followed by the private key of another: each part is readable,
    // and only the pairing is wrong.
    const QString mismatched =
        test::WriteFile(keys + QStringLiteral("mismatched.pem"), ReadFile(key.certificateFile) + ReadFile(other.keyFile));
    const QString keyOnly = test::WriteFile(keys + QStringLiteral("keyonly.pem"), ReadFile(key.keyFile));
    // Without owner-only permissions these two files could be refused for being readable by
    // others, before the failure under test is reached.
    for (const QString &file : {mismatched, keyOnly})
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    // The codes tell the stages apart: no file configured, file absent, no certificate, password
    // that does not open the key, private key absent or of another certificate, and a key that is
    // not RSA. A wrong password and an empty one share #001.A.4.
    const Case cases[] = {
        {"not configured", QString(), key.password, "Erro de inicialização TKTSigner #001.A.1"},
        {"missing file", keys + QStringLiteral("absent.pem"), key.password, "Erro de inicialização TKTSigner #001.A.2"},
        {"no certificate", keyOnly, key.password, "Erro de inicialização TKTSigner #001.A.3"},
        {"wrong password", key.pemFile, QStringLiteral("not-the-password"), "Erro de inicialização TKTSigner #001.A.4"},
        {"no password", key.pemFile, QString(), "Erro de inicialização TKTSigner #001.A.4"},
        {"no private key", key.certificateFile, key.password, "Erro de inicialização TKTSigner #002"},
        {"key of another certificate", mismatched, key.password, "Erro de inicialização TKTSigner #002"},
        {"not an RSA key", ec.pemFile, key.password, "Erro de inicialização TKTSigner #003"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InstallSigningKey(c.file, c.password);
        EXPECT_EQ(LoadError(), QString::fromUtf8(c.message));
    }
}

TEST_F(SignerTest, AKeyFileOthersCanReadIsRefusedWithTheWayToMendIt)
{
    // The path appears twice, once in the sentence and once quoted inside the command, so that the
    // command can be copied even when the path has spaces.
    const QString expected = QStringLiteral("O ficheiro da chave de assinatura ") + key.pemFile
        + QStringLiteral(" pode ser lido por outros utilizadores deste computador. Proteja-o com o comando: chmod 600 \"")
        + key.pemFile + QStringLiteral("\"");
    using P = QFile::Permission;
    const QFile::Permissions owner = P::ReadOwner | P::WriteOwner;
    // Read access for the group or for others is enough on its own to refuse the file; the third
    // mask has both.
    for (const QFile::Permissions exposed : {owner | P::ReadGroup, owner | P::ReadOther, owner | P::ReadGroup | P::ReadOther}) {
        SCOPED_TRACE(int(exposed));
        ASSERT_TRUE(QFile::setPermissions(key.pemFile, exposed));
        InstallSigningKey(key.pemFile, key.password);
        EXPECT_EQ(LoadError(), expected);
    }
    // Once mended, the same file signs; so does a read-only one.
    for (const QFile::Permissions mended : {owner, QFile::Permissions(P::ReadOwner)}) {
        // The installation still names this file from the loop above, so only the permissions
        // change between refusal and success.
        ASSERT_TRUE(QFile::setPermissions(key.pemFile, mended));
        TKTSigner signer;
        EXPECT_FALSE(signer.SignText(QStringLiteral("2021-03-05;2021-03-05T10:15:07;FT 3/1;123.40;")).isEmpty());
    }
}

TEST_F(SignerTest, NeitherThePasswordNorTheKeyReachTheLog)
{
    {
        TKTSigner signer;
        signer.SignDocument(QStringLiteral("FT 1/1"), QString(), QDate(2024, 5, 1),
                            QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0)), Money("10"));
    }
    // The wrong password contains the right one, so the search for key.password below would also
    // find a logged failed attempt.
    InstallSigningKey(key.pemFile, key.password + QStringLiteral("x"));
    EXPECT_EQ(LoadError(), QStringLiteral("Erro de inicialização TKTSigner #001.A.4"));
    InstallSigningKey(key.certificateFile, key.password);
    EXPECT_EQ(LoadError(), QStringLiteral("Erro de inicialização TKTSigner #002"));

    const QString log = Log();
    // Without a line known to be there, an empty or misplaced log would pass all the negative
    // checks below.
    ASSERT_TRUE(log.contains(QStringLiteral("sigining: [")));
    EXPECT_FALSE(log.contains(key.password));
    EXPECT_FALSE(log.contains(QStringLiteral("PRIVATE KEY")));
    // No piece of the key's body either.
    for (const QByteArray &line : ReadFile(key.keyFile).split('\n')) {
        // Skips the BEGIN and END lines and short remainders. The empty piece after the last line
        // break must be skipped too, since every string contains the empty string.
        if (line.size() >= 32 && !line.startsWith("-----")) {
            EXPECT_FALSE(log.contains(QString::fromLatin1(line.trimmed()))) << line.toStdString();
        }
    }
}

TEST_F(SignerTest, DevelopmentKeyOfTheRunScriptSigns)
{
    // A program folder with no signing key configured yet.
    QFile::remove(SandboxProgramDir() + QStringLiteral("/installation.ini"));
    QProcess script;
    // Error output is merged in, so the check that the password is not printed covers both
    // streams.
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {QStringLiteral(TOLMAR_SOURCE_DIR "/scripts/prepare-run.sh"), SandboxProgramDir()});
    ASSERT_TRUE(script.waitForFinished(60000));
    const QString output = QString::fromUtf8(script.readAll());
    ASSERT_EQ(script.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output.count(QStringLiteral("development signing key")), 1) << output.toStdString();
    // The script changed the settings from another process, so they must be read again before the
    // password is looked up.
    Installation::Reload();
    const QString password = Installation::Current().Value(QStringLiteral("SigningKeyPassword"));
    // An empty password would make the contains() check below meaningless, as it would be found in
    // any output.
    ASSERT_FALSE(password.isEmpty());
    EXPECT_FALSE(output.contains(password));
    // Qt reports the current user's rights next to the owner's, hence four flags for mode 600.
    // Equality also rules out any access for group or others.
    EXPECT_EQ(QFile::permissions(SandboxProgramDir() + QStringLiteral("/signing-dev.pem")),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // The relative key file is found next to the program.
    TKTSigner signer;
    const QString publicKey = SandboxDir() + QStringLiteral("/dev-public.pem");
    // The public key is taken from the certificate in the same file, so the verification also
    // proves that the certificate and the private key belong together.
    ASSERT_EQ(test::RunOpenSsl({"x509", "-in", SandboxProgramDir() + "/signing-dev.pem", "-pubkey", "-noout", "-out", publicKey}).exitCode, 0);
    const QString signature = signer.SignText(QStringLiteral("2021-03-05;2021-03-05T10:15:07;FT 3/1;123.40;"));
    EXPECT_TRUE(VerifiedByOpenSsl(publicKey, "2021-03-05;2021-03-05T10:15:07;FT 3/1;123.40;", signature));

    // A second run keeps the key it made.
    const QByteArray pem = ReadFile(SandboxProgramDir() + QStringLiteral("/signing-dev.pem"));
    script.start(QStringLiteral("bash"), {QStringLiteral(TOLMAR_SOURCE_DIR "/scripts/prepare-run.sh"), SandboxProgramDir()});
    ASSERT_TRUE(script.waitForFinished(60000));
    // The shorter phrase also rules out other messages about a signing key. The first run's output
    // was already read, so this is the second run's alone.
    EXPECT_FALSE(QString::fromUtf8(script.readAll()).contains(QStringLiteral("signing key")));
    EXPECT_EQ(ReadFile(SandboxProgramDir() + QStringLiteral("/signing-dev.pem")), pem);
}

} // namespace
} // namespace tolmar
