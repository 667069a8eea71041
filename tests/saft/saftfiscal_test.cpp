// A company's documents of every kind, posted, cancelled and printed as a user does it, made into
// one audit file that is checked as the tax authority checks it: every Hash recomputed from the
// file's own fields and verified with openssl, every document's lines against its totals and the
// control totals against the lines, quantity times unit price against each line's amount, and the
// QR code of every printed document read back with zbarimg and compared with the file's entry.
#include "facreportfixture.h"
#include "faceditlogic.h"
#include "fiscaldoc.h"
#include "atqrcode.h"
#include "ktsigner.h"
#include "qrdecode.h"
#include "saft101builder.h"
#include "saftfixture.h"
#include "sourcedocsfixture.h"

#include <QDir>
#include <QMap>
#include <QProcess>

namespace tolmar::test {
namespace {

// A line of a draft: quantity, unit price and line discount, valued as the line editor values it;
// or, for a receipt, the value it pays of the document it names.
struct DraftLine
{
    double quant = 1;
    QString precunit;
    double discountPerc = 0;
    QString valor;   // a receipt's line
    int docLink = 0;
    QString un = QStringLiteral("UN");
};

Currency Amount(const QString &text)
{
    bool ok = false;
    const Currency c = Currency::fromString(text, &ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return c;
}

// The QR code's items by code.
QMap<QString, QString> QrItems(const QString &text)
{
    QMap<QString, QString> items;
    for (const QString &item : text.split(QLatin1Char('*')))
        items.insert(item.section(QLatin1Char(':'), 0, 0), item.section(QLatin1Char(':'), 1));
    return items;
}

// A source document of the file with what the checks read of it.
struct FileDoc
{
    QString kind;   // "Invoice", "StockMovement", "Payment"
    XmlNode node;
    QString number;
    QString type;   // InvoiceType, MovementType or "RC"
    QString date;
    bool cancelled = false;
};

class SaftFiscalTest : public FacReportTest
{
protected:
    void SetUp() override
    {
        FacReportTest::SetUp();
        // The installation as the run script leaves a development folder: it keeps the signing key
        // installed above and adds the producer's numbers, certificate number 0.
        const QString ini = SandboxProgramDir() + "/installation.ini";
        QByteArray text = ReadFile(ini);
        text.replace("CertificateNumber=1234\r\n", "");
        WriteFile(ini, text);
        scriptOutput = RunPrepareScript();
        Installation::Reload();
        FillCompanyParameters(Config());
    }

    static QString RunPrepareScript()
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start("bash", {TOLMAR_SOURCE_DIR "/scripts/prepare-run.sh", SandboxProgramDir()});
        EXPECT_TRUE(script.waitForFinished(60000));
        const QString output = QString::fromUtf8(script.readAll());
        EXPECT_EQ(script.exitCode(), 0) << output.toStdString();
        return output;
    }

    // A draft of `entity` whose totals are summed as the document editor sums them.
    int Draft(const QString &tipo, const QVariantMap &values, const QList<DraftLine> &lines, int entity = 0)
    {
        QVariantMap row{{"Tipo", tipo},  {"Tipo2", "nac"},  {"Data", "2025-03-10"}, {"Entidade", entity ? entity : client},
                        {"Moeda", "EUR"}, {"Cambio", 1},    {"IvaPerc", 23},        {"TIPOIVA", "NOR"},
                        {"Dias", 0},     {"AFSTOCKS", 0},   {"Lancado", 0},         {"Numero", 0},
                        {"template", 0}, {"Desconto", 0},   {"DescontoPerc", 0}};
        if (TD::IsTransportDoc(tipo)) {
            row.insert({{"Matricula", "12-AB-34"}, {"shipFromMorada", "Armazém"}, {"shipFromZipcode", "4000-002 Porto"},
                        {"shipToMorada", "Obra da Ponte"}, {"shipToZipcode", "1000-001 Lisboa"},
                        {"hr_carga", "2025/03/10 15:00"}, {"hr_inicioTransporte", "2025-03-10 15:00:00"}});
        }
        row.insert(values);
        const QString moeda = row.value("Moeda").toString();
        const auto round = [this, &moeda](Currency v) { return td->RoundToCurrency(moeda, v); };

        QList<Currency> valores;
        for (const DraftLine &l : lines) {
            if (!l.valor.isEmpty()) {
                valores << Amount(l.valor);
                continue;
            }
            const Currency v = round(Currency(l.quant) * Amount(l.precunit));
            const Currency d = l.discountPerc == 0 ? Currency() : RoundMoney(v * (l.discountPerc / 100.0));
            valores << v - d;
        }
        HeaderIn in;
        in.desconto = CurrencyFromSql(row.value("Desconto"));
        in.ivaPerc = row.value("IvaPerc").toDouble();
        in.tipoIva = row.value("TIPOIVA").toString();
        in.pvp = row.value("PVPCALC").toInt() == 1;
        const HeaderTotals t = recalcTotals(in, valores, round);
        if (tipo != "RC" || !row.contains("Total")) {
            row.insert({{"Parcial", QVariant::fromValue(t.parcial)}, {"Desconto", QVariant::fromValue(t.desconto)},
                        {"Incidencia", QVariant::fromValue(t.incidencia)}, {"IvaPerc", t.ivaPerc},
                        {"Iva", QVariant::fromValue(t.iva)}, {"Total", QVariant::fromValue(t.total)}});
        }
        const int serie = Insert("FAC", row);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const DraftLine &l = lines.at(i);
            Insert("faclines", {{"Parent", serie}, {"Quant", l.quant}, {"Precunit", l.valor.isEmpty() ? l.precunit : l.valor},
                                {"DescontoPerc", l.discountPerc}, {"Valor", QVariant::fromValue(valores.at(i))},
                                {"UN", l.un}, {"PRO", 0}, {"DocLink", l.docLink},
                                {"Descricao", QString("Artigo %1").arg(i + 1)}});
        }
        // Sales for cash and receipts are paid at once.
        if (tipo == "VD" || tipo == "RC")
            Insert("FACPAY", {{"PARENT", serie}, {"DT", "2025-03-10"}, {"METODO", "NU"},
                              {"VALOR", Db().SelectValue("SELECT Total FROM FAC WHERE Serie = ?", {serie})}});
        return serie;
    }

    int Insert(const QString &table, const QVariantMap &values) { return int(InsertRow(Db(), table, values)); }

    void Cancel(int serie)
    {
        ASSERT_TRUE(fac->CancelDocument(serie, "Erro de digitação")) << dialogs->failures.join("|").toStdString();
    }

    QString Number(int serie)
    {
        const QVariantList r = Db().Select("SELECT Tipo, FACSERIE, Numero FROM FAC WHERE Serie = ?", {serie}).value(0);
        return r.value(0).toString() + " " + r.value(1).toString() + "/" + r.value(2).toString();
    }

    // The text of the QR code on the first page of the current document, printed.
    QString PrintedQrCode(const QString &name)
    {
        const QString pdf = Export(name);
        const QString prefix = SandboxDir() + "/" + name + "-page";
        RunTool("pdftoppm", {"-r", "300", "-f", "1", "-l", "1", "-png", pdf, prefix});
        const QStringList pngs = QDir(SandboxDir()).entryList({name + "-page*.png"});
        EXPECT_EQ(pngs.size(), 1) << name.toStdString();
        printedText[name] = PdfText(pdf, 1);
        return pngs.isEmpty() ? QString() : DecodeQrFile(SandboxDir() + "/" + pngs.first());
    }

    QString scriptOutput;
    QMap<QString, QString> printedText;
};

// The documents of the file's three sections.
QList<FileDoc> SourceDocuments(const XmlNode &root)
{
    QList<FileDoc> docs;
    const XmlNode source = root.Child("SourceDocuments");
    for (const XmlNode &n : source.Child("SalesInvoices").All("Invoice")) {
        const bool older = n.Child("DocumentStatus").name.isEmpty();
        docs << FileDoc{"Invoice", n, n.Text("InvoiceNo"), n.Text("InvoiceType"), n.Text("InvoiceDate"),
                        (older ? n.Text("InvoiceStatus") : n.Child("DocumentStatus").Text("InvoiceStatus")) == "A"};
    }
    for (const XmlNode &n : source.Child("MovementOfGoods").All("StockMovement"))
        docs << FileDoc{"StockMovement", n, n.Text("DocumentNumber"), n.Text("MovementType"), n.Text("MovementDate"),
                        n.Child("DocumentStatus").Text("MovementStatus") == "A"};
    for (const XmlNode &n : source.Child("Payments").All("Payment"))
        docs << FileDoc{"Payment", n, n.Text("PaymentRefNo"), "RC", n.Text("TransactionDate"),
                        n.Child("DocumentStatus").Text("PaymentStatus") == "A"};
    return docs;
}

// A line's amount: a credit adds to what the document is worth, a debit (the lines of a credit
// note, a credit note a receipt settles) the other way round; for an invoice both count as its own.
Currency LineAmount(const XmlNode &line, bool signedByKind)
{
    if (!line.Child("DebitAmount").name.isEmpty())
        return signedByKind ? -Amount(line.Text("DebitAmount")) : Amount(line.Text("DebitAmount"));
    return Amount(line.Text("CreditAmount"));
}

// Every Hash of the file verified against the message made of the file's own fields: date,
// system entry date, number, gross total and the Hash of the document before it in its series.
QStringList UnverifiedHashes(const QList<FileDoc> &docs, const QString &publicKeyFile)
{
    QMap<QString, QMap<int, FileDoc>> series; // "FT 1" -> number -> document
    for (const FileDoc &d : docs)
        if (d.kind != "Payment")
            series[d.number.section('/', 0, 0)][d.number.section('/', 1).toInt()] = d;
    QStringList failures;
    for (const auto &chain : series) {
        QString previous;
        for (const FileDoc &d : chain) {
            const QString message = d.date + ";" + d.node.Text("SystemEntryDate") + ";" + d.number + ";"
                                    + d.node.Child("DocumentTotals").Text("GrossTotal") + ";" + previous;
            if (!VerifiedByOpenSsl(publicKeyFile, message.toLatin1(), d.node.Text("Hash")))
                failures << d.number + " [" + message + "]";
            previous = d.node.Text("Hash");
        }
    }
    return failures;
}

// What the authority adds up: each document's lines against its net total, its net and VAT
// against its gross, each line's quantity times unit price against its amount, and the control
// totals against the lines of the documents that stand.
QStringList TotalsThatDoNotAddUp(const XmlNode &root)
{
    QStringList faults;
    const QList<FileDoc> docs = SourceDocuments(root);
    QMap<QString, Currency> credits, debits; // by section
    int movementLines = 0;
    Currency quantityIssued;
    for (const FileDoc &d : docs) {
        const XmlNode totals = d.node.Child("DocumentTotals");
        Currency sum;
        for (const XmlNode &line : d.node.All("Line")) {
            sum += LineAmount(line, d.kind == "Payment");
            if (!d.cancelled) {
                const bool debit = !line.Child("DebitAmount").name.isEmpty();
                (debit ? debits : credits)[d.kind] += Amount(line.Text(debit ? "DebitAmount" : "CreditAmount"));
                if (d.kind == "StockMovement") {
                    ++movementLines;
                    quantityIssued += Amount(line.Text("Quantity"));
                }
            }
            if (line.Child("UnitPrice").name.isEmpty())
                continue;
            const long double product = Amount(line.Text("Quantity")).toLongDouble()
                                        * line.Text("UnitPrice").toDouble();
            const long double amount = LineAmount(line, false).toLongDouble();
            if (std::fabs(static_cast<double>(product - amount)) > 0.01)
                faults << d.number + " line " + line.Text("LineNumber") + ": " + line.Text("Quantity") + " x "
                              + line.Text("UnitPrice") + " against " + QString::number(double(amount), 'f', 2);
        }
        if (sum != Amount(totals.Text("NetTotal")))
            faults << d.number + ": lines " + FormatAmount(sum) + ", NetTotal " + totals.Text("NetTotal");
        if (Amount(totals.Text("NetTotal")) + Amount(totals.Text("TaxPayable")) != Amount(totals.Text("GrossTotal")))
            faults << d.number + ": NetTotal + TaxPayable against GrossTotal " + totals.Text("GrossTotal");
    }
    const XmlNode source = root.Child("SourceDocuments");
    const std::pair<const char *, const char *> sections[] = {{"SalesInvoices", "Invoice"}, {"Payments", "Payment"}};
    for (const auto &[section, kind] : sections) {
        const XmlNode s = source.Child(section);
        if (s.name.isEmpty())
            continue;
        if (Amount(s.Text("TotalCredit")) != credits.value(kind))
            faults << QString(section) + ": TotalCredit " + s.Text("TotalCredit") + ", lines " + FormatAmount(credits.value(kind));
        if (Amount(s.Text("TotalDebit")) != debits.value(kind))
            faults << QString(section) + ": TotalDebit " + s.Text("TotalDebit") + ", lines " + FormatAmount(debits.value(kind));
    }
    const XmlNode movements = source.Child("MovementOfGoods");
    if (!movements.name.isEmpty()) {
        if (movements.Text("NumberOfMovementLines").toInt() != movementLines)
            faults << "NumberOfMovementLines " + movements.Text("NumberOfMovementLines");
        if (Amount(movements.Text("TotalQuantityIssued")) != quantityIssued)
            faults << "TotalQuantityIssued " + movements.Text("TotalQuantityIssued");
    }
    return faults;
}

// The QR code's items that differ from what the file says of the same document.
QStringList QrDifferences(const QMap<QString, QString> &qr, const FileDoc &d, const XmlNode &root)
{
    const XmlNode header = root.Child("Header");
    const XmlNode totals = d.node.Child("DocumentTotals");
    QString taxId;
    for (const XmlNode &c : root.Child("MasterFiles").All("Customer"))
        if (c.Text("CustomerID") == d.node.Text("CustomerID"))
            taxId = c.Text("CustomerTaxID");
    // The bases by the authority's tax code, as the lines give them.
    QMap<QString, Currency> bases;
    for (const XmlNode &line : d.node.All("Line")) {
        const QString code = line.Child("Tax").Text("TaxCode");
        bases[code] += LineAmount(line, d.kind == "Payment");
    }
    QMap<QString, QString> expected{
        {"A", header.Text("TaxRegistrationNumber")}, {"B", taxId}, {"D", d.type},
        {"E", d.cancelled ? "A" : "N"},          {"F", QString(d.date).remove('-')},
        {"G", d.number},                         {"H", "0"},
        {"N", totals.Text("TaxPayable")},        {"O", totals.Text("GrossTotal")},
        {"R", header.Text("SoftwareCertificateNumber")}};
    if (Amount(totals.Text("GrossTotal")) > Currency()) {
        expected["I1"] = "PT";
        const std::pair<const char *, const char *> fields[] = {{"ISE", "I2"}, {"RED", "I3"}, {"INT", "I5"}, {"NOR", "I7"}};
        for (const auto &[code, field] : fields)
            if (!bases.value(code).isZero())
                expected[field] = FormatAmount(bases.value(code));
    } else {
        expected["I1"] = "0";
    }
    if (d.kind != "Payment")
        expected["Q"] = SignatureExtract(d.node.Text("Hash"));
    QStringList differences;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        if (qr.value(it.key()) != it.value())
            differences << d.number + " " + it.key() + ": QR [" + qr.value(it.key()) + "], file [" + it.value() + "]";
    // The VAT by rate adds up to the document's.
    Currency vat;
    for (const char *field : {"I4", "I6", "I8"})
        vat += qr.contains(field) ? Amount(qr.value(field)) : Currency();
    if (vat != Amount(totals.Text("TaxPayable")))
        differences << d.number + ": the QR's VAT by rate " + FormatAmount(vat) + ", TaxPayable " + totals.Text("TaxPayable");
    return differences;
}

TEST_F(SaftFiscalTest, EveryDocumentOfTheFileVerifiesAddsUpAndMatchesItsQrCode)
{
    // The run script gave the development numbers and said so.
    EXPECT_TRUE(scriptOutput.contains("ProducerTaxNumber=123456789")) << scriptOutput.toStdString();
    EXPECT_TRUE(scriptOutput.contains("CertificateNumber=0")) << scriptOutput.toStdString();
    // A second run keeps what the first one wrote.
    EXPECT_FALSE(RunPrepareScript().contains("development value"));
    EXPECT_EQ(ReadFile(SandboxProgramDir() + "/installation.ini").count("CertificateNumber="), 1);

    // A Portuguese client typed with its prefix, dots and blanks, living at an address of two lines.
    const int rosa = AddEntity("Rosa Flores Lda");
    Db().Exec("UPDATE ENT SET Contrib = 'PT 509.442.013', Morada = ?, Zipcode = '1200-129 Lisboa' WHERE Serie = ?",
              {QString("Rua das Flores, 12\n3º Esq."), rosa});
    td->EntTable().Refresh();

    // An invoice in dollars at the company's rate.
    const double usdRate = Db().SelectValue("SELECT Cambio FROM MOE WHERE Serie = 'USD'").toDouble();
    const int usd = Draft("FT", {{"Moeda", "USD"}, {"Cambio", usdRate}},
                          {{2, "100.00"}, {1, "113.01"}});
    // A global discount that does not divide evenly.
    const int discounted = Draft("FT", {{"Desconto", "10.00"}},
                                 {{1, "33.33"}, {1, "33.34"}, {1, "33.34"}, {100, "0.2993"}}, rosa);
    // A sale for cash with prices that include VAT.
    const int inclusive = Draft("VD", {{"PVPCALC", 1}}, {{3, "4.99"}, {1, "2.50"}});
    // Exempt lines, one with a line discount, one with a price of four decimals.
    const int exempt = Draft("FT", {{"TIPOIVA", "ISE"}, {"IvaPerc", 0}, {"IVAISE", 2}},
                             {{2, "25.00"}, {3, "1.15", 3}, {100, "0.2993"}});
    // An invoice at the reduced rate: 79.60 at 6 %.
    const int reduced = Draft("FT", {{"TIPOIVA", "RED"}, {"IvaPerc", 6}}, {{1, "79.60"}}, rosa);
    // A delivery note, and a transport note later cancelled; the transport note's prices are no
    // value of it: it is signed, filed and coded as worth nothing.
    const int delivery = Draft("GR", {}, {{4, "2.50"}, {1.5, "10.00"}});
    const int transport = Draft("GT", {{"IvaPerc", 0}, {"TIPOIVA", ""}}, {{3, "1.00"}, {2.5, "1.00"}});
    // An invoice later cancelled.
    const int wrong = Draft("FT", {}, {{1, "10.00"}});
    for (const int doc : {usd, discounted, inclusive, exempt, reduced, delivery, transport, wrong})
        Post(doc);
    // A credit note of part of the discounted invoice.
    const int credit = Draft("NC", {{"ReasonCredit", "Devolução"}}, {{1, "20.00", 0, "", discounted}}, rosa);
    Post(credit);
    // A receipt settling two invoices and the credit note: what is paid is the invoices less it.
    const Currency paid = CurrencyFromSql(Db().SelectValue("SELECT Total FROM FAC WHERE Serie = ?", {discounted}))
                          + CurrencyFromSql(Db().SelectValue("SELECT Total FROM FAC WHERE Serie = ?", {reduced}))
                          - CurrencyFromSql(Db().SelectValue("SELECT Total FROM FAC WHERE Serie = ?", {credit}));
    const auto total = [this](int serie) { return Db().SelectValue("SELECT Total FROM FAC WHERE Serie = ?", {serie}).toString(); };
    const int receipt = Draft("RC", {{"Total", QVariant::fromValue(paid)}, {"Incidencia", QVariant::fromValue(paid)},
                                     {"Iva", 0}, {"IvaPerc", 0}, {"TIPOIVA", ""}},
                              {{1, "", 0, total(discounted), discounted}, {1, "", 0, total(reduced), reduced},
                               {1, "", 0, total(credit), credit}},
                              rosa);
    Post(receipt);
    Cancel(transport);
    Cancel(wrong);

    // The dollar invoice is signed over its total in euros: its net and its VAT converted, added up.
    const QString usdSigned = Db().SelectValue("SELECT signtext FROM FAC WHERE Serie = ?", {usd}).toString();
    EXPECT_EQ(usdSigned.section(';', 3, 3), "435.87") << usdSigned.toStdString();
    const QVariantList gt = Db().Select("SELECT Total, signtext FROM FAC WHERE Serie = ?", {transport}).value(0);
    EXPECT_EQ(CurrencyFromSql(gt.value(0)), Amount("5.50"));
    EXPECT_EQ(gt.value(1).toString().section(';', 3, 3), "0.00");

    const QString path = SandboxDir() + "/saft.xml";
    SaftBuildServices services;
    RecordingProgress progress;
    services.progress = &progress;
    services.processEvents = [] {};
    SaftBuilder builder(*td, services);
    builder.SetPeriod(QDate(2025, 1, 1), QDate(2025, 3, 10));
    builder.BuildFile(path);
    EXPECT_EQ(XmlLintErrors(path), QString());
    const XmlNode root = ReadAuditFile(path);
    EXPECT_EQ(root.Child("Header").Text("ProductCompanyTaxID"), "123456789");
    EXPECT_EQ(root.Child("Header").Text("SoftwareCertificateNumber"), "0");

    const QList<FileDoc> docs = SourceDocuments(root);
    ASSERT_EQ(docs.size(), 10);
    EXPECT_EQ(UnverifiedHashes(docs, key.publicKeyFile), QStringList());
    EXPECT_EQ(TotalsThatDoNotAddUp(root), QStringList());

    // The client as the authority knows it.
    for (const XmlNode &c : root.Child("MasterFiles").All("Customer")) {
        if (c.Text("CompanyName") != "Rosa Flores Lda")
            continue;
        EXPECT_EQ(c.Text("CustomerTaxID"), "509442013");
        EXPECT_TRUE(c.Child("BillingAddress").Text("AddressDetail").startsWith("Rua das Flores, 12, 3º Esq."))
            << c.Child("BillingAddress").Text("AddressDetail").toStdString();
    }
    QMap<QString, FileDoc> byNumber;
    for (const FileDoc &d : docs)
        byNumber[d.number] = d;
    const XmlNode usdTotals = byNumber.value(Number(usd)).node.Child("DocumentTotals");
    EXPECT_EQ(usdTotals.Text("NetTotal"), "354.37");
    EXPECT_EQ(usdTotals.Text("TaxPayable"), "81.50");
    EXPECT_EQ(usdTotals.Text("GrossTotal"), "435.87");
    EXPECT_EQ(usdTotals.Child("Currency").Text("CurrencyAmount"), "385.00");
    const XmlNode payment = byNumber.value(Number(receipt)).node;
    EXPECT_EQ(payment.All("Line").at(1).Text("CreditAmount"), "79.60");
    EXPECT_EQ(payment.All("Line").at(2).Text("DebitAmount"), "20.00");
    const QList<XmlNode> exemptLines = byNumber.value(Number(exempt)).node.All("Line");
    EXPECT_EQ(exemptLines.at(2).Text("UnitPrice"), "0.2993");
    EXPECT_EQ(exemptLines.at(2).Text("CreditAmount"), "29.93");

    // Each printed document's QR code says what the file says of it.
    for (const int doc : {usd, discounted, inclusive, exempt, reduced, delivery, transport, wrong, credit, receipt}) {
        const QString number = Number(doc);
        SCOPED_TRACE(number.toStdString());
        MakeCurrent(doc);
        const QString name = QString(number).replace(' ', '_').replace('/', '_');
        const QString text = PrintedQrCode(name);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_EQ(QrDifferences(QrItems(text), byNumber.value(number), root), QStringList()) << text.toStdString();
        EXPECT_TRUE(printedText[name].contains("Processado por programa certificado nº 0/AT"))
            << printedText[name].toStdString();
    }

    // The older file adds up the same way, and its hashes verify too.
    const QString older = SandboxDir() + "/saft101.xml";
    Saft101Builder builder101(*td, services);
    builder101.SetPeriod(QDate(2025, 1, 1), QDate(2025, 3, 10));
    builder101.BuildFile(older);
    EXPECT_EQ(XmlLintErrors(older), QString());
    const XmlNode root101 = ReadAuditFile(older);
    EXPECT_EQ(SourceDocuments(root101).size(), 7);
    EXPECT_EQ(UnverifiedHashes(SourceDocuments(root101), key.publicKeyFile), QStringList());
    EXPECT_EQ(TotalsThatDoNotAddUp(root101), QStringList());
}

TEST_F(SaftFiscalTest, ADocumentSignedBeforeKeepsTheTotalItWasSignedOver)
{
    // An invoice in dollars signed, as documents once were, over its total in dollars.
    const double usdRate = Db().SelectValue("SELECT Cambio FROM MOE WHERE Serie = 'USD'").toDouble();
    const int usd = Draft("FT", {{"Moeda", "USD"}, {"Cambio", usdRate}}, {{2, "100.00"}, {1, "113.01"}});
    const QDateTime posted(QDate(2025, 3, 10), QTime(11, 0));
    TKTSigner signer;
    const QString signature = signer.SignDocument("FT 9/1", QString(), QDate(2025, 3, 10), posted, Amount("385.00"));
    Db().Exec("UPDATE FAC SET Lancado = 1, Numero = 1, FACSERIE = 9, ANO = '2025', dt_sys = ?, dt_status = ?, "
              "usr_lanc = 'admin', usr_status = 'admin', CLINOME = 'Cliente Exemplar Lda', CLINIF = '501964843', "
              "HASHID = 1, signature = ?, signtext = ? WHERE Serie = ?",
              {"2025-03-10 11:00:00", "2025-03-10 11:00:00", signature, signer.LastSignedMessage(), usd});

    const QString path = SandboxDir() + "/saft.xml";
    SaftBuilder builder(*td);
    builder.SetPeriod(QDate(2025, 1, 1), QDate(2025, 3, 10));
    builder.BuildFile(path);
    const XmlNode root = ReadAuditFile(path);
    const QList<FileDoc> docs = SourceDocuments(root);
    ASSERT_EQ(docs.size(), 1);
    // The file writes the figure signed, and the hash verifies from the file.
    EXPECT_EQ(docs.first().node.Child("DocumentTotals").Text("GrossTotal"), "385.00");
    EXPECT_EQ(UnverifiedHashes(docs, key.publicKeyFile), QStringList());
    // The QR code gives the same total.
    EXPECT_EQ(QrItems(fac->BuildAtQrCode(usd)->BuildText()).value("O"), "385.00");
}

TEST_F(SaftFiscalTest, ADocumentInAnotherCurrencyWithoutARateIsNotSigned)
{
    // Without a rate it has no total in euros to sign, nor to give the authority.
    const int usd = Draft("FT", {{"Moeda", "USD"}, {"Cambio", 0}}, {{1, "10.00"}});
    EXPECT_EQ(ExceptionText([&] { fac->PostDocument(usd, true); }), "O documento em USD não tem câmbio");
    const QVariantList stored = Db().Select("SELECT Lancado, Numero, signature FROM FAC WHERE Serie = ?", {usd}).value(0);
    EXPECT_FALSE(stored.value(0).toBool());
    EXPECT_EQ(stored.value(1).toInt(), 0);
    EXPECT_TRUE(stored.value(2).toString().isEmpty());
}

} // namespace
} // namespace tolmar::test
