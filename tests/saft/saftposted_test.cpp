// Documents posted and signed by the invoicing module are written with the signature they were
// given: each Hash verifies with openssl against the message the document signed, whose number
// is the one the file writes.
#include "fakesaftbuild.h"
#include "sessionfixture.h"
#include "sourcedocsfixture.h"

using namespace tolmar;
using namespace tolmar::test;

namespace {

class PostedDocsTest : public PostingSessionTest
{
protected:
    int Draft(const QString &tipo, const QString &total)
    {
        Db().Exec("INSERT INTO FAC (Tipo, Tipo2, Data, Entidade, Moeda, Total, IvaPerc, TIPOIVA, Dias, AFSTOCKS, "
                  "Lancado, Numero, template, hr_carga, hr_inicioTransporte, Matricula, shipFromMorada, "
                  "shipFromZipcode, shipToMorada, shipToZipcode) "
                  "VALUES (?, 'nac', '2025-03-10', ?, 'EUR', ?, ?, ?, 30, 1, 0, 0, 0, '2025/03/10 15:00', "
                  "'2025-03-10 15:00:00', '12-AB-34', 'Armazém', '4000-002 Porto', 'Cliente', '1000-001 Lisboa')",
                  {tipo, client, total, TD::DocTypeHasVat(tipo) ? 23 : 0, TD::DocTypeHasVat(tipo) ? "NOR" : ""});
        return Db().SelectValue("SELECT last_insert_rowid()").toInt();
    }
    void Line(int doc, const QString &valor, int docLink = 0)
    {
        Db().Exec("INSERT INTO faclines (Parent, Quant, Prod, Precunit, Valor, DocLink) VALUES (?, 1, 'P', ?, ?, ?)",
                  {doc, valor, valor, docLink});
    }
    void Post(int doc)
    {
        ASSERT_TRUE(fac->PostDocument(doc, true)) << dialogs->failures.join("|");
    }

    // Every document of the section carries the signature of its own number's message.
    void ExpectSigned(const SectionNode &section, const QString &element, const QString &numberElement, int expected)
    {
        const QList<SectionNodePtr> docs = section.All(element);
        EXPECT_EQ(docs.size(), expected) << element;
        for (const SectionNodePtr &doc : docs) {
            const QString number = doc->At(numberElement);
            const QList<QVariantList> rows =
                Db().Select("SELECT signtext, HASHID FROM FAC WHERE signtext LIKE ?", {"%;" + number + ";%"});
            ASSERT_EQ(rows.size(), 1) << number;
            EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, rows[0][0].toString().toLatin1(), doc->At("Hash")))
                << number;
            EXPECT_EQ(doc->At("HashControl"), rows[0][1].toString()) << number;
        }
    }
};

TEST_F(PostedDocsTest, SectionsCarryTheSignaturesOfPosting)
{
    const int ft = Draft("FT", "123.00");
    Db().Exec("UPDATE FAC SET Incidencia = '100.00', Iva = '23.00' WHERE Serie = ?", {ft}); // as the editor sums
    Line(ft, "100.00");
    Post(ft);
    const int rc = Draft("RC", "123.00");
    Line(rc, "123.00", ft);
    Db().Exec("INSERT INTO FACPAY (PARENT, DT, VALOR, METODO) VALUES (?, '2025-03-10', '123.00', 'NU')", {rc});
    Post(rc);
    const int gr = Draft("GR", "0");
    Line(gr, "10.00");
    Post(gr);

    FakeSaftBuild build(Db());
    ExpectSigned(ExportSection(build, AddSalesInvoices)["SalesInvoices"], "Invoice", "InvoiceNo", 1);
    ExpectSigned(ExportSection(build, AddMovementOfGoods)["MovementOfGoods"], "StockMovement", "DocumentNumber", 1);
    // Receipts carry no signature in the file; they name the invoice by its number.
    const SectionNode payment = ExportSection(build, AddPayments)["Payments"]["Payment"];
    EXPECT_EQ(payment.At("PaymentRefNo"), "RC 1/1");
    EXPECT_EQ(payment.At("Line/SourceDocumentID/OriginatingON"), "FT 1/1");
    EXPECT_EQ(payment.At("Line/CreditAmount"), "100.00");
}

} // namespace
