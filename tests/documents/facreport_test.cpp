// Documents of a real company printed to PDF and read back: what each page shows.
#include "facreportfixture.h"

#include "../framework/artifacts.h"

#include "ktnumbers.h"
#include "tablewindowslogic.h"
#include "programfolder.h"

#include <QImage>

#include <algorithm>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Prints a document that is never posted, so the draft wording must appear and the
// certified-program mark must not. The draft is a delivery note because that type numbers even a
// single page, which the invoice test below shows an invoice does not.
TEST_F(FacReportTest, ADraftPrintsTheDraftFrameAndNoCompanyHeader)
{
    Draft("GR", {"10.00"});
    const QString pdf = Export("rascunho");
    const QString text = PdfText(pdf);
    // Stops here on empty text, because every "must not appear" check below would pass on a PDF
    // that yielded nothing.
    ASSERT_FALSE(text.isEmpty()) << "no PDF text";

    // The draft frame and the legal mark.
    EXPECT_EQ(Occurrences(text, "RASCUNHO"), 2) << text;
    EXPECT_TRUE(text.contains("Cliente " + QString::number(client))) << text;
    EXPECT_FALSE(text.contains("Processado por programa")) << text;
    EXPECT_TRUE(text.contains("Este documento não serve de factura")) << text;
    // A delivery note always numbers its page.
    EXPECT_TRUE(text.contains("1 de 1")) << text;
    // The log is a string list, so contains() matches a whole entry and not part of one; the
    // leading blanks count.
    EXPECT_FALSE(MainLog().contains("  ParentDocReport:"));
    EXPECT_TRUE(MainLog().contains("BeforePrint OK"));
}

TEST_F(FacReportTest, APostedInvoicePrintsItsLinesTotalsAndLegalMark)
{
    // The amounts feed the totals expected below: 10.00 + 20.00 + 30.50 = 60.50, 23 % of that is
    // 13.915, printed as 13,92, and together they make 74,42.
    const int ft = Draft("FT", {"10.00", "20.00", "30.50"});
    Post(ft);
    const QString pdf = Export("fatura", "GR 5");
    const QString text = PdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "no PDF text";

    for (const QString &expected :
         {QString("FATURA Nº"), QString("Cliente Exemplar Lda"), QString("Rua das Flores 1"), QString("501964843"),
          QString("Artigo 001"), QString("Artigo 003"), QString("30,50"), QString("Incidência"), QString("60,50 EUR"),
          QString("(23%)"), QString("13,92 EUR"), QString("TOTAL"), QString("74,42 EUR"), QString("Entregar de manhã"),
          QString("12-AB-34"), QString("GR 5"), QString("30 dias"), QString("'A Gerência")})
        EXPECT_TRUE(text.contains(expected)) << expected << " missing in\n" << text;
    const QString signature = DocField(ft, "signature");
    // The mark below reads characters 0, 10, 20 and 30, so the signature needs at least 31; a
    // shorter one must end the test before the indexing.
    ASSERT_GE(signature.size(), 31);
    // The printed mark is built from the stored signature, so the check follows whatever signature
    // posting produced.
    const QString mark = QString(signature[0]) + signature[10] + signature[20] + signature[30];
    EXPECT_TRUE(text.contains(mark + " - Processado por programa certificado nº 1234/AT")) << text;
    EXPECT_FALSE(text.contains("RASCUNHO"));
    EXPECT_FALSE(text.contains("Sub-total"));
    // One page of an invoice: no page number.
    EXPECT_FALSE(text.contains("1 de 1"));
    EXPECT_FALSE(text.contains("Este documento não serve de factura"));
    EXPECT_TRUE(MainLog().contains("    Rendering cabeçalho OK"));

    // The document information of the file.
    const QString info = RunTool("pdfinfo", {pdf});
    // The name given to Export comes back in the document information, after "Documento".
    EXPECT_TRUE(info.contains("Documento fatura")) << info;
    EXPECT_TRUE(info.contains("TOLMAR 2011 ")) << info;

    // A picture of the first page for people to look at.
    TFACReport report(*td, *fac);
    // The page total is settled on this new report object before a page is drawn; the PDF exported
    // above came from an earlier call.
    SettlePageTotal(report);
    const QImage page = report.RenderPageImage(0, 96);
    ASSERT_FALSE(page.isNull());
    // Only the rendering and the saving are checked; nothing compares the picture with a
    // reference.
    EXPECT_TRUE(page.save(ArtifactPath("facreport_fatura.png")));
}

TEST_F(FacReportTest, ATemplateHidingTheTotalValueHidesTheValueColumnNotTheDiscount)
{
    Db().Exec("INSERT INTO FACTEMPL (NOME, HIDDENCOLS) VALUES ('Sem valores', ?)",
              {HiddenColumnsText({{"col9", true}})});
    // Must follow the template's insert directly: last_insert_rowid() gives the latest insert on
    // the connection, and Draft below would add rows of its own.
    const int templ = Db().SelectValue("SELECT last_insert_rowid()").toInt();
    const int ft = Draft("FT", {"10.00", "20.00"});
    Db().Exec("UPDATE FAC SET template = ? WHERE Serie = ?", {templ, ft});
    // The template and the discount go straight into the tables while the document is still a
    // draft, before Post. Only product P2 gets the discount, so "12,50%" can come from that line
    // alone.
    Db().Exec("UPDATE faclines SET DescontoPerc = 12.5 WHERE Parent = ? AND Prod = 'P2'", {ft});
    Post(ft);
    const QString text = PdfText(Export("sem_valores"));
    ASSERT_FALSE(text.isEmpty()) << "no PDF text";
    EXPECT_TRUE(text.contains("Desconto")) << text;
    EXPECT_TRUE(text.contains("12,50%")) << text;
    EXPECT_FALSE(text.contains("Valor Total")) << text;
    EXPECT_FALSE(text.contains("20,00 EUR")) << text; // a line's value
    EXPECT_TRUE(text.contains("Artigo 002")) << text;
}

TEST_F(FacReportTest, EveryPostedDocumentNamesItsIssuerWithOrWithoutADesignedHeader)
{
    Config().WriteString("emp_name", "Loja Teste, Lda");
    // The line break in the address has to come out as two printed lines, which is why its halves
    // are looked for separately below.
    Config().WriteString("emp_address", "Rua do Comércio, 12\r\n3º Esq.");
    Config().WriteString("emp_postalcode", "1100-001");
    Config().WriteString("emp_city", "Lisboa");
    const QString nif = company->EmpresaStore().ReadString("nif");
    ASSERT_FALSE(nif.isEmpty());

    // No header design: the company's name, address and tax number head every document.
    for (const char *tipo : {"FT", "RC", "GT"}) {
        const int doc = Draft(tipo, {"10.00"});
        // The receipt gets a payment row before it is posted. Its amount is read back from the
        // document's own Total, so the two agree without repeating the tax calculation here.
        if (QString(tipo) == "RC")
            Db().Exec("INSERT INTO FACPAY (PARENT, DT, VALOR, METODO) VALUES (?, '2025-03-10', ?, 'NU')",
                      {doc, DocField(doc, "Total")});
        Post(doc);
        const QString text = PdfText(Export(QString("emissor_") + tipo));
        ASSERT_FALSE(text.isEmpty()) << "no PDF text";
        // The index of a line in the extracted text stands for its height on the page: a smaller
        // index than the client's name means printed above it.
        const QStringList lines = text.split('\n');
        // At the top of the page, before the client's box.
        const qsizetype client = lines.indexOf(lines.filter("Cliente Exemplar Lda").value(0));
        for (const QString &expected : {QString("Loja Teste, Lda"), QString("Rua do Comércio, 12"), QString("3º Esq."),
                                        QString("1100-001 Lisboa"), QString("NIF: ") + nif}) {
            const qsizetype at = lines.indexOf(lines.filter(expected).value(0));
            EXPECT_GE(at, 0) << tipo << ": " << expected << " missing in\n" << text;
            EXPECT_LT(at, client) << tipo << ": " << expected;
        }
    }

    // A designed header is printed as designed, and alone.
    WriteFile(company->Folder() + "config.cbc",
              "count=1\r\nl1caption=LojaDesenhada\r\nl1font=Arial\r\nl1size=12\r\nl1color=0\r\n"
              "l1left=0\r\nl1top=0\r\nl1width=300\r\nl1height=30\r\nl1align=0\r\nl1bold=T\r\n");
    // No new document is made here: this prints the last one of the loop, the GT, again, so the
    // header design is what has changed since its first print.
    const QString designed = PdfText(Export("emissor_desenhado"));
    EXPECT_TRUE(designed.contains("LojaDesenhada")) << designed;
    EXPECT_FALSE(designed.contains("Loja Teste, Lda")) << designed;
    EXPECT_FALSE(designed.contains("NIF: " + nif)) << designed;
}

TEST_F(FacReportTest, AThreePageDocumentNumbersItsPagesAndTotalsOnlyTheLast)
{
    // Enough lines for three pages; every line is worth 1.00, so a page's sub-total counts the
    // lines printed so far.
    Draft("FT", Values(80));
    const QString pdf = Export("longa");
    // The loop below expects exactly three pages and treats page 3 as the last, so another count
    // ends the test here.
    ASSERT_EQ(PdfPages(pdf), 3);
    int printed = 0;
    for (int page = 1; page <= 3; ++page) {
        const QString text = PdfText(pdf, page);
        // The count runs on across pages and is not reset. If page 1 held 30 lines and page 2
        // another 30, the sub-totals expected would be 30,00 and then 60,00 EUR.
        printed += Occurrences(text, "Artigo ");
        EXPECT_TRUE(text.contains(QString("%1 de 3").arg(page))) << text;
        if (page < 3) {
            EXPECT_FALSE(text.contains("TOTAL")) << page;
            EXPECT_TRUE(text.contains("Sub-total")) << page;
            EXPECT_TRUE(text.contains(QString("%1,00 EUR").arg(printed))) << "page " << page << ":\n" << text;
        } else {
            EXPECT_FALSE(text.contains("Sub-total"));
            EXPECT_TRUE(text.contains("TOTAL"));
            EXPECT_TRUE(text.contains("98,40 EUR")) << text; // 80 + 23 %
        }
    }
    // Catches a line lost or printed twice at a page break, wherever the breaks fall.
    EXPECT_EQ(printed, 80);
}

TEST_F(FacReportTest, ACancelledDocumentCarriesTheOverlayOnEveryPage)
{
    const int ft = Draft("FT", {"10.00"});
    Post(ft);
    ASSERT_TRUE(fac->CancelDocument(ft, "Engano"));
    // The document is made current again after the cancellation and before Export, which takes no
    // document number.
    MakeCurrent(ft);
    const QString text = PdfText(Export("anulada"));
    EXPECT_EQ(Occurrences(text, "DOCUMENTO ANULADO"), 5) << text;
    const QStringList log = MainLog();
    // Only the start of the log entry is compared, so whatever follows the prefix may differ.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &l) { return l.startsWith("ANULADOPRINT:0x0"); }));
    TFACReport report(*td, *fac);
    EXPECT_TRUE(report.RenderPageImage(0, 96).save(ArtifactPath("facreport_anulada.png")));
}

TEST_F(FacReportTest, TheClientsLanguageTranslatesTheLabelsAndThePageNumber)
{
    // The keys are the Portuguese labels and the values their replacements. The file is in place,
    // and the client's language set to match its "en", before the document is drafted and printed.
    WriteFile(ProgramFolder() + "/trad_en.ini",
              "FATURA=INVOICE\r\nNº=No.\r\nData=Date\r\npágina=Page\r\nIncidência=Taxable\r\nTOTAL=Total due\r\n"
              "Designação=Description\r\n");
    Db().Exec("UPDATE ENT SET DOCLANG = 'en' WHERE Serie = ?", {client});
    Draft("FT", Values(40));
    const QString pdf = Export("traduzida");
    const int pages = PdfPages(pdf);
    // Two pages or more are needed, since an invoice of one page prints no page number to check.
    ASSERT_GE(pages, 2);
    // The last page is read because the totals, and so "Total due", are printed only there.
    const QString last = PdfText(pdf, pages);
    for (const QString &expected : {QString("INVOICE No."), QString("Date"), QString("Page"), QString("Taxable"),
                                    QString("Total due"), QString("Description")})
        EXPECT_TRUE(last.contains(expected)) << expected << " missing in\n" << last;
    // The item is found by its place, not by its (translated) name.
    EXPECT_TRUE(last.contains(QString("%1 de %1").arg(pages))) << last;
    EXPECT_FALSE(last.contains("Página"));
    EXPECT_FALSE(last.contains("Incidência"));
}

TEST_F(FacReportTest, TheQrCodeOfAPrintedInvoiceDecodes)
{
    const int ft = Draft("FT", {"10.00"});
    Post(ft);
    // A posted document without its QR code is a fault, not a reason to skip.
    ASSERT_FALSE(fac->AtQrCodeBitmap(ft).isNull()) << "the posted document has no QR code";
    const QString pdf = Export("qr");
    const QString prefix = SandboxDir() + "/qrpage";
    // Renders page 1 alone, at 300 dpi to give the decoder enough detail. The tool adds a page
    // number to the prefix, so the file is then found by pattern.
    RunTool("pdftoppm", {"-r", "300", "-f", "1", "-l", "1", "-png", pdf, prefix});
    const QStringList pngs = QDir(SandboxDir()).entryList({"qrpage*.png"});
    // Exactly one picture must exist before first() is used below.
    ASSERT_EQ(pngs.size(), 1);
    const QString decoded = RunTool("zbarimg", {"--raw", "-q", SandboxDir() + "/" + pngs.first()}).trimmed();
    // Field A is the issuer's tax number and B the client's, the same 501964843 that the invoice
    // test finds in print.
    EXPECT_TRUE(decoded.startsWith("A:501234567*B:501964843*")) << decoded;
}

TEST_F(FacReportTest, ALineThatCannotBeFoundIsReportedAndThePrintGoesOn)
{
    // The document is not made current again after the delete below, so the grid keeps both lines
    // while the table has one.
    const int ft = Draft("FT", {"10.00", "20.00"});
    // The grid still holds the second line, the table no longer.
    Db().Exec("DELETE FROM faclines WHERE Parent = ? AND Descricao = 'Artigo 002'", {ft});
    TFACReport report(*td, *fac);
    // The print still comes to one page: the missing line gives a message to the user, not an
    // exception.
    EXPECT_EQ(SettlePageTotal(report), 1);
    EXPECT_TRUE(messages.contains("Erro interno.\rPor favor verifique a impressão do documento")) << messages.join("|");
}

TEST_F(FacReportTest, AMissingClientStopsThePrint)
{
    const int ft = Draft("FT", {"10.00"});
    Db().Exec("UPDATE FAC SET Entidade = 999 WHERE Serie = ?", {ft});
    // Made current after the update, so that the print works with client 999, which does not
    // exist.
    MakeCurrent(ft);
    TFACReport report(*td, *fac);
    try {
        // Asking for the page count is enough to run the preparation that looks up the client; no
        // PDF is exported.
        report.PageCount();
        // FAIL() records the failure and returns from the test without throwing, so the catch
        // below never sees it.
        FAIL() << "printed without its client";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "entidade#999 não encontrada");
    }
    // The error must reach the log as well as the caller, with the same text after the prefix.
    EXPECT_TRUE(MainLog().contains("EXCEPTION ON BEFOREPRINT: entidade#999 não encontrada"));
}

} // namespace
