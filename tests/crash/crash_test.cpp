// Posting killed at a random moment, several times: afterwards every posted document is whole
// (number, series, signature, account movement), each series runs without gaps and its signature
// chain verifies, and every balance equals the sum of its movements.
#include "signingkeys.h"
#include "tdfixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

using namespace tolmar;
using namespace tolmar::test;

class CrashTest : public TDTest
{
};

TEST_F(CrashTest, KilledPostingsLeaveOnlyWholeDocuments)
{
    const SigningKey key = MakeSigningKey(SandboxDir() + "/keys", "rsa:1024", RandomPassword());
    // The child reads the same installation: the administrator's settings and the signing key.
    InstallSigningKey(key.pemFile, key.password);
    const QByteArray signing = ReadFile(SandboxProgramDir() + "/installation.ini");
    WriteInstallation(signing);
    const int client = AddEntity("Cliente Exemplar Lda");
    Db().Exec("UPDATE ENT SET Contrib = '501964843', Morada = 'Rua das Flores 1', Zipcode = '4000-001 Porto' WHERE Serie = ?",
              {client});
    // The child opens the company itself: this process lets go of it first.
    CloseCompany();

    QRandomGenerator random(20261217);
    int kills = 0;
    for (int run = 0; run < 5; ++run) {
        QProcess child;
        child.setProgram(QStringLiteral(TOLMAR_POSTLOOP));
        child.setArguments({SandboxProgramDir(), SandboxDir() + "/data", "LOJA", kInitialAdminPassword});
        child.start();
        ASSERT_TRUE(child.waitForStarted(10000));
        // Let it post for a while, then kill it wherever it is.
        ASSERT_TRUE(child.waitForReadyRead(60000)) << child.readAllStandardError().toStdString();
        QThread::msleep(100 + random.bounded(700));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        ++kills;
    }
    EXPECT_EQ(kills, 5);

    std::unique_ptr<TEmpresa> reopened = Globals().ControlDB->OpenCompany("LOJA", false);
    ASSERT_TRUE(reopened);
    SqlConnection &db = reopened->Database();
    const QList<QVariantList> posted = db.Select(
        "SELECT Serie, Numero, FACSERIE, signature, signtext FROM FAC WHERE IFNULL(Lancado, 0) = 1 ORDER BY FACSERIE, Numero");
    ASSERT_GT(posted.size(), 3);
    QString previous;
    qint64 series = -1;
    qint64 expected = 0;
    for (const QVariantList &doc : posted) {
        if (doc[2].toLongLong() != series) {
            series = doc[2].toLongLong();
            expected = 1;
            previous.clear();
        }
        EXPECT_EQ(doc[1].toLongLong(), expected++) << "gap or duplicate in series " << series;
        const QString signature = doc[3].toString();
        const QString text = doc[4].toString();
        ASSERT_EQ(signature.size(), 172);
        EXPECT_TRUE(text.endsWith(";" + previous)) << text;
        EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, text.toLatin1(), signature));
        previous = signature;
        EXPECT_EQ(db.SelectValue("SELECT COUNT(*) FROM CCO WHERE LINK = ?", {"FAC" + doc[0].toString()}).toInt(), 1);
    }
    // No document half posted: a number always comes with its signature and its series.
    EXPECT_EQ(db.SelectValue("SELECT COUNT(*) FROM FAC WHERE IFNULL(Numero, 0) > 0 AND (signature IS NULL OR FACSERIE IS NULL)").toInt(), 0);
    // Every balance is the sum of its movements.
    const QList<QVariantList> balances = db.Select("SELECT PARENT, TIPO, MOE, SALDO FROM CCOSAL");
    for (const QVariantList &b : balances) {
        const QVariant sum = db.SelectValue("SELECT TOTAL(DEBITO) - TOTAL(CREDITO) FROM CCO WHERE PARENT = ? AND TIPO = ? AND MOE = ?",
                                            {b[0], b[1], b[2]});
        EXPECT_EQ(CurrencyFromSql(b[3]), CurrencyFromSql(sum)) << b[0].toString() << " " << b[1].toString();
    }
}
