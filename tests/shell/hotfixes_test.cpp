/*
 * Runs the maintenance tools on a sandbox company and compares the files, clipboard texts,
 * messages and log lines they leave. HotfixTest installs a fresh signing key first; AddSigned then
 * signs and stores one document at a time, so the order of its calls decides which signature each
 * document links to. MaintenanceFromMainWindowTest reaches the tools from outside instead, through
 * a menu action with a typed identifier and through the start of the main window with a marker
 * file in place.
 */
#include "hotfixes.h"
#include "maintenancewindows.h"
#include "migrate2.h"

#include "mainformfixture.h"
#include "ktsigner.h"
#include "signaturechain.h"
#include "signingkeys.h"
#include "startformlogic.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// A company whose documents were signed into their chains with a throw-away key.
class HotfixTest : public TDTest
{
protected:
    void SetUp() override
    {
        TDTest::SetUp();
        logs = std::make_unique<ScopedLogs>();
        // The private half is installed for the program to sign with; the public key file stays in
        // `key` so that a test can verify the results with OpenSSL.
        key = MakeSigningKey(SandboxDir() + "/keys", "rsa:1024", RandomPassword());
        InstallSigningKey(key.pemFile, key.password);
    }

    void TearDown() override
    {
        // The logs are released before the base fixture is torn down, the reverse of SetUp.
        logs.reset();
        TDTest::TearDown();
    }

    // The setting is appended, so it lands in the section that ends the file. Reload makes the
    // running process take in the changed file.
    void SetExportFile(const QString &path)
    {
        const QString ini = SandboxProgramDir() + "/installation.ini";
        WriteFile(ini, ReadFile(ini) + "HotfixCoreExportFile=" + path.toUtf8() + "\r\n");
        Installation::Reload();
    }

    struct Signed
    {
        QString tipo;
        int facserie = 0;
        int numero = 0;
        QString signature;
        QString signtext;
    };
    // A posted document signed into its series' chain, as posting stores it.
    Signed AddSigned(const QString &tipo, int numero, const QDate &data, const QDateTime &dtSys, const Currency &total)
    {
        Signed s{tipo, td->getDocSerie(tipo, "", 0, false, data.year()), numero};
        // Signed before the INSERT, so the document is not yet in FAC when its place in the chain
        // is worked out.
        const SignedDocument signedDoc = SignChainDocument(Db(), {tipo, s.facserie, numero, data, dtSys, total});
        s.signature = signedDoc.signature;
        s.signtext = signedDoc.signtext;
        // The row takes the same date, system time and total that were signed; a different value
        // here would leave a signtext that does not describe its row.
        Db().Run("INSERT INTO FAC (Tipo, Numero, FACSERIE, Data, ANO, dt_sys, Total, Lancado, signature, signtext)"
                 " VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
                 {tipo, numero, s.facserie, data, QString::number(data.year()), dtSys, total.toDouble(), s.signature, s.signtext});
        return s;
    }

    SigningKey key;
    std::unique_ptr<ScopedLogs> logs;
};

TEST_F(HotfixTest, CoreExportsTheSignatureChainInTableOrder)
{
    const QString exportFile = SandboxDir() + "/export/core.txt";
    SetExportFile(exportFile);
    const Signed ft1 = AddSigned("FT", 1, {2025, 3, 1}, {{2025, 3, 1}, {10, 0, 5}}, Currency(12.3));
    const Signed nc1 = AddSigned("NC", 1, {2025, 3, 2}, {{2025, 3, 2}, {9, 30, 0}}, Currency(-4.0));
    const Signed ft2 = AddSigned("FT", 2, {2025, 3, 3}, {{2025, 3, 3}, {17, 45, 59}}, Currency(1234.5));
    AddDoc({.tipo = "FT", .data = "2025-03-04"}); // a draft: never signed, never exported

    THOTFIXES::Run(Db(), "CORE");

    // Gives the form "FT 3/1" for type FT, series 3, number 1.
    const auto docno = [](const Signed &s) { return s.tipo + " " + QString::number(s.facserie) + "/" + QString::number(s.numero); };
    // The header is one line joined by bars, but each field below has a line of its own: 1 + 3 * 7
    // = 22 lines. The chains run per series, so nc1 starts with no previous hash although it lies
    // between two invoices, and ft2 links to ft1, not to nc1.
    const QStringList expected = {
        "docno|date|dtsys|value|prevhash|signature|signtext",
        docno(ft1), "2025/03/01", "2025/03/01 10:00:05", "12.30", "",            ft1.signature, ft1.signtext,
        docno(nc1), "2025/03/02", "2025/03/02 09:30:00", "-4.00", "",            nc1.signature, nc1.signtext,
        docno(ft2), "2025/03/03", "2025/03/03 17:45:59", "1234.50", ft1.signature, ft2.signature, ft2.signtext,
    };
    EXPECT_EQ(QString::fromLatin1(ReadFile(exportFile)), expected.join("\r\n") + "\r\n");
    EXPECT_EQ(messages, QStringList({"Terminado"}));
    EXPECT_TRUE(ScopedLogs::Text().contains("FT 2 prevhash[FT 1]=" + ft1.signature));
    // The exported chain is the real one: each text verifies against its signature.
    EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, ft2.signtext.toLatin1(), ft2.signature));
    // The link is part of what was signed: the text of ft2 ends with the signature of ft1.
    EXPECT_TRUE(ft2.signtext.endsWith(";" + ft1.signature));
}

TEST_F(HotfixTest, CoreIsRefusedWithoutItsSettingAndUnknownIdsAreNamed)
{
    // With a signed document present, the refusal below comes from the absent setting and not from
    // an empty chain.
    AddSigned("FT", 1, {2025, 3, 1}, {{2025, 3, 1}, {10, 0, 0}}, Currency(1));
    THOTFIXES hotfixes(Db());
    EXPECT_TRUE(ExceptionText([&] { hotfixes.Dispatch("CORE"); }).contains("HotfixCoreExportFile"));
    // The exception came before the closing message, so no "Terminado" was shown.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(ExceptionText([&] { hotfixes.Dispatch("HF2013A"); }), "Identificador de Hotfix desconhecido [HF2013A]");
}

TEST_F(HotfixTest, BrenquistaPutsAVerifiableSignatureOnTheClipboard)
{
    // Emptied first, so that a text found afterwards must come from this run.
    QGuiApplication::clipboard()->clear();
    THOTFIXES::Run(Db(), "BRENQUISTA");
    const QString signature = QGuiApplication::clipboard()->text();
    EXPECT_EQ(signature.size(), TKTSigner::kSignatureLength);
    EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, "brenquista", signature));
    // One changed letter must fail, which shows that the check depends on the signed text.
    EXPECT_FALSE(VerifiedByOpenSsl(key.publicKeyFile, "brenquistb", signature));
    EXPECT_EQ(messages, QStringList({"signed \"brenquista\" is now on the clipboard"}));
}

// The main window reaches both tools once the program registered them.
class MaintenanceFromMainWindowTest : public MainFormTest
{
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        RegisterMaintenanceWindows();
    }
    void TearDown() override
    {
        // The registration is held outside the fixture, so an empty function takes it back before
        // another test shows a main window.
        RegisterStartFormWindow(kMaintenanceWindow, {});
        MainFormTest::TearDown();
    }
};

TEST_F(MaintenanceFromMainWindowTest, AplicarHotfixRunsTheTypedHotfix)
{
    const SigningKey key = MakeSigningKey(SandboxDir() + "/keys", "rsa:1024", RandomPassword());
    InstallSigningKey(key.pemFile, key.password);
    TMainForm &f = ShownForm();
    QGuiApplication::clipboard()->clear();
    // The typed text is trimmed and put in capitals before it is looked up: " brenquista " finds
    // BRENQUISTA, and "nada" is reported as NADA.
    typed = " brenquista ";
    f.Action("mnuAplicarHotfix")->trigger();
    EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, "brenquista", QGuiApplication::clipboard()->text()));
    typed = "nada";
    f.Action("mnuAplicarHotfix")->trigger();
    EXPECT_EQ(errors, QStringList({"Identificador de Hotfix desconhecido [NADA]"}));
}

TEST_F(MaintenanceFromMainWindowTest, TheMigrationRunsWhenTheCompanyWasMigrated)
{
    // The marker lies in the data folder of the company and has to be there before ShownForm(),
    // because the migration starts while the window opens.
    const QString marker = SandboxDir() + "/data/" + Code() + "/" + Migrate2Process::kMarkerFile;
    WriteFile(marker, "[migrated]\r\n");
    ShownForm();
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

} // namespace
