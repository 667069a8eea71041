// The Qor integrator against an embedded Qor database beside a real company: what it reads, what it
// writes back (read again through a fresh link), its checks, and the Xnet integrator's set-up.
#include "integqor.h"
#include "scopedumask.h"
#include "settingsecret.h"
#include "integxnet.h"
#include "facreportfixture.h"
#include "qorfixture.h"
#include "saftfixture.h"

#include <QFile>
#include <QFileInfo>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Returns the message of a thrown Exception, or a visible marker when nothing was thrown, so a
// missing error shows up clearly in a failed comparison. Exceptions of other types pass through to
// the test framework.
QString MessageOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// --- texts ---------------------------------------------------------------------------------------

TEST(QorTexts, TransactionTextTakesTheDocumentNumber)
{
    // Every "FT 0" marker in the description becomes the type and number; without a marker they
    // are put in front. The result is cut to 40 characters: in the last case "FT 123 " takes 7,
    // leaving 33 for "Renda do armazém da zona industri".
    const struct {
        QString description, doctype;
        int numero;
        QString expected;
    } cases[] = {
        {"Venda FT 0 fundo X", "FT", 123, "Venda FT 123 fundo X"},
        {"FT 0 e FT 0 ", "FT", 7, "FT 7 e FT 7 "},
        {"Renda de Maio", "FT", 123, "FT 123 Renda de Maio"},
        // Another type's marker is not this document's.
        {"Venda NC 0 fundo", "FT", 4, "FT 4 Venda NC 0 fundo"},
        {"", "RC", 9, "RC 9 "},
        {"Renda do armazém da zona industrial de Aveiro", "FT", 123, "FT 123 Renda do armazém da zona industri"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QorTransactionText(c.description, c.doctype, c.numero), c.expected) << c.description;
        EXPECT_LE(QorTransactionText(c.description, c.doctype, c.numero).size(), 40);
    }
}

TEST(QorTexts, ConnectionTextIsMaskedForLogs)
{
    // The mask has a fixed length: seven letters become eight asterisks, so the log does not tell
    // how long the password is.
    EXPECT_EQ(MaskQorConnectionText("dbname=/srv/q.fdb,username=SYSDBA,password=segredo"),
              "dbname=/srv/q.fdb,username=SYSDBA,password=********");
    // A quoted item may hold a comma, so cutting at bare commas would leave the "y" readable. The
    // key is matched in any letter case, and quotes come back only around the item that needs
    // them, here the path with a space.
    EXPECT_EQ(MaskQorConnectionText("\"dbname=/srv/a b.fdb\",\"PASSWORD=x,y\""), "\"dbname=/srv/a b.fdb\",PASSWORD=********");
    EXPECT_EQ(MaskQorConnectionText("dbname=/srv/q.fdb"), "dbname=/srv/q.fdb");
}

// --- connection ------------------------------------------------------------------------------------

using QorConnection = QorTest;

TEST_F(QorConnection, TheTokenTakesTheInstallationsPasswordAndTheLogShowsItMasked)
{
    // The fixture's settings hold the token in place of a password; the real one is put in while
    // connecting and shows up in the link's parameters, not in the stored setting.
    const auto link = ConnectQorDatabase(Config());
    EXPECT_TRUE(link->Connected);
    EXPECT_EQ(link->Params.ReadString("password"), QString::fromUtf8(kQorPassword));
    const QByteArray mainLog = ReadFile(MainLogPath());
    EXPECT_TRUE(mainLog.contains("ConnectQorDatabase: "));
    EXPECT_TRUE(mainLog.contains("password=********"));
    // TearDown checks that no log holds the password.
}

TEST_F(QorConnection, TheTokenWithoutAnInstallationPasswordIsRefused)
{
    SetQorDefaultPassword(QByteArray());
    // With nothing to replace the token by, the attempt must fail with a text naming both the file
    // and the key to fill in.
    const QString message = MessageOf([&] { ConnectQorDatabase(Config()); });
    EXPECT_TRUE(message.contains("installation.ini")) << message;
    EXPECT_TRUE(message.contains("QorDefaultPassword")) << message;
    // A password of its own needs no installation setting.
    SetQorSettings("proprio", "F1");
    EXPECT_TRUE(ConnectQorDatabase(Config())->Connected);
}

TEST_F(QorConnection, AStoredPasswordIsTheUsersSecretAndAnOlderPlainOneStillConnects)
{
    const QString plain = ToCommaText({"dbname=" + qorPath, "username=SYSDBA", "password=proprio"});
    const QString stored = ProtectQorConnectionText(plain);
    // Just the password is replaced; the path stays readable in the stored text.
    EXPECT_FALSE(stored.contains("proprio"));
    EXPECT_TRUE(stored.contains("dbname=" + qorPath));
    // Protecting twice changes nothing. Otherwise each saving of the settings would wrap the
    // secret again and it could no longer be read back.
    EXPECT_EQ(ProtectQorConnectionText(stored), stored);
    // The default password's token is the installation's, not a secret of the user.
    const QString token = ToCommaText({"dbname=" + qorPath, "password=HPMAORNNUGGSIR"});
    EXPECT_EQ(ProtectQorConnectionText(token), token);

    for (const QString &text : {stored, plain}) {
        Config().WriteString("integ\\qordb", text);
        EXPECT_EQ(ConnectQorDatabase(Config())->Params.ReadString("password"), "proprio");
    }

    // Another user (here: the key gone) cannot read it, and is told where to type it again.
    Config().WriteString("integ\\qordb", stored);
    // The key is kept in a file apart from the setting, so the stored text remains but can no
    // longer be turned back into the password.
    ASSERT_TRUE(QFile::remove(SettingSecret("integ\\qordb").KeyFile()));
    const QString message = MessageOf([&] { ConnectQorDatabase(Config()); });
    EXPECT_TRUE(message.startsWith("A palavra-passe guardada da base de dados Qor não pode ser lida")) << message;
    EXPECT_TRUE(message.endsWith("Ficheiros > Configurar programa")) << message;
}

TEST_F(QorConnection, TestarAnswersTheFundOrWhyNot)
{
    EXPECT_EQ(TestQorConnection(Config()), QString::fromUtf8("Ligação OK. Fundo: \"Fundo Imobiliário Um\""));

    // An apostrophe in the fund's code would end the literal early if the code were pasted into
    // the SQL text.
    SetQorSettings("HPMAORNNUGGSIR", "O'BRIEN");
    EXPECT_EQ(TestQorConnection(Config()), QString::fromUtf8("Ligação OK. Fundo: \"Fundo do Brien\""));

    SetQorSettings("HPMAORNNUGGSIR", "F9");
    // Here the link itself works, so the message says so and blames the fund, to keep the user
    // from changing good connection settings.
    EXPECT_EQ(MessageOf([&] { TestQorConnection(Config()); }),
              QString::fromUtf8("A ligação foi estabelecida com sucesso, mas o FII \"F9\" não foi encontrado"));

    QFile::remove(qorPath);
    const QString missing = MessageOf([&] { TestQorConnection(Config()); });
    // The wording for a missing database is not fixed here; what matters is that an error is
    // raised and that it does not claim success.
    EXPECT_NE(missing, "<no error>");
    EXPECT_FALSE(missing.contains("Ligação OK"));
}

// --- reading the pending documents -------------------------------------------------------------------

using QorRead = QorTest;

// Gives the ids in table order and leaves the cursor past the last row, so a caller must Locate a
// document before working with a current one.
QList<int> PendingIds(TIntegBase &integ)
{
    QList<int> ids;
    for (integ.Documents().First(); !integ.Documents().Eof(); integ.Documents().Next())
        ids << integ.Documents().FieldByName("ID")->AsInteger();
    return ids;
}

TEST_F(QorRead, OnlyRecentPendingDocumentsOfTheFundAreRead)
{
    const struct {
        QString fund;
        QList<int> ids;
    } cases[] = {
        // 102 is older than 90 days, 103 is not meant for us, 104 is F2's, 105 was created.
        {"F1", {101, 106}},
        {"F2", {104}},
        {"O'BRIEN", {107}},
        {"NADA", {}},
    };
    for (const auto &c : cases) {
        SetQorSettings("HPMAORNNUGGSIR", c.fund);
        // Built after the settings are written, one per case, so that it works with that case's
        // fund and starts with empty tables.
        TIntegQor integ(*session);
        EXPECT_TRUE(integ.CreateClients());
        integ.ReadPendingDocuments();
        // A fund without documents, or an unknown one, gives an empty list and no error.
        EXPECT_EQ(PendingIds(integ), c.ids) << c.fund;
    }
}

TEST_F(QorRead, DocumentsAndLinesCarryTheOutsideValues)
{
    TIntegQor integ(*session);
    integ.ReadPendingDocuments();
    TKTMemTable &doc = integ.Documents();
    TKTMemTable &lines = integ.Lines();

    ASSERT_TRUE(doc.Locate("ID", 101));
    EXPECT_EQ(doc.FieldByName("doctype")->AsString(), "FT");
    // The fixture dates its rows relative to today, so that the 90-day limit does not make the
    // test expire.
    EXPECT_EQ(doc.FieldByName("dt")->AsDate(), now.date().addDays(-14));
    EXPECT_EQ(doc.FieldByName("cli")->AsInteger(), 1);
    EXPECT_EQ(doc.FieldByName("cliName")->AsString(), "Cliente Exemplar Lda");
    EXPECT_EQ(doc.FieldByName("cliMorada")->AsString(), "Rua das Flores 1");
    EXPECT_EQ(doc.FieldByName("cliZipcode")->AsString(), "4000-001 Porto");
    EXPECT_EQ(doc.FieldByName("cliCodPais")->AsString(), "PT");
    EXPECT_EQ(doc.FieldByName("cliNIF")->AsString(), "501964843");
    EXPECT_EQ(doc.FieldByName("misc1")->AsString(), "7");
    EXPECT_EQ(doc.FieldByName("resumo")->AsString(), "Renda de Abril");
    EXPECT_EQ(doc.FieldByName("integObj")->AsString(), "qorFT");
    EXPECT_EQ(doc.FieldByName("integId")->AsInteger(), 101);
    // Raw currency values carry four decimals: 1230000 is 123.0000. In the lines below, 1000000 is
    // a price of 100.00 and 230000 a rate of 23.00 %.
    EXPECT_EQ(doc.FieldByName("TOTAL")->AsCurrency(), Currency::fromRaw(1230000));
    // Documents arrive unticked; creating one is the user's choice.
    EXPECT_FALSE(doc.FieldByName("doCreate")->AsBoolean());
    // The lines table follows the current document: 2 lines while 101 is current, 1 after moving
    // to 106.
    ASSERT_EQ(lines.RecordCount(), 2);
    lines.First();
    EXPECT_EQ(lines.FieldByName("DESCR")->AsString(), "Renda");
    EXPECT_EQ(lines.FieldByName("PRECUNIT")->AsCurrency(), Currency::fromRaw(1000000));
    EXPECT_EQ(lines.FieldByName("TXIVA")->AsCurrency(), Currency::fromRaw(230000));
    EXPECT_EQ(lines.FieldByName("TBLIVA")->AsString(), "NOR");
    // A line taxed at a normal rate carries no exemption reason; the exempt line of document 106
    // has both the text and the code.
    EXPECT_TRUE(lines.FieldByName("IVAISENOME")->AsString().isEmpty());
    lines.Next();
    EXPECT_DOUBLE_EQ(lines.FieldByName("QUANT")->AsFloat(), 2.0);
    EXPECT_EQ(lines.FieldByName("DESCR")->AsString(), QString::fromUtf8("Despesas de condomínio"));

    // A client without a place keeps its postal code; a missing transaction leaves misc1 empty; a
    // line of a credit note names the local id of the document it refers to.
    ASSERT_TRUE(doc.Locate("ID", 106));
    EXPECT_EQ(doc.FieldByName("cliZipcode")->AsString(), "1000-001");
    EXPECT_EQ(doc.FieldByName("cli")->AsInteger(), 2);
    EXPECT_TRUE(doc.FieldByName("misc1")->AsString().isEmpty());
    EXPECT_TRUE(doc.FieldByName("resumo")->AsString().isEmpty());
    ASSERT_EQ(lines.RecordCount(), 1);
    lines.First();
    EXPECT_EQ(lines.FieldByName("REF_TOLMARID")->AsInteger(), 55);
    EXPECT_EQ(lines.FieldByName("IVAISENOME")->AsString(), QString::fromUtf8("Isento artigo 9.º do CIVA"));
    EXPECT_EQ(lines.FieldByName("IVAISEATCODE")->AsString(), "M07");
    // Four decimals again: 100000 is a discount of 10.00 %.
    EXPECT_EQ(lines.FieldByName("DESCONTO_PERC")->AsCurrency(), Currency::fromRaw(100000));
}

// --- the checks ----------------------------------------------------------------------------------------

using QorCheck = QorTest;

TEST_F(QorCheck, ADocumentNeedsItsTransactionAndMustNotExistYet)
{
    TIntegQor integ(*session);
    integ.ReadPendingDocuments();
    TKTMemTable &doc = integ.Documents();

    ASSERT_TRUE(doc.Locate("ID", 106));
    // Document 106 was read although its transaction is missing. Reading lets it through and this
    // check is what refuses it.
    EXPECT_EQ(integ.CheckDocument(),
              QString::fromUtf8("Este documento não tem transacção criada na carteira do fundo, crie a transacção "
                                "antes de criar o documento no TOLMAR"));

    ASSERT_TRUE(doc.Locate("ID", 101));
    EXPECT_EQ(integ.CheckDocument(), "");

    const int ft = PostedDocument();
    // Links a local document to 101 by hand, as a real creation would. The check finds it by
    // integObj and integId together, and the message quotes its number, its Serie and the outside
    // id.
    Db().Exec("UPDATE FAC SET integObj = 'qorFT', integId = 101 WHERE Serie = ?", {ft});
    const QString exists = QString::fromUtf8("Este documento já existe no Tolmar (FT/%1, id:%2, id qor:101). "
                                             "Contacte o suporte técnico")
                               .arg(LocalField(ft, "Numero").toInt())
                               .arg(ft);
    // Never cancelled: ANULADA may be NULL or 0.
    EXPECT_EQ(integ.CheckDocument(), exists);
    // In SQL a comparison with NULL is not true, so a bare test such as ANULADA <> 1 would skip
    // this row and let the document be created twice.
    Db().Exec("UPDATE FAC SET ANULADA = NULL WHERE Serie = ?", {ft});
    EXPECT_EQ(integ.CheckDocument(), exists);

    // A cancelled document may be created again.
    ASSERT_TRUE(fac->CancelDocument(ft, "Cliente errado"));
    EXPECT_EQ(integ.CheckDocument(), "");
}

// --- writing back ---------------------------------------------------------------------------------------

using QorWriteBack = QorTest;

TEST_F(QorWriteBack, TheCreatedDocumentGoesBackToItsOutsideRowAndTransaction)
{
    TIntegQor integ(*session);
    integ.ReadPendingDocuments();
    const int first = PostedDocument();
    ASSERT_TRUE(integ.Documents().Locate("ID", 101));
    // Takes no argument: the outside row is the one located in the pending table, and the local
    // document is the one just posted.
    integ.AfterDocumentCreated();

    const int numero = LocalField(first, "Numero").toInt();
    // Read through another link, so what is seen here has been committed and is not just pending
    // in the integrator's own transaction.
    auto rows = OutsideRows("SELECT NUM, TOLMARID, DT FROM FAC WHERE ID = 101");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toInt(), numero);
    EXPECT_EQ(rows[0][1].toInt(), first);
    // The outside date is replaced by the local document's date: it was 14 days ago and is now
    // today.
    EXPECT_EQ(rows[0][2].toDate(), now.date());
    EXPECT_EQ(OutsideRows("SELECT DESCR FROM TRA WHERE TRAID = 7")[0][0].toString(),
              QString("Venda FT %1 fundo X").arg(numero));
    // No longer pending.
    TIntegQor again(*session);
    again.ReadPendingDocuments();
    // Once 101 has its local id it is no longer read, while 106 still is.
    EXPECT_EQ(PendingIds(again), QList<int>{106});

    // A transaction without the marker gets the document in front; the other rows stay.
    SetQorSettings("HPMAORNNUGGSIR", "O'BRIEN");
    TIntegQor brien(*session);
    brien.ReadPendingDocuments();
    const int second = PostedDocument();
    ASSERT_TRUE(brien.Documents().Locate("ID", 107));
    brien.AfterDocumentCreated();
    EXPECT_EQ(OutsideRows("SELECT DESCR FROM TRA WHERE TRAID = 8")[0][0].toString(),
              QString("FT %1 Renda de Maio").arg(LocalField(second, "Numero").toInt()));
    // Row 104 belongs to fund F2 and must come through both write-backs untouched.
    EXPECT_EQ(OutsideRows("SELECT NUM, TOLMARID FROM FAC WHERE ID = 104")[0], (QVariantList{0, 0}));
}

TEST_F(QorWriteBack, EachOutsideWriteCommitsOnItsOwn)
{
    TIntegQor integ(*session);
    integ.ReadPendingDocuments();
    const int serie = PostedDocument();
    TKTMemTable &doc = integ.Documents();
    ASSERT_TRUE(doc.Locate("ID", 101));
    // A transaction reference the Qor database cannot read fails the second write only.
    doc.Edit();
    // The field holds the transaction's numeric id as text. A word cannot be matched with the
    // numeric key, so the update of TRA fails after the update of FAC is done.
    doc.FieldByName("misc1")->SetAsString("sete");
    doc.Post();
    EXPECT_THROW(integ.AfterDocumentCreated(), EInteg);
    // The local id stays recorded although the second write failed. Undone together with it, the
    // outside row would look pending again and the document could be created a second time.
    EXPECT_EQ(OutsideRows("SELECT TOLMARID FROM FAC WHERE ID = 101")[0][0].toInt(), serie);
    EXPECT_EQ(OutsideRows("SELECT DESCR FROM TRA WHERE TRAID = 7")[0][0].toString(), "Venda FT 0 fundo X");
    // The link is usable again afterwards.
    EXPECT_FALSE(integ.Link().InTransaction());
}

// Gives the Qor tests a document store, whose place is read from gesdoc.ini in the program folder.
// The ini file is written before the integrator is made, but the store folder itself is not
// created here.
class QorStore : public QorTest
{
protected:
    void SetUp() override
    {
        QorTest::SetUp();
        store = SandboxDir() + "/gesdoc store/";
        // Written without its closing separator, which the integrator adds.
        WriteFile(SandboxProgramDir() + "/gesdoc.ini", ("[x]\r\npath=" + store.chopped(1) + "\r\n").toUtf8());
        integ = std::make_unique<TIntegQor>(*session);
    }
    void TearDown() override
    {
        // The integrator was built on the session, so it goes before the base takes that down.
        integ.reset();
        QorTest::TearDown();
    }

    // A posted document created from the outside document 101.
    int FromQor()
    {
        const int serie = PostedDocument();
        Db().Exec("UPDATE FAC SET integObj = 'qorFT', integId = 101 WHERE Serie = ?", {serie});
        // The link fields were written straight to the table, so the document is made current
        // again for StorePDF to see them.
        MakeCurrent(serie);
        return serie;
    }
    QString Folder() const { return store + "FAC/F1/" + now.date().toString("yyyyMM") + "/"; }
    // The same place as Folder, as the database records it: relative to the store and with
    // backslashes, for example FAC\F1\202503\FT1.pdf. The month is that of the document's date,
    // which for a posted test document is today.
    QString Stored(const QString &name) const { return "FAC\\F1\\" + now.date().toString("yyyyMM") + "\\" + name; }

    QString store;
    std::unique_ptr<TIntegQor> integ;
};

TEST_F(QorStore, AGivenPdfIsStoredAndRecordedInTheDocumentStore)
{
    // The ini file has the path without its last separator, so equality here shows that it was
    // added.
    EXPECT_EQ(integ->GetStoreLocation(), store);
    const int serie = FromQor();
    const QString name = "FT" + LocalField(serie, "Numero").toString() + ".pdf";
    const QString pdf = WriteFile(SandboxDir() + "/made/doc.pdf", "%PDF-1.4 documento");
    // The user's own copy is the user's alone; the store's is made for the Qor system's programs.
    QFile::setPermissions(pdf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        // With this mask a file created as 0666 ends up as 0644. The block puts the previous mask
        // back before the checks, so they and later files are unaffected.
        const ScopedUmask usual(022);
        integ->StorePDF(pdf);
    }

    EXPECT_EQ(ReadFile(Folder() + name), "%PDF-1.4 documento");
    // Qt gives each class of user one hex digit. Masking with 0x0777 drops the separate owner
    // digit, and 0x0644 reads like the octal 0644. The source was readable by its owner alone, so
    // its permissions were not copied along.
    EXPECT_EQ(QFile::permissions(Folder() + name) & 0x0777, QFileDevice::Permissions(0x0644));
    const auto fac = OutsideRows("SELECT PDFFN, PDFSIZE, PDFGESDOCID, IS_ANULADO, MOTIVO_ANUL FROM FAC WHERE ID = 101");
    EXPECT_EQ(fac[0][0].toString(), Stored(name));
    // The text "%PDF-1.4 documento" is 18 bytes long.
    EXPECT_EQ(fac[0][1].toInt(), 18);
    // The number of the GESDOC row checked below; it is 1 because the table was empty.
    EXPECT_EQ(fac[0][2].toInt(), 1);
    EXPECT_EQ(fac[0][3].toInt(), 0);
    EXPECT_TRUE(fac[0][4].isNull());
    const auto gesdoc = OutsideRows("SELECT ID, VERNUM, MAINOBJ, MAINOBJID, NOME, FTYPE, FNAME, FSIZE, DT, "
                                    "ISDELETED, USRID, STORELOCATION, TIPO, DTSYS FROM GESDOC");
    ASSERT_EQ(gesdoc.size(), 1);
    // Compares the first 13 columns. The last one, DTSYS, is the moment of writing, so it is only
    // checked for being filled.
    EXPECT_EQ(gesdoc[0].mid(0, 13),
              (QVariantList{1, 1, "FAC", 101, name, "PDF", name, 18, now.date(), 0, 0, Stored(name), "Fatura"}));
    EXPECT_FALSE(gesdoc[0][13].isNull());
    const int entidade = LocalField(serie, "Entidade").toInt();
    // The stored file is tied to both the document and its client. Outside client ids in the test
    // data are the local ones plus 20000, so local client 1 is 20001. The descending order puts
    // FAC before CLI.
    EXPECT_EQ(OutsideRows("SELECT GESDOCID, OBJ, OBJID, ISMAIN FROM GESDOC$OBJ ORDER BY OBJ DESC"),
              (QList<QVariantList>{{1, "FAC", 101, 1}, {1, "CLI", entidade + 20000, 1}}));
}

TEST_F(QorStore, AnExistingFileOfThatNameIsKept)
{
    const int serie = FromQor();
    const QString name = "FT" + LocalField(serie, "Numero").toString() + ".pdf";
    WriteFile(Folder() + name, "o primeiro");
    integ->StorePDF(WriteFile(SandboxDir() + "/made/doc.pdf", "%PDF-1.4 segundo"));
    EXPECT_EQ(ReadFile(Folder() + name), "o primeiro");
    // The size recorded is that of the file kept, "o primeiro" with 10 bytes, and not the 16 bytes
    // of the one offered, so the row agrees with what is on disk.
    EXPECT_EQ(OutsideRows("SELECT PDFSIZE FROM FAC WHERE ID = 101")[0][0].toInt(), 10);
}

TEST_F(QorStore, ACancelledDocumentIsStoredWithItsMarkAndReason)
{
    const int serie = FromQor();
    // The apostrophe in the reason must reach the outside database as plain text and not end an
    // SQL literal.
    ASSERT_TRUE(fac->CancelDocument(serie, "Preço d'origem errado"));
    // Makes the document current again after its cancellation, so that StorePDF works from its
    // cancelled state.
    MakeCurrent(serie);
    // The "-A" keeps the cancelled copy apart from the one stored earlier under the plain name,
    // which would otherwise be kept in its place.
    const QString name = "FT" + LocalField(serie, "Numero").toString() + "-A.pdf";
    integ->StorePDF(WriteFile(SandboxDir() + "/made/doc.pdf", "%PDF-1.4 anulado"));

    EXPECT_TRUE(QFile::exists(Folder() + name));
    const auto fac = OutsideRows("SELECT PDFFN, IS_ANULADO, MOTIVO_ANUL FROM FAC WHERE ID = 101");
    EXPECT_EQ(fac[0], (QVariantList{Stored(name), 1, QString::fromUtf8("Preço d'origem errado")}));
    // Two rows, one for the document and one for its client, as for a valid document.
    EXPECT_EQ(OutsideRows("SELECT COUNT(*) FROM GESDOC$OBJ")[0][0].toInt(), 2);
}

TEST_F(QorStore, NothingIsStoredForALocalDocumentOrWithoutAStore)
{
    const QString pdf = WriteFile(SandboxDir() + "/made/doc.pdf", "%PDF-1.4");
    PostedDocument();  // not created from Qor
    integ->StorePDF(pdf);
    EXPECT_FALSE(QDir(store + "FAC").exists());

    // This document does come from Qor, so the missing ini file is now the one thing that prevents
    // storing.
    FromQor();
    QFile::remove(SandboxProgramDir() + "/gesdoc.ini");
    // The integrator was made while the ini file still existed, so the location is not remembered
    // from its construction.
    EXPECT_EQ(integ->GetStoreLocation(), "");
    integ->StorePDF(pdf);
    EXPECT_FALSE(QDir(store + "FAC").exists());
    EXPECT_EQ(OutsideRows("SELECT COUNT(*) FROM GESDOC")[0][0].toInt(), 0);
    EXPECT_TRUE(OutsideRows("SELECT PDFFN FROM FAC WHERE ID = 101")[0][0].isNull());
}

// --- the whole way ------------------------------------------------------------------------------------

TEST_F(QorStore, APendingDocumentIsCreatedAndEverythingGoesBack)
{
    QDir().mkpath(store);
    const QString pdfFolder = SandboxDir() + "/pdf/";
    QDir().mkpath(pdfFolder);
    integ->SetPDFFolder(pdfFolder);
    integ->ReadPendingDocuments();
    ASSERT_TRUE(integ->Documents().Locate("ID", 101));
    ASSERT_EQ(integ->CheckDocument(), "");
    // One call does the whole chain: the local document is made and posted, its PDF is produced
    // and stored, and the number, ids and transaction text go back to Qor.
    integ->CreateDocument();

    // CreateDocument hands back no id, so the newest row is taken by its highest Serie.
    const int serie = Db().SelectValue("SELECT MAX(Serie) FROM FAC").toInt();
    const int numero = LocalField(serie, "Numero").toInt();
    const QDate data = now.date().addDays(-14);
    EXPECT_EQ(LocalField(serie, "Data").toString(), data.toString(Qt::ISODate));
    EXPECT_EQ(LocalField(serie, "integObj").toString(), "qorFT");
    EXPECT_EQ(LocalField(serie, "integId").toInt(), 101);
    EXPECT_EQ(LocalField(serie, "Lancado").toInt(), 1);

    const QString name = "FT" + QString::number(numero) + ".pdf";
    // The folder's month comes from the document's date, 14 days back, so early in a month it
    // differs from today's month.
    const QString stored = "FAC\\F1\\" + data.toString("yyyyMM") + "\\" + name;
    const QString inStore = store + "FAC/F1/" + data.toString("yyyyMM") + "/" + name;
    const auto fac = OutsideRows("SELECT NUM, TOLMARID, DT, PDFFN, PDFSIZE, PDFGESDOCID FROM FAC WHERE ID = 101");
    // The size is taken from the file on disk, as a generated PDF has no length known in advance.
    EXPECT_EQ(fac[0], (QVariantList{numero, serie, data, stored, QFileInfo(inStore).size(), 1}));
    EXPECT_EQ(OutsideRows("SELECT DESCR FROM TRA WHERE TRAID = 7")[0][0].toString(),
              QString("Venda FT %1 fundo X").arg(numero));
    EXPECT_EQ(OutsideRows("SELECT COUNT(*) FROM GESDOC$OBJ WHERE GESDOCID = 1")[0][0].toInt(), 2);
    const QString text = PdfText(inStore);
    EXPECT_TRUE(text.contains("Renda")) << text;
    EXPECT_TRUE(text.contains("123")) << text;

    // Created once: the outside document is no longer pending, and a second attempt is refused.
    TIntegQor again(*session);
    again.ReadPendingDocuments();
    EXPECT_EQ(PendingIds(again), QList<int>{106});
    // This integrator still holds the rows it read before the creation, so 101 can be located. The
    // refusal comes from the check against the local documents, which protects a window left open
    // with an old list.
    ASSERT_TRUE(integ->Documents().Locate("ID", 101));
    EXPECT_TRUE(integ->CheckDocument().startsWith(QString::fromUtf8("Este documento já existe no Tolmar (FT/")));
}

TEST_F(QorStore, AFailedCreationLeavesTheOutsideDocumentPendingAndItIsCreatedOnceCorrected)
{
    QDir().mkpath(store);
    const QString pdfFolder = SandboxDir() + "/pdf/";
    QDir().mkpath(pdfFolder);
    integ->SetPDFFolder(pdfFolder);
    // The lines still add up to 123.00, so the expected total no longer matches what is generated
    // from them.
    OutsideExec("UPDATE FAC SET TOTAL = 99.00 WHERE ID = 101");
    integ->ReadPendingDocuments();
    ASSERT_TRUE(integ->Documents().Locate("ID", 101));
    EXPECT_EQ(MessageOf([&] { integ->CreateDocument(); }),
              QString::fromUtf8("Erro de validação: total esperado [99.00], gerado [123.00]"));
    // The failed attempt leaves no local row behind, not even an unposted one.
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM FAC").toInt(), 0);
    EXPECT_EQ(OutsideRows("SELECT NUM, TOLMARID FROM FAC WHERE ID = 101")[0], (QVariantList{0, 0}));
    // Nothing left over claims the outside document.
    EXPECT_EQ(integ->CheckDocument(), "");

    OutsideExec("UPDATE FAC SET TOTAL = 123.00 WHERE ID = 101");
    // The first integrator keeps 99.00 in its tables; a new one is needed to read the corrected
    // total.
    TIntegQor again(*session);
    again.SetPDFFolder(pdfFolder);
    again.ReadPendingDocuments();
    ASSERT_TRUE(again.Documents().Locate("ID", 101));
    ASSERT_EQ(again.CheckDocument(), "");
    again.CreateDocument();
    const int serie = Db().SelectValue("SELECT MAX(Serie) FROM FAC").toInt();
    EXPECT_EQ(LocalField(serie, "Lancado").toInt(), 1);
    // Number 1 shows that the failed attempt did not use up a number and leave a gap in the
    // sequence.
    EXPECT_EQ(LocalField(serie, "Numero").toInt(), 1);
    EXPECT_EQ(OutsideRows("SELECT NUM, TOLMARID FROM FAC WHERE ID = 101")[0], (QVariantList{1, serie}));
}

TEST_F(QorStore, AnOutsideReceiptIsCreatedPaidAndPosted)
{
    QDir().mkpath(store);
    const QString pdfFolder = SandboxDir() + "/pdf/";
    QDir().mkpath(pdfFolder);
    integ->SetPDFFolder(pdfFolder);
    // Fund F1's client, dated yesterday and tied to transaction 8, so it passes both the reading
    // filter and the transaction check.
    OutsideExec("INSERT INTO FAC (ID, DOSID, DOCTYPE, CLIID, DT, USE_TOLMAR, ONE_TRAID, ONE_DESCR, TOTAL) "
                "VALUES (110, 1, 'RC', 20001, CURRENT_DATE - 1, 1, 8, 'Recebimento da renda', 123.00)");
    // The values go by position, so they must follow the table's column order. The third one, 101,
    // names the outside invoice, which has no local document in this test; the receipt is created
    // all the same.
    OutsideExec("INSERT INTO FAC$LINES VALUES (10, 110, 101, 1, 'Renda de Abril', 123.0000, 0, 0, 'ISE', NULL, 123.00)");
    integ->ReadPendingDocuments();
    ASSERT_TRUE(integ->Documents().Locate("ID", 110));
    ASSERT_EQ(integ->CheckDocument(), "");
    integ->CreateDocument();

    const int serie = Db().SelectValue("SELECT MAX(Serie) FROM FAC").toInt();
    EXPECT_EQ(LocalField(serie, "Tipo").toString(), "RC");
    EXPECT_EQ(LocalField(serie, "Lancado").toInt(), 1);
    EXPECT_EQ(LocalField(serie, "integObj").toString(), "qorRC");
    const QDate data = now.date().addDays(-1);
    // Exactly one payment row, with the receipt's own date and its whole total.
    EXPECT_EQ(Db().Select("SELECT DT, VALOR, METODO FROM FACPAY WHERE PARENT = ?", {serie}),
              (QList<QVariantList>{{data.toString(Qt::ISODate), 123.0, "OU"}}));
    const int numero = LocalField(serie, "Numero").toInt();
    EXPECT_EQ(OutsideRows("SELECT NUM, TOLMARID FROM FAC WHERE ID = 110")[0], (QVariantList{numero, serie}));
    // The name starts with the document's type, and the folder again takes the month from the
    // document's date, here yesterday.
    EXPECT_TRUE(QFile::exists(store + "FAC/F1/" + data.toString("yyyyMM") + "/RC" + QString::number(numero) + ".pdf"));
}

TEST_F(QorStore, AnOutsideReceiptSettlesTheInvoiceItPaysAndTheAuditFileNamesIt)
{
    QDir().mkpath(store);
    const QString pdfFolder = SandboxDir() + "/pdf/";
    QDir().mkpath(pdfFolder);
    // Uses a new integrator each time, so the second call reads rows added after the first. A
    // failed ASSERT leaves just this lambda and not the test, which therefore goes on.
    const auto create = [&](int outsideId) {
        TIntegQor qor(*session);
        qor.SetPDFFolder(pdfFolder);
        qor.ReadPendingDocuments();
        ASSERT_TRUE(qor.Documents().Locate("ID", outsideId));
        ASSERT_EQ(qor.CheckDocument(), "");
        qor.CreateDocument();
    };
    create(101);
    const int invoice = Db().SelectValue("SELECT MAX(Serie) FROM FAC").toInt();
    // The whole amount is still owed; the receipt has to bring it down to zero.
    EXPECT_EQ(CurrencyFromSql(LocalField(invoice, "Saldo")), Currency::fromString("123.00"));

    // The outside receipt pays the outside invoice whole; its line names it.
    OutsideExec("INSERT INTO FAC (ID, DOSID, DOCTYPE, CLIID, DT, USE_TOLMAR, ONE_TRAID, ONE_DESCR, TOTAL) "
                "VALUES (110, 1, 'RC', 20001, CURRENT_DATE - 1, 1, 8, 'Recebimento da renda', 123.00)");
    OutsideExec("INSERT INTO FAC$LINES VALUES (10, 110, 101, 1, 'Renda de Abril', 123.0000, 0, 0, 'ISE', NULL, 123.00)");
    create(110);
    const int receipt = Db().SelectValue("SELECT MAX(Serie) FROM FAC").toInt();
    // If the second creation did not happen, the highest Serie would still be the invoice's.
    // Stopping here avoids misleading failures below.
    ASSERT_NE(receipt, invoice);
    EXPECT_EQ(LocalField(receipt, "Lancado").toInt(), 1);
    // The outside line names 101; the local line must hold the invoice's local Serie, translated
    // from it.
    EXPECT_EQ(Db().Select("SELECT DocLink, Valor FROM faclines WHERE Parent = ?", {receipt}),
              (QList<QVariantList>{{invoice, 123.0}}));
    EXPECT_EQ(CurrencyFromSql(LocalField(invoice, "Saldo")), Currency());

    // The audit file's payment names the invoice it settles, with what it paid of it.
    QByteArray ini = ReadFile(SandboxProgramDir() + "/installation.ini");
    WriteFile(SandboxProgramDir() + "/installation.ini", ini + "ProducerTaxNumber=509876543\r\nCertificateNumber=1234\r\n");
    // Makes the two keys just appended take effect for the installation settings already in use.
    Installation::Reload();
    FillCompanyParameters(Config());
    RecordingProgress progress;
    SaftBuildServices services;
    services.progress = &progress;
    services.processEvents = [] {};
    SaftBuilder builder(*td, services);
    // The period has to hold both documents: the invoice of 14 days ago and the receipt of
    // yesterday.
    builder.SetPeriod(now.date().addDays(-20), now.date());
    const QString path = SandboxDir() + "/saft.xml";
    builder.BuildFile(path);
    EXPECT_EQ(XmlLintErrors(path), QString());
    const XmlNode payments = ReadAuditFile(path).Child("SourceDocuments").Child("Payments");
    // Credits are stated without tax: 123.00 at 23 % is 100.00 net plus 23.00 tax. The line's
    // CreditAmount below follows the same rule.
    EXPECT_EQ(payments.Text("TotalCredit"), "100.00");
    const QList<XmlNode> all = payments.All("Payment");
    ASSERT_EQ(all.size(), 1);
    const XmlNode &payment = all.first();
    EXPECT_EQ(payment.Text("PaymentRefNo"), "RC 1/" + LocalField(receipt, "Numero").toString());
    const QList<XmlNode> lines = payment.All("Line");
    ASSERT_EQ(lines.size(), 1);
    const XmlNode source = lines.first().Child("SourceDocumentID");
    // The invoice is named as type, series and number, for example "FT 1/1", and not by its
    // internal Serie.
    EXPECT_EQ(source.Text("OriginatingON"), "FT " + LocalField(invoice, "FACSERIE").toString() + "/" +
                                                 LocalField(invoice, "Numero").toString());
    EXPECT_EQ(source.Text("InvoiceDate"), LocalField(invoice, "Data").toString());
    EXPECT_EQ(lines.first().Text("CreditAmount"), "100.00");
    EXPECT_EQ(lines.first().Child("Tax").Text("TaxPercentage"), "23.00");
    const XmlNode totals = payment.Child("DocumentTotals");
    EXPECT_EQ(totals.Text("NetTotal"), "100.00");
    EXPECT_EQ(totals.Text("TaxPayable"), "23.00");
    // Net and tax must add up to what was received: 100.00 + 23.00 = 123.00.
    EXPECT_EQ(totals.Text("GrossTotal"), "123.00");
}

// --- validating links ---------------------------------------------------------------------------------

using QorLinks = QorTest;

TEST_F(QorLinks, AnOutsideDocumentIsRelinkedToTheLocalOneOfItsNumber)
{
    const int serie = PostedDocument();
    const int numero = LocalField(serie, "Numero").toInt();
    // Gives the outside row the local document's number but no local id, so the two can be matched
    // by number alone.
    OutsideExec(QString("UPDATE FAC SET NUM = %1, TOLMARID = 0 WHERE ID = 105").arg(numero));

    TIntegQor integ(*session);
    // A message left from an earlier run must be gone once the validation starts afresh.
    integ.Messages() << "antiga";
    integ.ValidateLinks();
    EXPECT_TRUE(integ.Messages().isEmpty());
    EXPECT_EQ(LocalField(serie, "integObj").toString(), "qorFT");
    EXPECT_EQ(LocalField(serie, "integId").toInt(), 105);
    EXPECT_EQ(OutsideRows("SELECT TOLMARID FROM FAC WHERE ID = 105")[0][0].toInt(), serie);
    // Each direction counts as one: the local document now points to row 105, and row 105 to the
    // local document.
    EXPECT_EQ(messages.last(), QString::fromUtf8("Validação terminada, 2 ligações entre documentos referenciadas."));

    // Linked both ways already: nothing more to count.
    integ.ValidateLinks();
    EXPECT_EQ(messages.last(), QString::fromUtf8("Validação terminada, 0 ligações entre documentos referenciadas."));
}

TEST_F(QorLinks, TwoLocalDocumentsOfOneNumberStopTheValidation)
{
    // FT 5 of two years; the outside FT 5 (row 105) cannot tell them apart.
    for (const char *data : {"2024-05-01", "2025-05-01"}) {
        // The type is left at its default, FT, as the message expected below shows.
        Doc d;
        d.data = data;
        d.numero = 5;
        d.entidade = client;
        AddDoc(d);
    }
    TIntegQor integ(*session);
    // The validation stops and does not pick one of the two, since a wrong link would tie the
    // outside document to another year's invoice. The message carries the condition that matched
    // both.
    EXPECT_EQ(MessageOf([&] { integ.ValidateLinks(); }), "DUPLICADO TIPO='FT' AND NUMERO=5");
}

// --- Xnet ---------------------------------------------------------------------------------------------

using XnetSetup = SessionTest;

TEST_F(XnetSetup, OnlyAPlainHttpAddressIsAccepted)
{
    for (const char *refused : {"", "https://xnet.example/api", "ftp://xnet.example", "HTTP://xnet.example", "xnet"}) {
        Config().WriteString("integ\\xneturl", refused);
        // The constructor itself throws, so an integrator without a usable address cannot exist.
        EXPECT_EQ(MessageOf([&] { TIntegXnet integ(*session); }), "falta definir a URI") << refused;
    }
    Config().WriteString("integ\\xneturl", "http://xnet.example/api");
    TIntegXnet integ(*session);
    EXPECT_EQ(integ.BaseAddress(), "http://xnet.example/api");
    // Unlike the Qor integrator, this one answers that it does not create clients.
    EXPECT_FALSE(integ.CreateClients());
    integ.ReadPendingDocuments();
    // Reading must succeed and leave an empty table, the state in which the integration window
    // keeps creation disabled.
    EXPECT_EQ(integ.Documents().RecordCount(), 0);
}

} // namespace
