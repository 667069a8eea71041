// The transport-document web service: the request file, the answer's reading, the runs of the
// outside Java program (a stand-in script that records its arguments and writes the answer the test
// names), the Java installations found, the remembered password and the window.
#include "artifacts.h"
#include "mogfixture.h"
#include "saftwsform.h"
#include "saftwsjava.h"
#include "saftwsrequest.h"
#include "saftwsresponse.h"
#include "saftwssecret.h"
#include "saftwssender.h"

#include "ktlog2.h"
#include "ktpackage.h"
#include "programfolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <sys/stat.h>

namespace tolmar::test {
namespace {

// The outside program's stand-in: records its arguments one a line, prints the password back (a
// program may echo what it got), copies the request as it "sent" it, writes the answer named by
// FAKEJAVA_RESPONSE and may sleep instead of ending.
const char *const kFakeJava = R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a" >> "$FAKEJAVA_ARGS"; done
if [ "$1" = "-version" ]; then exit "${FAKEJAVA_VERSION_RC:-0}"; fi
echo "fake java for $4"
echo "got password $5"
if [ -n "$FAKEJAVA_STDOUT" ]; then cat "$FAKEJAVA_STDOUT"; fi
cp "$6" "$6.req.xml"
if [ -n "$FAKEJAVA_RESPONSE" ]; then cp "$FAKEJAVA_RESPONSE" "$6.resp.xml"; fi
if [ -n "$FAKEJAVA_SLEEP" ]; then exec sleep "$FAKEJAVA_SLEEP"; fi
exit "${FAKEJAVA_RC:-0}"
)";

// Creates missing parent folders and replaces an existing file. The ASSERT returns from this
// helper alone: on a failed open the test is marked failed but the calling code goes on. With
// executable set, the owner's run bits are added to the permissions the file already has.
void WriteFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Wraps the inner XML in a SOAP envelope. The Header element in front of Body is there on purpose:
// the reading must pass over it and find the body after it.
QString Answer(const QString &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<S:Header><x:Trace xmlns:x=\"urn:t\">1</x:Trace></S:Header><S:Body>"
           + inner + "</S:Body></S:Envelope>";
}

// A null code leaves the ATDocCodeID element out altogether, while an empty but non-null one would
// write an empty element. The arguments go into the XML unescaped, so they must not contain markup
// characters.
QString Success(const QString &number, const QString &code, const QString &rc = "0", const QString &msg = "OK")
{
    return Answer("<ns2:envioDocumentoTransporteResponseElem xmlns:ns2=\"urn:at\"><ResponseStatus><ReturnCode>" + rc
                  + "</ReturnCode><ReturnMessage>" + msg + "</ReturnMessage></ResponseStatus><DocumentNumber>" + number
                  + "</DocumentNumber>" + (code.isNull() ? QString() : "<ATDocCodeID>" + code + "</ATDocCodeID>")
                  + "</ns2:envioDocumentoTransporteResponseElem>");
}

class SaftWsTest : public MogTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first: the sandbox folder, the configuration, the database and the
        // client used below come from it.
        MogTest::SetUp();
        jvm = SandboxDir() + "/fakejvm";
        // The sender is handed the installation folder and adds /bin/java itself, so the script
        // has to sit at exactly this place below it.
        WriteFile(jvm + "/bin/java", kFakeJava, true);
        argsFile = SandboxDir() + "/java-args.txt";
        // The script appends to this file, so the arguments of several runs in one test pile up
        // until the test removes it.
        qputenv("FAKEJAVA_ARGS", QFile::encodeName(argsFile));
        // Clears whatever the surrounding environment holds, so that the script starts from its
        // defaults: no answer, no extra output, no sleep and exit code 0.
        for (const char *name : {"FAKEJAVA_RESPONSE", "FAKEJAVA_STDOUT", "FAKEJAVA_SLEEP", "FAKEJAVA_VERSION_RC",
                                 "FAKEJAVA_RC"})
            qunsetenv(name);
        // The outer spaces and the ampersand are deliberate: the request must carry the name
        // trimmed, and escaped once.
        Config().WriteString("emp_name", "  Loja & Filhos, Lda  ");
        // Untidy values the request has to clean up: the tax number comes out as 123456789, the
        // postal text splits into 4700-001 and Braga, and the country code 054400 becomes PT.
        Db().Exec("UPDATE ENT SET Contrib = ?, Morada = ?, Zipcode = ?, CodPais = ? WHERE Serie = ?",
                  {"123 456.789", "Rua da Ação 5", "4700-001 Braga", "054400", client});
    }
    void TearDown() override
    {
        // The variables belong to the whole test process, so any left set would steer the script
        // in the tests that follow.
        for (const char *name : {"FAKEJAVA_ARGS", "FAKEJAVA_RESPONSE", "FAKEJAVA_STDOUT", "FAKEJAVA_SLEEP",
                                 "FAKEJAVA_VERSION_RC", "FAKEJAVA_RC"})
            qunsetenv(name);
        MogTest::TearDown();
    }

    // Adds a document line that defaults to 2 x 10.00 = 20.00. Entries in values replace the
    // defaults by column name or add new columns; nothing is recalculated, so a test that changes
    // Quant or Precunit keeps Valor at 20.00 unless it sets that too.
    int Line(int doc, const QVariantMap &values)
    {
        QVariantMap row{{"Parent", doc}, {"Descricao", "Caixa"}, {"Quant", 2}, {"Precunit", "10.00"},
                        {"Valor", "20.00"}, {"UN", "UN"}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = it.value();
        return InsertRow("faclines", row);
    }
    // A request of the document, read back.
    XmlNode RequestOf(int doc, QByteArray *bytes = nullptr)
    {
        // Builds and writes the request directly, without a sender or Java, so the request tests
        // depend on the database rows alone.
        const QByteArray xml = WriteRequestXml(BuildRequest(*td, doc), SaftWsNamespace());
        if (bytes)
            *bytes = xml;
        QXmlStreamReader r(xml);
        XmlNode root;
        if (r.readNextStartElement())
            root = ReadNode(r);
        // A syntax error is kept in the reader and not in the node tree, so it has to be asked for
        // here; otherwise a broken file would just look like one with missing elements.
        EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
        // The root node is the envelope itself, so the path starts at its Body.
        return root.Child("Body").Child("envioDocumentoTransporteRequestElem");
    }
    // The script copies this file as its answer. The variable stays set, so later sends in the
    // same test get the same answer until Respond is called again, which overwrites the file.
    void Respond(const QString &xml)
    {
        const QString path = SandboxDir() + "/answer.xml";
        WriteFile(path, xml.toUtf8());
        qputenv("FAKEJAVA_RESPONSE", QFile::encodeName(path));
    }
    // An empty list also stands for a missing file, which is how tests see that the script was not
    // started. Empty arguments would be dropped by the split, so the count is reliable only for
    // non-empty ones.
    QStringList JavaArgs()
    {
        QFile f(argsFile);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // One send of the document through the stand-in, its log lines kept.
    SaftWsOutcome SendDoc(int doc, const QString &password = "s3gr3d0", bool testMode = false)
    {
        // A new sender is made for every call, but the log belongs to the fixture and collects the
        // lines of all sends in a test.
        SaftWsSender sender(*td, doc, [this](const QString &line) { log << line; });
        sender.testMode = testMode;
        sender.timeoutSeconds = timeout;
        // Exceptions from the checks made before Java starts pass through to the test.
        return sender.Send("509876543/1", password, jvm);
    }

    QString jvm;
    QString argsFile;
    QStringList log;
    // Seconds. Ample for the script, which ends at once unless told to sleep; the time limit test
    // lowers it before calling SendDoc.
    int timeout = 300;
};

// ---- the request ---------------------------------------------------------------------------------

TEST(SaftWsEncodeValue, TransliteratesEscapesAndKeepsTheFilePlainAscii)
{
    struct Case { QString in; QString out; };
    // The table fixes the order of the steps. Letters with a plain counterpart are replaced first,
    // then markup characters are escaped, and what is still outside ASCII becomes a hexadecimal
    // reference: the euro sign, U+20AC, gives &#x20ac; with its own ampersand left alone. Tabs and
    // line breaks turn into spaces. Text that already looks escaped is treated as plain text, so
    // &amp; becomes &amp;amp;.
    const Case cases[] = {
        {"Ação", "Acao"},
        {"a<b", "a&lt;b"},
        {"x\ty\nz", "x y z"},
        {"\"Tom\" & 'Jerry' >", "&quot;Tom&quot; &amp; &apos;Jerry&apos; &gt;"},
        {"Æsir straße", "AEsir strabe"},
        {"ÀÉÎÕÜÝÑÇ àéîõüýÿñç", "AEIOUYNC aeiouyync"},
        {"ªº°²³¯ Ð ð", "aoo23- D o"},
        {"100 €", "100 &#x20ac;"},
        {"Ø × ©", "&#xd8; &#xd7; &#xa9;"},
        {"日本", "&#x65e5;&#x672c;"},
        {"&amp;", "&amp;amp;"},
    };
    for (const Case &c : cases) {
        QString value = c.in;
        EncodeValue(value);
        EXPECT_EQ(value, c.out) << c.in.toStdString();
    }
    QStringList log;
    QString value = "Ação <1>";
    EncodeValue(value, [&log](const QString &line) { log << line; });
    // The left side of the log line is the value after its letters were replaced but before the
    // escaping: Acao and not Ação, with the angle brackets still bare.
    EXPECT_EQ(log, QStringList{"ENCODEVALUE [Acao <1>]=>[Acao &lt;1&gt;]"});
}

// Follows a guide from its database rows through BuildRequest and WriteRequestXml and back through
// the XML reader. Values read back are unescaped, so escaping itself is checked on the raw bytes
// further down.
TEST_F(SaftWsTest, APostedGuideGivesEveryElementInOrderInAPlainAsciiFileXmllintAccepts)
{
    // Series 3 and number 15 become the document number GR 3/15. The start time and the delivery
    // address are not given here; they come from the fixture's own guide.
    const int doc = Guide("GR", 3, 15,
                          {{"Matricula", "12-AB-34"}, {"shipFromMorada", "Armazém"}, {"shipFromZipcode", "4750-001 Barcelos"},
                           {"shipFromCodPais", "054400"}, {"hr_fimTransporte", "2025-03-02 08:30:00"},
                           {"Incidencia", "64.50"}});
    // Covers two things in one description: a markup character to escape and a tab that must
    // become a space.
    Line(doc, {{"Descricao", "a<b\tcaixa"}});
    // A blank description is sent as "...". With quantity and unit price both 0, the line goes out
    // as 1 unit priced at its total, 12.50.
    Line(doc, {{"Descricao", "  "}, {"Quant", 0}, {"Precunit", 0}, {"Valor", "12.50"}});
    // For a company of kind RORN, a line in M2 sends the measure as its quantity: 3.50 instead of
    // the 2 pieces, at the unchanged price of 4.00.
    Line(doc, {{"UN", "M2"}, {"Quant", 2}, {"Precunit", "4.00"}, {"TotalMed", 3.5}});
    // A unit without a known long name is sent as it stands. The discount goes into the unit
    // price: 10.00 less 10% is 9.00.
    Line(doc, {{"UN", "XX"}, {"DescontoPerc", 10}});
    // Must come before the request is built, since the kind decides whether the measure or the
    // piece count is sent.
    company->SetKind("RORN");

    QByteArray bytes;
    const XmlNode req = RequestOf(doc, &bytes);
    // Compares the whole list, so a missing, extra or misplaced element fails here. The four Line
    // elements come last, after the optional times and vehicle.
    EXPECT_EQ(req.ChildNames(), QStringList({"TaxRegistrationNumber", "CompanyName", "CompanyAddress", "DocumentNumber",
                                             "MovementStatus", "MovementDate", "MovementType", "CustomerTaxID",
                                             "CustomerAddress", "AddressTo", "AddressFrom", "MovementEndTime",
                                             "MovementStartTime", "VehicleID", "Line", "Line", "Line", "Line"}));
    EXPECT_EQ(req.Text("TaxRegistrationNumber"), "501234567");
    EXPECT_EQ(req.Text("CompanyName"), "Loja & Filhos, Lda");
    EXPECT_EQ(req.Child("CompanyAddress").ChildNames(), QStringList({"Addressdetail", "City", "PostalCode", "Country"}));
    EXPECT_EQ(req.Child("CompanyAddress").Text("City"), "Barcelos");
    EXPECT_EQ(req.Text("DocumentNumber"), "GR 3/15");
    EXPECT_EQ(req.Text("MovementStatus"), "N");
    EXPECT_EQ(req.Text("MovementDate"), "2025-03-01");
    EXPECT_EQ(req.Text("MovementType"), "GR");
    EXPECT_EQ(req.Text("CustomerTaxID"), "123456789");
    const XmlNode customer = req.Child("CustomerAddress");
    EXPECT_EQ(customer.ChildNames(), QStringList({"Addressdetail", "City", "PostalCode", "Country"}));
    EXPECT_EQ(customer.Text("Addressdetail"), "Rua da Acao 5");
    EXPECT_EQ(customer.Text("PostalCode"), "4700-001");
    EXPECT_EQ(customer.Text("City"), "Braga");
    EXPECT_EQ(customer.Text("Country"), "PT");
    EXPECT_EQ(req.Child("AddressFrom").Text("Addressdetail"), "Armazem");
    EXPECT_EQ(req.Child("AddressTo").Text("City"), "Lisboa");
    EXPECT_EQ(req.Text("MovementEndTime"), "2025-03-02T08:30:00");
    EXPECT_EQ(req.Text("MovementStartTime"), "2025-03-01T15:00:00");
    EXPECT_EQ(req.Text("VehicleID"), "12-AB-34");

    struct Row { QString description, quantity, unit, price; };
    // In the order in which the lines were inserted above; the request has to keep that order for
    // the comparison by index to hold.
    const Row expected[] = {{"a<b caixa", "2", "Unid", "10.00"},
                            {"...", "1", "Unid", "12.50"},
                            {"Caixa", "3.50", "Metros Quadrados", "4.00"},
                            {"Caixa", "2", "XX", "9.00"}};
    const QList<XmlNode> lines = req.All("Line");
    // Fatal on purpose: the loop indexes four lines and would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].ChildNames(), QStringList({"ProductDescription", "Quantity", "UnitOfMeasure", "UnitPrice"}));
        EXPECT_EQ(lines[i].Text("ProductDescription"), expected[i].description) << i;
        EXPECT_EQ(lines[i].Text("Quantity"), expected[i].quantity) << i;
        EXPECT_EQ(lines[i].Text("UnitOfMeasure"), expected[i].unit) << i;
        EXPECT_EQ(lines[i].Text("UnitPrice"), expected[i].price) << i;
    }

    // Escaped once, not twice; nothing above 127 in the file.
    EXPECT_TRUE(bytes.contains("<ProductDescription>a&lt;b caixa</ProductDescription>"));
    EXPECT_TRUE(bytes.contains("<CompanyName>Loja &amp; Filhos, Lda</CompanyName>"));
    // The cast matters where char is signed: a byte above 127 would be negative there and pass the
    // comparison. ASSERT stops at the first bad byte instead of reporting hundreds.
    for (const char c : bytes)
        ASSERT_LT(static_cast<unsigned char>(c), 128);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"));
    EXPECT_TRUE(bytes.contains("xmlns:ns2=\"https://servicos.portaldasfinancas.gov.pt/sgdtws/documentosTransporte/\""));
    EXPECT_TRUE(bytes.contains("<wss:UsernameToken>"));
    const QString path = folder + "/request.xml";
    WriteFile(path, bytes);
    // An empty result means that xmllint had nothing to complain about.
    EXPECT_EQ(XmlLintErrors(path), QString());
}

// The counterpart of the full guide above: optional elements must vanish rather than be sent
// empty, and prices go out as 0.00.
TEST_F(SaftWsTest, ACancelledGtWithoutTimesOrTaxNumberSendsZeroPricesAndTheGenericClient)
{
    // Without a tax number of its own, the client is sent under the generic number 999999990.
    Db().Exec("UPDATE ENT SET Contrib = NULL WHERE Serie = ?", {client});
    // The null QVariant stores NULL over the start time the fixture would otherwise supply.
    const int doc = Guide("GT", 1, 7, {{"ANULADA", 1}, {"hr_inicioTransporte", QVariant()}});
    Line(doc, {});
    // The quantity still rises from 0 to 1 as in the GR guide, but the 12.50 does not become the
    // price here.
    Line(doc, {{"Quant", 0}, {"Precunit", 0}, {"Valor", "12.50"}});
    // Measured units count the measure only for RORN companies.
    Line(doc, {{"UN", "M2"}, {"Quant", 2}, {"TotalMed", 3.5}});

    const XmlNode req = RequestOf(doc);
    EXPECT_EQ(req.Text("MovementStatus"), "A");
    EXPECT_EQ(req.Text("CustomerTaxID"), "999999990");
    // Child gives a node without a name when there is no such element, so an empty name means that
    // the element is absent, not that it is blank.
    EXPECT_TRUE(req.Child("MovementEndTime").name.isEmpty());
    EXPECT_TRUE(req.Child("MovementStartTime").name.isEmpty());
    EXPECT_TRUE(req.Child("VehicleID").name.isEmpty());
    QStringList quantities, prices;
    for (const XmlNode &line : req.All("Line")) {
        quantities << line.Text("Quantity");
        prices << line.Text("UnitPrice");
    }
    // The last 2 is the M2 line: its measure of 3.5 is left aside because this company was not set
    // to RORN.
    EXPECT_EQ(quantities, QStringList({"2", "1", "2"}));
    EXPECT_EQ(prices, QStringList({"0.00", "0.00", "0.00"}));
}

TEST_F(SaftWsTest, AMissingClientStopsTheRequest)
{
    // Points the guide at a client number that does not exist; the message must name that number.
    const int doc = Guide("GT", 1, 8, {{"Entidade", 4242}});
    try {
        BuildRequest(*td, doc);
        ADD_FAILURE() << "built without a client";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Cliente #4242 não encontrado");
    }
}

// ---- the answer ------------------------------------------------------------------------------------

TEST(SaftWsResponse, EachAnswerGivesItsStageTextAndWhetherTheCodeIsWritten)
{
    // One answer with the code already stored in the document, and the verdict expected for the
    // pair.
    struct Case
    {
        const char *name;
        QString xml;
        QString stored;
        SaftWsStage stage;
        QString text;
        bool write;
    };
    // All cases are judged as answers to GT 1/15. A code is written only when the numbers match
    // and it differs from the stored one, so it also replaces an older code. A matching code that
    // is already there still counts as Ok, without a write. Text that is not XML ends as an
    // unknown error instead of an exception.
    const Case cases[] = {
        {"new code", Success("GT 1/15", "ABC123"), "", SaftWsStage::Ok,
         "Código de documento: ABC123\r(o código foi inserido no documento)", true},
        {"another code stored", Success("GT 1/15", "ABC123"), "OLD", SaftWsStage::Ok,
         "Código de documento: ABC123\r(o código foi inserido no documento)", true},
        {"same code", Success("GT 1/15", "ABC123"), "ABC123", SaftWsStage::Ok,
         "Código de documento: ABC123\r(o documento não foi actualizado, o código AT já estava introduzido)", false},
        {"another number", Success("GT 1/16", "ABC123"), "", SaftWsStage::Error,
         "O servidor da AT retornou o código [ABC123], mas o número de documento não corresponde ao enviado "
         "(enviado:[GT 1/15], recebido:[GT 1/16]).\rO documento não foi actualizado",
         false},
        {"no code", Success("GT 1/15", QString()), "", SaftWsStage::Error,
         "O servidor não retornou o código AT do documento", false},
        {"return code", Success("GT 1/15", QString(), "-3", "Documento já registado"), "", SaftWsStage::Error,
         "O servidor retornou o(s) seguinte(s) erro(s):\rErro -3: \"Documento já registado\"", false},
        {"soap fault",
         Answer("<S:Fault><faultcode>S:Client</faultcode><faultstring>Autenticação inválida</faultstring></S:Fault>"), "",
         SaftWsStage::Error,
         "O servidor retornou o(s) seguinte(s) erro(s):\rFaultCode: S:Client\rFaultString: Autenticação inválida", false},
        {"not xml", "<html>erro", "", SaftWsStage::Error, "Erro desconhecido", false},
    };
    for (const Case &c : cases) {
        // Parsing and judging need neither a database nor Java. The verdict only says whether the
        // code should be written; storing it is left to the sender.
        const SaftWsVerdict v = JudgeWsResponse(ParseWsResponse(c.xml), "GT 1/15", c.stored);
        EXPECT_EQ(v.stage, c.stage) << c.name;
        EXPECT_EQ(v.text, c.text) << c.name;
        EXPECT_EQ(v.writeCode, c.write) << c.name;
    }
}

TEST(SaftWsResponse, TheReadingIsLogged)
{
    QStringList log;
    // The response element has another name here and still gets read. There is no document number
    // either: ok follows the return code alone, and comparing numbers is left to JudgeWsResponse.
    const QString xml = Answer("<r:Resp xmlns:r=\"urn:at\"><ResponseStatus><ReturnCode>0</ReturnCode>"
                               "<ReturnMessage>OK</ReturnMessage></ResponseStatus><Extra/><ATDocCodeID>X1"
                               "</ATDocCodeID></r:Resp>");
    const SaftWsResponse r = ParseWsResponse(xml, [&log](const QString &line) { log << line; });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.code, "X1");
    // The arrows show the depth of an element. An unknown element is logged twice, first on being
    // entered and then as unknown, and the reading goes on to the code after it.
    EXPECT_EQ(log, QStringList({"Ignored root response element: Header", "Parsing response xml - item Resp",
                                " -> ResponseStatus", " -> -> ReturnCode=0", " -> -> -> IS OK!", " -> Extra",
                                "UKNOWN ELEMENT! <Extra>", " -> ATDocCodeID"}));
}

// ---- sending through the outside program ---------------------------------------------------------

TEST_F(SaftWsTest, TheProgramGetsItsArgumentsInOrderAndThePasswordIsNeverLogged)
{
    const int doc = Guide("GT", 1, 15);
    Line(doc, {});
    Respond(Success("GT 1/15", "AT0001"));
    const SaftWsOutcome out = SendDoc(doc);
    const QStringList args = JavaArgs();
    // Fatal, because args[5] is read below.
    ASSERT_EQ(args.size(), 6);
    // The third argument picks the service: trp for a real send, tr in test mode. The user and the
    // password follow it unmasked, as the program needs them.
    EXPECT_EQ(args.mid(0, 5), QStringList({"-jar", QDir(ProgramFolder()).filePath("tolmar.jar"), "trp", "509876543/1", "s3gr3d0"}));
    EXPECT_TRUE(args[5].endsWith(".xml"));
    EXPECT_TRUE(QFileInfo(args[5]).isAbsolute());

    // The logged command is a text of its own, with the password replaced by asterisks; the
    // program is started with the real argument list checked above.
    const QString executing = "Executing: \"" + jvm + "/bin/java\" -jar \"" + QDir(ProgramFolder()).filePath("tolmar.jar") +
                              "\" trp \"509876543/1\" \"*******\" \"" + args[5] + "\"";
    EXPECT_TRUE(log.contains(executing)) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(executing + ", finshed"));
    // The script echoes the password, so what the program prints has to be masked too before it is
    // logged, not just the command line.
    EXPECT_TRUE(log.contains("READ: got password *******"));
    EXPECT_TRUE(log.contains("TERMINATED, EXITCODE=0"));
    EXPECT_TRUE(log.contains("XML request at " + args[5]));
    for (const QString &line : log)
        EXPECT_FALSE(line.contains("s3gr3d0")) << line.toStdString();
    // The request the program says it sent is the one shown.
    EXPECT_TRUE(out.requestText.contains("<DocumentNumber>GT 1/15</DocumentNumber>"));
    // The outcome keeps the lines exactly as the program printed them; the masking applies to the
    // log.
    EXPECT_EQ(out.outputLines, QStringList({"fake java for 509876543/1", "got password s3gr3d0"}));

    // The script appends, so without this the arguments of the first run would stay in front and
    // index 2 would still read trp.
    QFile::remove(argsFile);
    // Puts the document back to having no code, so the second send starts from the same state as
    // the first.
    Db().Exec("UPDATE FAC SET ATDocCodeID = NULL");
    SendDoc(doc, "s3gr3d0", true);
    EXPECT_EQ(JavaArgs().value(2), "tr");
}

TEST_F(SaftWsTest, AnAnswerWithTheCodeStoresItAuditedAndTheSameCodeAgainChangesNothing)
{
    const int doc = Guide("GT", 1, 15);
    Line(doc, {});
    Respond(Success("GT 1/15", "AT0001"));
    SaftWsOutcome out = SendDoc(doc);
    EXPECT_EQ(out.stage, SaftWsStage::Ok);
    EXPECT_EQ(out.resultText, "Código de documento: AT0001\r(o código foi inserido no documento)");
    EXPECT_EQ(Code(doc).toString(), "AT0001");
    EXPECT_TRUE(out.responseText.contains("AT0001"));
    // The audit text writes a missing old code as NULL without quotes and a real value in quotes.
    EXPECT_EQ(Db().Select("SELECT DESCR FROM FACAUDIT WHERE FAC = ?", {doc}),
              (QList<QVariantList>{{"Código AT alterado [NULL] para ['AT0001']"}}));

    out = SendDoc(doc);
    EXPECT_EQ(out.stage, SaftWsStage::Ok);
    EXPECT_TRUE(out.resultText.endsWith("(o documento não foi actualizado, o código AT já estava introduzido)"));
    // Still the one entry from the first send: an unchanged code leaves no audit trace.
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM FACAUDIT WHERE FAC = ?", {doc}).toInt(), 1);
}

TEST_F(SaftWsTest, RefusedAnswersLeaveTheDocumentAlone)
{
    // Starts with a code already stored, so an unwanted write shows up as a changed value.
    const int doc = Guide("GT", 1, 15, {{"ATDocCodeID", "KEEP"}});
    Line(doc, {});
    struct Case { QString answer; QString start; };
    // Three ways to be refused: the number of another document together with a code, a return code
    // other than 0, and a SOAP fault.
    for (const Case &c : {Case{Success("GT 1/99", "OTHER"), "O servidor da AT retornou o código [OTHER]"},
                          Case{Success("GT 1/15", QString(), "7", "NIF inválido"), "O servidor retornou o(s)"},
                          Case{Answer("<S:Fault><faultcode>S:Server</faultcode><faultstring>x</faultstring></S:Fault>"),
                               "O servidor retornou o(s)"}}) {
        Respond(c.answer);
        const SaftWsOutcome out = SendDoc(doc);
        EXPECT_EQ(out.stage, SaftWsStage::Error);
        // Only the start is compared; the full texts are covered by the table of answers above.
        EXPECT_TRUE(out.resultText.startsWith(c.start)) << out.resultText.toStdString();
        EXPECT_EQ(Code(doc).toString(), "KEEP");
    }
}

TEST_F(SaftWsTest, NoAnswerFileIsACommunicationErrorOrAnOldJava)
{
    const int doc = Guide("GT", 1, 15);
    // No answer was named, so the script copies the request, writes no answer and still ends with
    // exit code 0. The missing file, not the exit code, makes this an error.
    SaftWsOutcome out = SendDoc(doc);
    EXPECT_EQ(out.stage, SaftWsStage::Error);
    EXPECT_EQ(out.resultText, "Não foi recebida resposta do servidor.\r(Erro de comunicação?)");
    EXPECT_FALSE(out.outputLines.isEmpty());

    const QString stdoutFile = SandboxDir() + "/old.txt";
    // The class version error in the program's output is what turns the general message into
    // advice to choose a newer Java.
    WriteFile(stdoutFile, "Exception in thread \"main\" java.lang.UnsupportedClassVersionError: bad major\n");
    qputenv("FAKEJAVA_STDOUT", QFile::encodeName(stdoutFile));
    out = SendDoc(doc);
    EXPECT_EQ(out.stage, SaftWsStage::Error);
    EXPECT_EQ(out.resultText, "Seleccionou uma versão antiga do JAVA\rSeleccione o JAVA 7 ou superior na lista antes de "
                              "enviar o pedido. Se não tiver instalado o JAVA7, instale-o a partir de https://www.java.com/");
    EXPECT_TRUE(Code(doc).isNull());
}

TEST_F(SaftWsTest, AProgramThatDoesNotEndIsStoppedAfterTheTimeLimit)
{
    const int doc = Guide("GT", 1, 15);
    // The script writes this answer before it starts to sleep, so a file with a code exists when
    // the run is stopped. It must be disregarded, or LATE would end up in the document.
    Respond(Success("GT 1/15", "LATE"));
    // The script replaces itself with sleep, so stopping the process stops the sleep as well and
    // leaves no child behind.
    qputenv("FAKEJAVA_SLEEP", "60");
    timeout = 1;
    const SaftWsOutcome out = SendDoc(doc);
    EXPECT_EQ(out.stage, SaftWsStage::Error);
    EXPECT_EQ(out.resultText, "Não foi recebida resposta do servidor.");
    EXPECT_TRUE(Code(doc).isNull());
    // A stopped run is logged with -1, whatever the process itself would have returned.
    EXPECT_TRUE(log.contains("TERMINATED, EXITCODE=-1"));
    EXPECT_TRUE(log.contains("Waiting for termination..."));
}

TEST_F(SaftWsTest, CredentialsAndTheJavaChoiceAreCheckedBeforeJavaRuns)
{
    const int doc = Guide("GT", 1, 15);
    // An empty log function is accepted; the sender must work without one.
    SaftWsSender sender(*td, doc, {});
    struct Case { QString user, password, java, message; };
    // The rows follow the order of the checks, with everything before the tested point filled in.
    // A user name or password of blanks alone counts as missing, and the last row names a folder
    // that has no bin/java.
    const Case cases[] = {
        {" ", "pw", jvm, "Introduza o nome de utilizador"},
        {"u", "  ", jvm, "Introduza a palavra-passe"},
        {"u", "pw", "", "Seleccione a instalação JAVA a utilizar"},
        {"u", "pw", SandboxDir() + "/nojava", "O executável java \"" + SandboxDir() +
                                                  "/nojava/bin/java\" não existe. Seleccione outra instalação ou instale "
                                                  "o JAVA a partir do site https://www.java.com/"},
    };
    for (const Case &c : cases) {
        try {
            sender.Send(c.user, c.password, c.java);
            ADD_FAILURE() << "sent with " << c.message.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // No recorded arguments means that the script was not started for any of the rows, not even to
    // ask for its version.
    EXPECT_TRUE(JavaArgs().isEmpty());
}

TEST_F(SaftWsTest, TestingJavaReportsItsExitCode)
{
    // Testing an installation needs no document, so the number 0 will do.
    SaftWsSender sender(*td, 0, {});
    EXPECT_NO_THROW(sender.TestJava(jvm));
    EXPECT_EQ(JavaArgs(), QStringList{"-version"});
    // The script ends with this code as soon as it sees -version, before it would touch a request
    // file.
    qputenv("FAKEJAVA_VERSION_RC", "3");
    try {
        sender.TestJava(jvm);
        ADD_FAILURE() << "a failing Java passed";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "O JAVA retornou o código de erro 3. Pode existir um problema com a instalação");
    }
}

// ---- Java installations ----------------------------------------------------------------------------

TEST_F(SaftWsTest, JavaIsFoundInJavaHomeTheUsualFoldersAndThroughThePath)
{
    const QString base = SandboxDir() + "/jvms";
    // An installation counts by its bin/java, so an executable file there is enough; it is not run
    // in this test.
    const auto install = [&](const QString &folder) { WriteFile(base + folder + "/bin/java", "#!/bin/sh\n", true); };
    install("/home-jdk");
    install("/lib/jvm/zulu-11");
    install("/lib/jvm/java-17");
    QDir().mkpath(base + "/lib/jvm/broken/bin"); // no java in it
    install("/opt/java/jre8");
    install("/pathjdk/real");
    // The PATH's java is a link into an installation.
    QDir().mkpath(base + "/usrbin");
    // The search has to follow the link and report the folder two levels above its target,
    // pathjdk/real, and not usrbin.
    QFile::link(base + "/pathjdk/real/bin/java", base + "/usrbin/java");

    struct Case { const char *name; JavaSearch search; QStringList found; };
    // The expected order is JAVA_HOME, then the subfolders of each root sorted by name (java-17
    // before zulu-11, though created after it), then the PATH. A folder reached by several ways is
    // listed once, in the spelling that came first: the trailing slash of JAVA_HOME stays and does
    // not hide the match.
    const Case cases[] = {
        {"everything", {base + "/home-jdk", {base + "/lib/jvm", base + "/opt/java"}, base + "/usrbin"},
         {base + "/home-jdk", base + "/lib/jvm/java-17", base + "/lib/jvm/zulu-11", base + "/opt/java/jre8",
          base + "/pathjdk/real"}},
        {"JAVA_HOME without java, missing root", {base + "/lib/jvm/broken", {base + "/none"}, QString()}, {}},
        {"listed once", {base + "/lib/jvm/java-17/", {base + "/lib/jvm"}, base + "/lib/jvm/java-17/bin"},
         {base + "/lib/jvm/java-17/", base + "/lib/jvm/zulu-11"}},
    };
    for (const Case &c : cases) {
        QStringList log;
        EXPECT_EQ(DetectJavaFolders(c.search, [&log](const QString &l) { log << l; }), c.found) << c.name;
        if (QString(c.name) == "JAVA_HOME without java, missing root") {
            // The list is exact: a missing root is logged, while a JAVA_HOME without a java in it
            // is passed over silently.
            EXPECT_EQ(log, QStringList{"Folder [" + base + "/none] does not exist"});
        }
    }
}

// ---- the remembered password -----------------------------------------------------------------------

TEST_F(SaftWsTest, ThePasswordIsStoredEncryptedAndWhatDoesNotDecryptIsNoPassword)
{
    const QString keys = SandboxDir() + "/userdata";
    SaftWsSecret secret(keys);
    // Also brings the key file into being, which the permission check below needs.
    const QString stored = secret.Protect("pässword 1");
    EXPECT_FALSE(stored.contains("pässword"));
    EXPECT_NE(stored, secret.Protect("pässword 1")); // a fresh nonce each time
    EXPECT_EQ(secret.Unprotect(stored), "pässword 1");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(secret.KeyFile()).constData(), &st), 0);
    // The mask drops the file type bits from the mode. What remains must be read and write for the
    // owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An older installation's packed value is still read.
    EXPECT_EQ(secret.Unprotect(KTPackString("antiga")), "antiga");
    QString tampered = stored;
    // Picks a character that is sure to differ from the one there: A becomes B, and anything else
    // becomes A.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    // Damaged and foreign values must come back as no password instead of raising an exception, so
    // that a spoilt setting merely makes the user type the password again.
    const QString undecryptable[] = {tampered, "aesgcm1:!!!", "aesgcm1:", "not a stored value", "AQIDBA=="};
    for (const QString &value : undecryptable)
        EXPECT_EQ(secret.Unprotect(value), QString()) << value.toStdString();
    // Another user's key does not open it.
    EXPECT_EQ(SaftWsSecret(SandboxDir() + "/otheruser").Unprotect(stored), QString());
    // An empty password is stored as an empty text, not as an encrypted nothing, so an empty
    // setting means that none is remembered.
    EXPECT_EQ(secret.Protect(""), QString());
}

// ---- the window --------------------------------------------------------------------------------------

class SaftWsFormTest : public SaftWsTest
{
protected:
    void SetUp() override
    {
        SaftWsTest::SetUp();
        // Starts the real log files inside the sandbox, so the tests can read what a send left in
        // the main log.
        SetupLogPaths(SandboxDir() + "/prog", "tolmar");
    }
    void TearDown() override
    {
        // Undone in reverse order: the logs are closed before the base fixture is torn down.
        ShutdownLogs();
        SaftWsTest::TearDown();
    }
    JavaSearch Search() const { return JavaSearch{jvm, {}, QString()}; }
    QString MainLogText()
    {
        QFile f(MainLogPath());
        // An unreadable log gives an empty text, in which nothing is found. A check that something
        // is absent therefore needs a check beside it that something is present.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Takes the tabs in their page order and leaves out hidden ones, as the window shows and hides
    // its pages by stage.
    QStringList VisibleTabs(const TSAFTWSForm &form)
    {
        QStringList tabs;
        for (int i = 0; i < form.Pages()->count(); ++i)
            if (form.Pages()->isTabVisible(i))
                tabs << form.Pages()->tabText(i);
        return tabs;
    }
};

TEST_F(SaftWsFormTest, ASendShowsItsStagesStoresTheCodeAndTheSettings)
{
    const int doc = Guide("GT", 1, 15);
    Line(doc, {});
    // The window takes the user name from this setting, so it has to be there before the window is
    // made.
    Config().WriteString("ws\\un", "509876543/1");
    Respond(Success("GT 1/15", "AT0001"));

    TSAFTWSForm form(*td, doc, nullptr, Search());
    form.SetMode("MOG");
    form.show();
    EXPECT_EQ(form.windowTitle(), "Comunicação de Documento de Transporte via WebService");
    EXPECT_EQ(form.Label1()->text(), "GT 15 A " + FormatShortDate(QDate(2025, 3, 1)));
    EXPECT_EQ(form.XUsername()->text(), "509876543/1");
    EXPECT_FALSE(form.XRemember()->isChecked());
    EXPECT_EQ(form.XJava()->currentText(), jvm);
    EXPECT_FALSE(form.XTestMode()->isVisible());
    EXPECT_EQ(VisibleTabs(form), QStringList{"Parâmetros"});
    form.grab().save(ArtifactPath("saftwsform-parameters.png"));

    form.XPassword()->setText("s3gr3d0");
    form.XRemember()->setChecked(true);
    QStringList tabsWhileSending;
    // Puts itself around the window's own handler, which is captured before it is replaced.
    // Calling that one first lets the window switch to its sending stage, so the tabs and buttons
    // are looked at while the send is under way.
    form.Sender().onSending = [&, previous = form.Sender().onSending](const QString &text) {
        previous(text);
        tabsWhileSending = VisibleTabs(form);
        EXPECT_FALSE(form.SendButton()->isEnabled());
        EXPECT_FALSE(form.CancelButton()->isEnabled());
    };
    // The click returns only when the send has ended, so the results can be checked right after
    // it.
    form.SendButton()->click();
    EXPECT_EQ(tabsWhileSending, QStringList{"A enviar..."});
    EXPECT_EQ(form.Stage(), SaftWsStage::Ok);
    EXPECT_EQ(form.Banner()->text(), "OK");
    EXPECT_EQ(form.CancelButton()->text(), "Sair");
    EXPECT_FALSE(form.SendButton()->isEnabled());
    EXPECT_EQ(VisibleTabs(form), QStringList({"Resultado", "Detalhes do Erro", "Pedido XML", "Resposta XML"}));
    EXPECT_EQ(Code(doc).toString(), "AT0001");
    form.grab().save(ArtifactPath("saftwsform-ok.png"));

    // Closing is what saves the Java choice and the password; the settings are read only after
    // this.
    form.CancelButton()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Config().ReadString("ws\\jvm"), jvm);
    const QString stored = Config().ReadString("ws\\pw");
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("s3gr3d0"));
    const QString logText = MainLogText();
    // Shows that the send did reach the main log, which gives the check for the missing password
    // below its meaning.
    EXPECT_TRUE(logText.contains("\"*******\"")) << logText.toStdString();
    EXPECT_FALSE(logText.contains("s3gr3d0"));

    // The next window remembers the password; unticking forgets it on close.
    TSAFTWSForm again(*td, doc, nullptr, Search());
    again.show();
    EXPECT_EQ(again.XPassword()->text(), "s3gr3d0");
    EXPECT_TRUE(again.XRemember()->isChecked());
    again.XRemember()->setChecked(false);
    // The password field is still filled in at this point; the cleared tick alone makes closing
    // erase the stored value.
    again.reject();
    EXPECT_EQ(Config().ReadString("ws\\pw"), QString());
}

TEST_F(SaftWsFormTest, AFailureAfterTheSendStageEndsInTheErrorStageAndTheWindowWaitsForJava)
{
    const int doc = Guide("GT", 1, 15);
    {
        // No Java installation at all.
        TSAFTWSForm form(*td, doc, nullptr, JavaSearch{QString(), {}, QString()});
        form.show();
        EXPECT_EQ(form.XJava()->count(), 0);
        form.XUsername()->setText("u");
        form.XPassword()->setText("p");
        form.SendButton()->click();
        // The exception raised by the send ends up in the fixture's list of handled errors and
        // does not escape from the click.
        EXPECT_EQ(handled, QStringList{"Seleccione a instalação JAVA a utilizar"});
        EXPECT_EQ(form.Stage(), SaftWsStage::Error);
        EXPECT_EQ(form.ResultText(), "Seleccione a instalação JAVA a utilizar");
        EXPECT_EQ(form.Banner()->text(), "ERRO");
        // The buttons were disabled for the send, so a failure has to give this one back or the
        // window could not be left.
        EXPECT_TRUE(form.CancelButton()->isEnabled());
        form.grab().save(ArtifactPath("saftwsform-error.png"));
    }

    qputenv("FAKEJAVA_SLEEP", "60");
    TSAFTWSForm form(*td, doc, nullptr, Search());
    // The limit is set on the window's own sender, as the fixture's timeout applies only to
    // SendDoc.
    form.Sender().timeoutSeconds = 1;
    form.show();
    form.XUsername()->setText("u");
    form.XPassword()->setText("p");
    bool closedWhileRunning = false;
    // Fires after 0.3 s, well inside the 1 s limit, so it runs while the send is waiting; that
    // works because the wait keeps handling events. Both ways out are tried, reject and close, and
    // neither may hide the window while Java runs.
    QTimer::singleShot(300, &form, [&] {
        form.reject();
        form.close();
        closedWhileRunning = !form.isVisible();
    });
    form.SendButton()->click();
    EXPECT_FALSE(closedWhileRunning);
    EXPECT_EQ(form.ResultText(), "Não foi recebida resposta do servidor.");
    // The request tab appears because the script copied the request before sleeping; the answer
    // tab is missing because no answer was written.
    EXPECT_EQ(VisibleTabs(form), QStringList({"Resultado", "Detalhes do Erro", "Pedido XML"}));
    // With the run over, the same call that was refused before now closes the window.
    form.reject();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(SaftWsFormTest, OnlyAPostedTransportDocumentOpensTheWindow)
{
    const int invoice = Guide("FT", 1, 1);
    try {
        // The kind of document is checked before a window is shown, so this call throws and does
        // not wait for a user.
        TSAFTWSForm::ShowForDocument(*td, invoice);
        ADD_FAILURE() << "opened for an invoice";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "O documento actual não é um documento de transporte");
    }
    // A draft opens nothing (a window would wait here for ever).
    TSAFTWSForm::ShowForDocument(*td, Guide("GT", 1, 2, {{"Lancado", 0}}));
}

} // namespace
} // namespace tolmar::test
