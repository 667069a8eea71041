#include "saft101builder.h"
#include "saftfixture.h"
#include "scopedumask.h"

#include <QBuffer>
#include <QFile>

namespace tolmar::test {
namespace {

struct FakeLine
{
    QVariant product;
    QString vatType = "NOR";
    Currency rate = Currency(23);
    QVariant exemption;
};

struct FakeDoc
{
    qint64 entity = 0;
    QString name;
    QString taxNumber;
    QString address;
    QList<FakeLine> lines;
};

// A sales section written the way the real writers use the build: one Invoice per document naming
// its customer, one Line per line with its product and tax. It stands in for the document sections
// so that the master files can be checked on documents chosen for them.
SaftSection FakeInvoices(const QList<FakeDoc> &docs)
{
    return {"Invoices", "CreateInvoices", [docs](SaftBuild &b, SaftXmlWriter &out) {
                if (docs.isEmpty())
                    return; // as a period without such documents
                b.BeginSection("Faturas", int(docs.size()));
                out.StartElement("SalesInvoices");
                int n = 0;
                for (const FakeDoc &d : docs) {
                    b.SetItem("FT 1/" + QString::number(++n));
                    b.Progress("Documento #" + QString::number(n), n);
                    out.StartElement("Invoice");
                    out.TextElement("InvoiceNo", "FT 1/" + QString::number(n));
                    out.TextElement("CustomerID", b.AddCustomer(d.entity, d.name, d.taxNumber, d.address));
                    for (const FakeLine &l : d.lines) {
                        out.StartElement("Line");
                        b.AddProduct(l.product, out);
                        b.AddTax(out, l.vatType, l.rate, l.exemption);
                        out.EndElement();
                    }
                    out.EndElement();
                }
                out.EndElement();
            }};
}

class SaftBuilderTest : public SaftTest
{
protected:
    qint64 AddClient(const QString &name, const QString &taxNumber, const QString &address, const QString &zipcode,
                     const QString &country, const QString &homepage = QString(), const QString &contact = QString())
    {
        Db().Exec("INSERT INTO ENT (Nome, Contrib, Morada, Zipcode, CodPais, Contacto, Homepage, Moeda) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, 'EUR')",
                  {name, taxNumber, address, zipcode, country, contact, homepage});
        return Db().LastInsertRowId();
    }
    void AddPhone(qint64 entity, const QString &descr, int pais, int zona, int telefone)
    {
        Db().Exec("INSERT INTO entphones (Parent, Descr, Pais, Zona, Telefone) VALUES (?, ?, ?, ?, ?)",
                  {entity, descr, pais, zona, telefone});
    }
    qint64 AddProductRow(const QString &code, const QString &name, bool stocked)
    {
        Db().Exec("INSERT INTO PRO (CODE, NOME, HASSTK) VALUES (?, ?, ?)", {code, name, stocked});
        return Db().LastInsertRowId();
    }

    // Builds the file of January 2025 into out/a.xml, in the current form or the older one.
    void BuildJanuary(bool older)
    {
        SaftBuildServices services;
        services.progress = &progress;
        if (older) {
            Saft101Builder builder(*td, services);
            builder.SetPeriod(QDate(2025, 1, 1), QDate(2025, 1, 31));
            builder.BuildFile(File());
        } else {
            SaftBuilder builder(*td, services);
            builder.SetPeriod(QDate(2025, 1, 1), QDate(2025, 1, 31));
            builder.BuildFile(File());
        }
    }

    // Builds into out/a.xml with these documents as the only section; answers the file's root.
    XmlNode Build(const QList<FakeDoc> &docs, SaftBuilder *use = nullptr)
    {
        std::unique_ptr<SaftBuilder> own;
        if (!use) {
            own = Builder();
            use = own.get();
        }
        use->SetSections({FakeInvoices(docs)});
        use->BuildFile(File());
        EXPECT_EQ(XmlLintErrors(File()), QString());
        return ReadAuditFile(File());
    }
    // The wrapped message of a failed build (empty when it did not fail).
    QString Failure(const QList<SaftSection> &sections)
    {
        std::unique_ptr<SaftBuilder> b = Builder();
        b->SetSections(sections);
        try {
            b->BuildFile(File());
        } catch (const ESaftError &e) {
            return e.message();
        } catch (const ESaftRefusal &e) {
            return "refused: " + e.message();
        }
        return {};
    }
    QString File() const { return folder + "/a.xml"; }
};

// --- The header --------------------------------------------------------------------------------

TEST_F(SaftBuilderTest, TheHeaderHoldsEveryElementInItsOrder)
{
    const XmlNode root = Build({});
    EXPECT_EQ(root.name, "AuditFile");
    EXPECT_EQ(root.ns, "urn:OECD:StandardAuditFile-Tax:PT_1.04_01");
    EXPECT_EQ(root.ChildNames(), (QStringList{"Header", "MasterFiles", "SourceDocuments"}));
    const XmlNode h = root.Child("Header");
    EXPECT_EQ(h.ChildNames(),
              (QStringList{"AuditFileVersion", "CompanyID", "TaxRegistrationNumber", "TaxAccountingBasis", "CompanyName",
                           "CompanyAddress", "FiscalYear", "StartDate", "EndDate", "CurrencyCode", "DateCreated",
                           "TaxEntity", "ProductCompanyTaxID", "SoftwareCertificateNumber", "ProductID",
                           "ProductVersion", "Telephone", "Email"}));
    const std::pair<const char *, QString> values[] = {
        {"AuditFileVersion", "1.04_01"}, {"CompanyID", "Barcelos 999"}, {"TaxRegistrationNumber", "501234567"},
        {"TaxAccountingBasis", "F"},     {"CompanyName", "Loja Teste Lda"}, {"FiscalYear", "2025"},
        {"StartDate", "2025-01-01"},     {"EndDate", "2025-03-10"},       {"CurrencyCode", "EUR"},
        {"DateCreated", "2025-03-10"},   {"TaxEntity", "Global"},         {"ProductCompanyTaxID", "509876543"},
        {"SoftwareCertificateNumber", "1234"}, {"ProductID", "TOLMAR/Brenquista"}, {"Telephone", "253000000"},
        {"Email", "geral@loja.pt"},
    };
    for (const auto &[name, value] : values)
        EXPECT_EQ(h.Text(name), value) << name;
    EXPECT_FALSE(h.Text("ProductVersion").isEmpty());
    const XmlNode address = h.Child("CompanyAddress");
    EXPECT_EQ(address.ChildNames(), (QStringList{"AddressDetail", "City", "PostalCode", "Country"}));
    EXPECT_EQ(address.Text("PostalCode"), "4750-001");
    EXPECT_TRUE(root.Child("MasterFiles").children.isEmpty());
    EXPECT_TRUE(root.Child("SourceDocuments").children.isEmpty());
}

TEST_F(SaftBuilderTest, TheHeaderTakesTheOptionalValuesAsStoredAndTheBasisOfTheMode)
{
    Config().WriteString("emp_name", "  " + QString(70, 'N'));
    Config().WriteString("emp_fax", " 253000001 ");
    Config().WriteString("emp_website", "www.loja.pt");
    std::unique_ptr<SaftBuilder> b = Builder();
    b->SetSelection({1});
    const XmlNode h = Build({}, b.get()).Child("Header");
    EXPECT_EQ(h.Text("TaxAccountingBasis"), "P");
    EXPECT_EQ(h.Text("CompanyName"), QString(60, 'N'));
    EXPECT_EQ(h.ChildNames().mid(16), (QStringList{"Telephone", "Fax", "Email", "Website"}));
    EXPECT_EQ(h.Text("Fax"), " 253000001 ");
}

// --- Customers ----------------------------------------------------------------------------------

TEST_F(SaftBuilderTest, EachClientSnapshotIsOneCustomerNumberedByItsEntity)
{
    const qint64 ana = AddClient("Ana", "PT 501 964.843", "Rua A\r\nAndar 2", "1200-129 Lisboa", "054400", "www.ana.pt");
    AddPhone(ana, "Fax", 351, 21, 1234567);
    AddPhone(ana, "Geral", 351, 21, 7654321);
    AddPhone(ana, "Outro", 351, 21, 1111111);
    Db().Exec("INSERT INTO entemails (Parent, Email) VALUES (?, 'ana@ana.pt')", {ana});
    Db().Exec("INSERT INTO entemails (Parent, Email) VALUES (?, 'outro@ana.pt')", {ana});
    const qint64 hans = AddClient("Hans GmbH", "DE 123.456.789", "Hauptstr. 1", "10115", "052100", QString(), "Hans");
    AddPhone(hans, "Escritório", 49, 30, 123456);
    const qint64 rui = AddClient("Rui", "", "", "", "054400");
    Db().Exec("INSERT INTO entemails (Parent, Email) VALUES (?, ?)", {rui, QString(60, 'e')});
    const QString e = QString::number(ana);

    const XmlNode master = Build({{ana, "Ana", "", ""},
                                  {ana, "Ana Lda", "", "Av. Nova 5"},
                                  {ana, "Ana", " ", ""},
                                  {hans, "", "", ""},
                                  {rui, "Rui", "", ""},
                                  {ana, "", "", ""}})
                               .Child("MasterFiles");
    const QList<XmlNode> customers = master.All("Customer");
    QStringList ids;
    for (const XmlNode &c : customers)
        ids << c.Text("CustomerID");
    // The third document is Ana again (blank tax number); the last takes the entity's own name.
    EXPECT_EQ(ids, (QStringList{e, e + "A", QString::number(hans), QString::number(rui), e + "B"}));

    const XmlNode first = customers.at(0);
    EXPECT_EQ(first.ChildNames(),
              (QStringList{"CustomerID", "AccountID", "CustomerTaxID", "CompanyName", "Contact", "BillingAddress",
                           "Telephone", "Fax", "Email", "Website", "SelfBillingIndicator"}));
    EXPECT_EQ(first.Text("AccountID"), "Desconhecido");
    EXPECT_EQ(first.Text("CustomerTaxID"), "501964843");
    EXPECT_EQ(first.Text("Contact"), "Desconhecido");
    EXPECT_EQ(first.Text("Telephone"), "217654321");
    EXPECT_EQ(first.Text("Fax"), "211234567");
    EXPECT_EQ(first.Text("Email"), "ana@ana.pt");
    EXPECT_EQ(first.Text("Website"), "www.ana.pt");
    EXPECT_EQ(first.Text("SelfBillingIndicator"), "0");
    const XmlNode billing = first.Child("BillingAddress");
    EXPECT_EQ(billing.ChildNames(), (QStringList{"AddressDetail", "City", "PostalCode", "Country"}));
    EXPECT_EQ(billing.Text("AddressDetail"), "Rua A, Andar 2");
    EXPECT_EQ(billing.Text("City"), "Lisboa");
    EXPECT_EQ(billing.Text("PostalCode"), "1200-129");
    EXPECT_EQ(billing.Text("Country"), "PT");

    // The snapshot's address, not the entity's current one.
    EXPECT_EQ(customers.at(1).Text("CompanyName"), "Ana Lda");
    EXPECT_EQ(customers.at(1).Child("BillingAddress").Text("AddressDetail"), "Av. Nova 5");

    const XmlNode foreign = customers.at(2);
    EXPECT_EQ(foreign.Text("CompanyName"), "Hans GmbH");
    EXPECT_EQ(foreign.Text("CustomerTaxID"), "DE123456789");
    EXPECT_EQ(foreign.Text("Contact"), "Hans");
    EXPECT_EQ(foreign.Text("Telephone"), "+4930123456");
    EXPECT_EQ(foreign.Child("BillingAddress").Text("PostalCode"), "10115");
    EXPECT_EQ(foreign.Child("BillingAddress").Text("City"), "DE");
    EXPECT_EQ(foreign.Child("BillingAddress").Text("Country"), "DE");
    EXPECT_EQ(foreign.ChildNames().filter("Fax"), QStringList());

    const XmlNode bare = customers.at(3);
    EXPECT_EQ(bare.Text("CustomerTaxID"), "999999990");
    EXPECT_EQ(bare.Child("BillingAddress").Text("AddressDetail"), "não especificado");
    EXPECT_EQ(bare.Child("BillingAddress").Text("PostalCode"), "0000-000");
    EXPECT_EQ(bare.Child("BillingAddress").Text("City"), "PT");
    // An address of 60 characters or more is no e-mail the file may carry.
    EXPECT_EQ(bare.ChildNames(),
              (QStringList{"CustomerID", "AccountID", "CustomerTaxID", "CompanyName", "Contact", "BillingAddress",
                           "SelfBillingIndicator"}));
}

TEST_F(SaftBuilderTest, FourDigitPostalCodesAreKeptForCustomersAndCompletedInAddresses)
{
    const qint64 client = AddClient("Rosa", "123456789", "Rua B", "1200 Lisboa", "054400");
    const XmlNode customer = Build({{client, "Rosa", "", ""}}).Child("MasterFiles").Child("Customer");
    EXPECT_EQ(customer.Child("BillingAddress").Text("PostalCode"), "1200");
    EXPECT_EQ(customer.Child("BillingAddress").Text("City"), "Lisboa");

    struct Case { bool wrapped; QString options; QString postal; QString expected; };
    const Case cases[] = {
        {true, "", "1200 Lisboa",
         "<ShipTo><Address><AddressDetail>Rua B</AddressDetail><City>Lisboa</City><PostalCode>1200-000</PostalCode>"
         "<Country>PT</Country></Address></ShipTo>"},
        {true, "DeliveryID=AA-11-BB", "4000-001 Porto",
         "<ShipTo><DeliveryID>AA-11-BB</DeliveryID><Address><AddressDetail>Rua B</AddressDetail><City>Porto</City>"
         "<PostalCode>4000-001</PostalCode><Country>PT</Country></Address></ShipTo>"},
        {false, "DeliveryID=", "1200",
         "<ShipTo><Addressdetail>Rua B</Addressdetail><City>PT</City><PostalCode>1200-000</PostalCode>"
         "<Country>PT</Country></ShipTo>"},
    };
    for (const Case &c : cases) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            SaftXmlWriter out(buffer);
            std::unique_ptr<SaftBuilder> b = Builder();
            b->AddAddress(out, "ShipTo", c.wrapped, c.options, "054400", c.postal, "Rua B");
            out.Flush();
        }
        EXPECT_EQ(QString::fromLatin1(buffer.data()).remove('\n').remove(' '), QString(c.expected).remove(' '))
            << c.postal;
    }
}

TEST_F(SaftBuilderTest, TheLinesOfAnAddressStayApart)
{
    const char *cases[][2] = {
        {"Rua das Flores, 12\n3º Esq.", "Rua das Flores, 12, 3º Esq."},
        {"Rua das Flores, 12\r\n3º Esq.\r\n", "Rua das Flores, 12, 3º Esq."},
        {"Rua das Flores, 12,\r3º Esq.", "Rua das Flores, 12, 3º Esq."},
        {"  Rua A  \n\n  Lote 4 ", "Rua A, Lote 4"},
        {"Rua A", "Rua A"},
        {"\r\n", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SingleLineAddress(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];

    // In a customer's billing address and in a ship-to block alike.
    const qint64 client = AddClient("Rosa", "123456789", "Rua das Flores, 12\n3º Esq.", "1200-129 Lisboa", "054400");
    const XmlNode customer = Build({{client, "Rosa", "", ""}}).Child("MasterFiles").Child("Customer");
    EXPECT_EQ(customer.Child("BillingAddress").Text("AddressDetail"), "Rua das Flores, 12, 3º Esq.");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        SaftXmlWriter out(buffer);
        Builder()->AddAddress(out, "ShipTo", true, "", "054400", "1200-129 Lisboa", "Rua das Flores, 12\r\n3º Esq.");
        out.Flush();
    }
    EXPECT_TRUE(buffer.data().contains("<AddressDetail>Rua das Flores, 12, 3\xBA Esq.</AddressDetail>")) << buffer.data().toStdString();
}

// --- Products and taxes --------------------------------------------------------------------------

TEST_F(SaftBuilderTest, ProductsAreWrittenOnceAndUnknownOnesBecomeOneOther)
{
    const qint64 client = AddClient("Ana", "501964843", "Rua A", "1200-129 Lisboa", "054400");
    const qint64 stocked = AddProductRow("P-" + QString(40, '1'), QString(80, 'd'), true);
    const qint64 service = AddProductRow("SERV", "Mão de obra", false);
    const QList<FakeLine> lines = {{stocked}, {QVariant()}, {service}, {999999}, {stocked}, {QString()}};
    const XmlNode root = Build({{client, "Ana", "", "", lines}});
    const QList<XmlNode> products = root.Child("MasterFiles").All("Product");
    ASSERT_EQ(products.size(), 3);
    EXPECT_EQ(products.at(0).ChildNames(),
              (QStringList{"ProductType", "ProductCode", "ProductDescription", "ProductNumberCode"}));
    EXPECT_EQ(products.at(0).Text("ProductType"), "P");
    EXPECT_EQ(products.at(0).Text("ProductCode"), ("P-" + QString(40, '1')).left(30));
    EXPECT_EQ(products.at(0).Text("ProductNumberCode"), ("P-" + QString(40, '1')).left(30));
    EXPECT_EQ(products.at(0).Text("ProductDescription"), QString(60, 'd'));
    EXPECT_EQ(products.at(1).Text("ProductType"), "O");
    EXPECT_EQ(products.at(1).Text("ProductCode"), "OTR");
    EXPECT_EQ(products.at(1).Text("ProductDescription"), "Outros");
    EXPECT_EQ(products.at(1).Text("ProductNumberCode"), "OTR");
    EXPECT_EQ(products.at(2).Text("ProductType"), "S");
    EXPECT_EQ(products.at(2).Text("ProductDescription"), "Mão de obra");

    QStringList lineCodes;
    for (const XmlNode &line : root.Child("SourceDocuments").Child("SalesInvoices").Child("Invoice").All("Line"))
        lineCodes << line.Text("ProductCode") + "/" + line.Text("ProductDescription").left(6);
    const QString longCode = ("P-" + QString(40, '1')).left(30);
    EXPECT_EQ(lineCodes, (QStringList{longCode + "/dddddd", "OTR/Outros", "SERV/Mão de", "OTR/Outros",
                                      longCode + "/dddddd", "OTR/Outros"}));
}

TEST_F(SaftBuilderTest, TaxesGiveOneTableEntryPerCodeAndRate)
{
    const qint64 client = AddClient("Ana", "501964843", "Rua A", "1200-129 Lisboa", "054400");
    const QList<FakeLine> lines = {
        {1, "NOR", Currency(23)}, {1, "NOR", Currency(23)}, {1, "NOR", Currency(6)},
        {1, "NOR", Currency(0)},  {1, "ISE", Currency(0), 1},
    };
    const XmlNode root = Build({{client, "Ana", "", "", lines}});
    const QList<XmlNode> lineNodes = root.Child("SourceDocuments").Child("SalesInvoices").Child("Invoice").All("Line");
    ASSERT_EQ(lineNodes.size(), 5);
    EXPECT_EQ(lineNodes.at(0).ChildNames(), (QStringList{"ProductCode", "ProductDescription", "Tax"}));
    const XmlNode tax = lineNodes.at(0).Child("Tax");
    EXPECT_EQ(tax.ChildNames(), (QStringList{"TaxType", "TaxCountryRegion", "TaxCode", "TaxPercentage"}));
    EXPECT_EQ(tax.Text("TaxType") + tax.Text("TaxCountryRegion") + tax.Text("TaxCode") + tax.Text("TaxPercentage"),
              "IVAPTNOR23.00");
    // Zero percent of an ordinary rate is an exemption of its own code.
    EXPECT_EQ(lineNodes.at(3).ChildNames(),
              (QStringList{"ProductCode", "ProductDescription", "Tax", "TaxExemptionReason", "TaxExemptionCode"}));
    EXPECT_EQ(lineNodes.at(3).Child("Tax").Text("TaxCode"), "ISE");
    EXPECT_EQ(lineNodes.at(3).Text("TaxExemptionReason"), "Isento");
    EXPECT_EQ(lineNodes.at(3).Text("TaxExemptionCode"), "M99");
    EXPECT_EQ(lineNodes.at(4).Text("TaxExemptionReason"), "Artº 14, RITI (intracomunitária)");
    EXPECT_EQ(lineNodes.at(4).Text("TaxExemptionCode"), "M16");

    const XmlNode table = root.Child("MasterFiles").Child("TaxTable");
    QStringList entries;
    for (const XmlNode &entry : table.All("TaxTableEntry")) {
        EXPECT_EQ(entry.ChildNames(),
                  (QStringList{"TaxType", "TaxCountryRegion", "TaxCode", "Description", "TaxPercentage"}));
        entries << entry.Text("TaxCode") + " " + entry.Text("TaxPercentage") + " " + entry.Text("Description");
    }
    EXPECT_EQ(entries, (QStringList{"NOR 23.00 Continente", "NOR 6.00 Continente", "ISE 0.00 Continente"}));
    EXPECT_EQ(root.Child("MasterFiles").ChildNames(), (QStringList{"Customer", "Product", "TaxTable"}));
}

// --- Failures -----------------------------------------------------------------------------------

TEST_F(SaftBuilderTest, AFailureNamesItsStageAndItemAndLeavesTheOldFileAlone)
{
    const qint64 client = AddClient("Ana", "501964843", "Rua A", "1200-129 Lisboa", "054400");
    const qint64 nameless = AddClient("", "", "", "", "054400");
    Db().Exec("INSERT INTO IVAISE (SERIE, NOME) VALUES (9, 'Isenção sem código')");
    const SaftSection throws = {"MOG", "CreateMOG", [](SaftBuild &b, SaftXmlWriter &out) {
                                    out.StartElement("MovementOfGoods");
                                    b.SetItem("GT 1/3");
                                    throw ESaftError("Documento 77 não encontrado");
                                }};
    struct Case { QList<SaftSection> sections; QString message; };
    const Case cases[] = {
        {{FakeInvoices({{client, "Ana", "", ""}}), throws},
         "Ocorreu um erro ao gerar o SAFT em [MOG:GT 1/3]: Documento 77 não encontrado"},
        {{FakeInvoices({{424242, "Zé", "", ""}})},
         "Ocorreu um erro ao gerar o SAFT em [Invoices:FT 1/1]: O cliente #424242 não foi encontrado"},
        // What the user must correct stays a refusal, named where it was met.
        {{FakeInvoices({{client, "Ana", "", ""}, {nameless, "", "", ""}})},
         "refused: Ocorreu um erro ao gerar o SAFT em [Invoices:FT 1/2]: O Cliente #" + QString::number(nameless)
             + " não tem nome"},
        {{FakeInvoices({{client, "Ana", "", "", {{1, "ISE", Currency(0), 9}}}})},
         "refused: Ocorreu um erro ao gerar o SAFT em [Invoices:FT 1/1]: A coluna \"Código AT\", na tabela de insenções de IVA, "
         "na isenção \"Isenção sem código\" não está preenchida"},
    };
    for (const Case &c : cases) {
        WriteFile(File(), "the file of yesterday");
        progress.lines.clear();
        EXPECT_EQ(Failure(c.sections), c.message);
        EXPECT_EQ(ReadFile(File()), "the file of yesterday");
        EXPECT_EQ(OutputFiles(), QStringList{"a.xml"});
        EXPECT_EQ(progress.open, 0);
    }
}

TEST_F(SaftBuilderTest, ChecksBeforeTheBuildRefuseWithTheirOwnMessage)
{
    struct Case { QDate start; QDate end; const char *blank; QString message; };
    const Case cases[] = {
        {QDate(2024, 12, 1), QDate(2025, 1, 31), nullptr, "O periodo de datas só pode incluir um ano."},
        {QDate(2025, 1, 1), QDate(2025, 1, 31), "emp_city", "O campo \"Localidade\" não pode estar vazio."},
        {QDate(2025, 1, 1), QDate(2025, 1, 31), "emp_postalcode",
         "O campo \"Código Postal\" não pode estar vazio.\rPreencha só o código (9999-999)"},
    };
    for (const Case &c : cases) {
        const QString kept = c.blank ? Config().ReadString(c.blank) : QString();
        if (c.blank)
            Config().WriteString(c.blank, " ");
        std::unique_ptr<SaftBuilder> b = Builder(c.start, c.end);
        try {
            b->BuildFile(File());
            ADD_FAILURE() << "no refusal";
        } catch (const ESaftRefusal &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_TRUE(OutputFiles().isEmpty());
        if (c.blank)
            Config().WriteString(c.blank, kept);
    }
}

TEST_F(SaftBuilderTest, AnInstallationWithoutTheProducersNumbersMakesNoFile)
{
    // Both files carry the two numbers in their header; the schema refuses them empty.
    struct Case { QByteArray installation; QString missing; };
    const QString producer = "\"ProducerTaxNumber\" (número de contribuinte do produtor do software)";
    const QString certificate = "\"CertificateNumber\" (número de certificado do software)";
    const Case cases[] = {
        {"CertificateNumber=1234\r\n", producer},
        {"ProducerTaxNumber=509876543\r\nCertificateNumber= \r\n", certificate},
        {"", producer + " e " + certificate},
    };
    for (const Case &c : cases) {
        WriteInstallation(c.installation);
        const QString expected = "Não é possível criar o ficheiro SAF-T: falta " + c.missing
                                 + " no ficheiro installation.ini, na pasta do programa.";
        for (const bool older : {false, true}) {
            try {
                BuildJanuary(older);
                ADD_FAILURE() << "no refusal";
            } catch (const ESaftRefusal &e) {
                EXPECT_EQ(e.message(), expected);
            }
            EXPECT_TRUE(OutputFiles().isEmpty());
        }
    }
}

// --- Whole files --------------------------------------------------------------------------------

TEST_F(SaftBuilderTest, BothAuditFilesAreTheUsersAloneWhateverTheUmask)
{
    const ScopedUmask open(0);
    for (const bool older : {false, true}) {
        BuildJanuary(older);
        EXPECT_EQ(QFile::permissions(File()) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser) << older;
    }
}

TEST_F(SaftBuilderTest, TwoFilesFromOneBuilderEachHoldOnlyTheirOwnCustomers)
{
    const qint64 ana = AddClient("Ana", "501964843", "Rua A", "1200-129 Lisboa", "054400");
    const qint64 rui = AddClient("Rui", "", "", "", "054400");
    std::unique_ptr<SaftBuilder> b = Builder();
    XmlNode first = Build({{ana, "Ana", "", "", {{1, "NOR", Currency(23)}}}}, b.get());
    XmlNode second = Build({{rui, "Rui", "", "", {{QVariant(), "NOR", Currency(6)}}}}, b.get());
    EXPECT_EQ(first.Child("MasterFiles").All("Customer").size(), 1);
    EXPECT_EQ(second.Child("MasterFiles").All("Customer").size(), 1);
    EXPECT_EQ(second.Child("MasterFiles").Child("Customer").Text("CustomerID"), QString::number(rui));
    EXPECT_EQ(second.Child("MasterFiles").Child("TaxTable").All("TaxTableEntry").size(), 1);
}

TEST_F(SaftBuilderTest, TheFileIsWindows1252WithReferencesAndShowsItsProgress)
{
    const qint64 client = AddClient("Łukasz & Filhos <Lda>", "501964843", "Praça € 1", "1200-129 Lisboa", "054400");
    const XmlNode root = Build({{client, "", "", ""}});
    const XmlNode customer = root.Child("MasterFiles").Child("Customer");
    EXPECT_EQ(customer.Text("CompanyName"), "Łukasz & Filhos <Lda>");
    const QByteArray bytes = ReadFile(File());
    EXPECT_TRUE(bytes.contains("&#x141;ukasz &amp; Filhos &lt;Lda&gt;"));
    EXPECT_TRUE(bytes.contains("Pra\xE7" "a \x80 1"));
    EXPECT_EQ(OutputFiles(), QStringList{"a.xml"});

    EXPECT_EQ(progress.lines.first(), "start A criar ficheiro SAFT-PT");
    EXPECT_TRUE(progress.lines.contains("start Faturas"));
    EXPECT_TRUE(progress.lines.contains("Documento #1"));
    EXPECT_EQ(progress.lines.last(), "Terminado.");
    EXPECT_EQ(progress.open, 0);
}

} // namespace
} // namespace tolmar::test
