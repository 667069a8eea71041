// The signature chain over a small FAC table: previous signatures by type and series, every link
// checked with openssl.
#include "signaturechain.h"

#include "installation.h"
#include "ktlog2.h"
#include "ktsigner.h"
#include "sandbox.h"
#include "signingkeys.h"
#include "sqlconnection.h"

#include <gtest/gtest.h>

namespace tolmar {
namespace {

using test::ReadFile;
using test::SandboxDir;
using test::SandboxProgramDir;

// Each test gets an empty FAC in memory and a new key installed in the sandbox. Signing looks for
// the previous signature in that table, so a chain grows only because Post stores what it has just
// signed.
class SignatureChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log must have its place before anything is signed, since the tests read the chain's
        // lines back from it.
        SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
        key = test::MakeSigningKey(SandboxDir() + QStringLiteral("/keys"), QStringLiteral("rsa:1024"),
                                   test::RandomPassword());
        test::InstallSigningKey(key.pemFile, key.password);
        db = SqlConnection::OpenInMemory(QStringLiteral("chain"));
        // Apart from the primary key the table has no constraints, so tests can add drafts, gaps
        // in the numbers and rows with few columns filled.
        db->ExecScript(QStringLiteral(
            "CREATE TABLE FAC (Serie INTEGER PRIMARY KEY AUTOINCREMENT, Tipo CHAR(2), Numero INTEGER,"
            " FACSERIE INTEGER, Data DATE, dt_sys TIMESTAMP, Total MONEY, Lancado BOOLEAN, ANULADA BOOLEAN,"
            " signature VARCHAR(200), signtext TEXT, HASHID INTEGER);"));
    }
    void TearDown() override
    {
        db.reset();
        ShutdownLogs();
        Installation::Reload();
    }

    // Posts and signs a document the way posting does: number and series first, then the signature.
    SignedDocument Post(const QString &tipo, qint64 facserie, qint64 numero, const char *total)
    {
        // Documents of one type and series must be posted in rising order of number, as each link
        // is taken from the rows already stored.
        ChainDocument doc;
        doc.tipo = tipo;
        doc.facserie = facserie;
        doc.numero = numero;
        // The day is raised before it is used: the first document is dated 2024-03-02 and the
        // sixth 2024-03-07. Differing dates keep the signed texts apart.
        doc.data = QDate(2024, 3, 1).addDays(++m_day);
        // Hour, minute and second have one digit each, so the signed text shows whether they are
        // padded, as in 09:05:03.
        doc.dtSys = QDateTime(doc.data, QTime(9, 5, 3));
        doc.total = Currency::fromString(QString::fromLatin1(total));
        const SignedDocument s = SignChainDocument(*db, doc);
        db->Exec(QStringLiteral("INSERT INTO FAC (Tipo, Numero, FACSERIE, Data, dt_sys, Total, Lancado, signature,"
                                " signtext, HASHID) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"),
                 {tipo, numero, facserie, doc.data, doc.dtSys, QVariant::fromValue(doc.total), s.signature, s.signtext, s.hashId});
        // Each link is checked with the public key over the Latin-1 bytes of its text, so a test
        // that only compares texts still proves the signatures.
        EXPECT_TRUE(test::VerifiedByOpenSsl(key.publicKeyFile, s.signtext.toLatin1(), s.signature)) << s.signtext.toStdString();
        return s;
    }

    QString Log() const { return QString::fromUtf8(ReadFile(MainLogPath())); }

    test::SigningKey key;
    std::unique_ptr<SqlConnection> db;
    int m_day = 0;
};

TEST_F(SignatureChainTest, EachTypeAndSeriesChainsOnItsOwn)
{
    // Drafts of the series (no number, or 0) carry no link, whatever they hold.
    db->Exec(QStringLiteral("INSERT INTO FAC (Tipo, Numero, FACSERIE, signature) VALUES ('FT', NULL, 3, 'draft-a')"));
    db->Exec(QStringLiteral("INSERT INTO FAC (Tipo, Numero, FACSERIE, signature) VALUES ('FT', 0, 3, 'draft-b')"));

    // The series are interleaved on purpose. FT 3/2 is posted after FT 4/1 but must link to FT
    // 3/1, which a lookup of the last row stored would get wrong.
    const SignedDocument ft3n1 = Post(QStringLiteral("FT"), 3, 1, "123.4");
    const SignedDocument ft4n1 = Post(QStringLiteral("FT"), 4, 1, "10");
    const SignedDocument ft3n2 = Post(QStringLiteral("FT"), 3, 2, "1234.5");
    // FT 3/1 and 3/2 exist by now, yet NC 3/1 starts a chain of its own: the same series number
    // under another type is another chain.
    const SignedDocument nc3n1 = Post(QStringLiteral("NC"), 3, 1, "-5");
    // Cancelled before FT 3/3 is signed, so that document shows whether a cancelled one keeps its
    // place in the chain.
    db->Exec(QStringLiteral("UPDATE FAC SET ANULADA = 1 WHERE Tipo = 'FT' AND FACSERIE = 3 AND Numero = 2"));
    const SignedDocument ft4n2 = Post(QStringLiteral("FT"), 4, 2, "20");
    const SignedDocument ft3n3 = Post(QStringLiteral("FT"), 3, 3, "7");

    // First documents end with the empty previous signature.
    EXPECT_EQ(ft3n1.signtext, QStringLiteral("2024-03-02;2024-03-02T09:05:03;FT 3/1;123.40;"));
    // The total is signed with two decimals whatever was given: "10" becomes 10.00 and, below,
    // "-5" becomes -5.00.
    EXPECT_EQ(ft4n1.signtext, QStringLiteral("2024-03-03;2024-03-03T09:05:03;FT 4/1;10.00;"));
    EXPECT_EQ(nc3n1.signtext, QStringLiteral("2024-03-05;2024-03-05T09:05:03;NC 3/1;-5.00;"));
    // The others end with their predecessor's signature, a cancelled one included.
    EXPECT_EQ(ft3n2.signtext, QStringLiteral("2024-03-04;2024-03-04T09:05:03;FT 3/2;1234.50;") + ft3n1.signature);
    EXPECT_EQ(ft4n2.signtext, QStringLiteral("2024-03-06;2024-03-06T09:05:03;FT 4/2;20.00;") + ft4n1.signature);
    EXPECT_EQ(ft3n3.signtext, QStringLiteral("2024-03-07;2024-03-07T09:05:03;FT 3/3;7.00;") + ft3n2.signature);
    for (const SignedDocument *s : {&ft3n1, &ft4n1, &ft3n2, &nc3n1, &ft4n2, &ft3n3})
        EXPECT_EQ(s->hashId, 1);

    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("FT 2 prevhash[FT 1]=") + ft3n1.signature + QStringLiteral("\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("FT 3 prevhash[FT 2]=") + ft3n2.signature + QStringLiteral("\r\n")));
    // Six documents were signed but three have a predecessor: FT 3/2, FT 4/2 and FT 3/3. The first
    // of a chain writes no such line.
    EXPECT_EQ(log.count(QStringLiteral(" prevhash[")), 3);
    EXPECT_FALSE(log.contains(QStringLiteral("draft-")));
    EXPECT_FALSE(log.contains(key.password));
}

TEST_F(SignatureChainTest, PreviousIsTheGreatestNumberBelow)
{
    // Numbers 3 and 4 are missing from the series, so the document before 5 is 2; taking 5 - 1
    // would find nothing.
    for (qint64 numero : {1, 2, 5})
        db->Exec(QStringLiteral("INSERT INTO FAC (Tipo, Numero, FACSERIE, Data, signature) VALUES ('FT', ?, 3, ?, ?)"),
                 {numero, QDate(2024, 1, int(numero)), QStringLiteral("sig%1").arg(numero)});
    // Number 4 is nearer to 5 than 2 is, but it belongs to series 7 and must not be picked.
    db->Exec(QStringLiteral("INSERT INTO FAC (Tipo, Numero, FACSERIE, signature) VALUES ('FT', 4, 7, 'other series')"));

    const PreviousSignature before5 = FindPreviousSignature(*db, QStringLiteral("FT"), 3, 5);
    EXPECT_TRUE(before5.found);
    EXPECT_EQ(before5.numero, 2);
    EXPECT_EQ(before5.tipo, QStringLiteral("FT"));
    EXPECT_EQ(before5.facserie, 3);
    EXPECT_EQ(before5.signature, QStringLiteral("sig2"));
    EXPECT_EQ(before5.data, QDate(2024, 1, 2));
    // Number 9 is not in the table and need not be: the lookup runs before the document is stored.
    EXPECT_EQ(FindPreviousSignature(*db, QStringLiteral("FT"), 3, 9).signature, QStringLiteral("sig5"));
    // Row 1 exists, so this also shows that the comparison is strict; otherwise the document would
    // be its own predecessor.
    EXPECT_FALSE(FindPreviousSignature(*db, QStringLiteral("FT"), 3, 1).found);
    EXPECT_FALSE(FindPreviousSignature(*db, QStringLiteral("FR"), 3, 9).found);
    // Values are bound, never spliced into the statement.
    EXPECT_FALSE(FindPreviousSignature(*db, QStringLiteral("F' OR 1=1 --"), 3, 9).found);
    EXPECT_TRUE(Log().contains(QStringLiteral("FT 5 prevhash[FT 2]=sig2\r\n")));
}

TEST_F(SignatureChainTest, DocumentWithoutSeriesIsRefused)
{
    // The type and number are filled and facserie is left alone, so the missing series is what
    // stops the signing.
    ChainDocument doc;
    doc.tipo = QStringLiteral("FT");
    doc.numero = 1;
    try {
        SignChainDocument(*db, doc);
        // Reached only when nothing was thrown. The explicit try is there because the message is
        // checked too, not just the exception's type.
        ADD_FAILURE() << "signed";
    } catch (const EKTSignerError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Erro interno: Documento sem Série não atribuída"));
    }
}

TEST_F(SignatureChainTest, ASignerThatCannotLoadStopsTheSigning)
{
    // Replaces the installed settings: the key file is the good one, but this password does not
    // open it.
    test::InstallSigningKey(key.pemFile, QStringLiteral("wrong"));
    ChainDocument doc;
    doc.tipo = QStringLiteral("FT");
    // The series is filled so that the refusal for a missing series, which throws the same
    // exception type, cannot make this test pass.
    doc.facserie = 1;
    doc.numero = 1;
    EXPECT_THROW(SignChainDocument(*db, doc), EKTSignerError);
}

} // namespace
} // namespace tolmar
