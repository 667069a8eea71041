// Pending documents of an outside system created as posted, signed and printed documents of a real
// company, through a test integrator that records what the base hands it.
#include "facreportfixture.h"
#include "faccommands.h"
#include "integbase.h"
#include "sessionfixture.h"

#include <QDir>
#include <QFile>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// What an outside integrator would see: the calls after creation, with the document current then.
class RecordingInteg : public TIntegBase
{
public:
    using TIntegBase::TIntegBase;

    // Reads the table's current record instead of looking the document up, so a base that moved
    // the cursor before this call would show up as a wrong serial.
    void AfterDocumentCreated() override
    {
        const TSqlTable &doc = Session().Data().FACTable();
        afterCreated << doc.FieldByName("Serie")->AsInteger();
        postedWhenHandedOver = doc.FieldByName("Lancado")->AsBoolean();
        unattendedWhenHandedOver = Session().Data().Unattended();
    }
    void StorePDF(const QString &fileName) override { storedPdfs << fileName; }
    QString GetStoreLocation() override { return storeLocation; }

    QList<int> afterCreated;
    QStringList storedPdfs;
    QString storeLocation;
    bool postedWhenHandedOver = false;
    bool unattendedWhenHandedOver = false;
};

// The defaults make one line of 1 × 100.00 at 23 %, which totals 123.00; that is why tests that do
// not care about the lines pass PendingLine{} with a total of 123.00.
struct PendingLine
{
    double quant = 1;
    QString descr = "Serviço";
    QString precunit = "100.00";
    QString txiva = "23";
    QString tbliva = "NOR";
    QString reason;
    QString atCode;
    QString discount = "0";
    int refTolmarId = 0;
};

// Drives one integrator over the posting session: Pending queues a document and leaves it current,
// CreateError turns it into a real one, and Field, Count and LastDoc read the result from the
// database with SQL, apart from the session's shared tables.
class IntegCreateTest : public PostingSessionTest
{
protected:
    void SetUp() override
    {
        PostingSessionTest::SetUp();
        integ = std::make_unique<RecordingInteg>(*session);
        pdfFolder = SandboxDir() + "/pdf/";
        QDir().mkpath(pdfFolder);
        integ->SetPDFFolder(pdfFolder);
    }
    void TearDown() override
    {
        // The integrator was given a reference to the session, so it goes before the base tears
        // the session down.
        integ.reset();
        PostingSessionTest::TearDown();
    }

    // One pending document, current, with its lines; dt null stands for "no date".
    void Pending(const QString &doctype, const QString &total, const QList<PendingLine> &lines,
                 const QVariant &dt = QVariant(), int cli = -1)
    {
        TKTMemTable &d = integ->Documents();
        d.Append();
        // IDs rise through the whole test, so each pending document gets its own, and its integId
        // with it: the first has 1 and 4001, the second 2 and 4002.
        d.FieldByName("ID")->SetAsInteger(++lastId);
        d.FieldByName("doctype")->SetAsString(doctype);
        if (!dt.isNull())
            d.FieldByName("dt")->SetAsDate(dt.toDate());
        d.FieldByName("cli")->SetAsInteger(cli < 0 ? client : cli);
        d.FieldByName("cliName")->SetAsString("Cliente Novo SA");
        d.FieldByName("cliMorada")->SetAsString("Avenida Central 5");
        d.FieldByName("cliZipcode")->SetAsString("1000-100 Lisboa");
        d.FieldByName("cliCodPais")->SetAsString("PT");
        d.FieldByName("cliNIF")->SetAsString("505678901");
        d.FieldByName("integObj")->SetAsString("QORDOC");
        d.FieldByName("integId")->SetAsInteger(4000 + lastId);
        d.FieldByName("TOTAL")->SetAsCurrency(Currency::fromString(total));
        d.Post();
        TKTMemTable &l = integ->Lines();
        for (const PendingLine &line : lines) {
            l.Append();
            l.FieldByName("FACID")->SetAsInteger(lastId);
            l.FieldByName("QUANT")->SetAsFloat(line.quant);
            l.FieldByName("DESCR")->SetAsString(line.descr);
            l.FieldByName("PRECUNIT")->SetAsCurrency(Currency::fromString(line.precunit));
            l.FieldByName("TXIVA")->SetAsCurrency(Currency::fromString(line.txiva));
            l.FieldByName("TBLIVA")->SetAsString(line.tbliva);
            l.FieldByName("IVAISENOME")->SetAsString(line.reason);
            l.FieldByName("IVAISEATCODE")->SetAsString(line.atCode);
            l.FieldByName("DESCONTO_PERC")->SetAsCurrency(Currency::fromString(line.discount));
            l.FieldByName("REF_TOLMARID")->SetAsInteger(line.refTolmarId);
            l.Post();
        }
        // CreateDocument takes no argument and works on the current record, so the cursor must end
        // on this document. A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(d.Locate("ID", lastId));
    }

    // The message of CreateDocument's failure; "" when it created the document.
    QString CreateError()
    {
        // Errors of other types are not caught here and fail the test through GoogleTest, so they
        // cannot pass for an expected message.
        try {
            integ->CreateDocument();
            return QString();
        } catch (const Exception &e) {
            return e.message();
        }
    }

    QVariant Field(int doc, const QString &field)
    {
        return Db().SelectValue("SELECT " + field + " FROM FAC WHERE Serie = ?", {doc});
    }
    int Count(const QString &sql, const QVariantList &params = {})
    {
        // sql is whatever follows FROM, so a caller may add a WHERE clause, as in "FAC WHERE
        // integId = ?" with its value in params.
        return Db().SelectValue("SELECT COUNT(*) FROM " + sql, params).toInt();
    }
    // Takes the highest serial for the newest document, so call it straight after a creation. On
    // an empty table MAX gives null and the result is 0.
    int LastDoc() { return Db().SelectValue("SELECT MAX(Serie) FROM FAC").toInt(); }

    // A posted invoice of the client, made through the integration itself.
    int PostedInvoice(const QString &date = "2025-03-10")
    {
        Pending("FT", "123.00", {PendingLine{}}, QDate::fromString(date, Qt::ISODate));
        // EXPECT and not ASSERT, because GoogleTest's fatal checks need a function that returns
        // void.
        EXPECT_EQ(CreateError(), "");
        return LastDoc();
    }

    std::unique_ptr<RecordingInteg> integ;
    QString pdfFolder;
    int lastId = 0;
};

} // namespace

// --- what a created document is ------------------------------------------------------------------

TEST_F(IntegCreateTest, AnInvoiceIsCreatedPostedSignedPrintedAndHandedBack)
{
    // 2 × 50.00 + 1 × 100.00 gives 200.00 before tax, 23 % adds 46.00, and the outside total of
    // 246.00 matches exactly.
    Pending("FT", "246.00", {PendingLine{.quant = 2, .descr = "Consultoria março", .precunit = "50.00"},
                             PendingLine{.descr = "Deslocação", .precunit = "100.00"}});
    ASSERT_EQ(CreateError(), "");
    const int ft = LastDoc();

    // No date from outside: today. The outside references are kept after posting.
    EXPECT_EQ(Field(ft, "Data").toString(), "2025-03-10");
    EXPECT_EQ(Field(ft, "Tipo").toString(), "FT");
    EXPECT_EQ(Field(ft, "Entidade").toInt(), client);
    EXPECT_EQ(Field(ft, "integObj").toString(), "QORDOC");
    EXPECT_EQ(Field(ft, "integId").toInt(), 4001);
    EXPECT_EQ(Field(ft, "IvaPerc").toDouble(), 23.0);
    EXPECT_EQ(Field(ft, "TIPOIVA").toString(), "NOR");
    EXPECT_EQ(Field(ft, "Incidencia").toDouble(), 200.0);
    EXPECT_EQ(Field(ft, "Total").toDouble(), 246.0);
    EXPECT_EQ(Field(ft, "Lancado").toInt(), 1);
    EXPECT_EQ(Field(ft, "Numero").toInt(), 1);

    const QList<QVariantList> lines =
        Db().Select("SELECT Quant, Descricao, Precunit, Valor FROM faclines WHERE Parent = ? ORDER BY Serie", {ft});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0][0].toDouble(), 2.0);
    EXPECT_EQ(lines[0][1].toString(), "Consultoria março");
    EXPECT_EQ(lines[0][3].toDouble(), 100.0);  // valued: 2 × 50.00
    EXPECT_EQ(lines[1][3].toDouble(), 100.0);

    const QString signtext = Field(ft, "signtext").toString();
    // The signed text joins date, timestamp, document number and total with semicolons. An exact
    // comparison works because the session's clock stands at noon on 10 March 2025.
    EXPECT_EQ(signtext, "2025-03-10;2025-03-10T12:00:00;FT 1/1;246.00;");
    EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, signtext.toLatin1(), Field(ft, "signature").toString()));

    // Posting asked nothing; the integrator saw the posted document, then got its PDF.
    EXPECT_TRUE(questions.isEmpty()) << questions.join('|');
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|');
    EXPECT_EQ(integ->afterCreated, QList<int>{ft});
    EXPECT_TRUE(integ->postedWhenHandedOver);
    EXPECT_TRUE(integ->unattendedWhenHandedOver);
    EXPECT_EQ(integ->storedPdfs, QStringList{pdfFolder + "FT1.pdf"});
    // Unattended mode was on during the hand-over and must be off again here, or it would leak
    // into the session's later work.
    EXPECT_FALSE(td->Unattended());

    const QString text = PdfText(pdfFolder + "FT1.pdf");
    EXPECT_TRUE(text.contains("Consultoria março")) << text;
    EXPECT_TRUE(text.contains("246")) << text;
}

TEST_F(IntegCreateTest, ACreditNoteLinksItsLinesToTheInvoicesAndStatesItsReason)
{
    // The invoice has to be posted first, since its serial goes into the credit note's line.
    // There, 50.00 plus 23 % makes the total of 61.50.
    const int ft = PostedInvoice();
    Pending("NC", "61.50", {PendingLine{.descr = "Devolução parcial", .precunit = "50.00", .refTolmarId = ft}});
    ASSERT_EQ(CreateError(), "");
    const int nc = LastDoc();

    EXPECT_EQ(Field(nc, "Tipo").toString(), "NC");
    EXPECT_EQ(Field(nc, "ReasonCredit").toString(), "Descrito no conteúdo");
    EXPECT_EQ(Field(nc, "Lancado").toInt(), 1);
    EXPECT_EQ(Field(nc, "Total").toDouble(), 61.5);
    EXPECT_EQ(Db().SelectValue("SELECT DocLink FROM faclines WHERE Parent = ?", {nc}).toInt(), ft);
    EXPECT_EQ(integ->storedPdfs.last(), pdfFolder + "NC1.pdf");
    EXPECT_TRUE(QFile::exists(pdfFolder + "NC1.pdf"));
}

TEST_F(IntegCreateTest, AReceiptIsPaidWholeOnItsDateAndPosted)
{
    const int ft = PostedInvoice();
    const int exemptions = Count("IVAISE");
    // The amounts add up as they stand: 100.00 + 23.00 = 123.00. If the lines' rates were applied,
    // 6 % on the first would give 129.00 and the total check would refuse the receipt.
    Pending("RC", "123.00",
            {PendingLine{.descr = "Pagamento FT 1", .precunit = "100.00", .txiva = "6", .tbliva = "RED",
                         .refTolmarId = ft},
             PendingLine{.descr = "Pagamento FT 1 (resto)", .precunit = "23.00", .txiva = "0", .tbliva = "ISE"}},
            QDate(2025, 3, 10));
    ASSERT_EQ(CreateError(), "");
    const int rc = LastDoc();
    ASSERT_NE(rc, ft);
    EXPECT_EQ(Field(rc, "Tipo").toString(), "RC");
    EXPECT_EQ(Field(rc, "Lancado").toInt(), 1);
    EXPECT_EQ(Field(rc, "Numero").toInt(), 1);
    EXPECT_EQ(Field(rc, "Total").toDouble(), 123.0);
    EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, Field(rc, "signtext").toString().toLatin1(),
                                  Field(rc, "signature").toString()));

    // What paid it: the whole receipt, on its date, by other means.
    EXPECT_EQ(Db().Select("SELECT DT, VALOR, METODO FROM FACPAY WHERE PARENT = ?", {rc}),
              (QList<QVariantList>{{"2025-03-10", 123.0, "OU"}}));
    // It credits the client's account like any receipt.
    EXPECT_EQ(Count("CCO WHERE LINK = ?", {"FAC" + QString::number(rc)}), 1);
    EXPECT_EQ(integ->storedPdfs.last(), pdfFolder + "RC1.pdf");
    const QString text = PdfText(pdfFolder + "RC1.pdf");
    EXPECT_TRUE(text.contains("Meio de Pagamento: Outros meios aqui não assinalados 123,00 EUR em 2025/03/10.")) << text;

    const QList<QVariantList> lines =
        Db().Select("SELECT IFNULL(Precunit, 0), Valor, IFNULL(DocLink, 0) FROM faclines WHERE Parent = ? ORDER BY Serie",
                    {rc});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0][0].toDouble(), 0.0);
    EXPECT_EQ(lines[0][1].toDouble(), 100.0);
    EXPECT_EQ(lines[0][2].toInt(), ft);  // the line that names a local document settles it
    EXPECT_EQ(lines[1][1].toDouble(), 23.0);
    EXPECT_EQ(lines[1][2].toInt(), 0);   // one that names none settles nothing
    // What the receipt settles leaves the invoice's balance.
    EXPECT_EQ(CurrencyFromSql(Field(ft, "Saldo")), Currency::fromString("23.00"));

    // The rate and table of the lines never reach a receipt's header: it stays as a new receipt
    // starts, and no exemption reason is made for the line without VAT.
    const QString vat = "SELECT IFNULL(IvaPerc, 0), IFNULL(TIPOIVA, ''), IFNULL(IVAISE, 0) FROM FAC WHERE Serie = ?";
    {
        TDUnattendedScope unattended(*td);
        td->CreateDocument("RC", client);
    }
    // LastDoc is now the fresh draft, which serves as the yardstick: comparing with it keeps the
    // test free of the actual values a new receipt's header starts with.
    EXPECT_EQ(Db().Select(vat, {rc}), Db().Select(vat, {LastDoc()}));
    EXPECT_EQ(Count("IVAISE"), exemptions);
    EXPECT_FALSE(td->Unattended());
}

// --- the checks of the creation ------------------------------------------------------------------

TEST_F(IntegCreateTest, TheTotalMayDifferByOneCentAndNoMore)
{
    struct Case
    {
        const char *expected;
        const char *error;
    };
    // Each case generates 100.00 + 23 % = 123.00. A gap of 0.01 either way passes, 0.02 is
    // refused, and the last case shows the thousands separator in the message.
    const Case cases[] = {
        {"123.01", ""},
        {"122.99", ""},
        {"123.02", "Erro de validação: total esperado [123.02], gerado [123.00]"},
        {"1234.00", "Erro de validação: total esperado [1 234.00], gerado [123.00]"},
    };
    for (const Case &c : cases) {
        const int before = Count("FAC");
        const int lines = Count("faclines");
        Pending("FT", c.expected, {PendingLine{}});
        EXPECT_EQ(CreateError(), QString::fromUtf8(c.error)) << c.expected;
        // A refused total leaves no draft and no line behind.
        const bool created = !*c.error;
        EXPECT_EQ(Count("FAC"), before + (created ? 1 : 0)) << c.expected;
        EXPECT_EQ(Count("faclines"), lines + (created ? 1 : 0)) << c.expected;
        // lastId grows with each Pending, so 4000 + lastId identifies this case's document and not
        // one created by an earlier case.
        EXPECT_EQ(Count("FAC WHERE integId = ?", {4000 + lastId}), created ? 1 : 0) << c.expected;
        EXPECT_FALSE(Db().InTransaction());
        EXPECT_FALSE(td->Unattended());
    }
    EXPECT_EQ(integ->storedPdfs, QStringList({pdfFolder + "FT1.pdf", pdfFolder + "FT2.pdf"}));
}

TEST_F(IntegCreateTest, ADocumentDatedBeforeTheLastPostedOfItsTypeIsRefused)
{
    PostedInvoice("2025-03-10");
    const int before = Count("FAC");
    Pending("FT", "123.00", {PendingLine{}}, QDate(2025, 3, 9));
    EXPECT_EQ(CreateError(),
              "Erro ao criar FT: está a tentar criar o documento em 2025/03/09, o documento anterior é de 2025/03/10");
    EXPECT_EQ(Count("FAC"), before);

    // Another type has its own order.
    Pending("ND", "123.00", {PendingLine{}}, QDate(2025, 3, 9));
    EXPECT_EQ(CreateError(), "");
    EXPECT_EQ(Field(LastDoc(), "Data").toString(), "2025-03-09");
    EXPECT_FALSE(td->Unattended());
}

TEST_F(IntegCreateTest, APostingThatStopsOnItsOwnStopsTheCreationAndNothingIsHandedOn)
{
    // Two years back: posting refuses the year with a message of its own and posts nothing.
    Pending("FT", "123.00", {PendingLine{}}, QDate(2023, 1, 5));
    // Two texts come out of one failure: posting reports its own message, which the fixture
    // records, and the creation then finds the document unposted and raises this error with type,
    // date and client.
    EXPECT_EQ(CreateError(), "Erro ao criar FT 2023/01/05 (cli#" + QString::number(client) + "): o documento não foi lançado");
    EXPECT_EQ(messages, QStringList{"Ano de documento inválido"});
    EXPECT_EQ(Count("FAC"), 0);
    EXPECT_EQ(Count("faclines"), 0);
    EXPECT_TRUE(integ->afterCreated.isEmpty());
    EXPECT_TRUE(integ->storedPdfs.isEmpty());
    EXPECT_TRUE(QDir(pdfFolder).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(td->Unattended());

    // The session's own posting dialogs are back: the editor's posting asks again.
    EXPECT_EQ(&session->Invoicing().PostingDialogs(), dialogs);
}

TEST_F(IntegCreateTest, TheFoldersAreCheckedBeforeAnythingIsWritten)
{
    Pending("FT", "123.00", {PendingLine{}});
    const int before = Count("FAC");

    // Given without a trailing slash, while the message shows it with one: the base completes the
    // path.
    integ->SetPDFFolder(SandboxDir() + "/nowhere");
    EXPECT_EQ(CreateError(), "A pasta de destino não existe (" + SandboxDir() + "/nowhere/)");

    // The PDF folder is made good again so that the store location is what fails next. That
    // message names GESDOC and not the path.
    integ->SetPDFFolder(pdfFolder);
    integ->storeLocation = SandboxDir() + "/gesdoc";
    EXPECT_EQ(CreateError(), "A pasta de destino não existe (GESDOC)");
    EXPECT_EQ(Count("FAC"), before);
    EXPECT_FALSE(td->Unattended());

    // Without a folder of its own the creation prints into the default one.
    QDir().mkpath(SandboxDir() + "/gesdoc");
    QDir().mkpath(DefaultIntegPdfFolder());
    integ->SetPDFFolder(QString());
    EXPECT_EQ(CreateError(), "");
    EXPECT_EQ(integ->storedPdfs, QStringList{DefaultIntegPdfFolder() + "FT1.pdf"});
    EXPECT_TRUE(DefaultIntegPdfFolder().startsWith(QDir::homePath()));
}

// CanWriteFolder and CheckFolder are static, so no session or fixture is needed. The first answers
// with a bool, the second raises an error that names the label it was given.
TEST(IntegFolders, AFolderIsWritableWhenAFileCanBeCreatedInIt)
{
    const QString folder = SandboxDir() + "/out";
    QDir().mkpath(folder);
    // A leftover of an older check does not make the folder look unwritable, and none is left.
    WriteFile(folder + "/chk.tmp", "old");
    EXPECT_TRUE(TIntegBase::CanWriteFolder(folder));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"chk.tmp"});
    EXPECT_NO_THROW(TIntegBase::CheckFolder(folder, "PDF"));

    // Not even the superuser writes into /proc.
    EXPECT_FALSE(TIntegBase::CanWriteFolder("/proc"));
    try {
        TIntegBase::CheckFolder("/proc", "GESDOC");
        // Without this, a call that raises nothing would pass unnoticed, because the check of the
        // message sits in the catch block.
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Ocorreu um erro ao escrever na pasta (GESDOC) - falta de permissões");
    }
    // A file is no folder.
    try {
        TIntegBase::CheckFolder(folder + "/chk.tmp", "PDF");
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "A pasta de destino não existe (PDF)");
    }
}

// --- clients and exemptions ----------------------------------------------------------------------

TEST_F(IntegCreateTest, ClientCreationAddsANewClientAndUpdatesAnExistingOne)
{
    integ->SetCreateClients(true);
    // Client 77 is not in ENT yet, so this creation has to insert it under the outside number. The
    // country arrives as PT and is stored as the local code 054400.
    Pending("FT", "123.00", {PendingLine{}}, QVariant(), 77);
    ASSERT_EQ(CreateError(), "");
    const QVariantList added =
        Db().Select("SELECT Nome, Morada, Zipcode, CodPais, Contrib FROM ENT WHERE Serie = 77").value(0);
    EXPECT_EQ(added, QVariantList({"Cliente Novo SA", "Avenida Central 5", "1000-100 Lisboa", "054400", "505678901"}));
    EXPECT_EQ(Field(LastDoc(), "Entidade").toInt(), 77);
    EXPECT_EQ(Field(LastDoc(), "CLINOME").toString(), "Cliente Novo SA");

    // The fixture's client gets the outside system's data.
    const int entities = Count("ENT");
    Pending("FT", "123.00", {PendingLine{}});
    // Pending leaves the document current, so it can be edited in place. The changed country shows
    // that the update writes the translated code as well as the name: GB becomes 055700.
    integ->Documents().Edit();
    integ->Documents().FieldByName("cliCodPais")->SetAsString("GB");
    integ->Documents().Post();
    ASSERT_EQ(CreateError(), "");
    EXPECT_EQ(Count("ENT"), entities);
    EXPECT_EQ(Db().SelectValue("SELECT Nome || '|' || CodPais FROM ENT WHERE Serie = ?", {client}).toString(),
              "Cliente Novo SA|055700");
}

TEST_F(IntegCreateTest, AnUnknownCountryStopsTheCreationBeforeTheClientIsTouched)
{
    integ->SetCreateClients(true);
    const QList<QVariantList> entBefore = Db().Select("SELECT * FROM ENT ORDER BY Serie");
    const int docsBefore = Count("FAC");
    Pending("FT", "123.00", {PendingLine{}});
    integ->Documents().Edit();
    // PT and GB are translated in the test above; DE has no match here, and the creation refuses
    // it instead of storing the client without a country.
    integ->Documents().FieldByName("cliCodPais")->SetAsString("DE");
    integ->Documents().Post();

    EXPECT_EQ(CreateError(), "Código de país desconhecido: DE, ao criar ficha de cliente");
    EXPECT_EQ(Db().Select("SELECT * FROM ENT ORDER BY Serie"), entBefore);
    EXPECT_EQ(Count("FAC"), docsBefore);
    EXPECT_FALSE(td->Unattended());
}

TEST_F(IntegCreateTest, AFailedCreationLeavesNothingAndTheCorrectedDocumentIsCreated)
{
    // A new client, a new exemption reason, a draft, its lines and the posting's series: then
    // the total does not match and everything goes.
    integ->SetCreateClients(true);
    const QList<QVariantList> entBefore = Db().Select("SELECT * FROM ENT ORDER BY Serie");
    const int exemptions = Count("IVAISE");
    // The lambda keeps both attempts alike but for the total, so the success of the second shows
    // that the total alone stopped the first.
    const auto pending = [&](const QString &total) {
        Pending("FT", total,
                {PendingLine{.precunit = "100.00", .txiva = "0", .tbliva = "ISE", .reason = "Isento artigo 53º",
                             .atCode = "M10"}},
                QVariant(), 88);
    };
    // One line of 100.00 at 0 % gives 100.00; the 110.00 announced is far outside the one cent
    // allowed, so the total check is what fails.
    pending("110.00");
    EXPECT_EQ(CreateError(), "Erro de validação: total esperado [110.00], gerado [100.00]");
    EXPECT_EQ(Db().Select("SELECT * FROM ENT ORDER BY Serie"), entBefore);
    EXPECT_EQ(Count("IVAISE"), exemptions);
    // Zero is the right figure because this test has created no other document. FACSERIE is in the
    // list to show that no series row outlived the failure.
    for (const char *table : {"FAC", "faclines", "FACAUDIT", "FACSERIE", "CCO"})
        EXPECT_EQ(Count(table), 0) << table;
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_TRUE(integ->afterCreated.isEmpty());
    // The shared tables show what is stored.
    EXPECT_FALSE(td->FACTable().Locate("Entidade", 88));

    // Corrected outside, the same document is created: the first number, nothing left over.
    pending("100.00");
    ASSERT_EQ(CreateError(), "");
    EXPECT_EQ(Count("FAC"), 1);
    EXPECT_EQ(Field(LastDoc(), "Numero").toInt(), 1);
    EXPECT_EQ(Field(LastDoc(), "Entidade").toInt(), 88);
    EXPECT_EQ(Count("IVAISE"), exemptions + 1);
    EXPECT_EQ(integ->afterCreated, QList<int>{LastDoc()});
}

TEST_F(IntegCreateTest, AnExemptionIsFoundByTextAndCodeOrAppended)
{
    const int rows = Count("IVAISE");
    // New reasons are numbered on from the highest serial, so the expected ids are +1, +2 and +3
    // in the order of the calls below.
    const int highest = Db().SelectValue("SELECT MAX(SERIE) FROM IVAISE").toInt();
    // Two texts that differ only in their code are two reasons.
    const int m07 = integ->GetExemptionId("Artigo 9º do CIVA", "M07");
    const int m10 = integ->GetExemptionId("Artigo 9º do CIVA", "M10");
    EXPECT_EQ(m07, highest + 1);
    EXPECT_EQ(m10, highest + 2);
    EXPECT_EQ(integ->GetExemptionId("Artigo 9º do CIVA", "M07"), m07);
    EXPECT_EQ(Count("IVAISE"), rows + 2);
    // A text that breaks out of a quoted literal is only a text.
    const int quoted = integ->GetExemptionId("Isento' OR '1'='1", "M99");
    EXPECT_EQ(quoted, highest + 3);
    EXPECT_EQ(Db().SelectValue("SELECT NOME FROM IVAISE WHERE SERIE = ?", {quoted}).toString(), "Isento' OR '1'='1");
    // A shipped reason is found as it stands.
    EXPECT_EQ(integ->GetExemptionId("Artº 14, CIVA (exportação)", "M05"), 2);
}

TEST_F(IntegCreateTest, AnExemptDocumentCarriesTheReasonOfItsLastLine)
{
    // The header holds a single rate, and the last line sets it: 0 % for both lines gives 50.00 +
    // 100.00 = 150.00. With 23 % on the first line the total would be 161.50 and the creation
    // would be refused.
    Pending("FT", "150.00",
            {PendingLine{.precunit = "50.00"},
             PendingLine{.precunit = "100.00", .txiva = "0", .tbliva = "ISE", .reason = "Isento artigo 53º",
                         .atCode = "M10"}});
    ASSERT_EQ(CreateError(), "");
    const int ft = LastDoc();
    const int reason = Db().SelectValue("SELECT SERIE FROM IVAISE WHERE NOME = 'Isento artigo 53º' AND ATCODE = 'M10'").toInt();
    // A missing row reads as 0, and so does an empty header field, so without this check the
    // comparison below could pass with no reason stored at all.
    ASSERT_GT(reason, 0);
    EXPECT_EQ(Field(ft, "IVAISE").toInt(), reason);
    EXPECT_EQ(Field(ft, "TIPOIVA").toString(), "ISE");
    EXPECT_EQ(Field(ft, "IvaPerc").toDouble(), 0.0);
    EXPECT_EQ(Field(ft, "Total").toDouble(), 150.0);
    EXPECT_EQ(Field(ft, "Lancado").toInt(), 1);
}

// --- the editor's and the main window's way in ---------------------------------------------------

TEST_F(IntegCreateTest, TheEditorsPdfCommandsReachTheConfiguredIntegrator)
{
    // Static because the member functions of a local class cannot use the enclosing function's
    // ordinary locals; cleared because it would keep its entries if the test ran twice in one
    // process.
    static QStringList stored;
    stored.clear();
    class StoringInteg : public TIntegBase
    {
    public:
        using TIntegBase::TIntegBase;
        void StorePDF(const QString &fileName) override { stored << "store:" + fileName; }
    };
    // The type number is the key: with 9 in the integ\type setting, CreateConfigured builds its
    // integrator through this factory.
    TIntegBase::RegisterIntegrator(9, [](CompanySession &s) { return std::make_unique<StoringInteg>(s); });
    RegisterIntegrationPdfStore(*session);
    ASSERT_TRUE(RegisteredIntegrationPdfStore());

    // Another integration type: nothing is created, nothing stored.
    RegisteredIntegrationPdfStore()();
    EXPECT_TRUE(stored.isEmpty());

    // The type is changed after the command was registered, and the next call follows it: the
    // setting is read at the call, not at registration.
    Config().WriteInteger("integ\\type", 9);
    RegisteredIntegrationPdfStore()();
    EXPECT_EQ(stored, QStringList{"store:"});
    EXPECT_TRUE(TIntegBase::CreateConfigured(*session));

    // Both registrations are global and would outlive this test's session, so they are cleared
    // before it ends.
    SetIntegrationPdfStore(nullptr);
    TIntegBase::RegisterIntegrator(9, nullptr);
}
