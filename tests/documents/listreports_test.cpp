// The printed listings over a real company: the document listing's dialog and report, the entity
// list and its dialog, written to PDF files and read back with pdftotext, and how the documents
// window and the entity page reach them.
#include "entform.h"
#include "entreport.h"
#include "entreportform.h"
#include "entreportlogic.h"
#include "facform.h"
#include "faclist.h"
#include "faclistreport.h"
#include "facreportfixture.h"
#include "ktconfig.h"
#include "ktcore.h"
#include "ktdates.h"
#include "kthistory.h"
#include "sessionfixture.h"

#include "../framework/artifacts.h"
#include "../framework/modalwait.h"

#include <QAction>
#include <QDateEdit>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>

#include <algorithm>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// The text of the PDF the sink wrote, one entry per print job.
struct PdfSink
{
    // Must exist before the first job is written; the fixture's SetUp fills it in and creates the
    // directory.
    QString folder;
    // Paths in the order the jobs ran. The size before a job is its file number, so the first is
    // listing0.pdf and the second listing1.pdf, and index and file name agree.
    QStringList files;
    // The returned callable keeps a pointer to this object, so the PdfSink has to outlive every
    // dialog or form given one. The fixture holds it as a member for that reason.
    PrintSink Sink()
    {
        return [this](rpt::Report &report) {
            const QString path = folder + QStringLiteral("/listing%1.pdf").arg(files.size());
            report.ExportPdf(path, rpt::PdfInfo{report.title, QStringLiteral("test"), QString()});
            files << path;
        };
    }
    // A negative job means the latest one, which saves the tests from counting. An index past the
    // end gives an empty path, because QStringList::value returns a default string instead of
    // failing.
    QString Text(int job = -1) const { return PdfText(files.value(job < 0 ? files.size() - 1 : job)); }
};

// Lines of the text that hold every one of the words, in the order they appear.
QStringList LinesWith(const QString &text, const QStringList &words)
{
    // Words are matched as plain substrings of the raw line, so "Página 1" would also match
    // "Página 12". Callers mostly compare the count with 1, which proves both that the words share
    // one printed line and that the line isn't repeated.
    QStringList found;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Starts true and is narrowed by each word, so an empty word list matches every line.
        bool all = true;
        for (const QString &word : words)
            all = all && line.contains(word);
        if (all)
            found << line.simplified();
    }
    return found;
}

// Two entities and a PDF folder are ready before each test. Tests add rows straight to the tables,
// drive the dialogs or reports, and check the text of the PDF that comes out, so the query, the
// layout and the export are tested together.
class ListReportTest : public ListPageSessionTest
{
protected:
    void SetUp() override
    {
        ListPageSessionTest::SetUp();
        pdfs.folder = SandboxDir() + "/pdf";
        QDir().mkpath(pdfs.folder);
        // The entity range test depends on this order of creation: loja has to get a lower number
        // than oficina.
        loja = AddEntity("Loja do Bairro");
        oficina = AddEntity("Oficina Rápida");
    }
    // A posted document (or cancelled, or a draft) with its total and VAT in its currency.
    int AddDocument(int entity, const QString &type, int number, const QDate &date, const QString &total,
                    const QString &iva, const QString &currency = "EUR", bool cancelled = false, bool posted = true)
    {
        // The suffix is fixed at 'A', which is why the tests look for texts such as "FT 7 A". ANO
        // is derived from the date so that the two can't disagree.
        Db().Exec("INSERT INTO FAC (Entidade, Tipo, Numero, SUFIXO, Data, ANO, Lancado, ANULADA, Total, Iva, Moeda) "
                  "VALUES (?, ?, ?, 'A', ?, ?, ?, ?, ?, ?, ?)",
                  {entity, type, number, date.toString(Qt::ISODate), date.year(), posted ? 1 : 0, cancelled ? 1 : 0,
                   total.toDouble(), iva.toDouble(), currency});
        // The highest Serie is taken to be the row just inserted.
        return Db().SelectValue("SELECT MAX(Serie) FROM FAC").toInt();
    }

    // The dialog with its outputs written to PDF files.
    std::unique_ptr<TFACList> NewList()
    {
        auto list = std::make_unique<TFACList>(*td);
        list->printSink = pdfs.Sink();
        // A preview goes into the same sequence of PDF files as a printed job, so Text() reads
        // either one. Only the counter tells them apart.
        list->previewSink = [this](rpt::Report &report) {
            ++previews;
            pdfs.Sink()(report);
        };
        return list;
    }
    // Sets every row, ticked or not, so the dialog's default ticks don't survive the call. A type
    // is recognised by the first two characters of its row, and an empty list unticks everything.
    static void Tick(TFACList &list, const QStringList &types)
    {
        for (int row = 0; row < list.Tipos()->count(); ++row) {
            QListWidgetItem *item = list.Tipos()->item(row);
            item->setCheckState(types.contains(item->text().left(2)) ? Qt::Checked : Qt::Unchecked);
        }
    }
    static void Between(TFACList &list, const QDate &from, const QDate &to)
    {
        // The end date is set before the start. Moving the start past the end drags the end along,
        // so with the end in place and a start no later than it, the last call leaves both dates
        // as asked.
        list.Entre()->setChecked(true);
        list.Ate()->setDate(to);
        list.De()->setDate(from);
    }

    // Taken from the fixture's clock rather than the system's, so the dates a test expects can't
    // shift if it runs across midnight.
    QDate Today() const { return now.date(); }
    // Goes through the data module's own formatting, so expected texts follow its currency format
    // instead of repeating it here.
    QString Eur(const char *amount) { return td->FormatAmountWithCode("EUR", Currency::fromString(amount)); }

    PdfSink pdfs;
    int previews = 0;
    int loja = 0, oficina = 0;
};

} // namespace

// --- the entity list's texts --------------------------------------------------------------------------

TEST(EntReportLogic, TheAddressOnOneLine)
{
    // Each line of the address is trimmed and joined with "; ", followed by the postcode and the
    // country. Both "\r\n" and "\n" end a line, a trailing break adds no empty part, and an empty
    // address leaves no leading separator.
    const struct
    {
        const char *what, *morada, *zipcode, *country, *expected;
    } cases[] = {
        {"three lines", "Rua das Flores 1\r\n2º Esq.\r\nMiraflores", "1495-001 Algés", "Portugal",
         "Rua das Flores 1; 2º Esq.; Miraflores; 1495-001 Algés; Portugal"},
        {"blanks trimmed, a last line break", "  Calle Mayor 5 \n", " 28013 Madrid", "Spain ",
         "Calle Mayor 5; 28013 Madrid; Spain"},
        {"no address", "", "4000-001 Porto", "Portugal", "4000-001 Porto; Portugal"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EntMorada2(c.morada, c.zipcode, c.country), c.expected) << c.what;
}

// The flag says whether the country code is left out: the same Spanish number prints as "(+34) 91
// 5551234" with false and "91 5551234" with true. With no phones the label still prints, followed
// by nothing.
TEST(EntReportLogic, PhonesCarryTheCountryCodeOnlyAbroad)
{
    const QList<EntPhone> phones{{"Escritório", "34", "91", "5551234"}, {"Móvel", "34", "6", "12345678"}};
    EXPECT_EQ(EntPhonesText(phones, false), "Telefone(s): Escritório (+34) 91 5551234; Móvel (+34) 6 12345678");
    EXPECT_EQ(EntPhonesText(phones.mid(0, 1), true), "Telefone(s): Escritório 91 5551234");
    EXPECT_EQ(EntPhonesText({}, true), "Telefone(s): ");
}

// --- the document listing's dialog -------------------------------------------------------------------

TEST_F(ListReportTest, TheListingDialogStartsAsDescribed)
{
    auto list = NewList();
    QStringList ticked;
    // Collected in row order, so the comparison below fixes the order of the types as well as
    // which of them start ticked.
    for (int row = 0; row < list->Tipos()->count(); ++row)
        if (list->Tipos()->item(row)->checkState() == Qt::Checked)
            ticked << list->Tipos()->item(row)->text().left(2);
    EXPECT_EQ(ticked, (QStringList{"FT", "RC", "VD", "NC", "ND"}));
    EXPECT_EQ(list->windowTitle(), "Listagem de Facturação");
    EXPECT_TRUE(list->Hoje()->isChecked());
    // With "Hoje" chosen none of the date boxes is in use, so all three are disabled, yet each
    // already holds today's date for when it is enabled.
    for (QDateEdit *box : {list->Dia(), list->De(), list->Ate()}) {
        EXPECT_EQ(box->date(), Today());
        EXPECT_FALSE(box->isEnabled());
    }
    EXPECT_TRUE(list->ExcluiAnulados()->isChecked());
    EXPECT_TRUE(list->Euros()->isChecked());
    // The dialog is never shown here, and Qt reports every child of an unshown window as not
    // visible. isHidden() tells whether the widget itself was hidden, so it is the check that
    // means something.
    EXPECT_TRUE(list->TotaisEm()->isHidden());
    EXPECT_TRUE(list->EntidadeGroup()->isHidden());

    list->NoDia()->setChecked(true);
    EXPECT_TRUE(list->Dia()->isEnabled());
    EXPECT_FALSE(list->De()->isEnabled());
    list->Entre()->setChecked(true);
    EXPECT_FALSE(list->Dia()->isEnabled());
    EXPECT_TRUE(list->De()->isEnabled() && list->Ate()->isEnabled());
    // Moving the first date past the second moves the second; moving it back leaves the second.
    list->De()->setDate(Today().addDays(5));
    EXPECT_EQ(list->Ate()->date(), Today().addDays(5));
    list->De()->setDate(Today().addDays(-5));
    EXPECT_EQ(list->Ate()->date(), Today().addDays(5));

    // Naming an entity both reveals the group and selects that entity, so the options carry its
    // number at once. Choosing "Todas" afterwards turns the number into 0, which stands for no
    // restriction.
    list->SetEntity(loja, "Loja do Bairro");
    EXPECT_FALSE(list->EntidadeGroup()->isHidden());
    EXPECT_TRUE(list->So()->isChecked());
    EXPECT_EQ(list->So()->text(), "Loja do Bairro");
    EXPECT_EQ(list->Options().entity, loja);
    list->Todas()->setChecked(true);
    EXPECT_EQ(list->Options().entity, 0);
}

TEST_F(ListReportTest, NothingToPrintWithoutATypeOrWithoutAMatchingDocument)
{
    // The two documents are placed so that each case misses for a different reason: the invoice is
    // today's and the GT is yesterday's. Asking for RC and GT today fails on the date, and asking
    // for FT yesterday fails on the type.
    AddDocument(loja, "FT", 1, Today(), "100", "23");
    AddDocument(loja, "GT", 1, Today().addDays(-1), "0", "0");
    const struct
    {
        const char *what;
        QStringList types;
        bool yesterday;
    } cases[] = {
        {"no type ticked", {}, false},
        {"no document of the types today", {"RC", "GT"}, false},
        {"no invoice yesterday", {"FT"}, true},
    };
    for (const auto &c : cases) {
        // The fixture gathers messages across the loop, so they are cleared to let each case count
        // its own.
        messages.clear();
        auto list = NewList();
        Tick(*list, c.types);
        if (c.yesterday) {
            list->NoDia()->setChecked(true);
            list->Dia()->setDate(Today().addDays(-1));
        }
        list->ImprimirExecute();
        list->VisualizarExecute();
        // Two messages are expected, one from printing and one from previewing. The file list is
        // never cleared, so its being empty covers the earlier cases as well.
        EXPECT_EQ(messages, QStringList(2, "Não há nada para imprimir.")) << c.what;
        EXPECT_TRUE(pdfs.files.isEmpty()) << c.what;
    }
}

// --- the document listing printed ------------------------------------------------------------------

TEST_F(ListReportTest, TheListingPrintsItsHeadingsRowsConvertedTotalsAndFooter)
{
    // The first and last documents lie exactly on the two ends of the range, so the test also
    // proves that both ends are included.
    const QDate first = Today().addDays(-9);
    AddDocument(loja, "FT", 7, first, "123.00", "23.00");
    AddDocument(oficina, "FT", 8, Today().addDays(-1), "100.00", "23.00", "USD");
    AddDocument(loja, "NC", 2, Today(), "10.00", "1.87");
    AddDocument(loja, "FT", 9, Today(), "55.00", "10.28", "EUR", true);              // cancelled
    AddDocument(oficina, "FT", 0, Today(), "77.00", "14.40", "EUR", false, false);  // a draft
    AddDocument(loja, "GR", 3, Today(), "40.00", "0");                              // not ticked
    auto list = NewList();
    Between(*list, first, Today());
    list->ImprimirExecute();
    // An assertion rather than an expectation, because the lines below index the first file. The
    // messages are printed since a refusal to print is reported through them.
    ASSERT_EQ(pdfs.files.size(), 1) << messages.join("|").toStdString();
    EXPECT_EQ(previews, 0);

    const QString text = pdfs.Text();
    EXPECT_EQ(PdfPages(pdfs.files[0]), 1);
    EXPECT_EQ(LinesWith(text, {"Listagem de Documentos"}).size(), 1) << text;
    EXPECT_EQ(LinesWith(text, {"Loja Teste", FormatShortDate(Today()), "12:00"}).size(), 1) << text;
    EXPECT_EQ(LinesWith(text, {"entre " + FormatShortDate(first) + " e " + FormatShortDate(Today()),
                               "Facturas, Recibos, Vendas a Dinheiro, Notas de Crédito, Notas de Débito"})
                  .size(),
              1)
        << text;
    EXPECT_EQ(LinesWith(text, {"Data", "Entidade", "Número", "Valor", "IVA", "Euros"}).size(), 1) << text;

    // The expected euros come from the same conversion the program uses, so the test checks that
    // the listing applies it, whatever the rate.
    const Currency dollars = td->ConvertCurrency("USD", "EUR", true, Currency::fromString("100.00"));
    const Currency dollarVat = td->ConvertCurrency("USD", "EUR", true, Currency::fromString("23.00"));
    EXPECT_EQ(LinesWith(text, {FormatShortDate(first), "Loja do Bairro", "FT 7 A", Eur("123.00"), Eur("23.00")}).size(), 1)
        << text;
    // A document in dollars shows its own amounts in dollars and its total in euros beside them.
    EXPECT_EQ(LinesWith(text, {"Oficina Rápida", "FT 8 A", td->FormatAmountWithCode("USD", Currency::fromString("100.00")),
                               td->FormatAmountWithCode("USD", Currency::fromString("23.00")),
                               td->FormatAmountWithCode("EUR", dollars)})
                  .size(),
              1)
        << text;
    EXPECT_EQ(LinesWith(text, {"NC 2 A"}).size(), 1) << text;
    EXPECT_TRUE(LinesWith(text, {"FT 9 A"}).isEmpty()) << "cancelled documents are left out";
    EXPECT_TRUE(LinesWith(text, {"FT 0 A"}).isEmpty()) << "drafts are left out";
    EXPECT_TRUE(LinesWith(text, {"GR 3 A"}).isEmpty()) << "types not ticked are left out";

    // The credit note is added, not subtracted: 123.00 + 10.00 gives 133.00, and its VAT 23.00 +
    // 1.87 gives 24.87. The dollar invoice joins both sums at its converted value, never at its
    // face value of 100.00.
    const Currency total = Currency::fromString("133.00") + dollars;
    const Currency vat = Currency::fromString("24.87") + dollarVat;
    EXPECT_EQ(LinesWith(text, {td->FormatAmountWithCode("EUR", vat), td->FormatAmountWithCode("EUR", total)}).size(), 1)
        << text;
    EXPECT_EQ(LinesWith(text, {"PROCESSADO POR COMPUTADOR", "Página 1"}).size(), 1) << text;
}

TEST_F(ListReportTest, OneEntitysCancelledDocumentsPreviewedUnderItsOwnTitle)
{
    // Only the first document passes both filters. The second is cancelled but belongs to the
    // other entity, and the third belongs to the right entity but isn't cancelled.
    AddDocument(loja, "FT", 1, Today(), "12.30", "2.30", "EUR", true);
    AddDocument(oficina, "FT", 2, Today(), "24.60", "4.60", "EUR", true);
    AddDocument(loja, "FT", 3, Today(), "36.90", "6.90");
    auto list = NewList();
    list->SetEntity(loja, "Loja do Bairro");
    list->SoAnulados()->setChecked(true);
    list->VisualizarExecute();
    ASSERT_EQ(previews, 1);
    const QString text = pdfs.Text();
    EXPECT_EQ(LinesWith(text, {"Documentos de Loja do Bairro"}).size(), 1) << text;
    // The period was left at its default, today, so the subtitle names a single day instead of a
    // range.
    EXPECT_EQ(LinesWith(text, {"do dia " + FormatShortDate(Today())}).size(), 1) << text;
    EXPECT_EQ(LinesWith(text, {"FT 1 A"}).size(), 1) << text;
    EXPECT_TRUE(LinesWith(text, {"FT 2 A"}).isEmpty()) << text;
    EXPECT_TRUE(LinesWith(text, {"FT 3 A"}).isEmpty()) << text;
}

// Every page footer carries the totals of the rows printed up to it; the listing laid out again
// starts its totals and its grey rows afresh.
TEST_F(ListReportTest, ALongListingTotalsEachPageSoFarAndNumbersItsPages)
{
    // Document n is worth n.00 with 1.00 of VAT, so the grand total is 150 × 151 / 2 = 11325.00
    // and the VAT is 150.00. A row's number is therefore also its amount, which the loop below
    // relies on.
    for (int n = 1; n <= 150; ++n)
        AddDocument(n % 2 ? loja : oficina, "FT", n, Today(), QString::number(n) + ".00", "1.00");
    // The options are filled in by hand, without the dialog, to get at the laid-out pages
    // directly. Fields not set here keep their defaults.
    FacListOptions options;
    options.today = Today();
    options.types = QStringList{"FT"};
    TFacListReport report(*td, BuildListingQuery(options), options);
    const rpt::Layout layout = report.Lay();
    // With at least three pages there is a middle one, so a footer that totals only its own page,
    // or only the whole listing, would be noticed.
    ASSERT_GE(layout.PageCount(), 3);
    // The running values live outside the page loop because neither the totals nor the alternating
    // shade restarts on a new page.
    int rows = 0;
    Currency sum;
    bool grey = false;
    for (const rpt::LaidOutPage &page : layout.pages) {
        for (const rpt::PlacedBand &band : page.bands) {
            if (band.kind == rpt::BandKind::Detail) {
                ++rows;
                // Flipped before the check, so the first row is expected grey, the second plain,
                // and so on across page breaks.
                grey = !grey;
                bool shaded = false;
                for (const auto &item : band.items) {
                    if (item->name == "Shade")
                        shaded = true;
                    // The label reads like "FT 12 A", and its second word, 12, is added as the
                    // row's amount.
                    if (item->name == "Numero")
                        sum += Currency::fromString(
                            QString::number(static_cast<rpt::Label *>(item.get())->text.section(' ', 1, 1).toInt()));
                }
                EXPECT_EQ(shaded, grey) << "row " << rows;
            }
            // The sum at this point holds the rows of this page and those before it. That works
            // because the footer band comes after the detail bands in the page's list.
            if (band.kind == rpt::BandKind::PageFooter)
                for (const auto &item : band.items)
                    if (item->name == "TotalConvertido")
                        EXPECT_EQ(static_cast<rpt::Label *>(item.get())->text, td->FormatAmountWithCode("EUR", sum))
                            << "page " << page.number;
        }
    }
    EXPECT_EQ(rows, 150);
    EXPECT_EQ(report.TotalSum(), Currency::fromString("11325.00"));
    EXPECT_EQ(report.VatSum(), Currency::fromString("150.00"));
    // Laying out a second time without a reset would double the total to 22650.00.
    report.Lay();
    EXPECT_EQ(report.TotalSum(), Currency::fromString("11325.00")) << "a new layout starts its totals at 0";

    const QString pdf = pdfs.folder + "/long.pdf";
    report.ExportPdf(pdf, {});
    // Reads the last page alone, whose footer has to show the totals of the whole listing. The
    // page count comes from the layout made earlier, so the export must break pages in the same
    // way.
    const QString last = PdfText(pdf, layout.PageCount());
    EXPECT_EQ(LinesWith(last, {QStringLiteral("Página %1").arg(layout.PageCount())}).size(), 1) << last;
    EXPECT_EQ(LinesWith(last, {Eur("150.00"), Eur("11325.00")}).size(), 1) << last;
    EXPECT_TRUE(report.RenderPageImage(0).save(ArtifactPath("document-listing.png")));
}

// The real preview window over the listing.
TEST_F(ListReportTest, ThePreviewShowsTheListing)
{
    AddDocument(loja, "FT", 1, Today(), "12.30", "2.30");
    // Built directly instead of through NewList, which would replace the preview with a PDF file,
    // whereas the real window is wanted here.
    TFACList list(*td);
    bool shown = false;
    // Has to be set up before the listing is previewed, because the modal window blocks that call
    // until the handler closes it.
    WhenModalShows<QPrintPreviewDialog>([&](QPrintPreviewDialog *preview) {
        shown = true;
        EXPECT_EQ(preview->windowTitle(), "Listagem de Documentos");
        preview->resize(900, 700);
        // Lets the resize and the painting happen before the window is grabbed for the picture.
        QCoreApplication::processEvents();
        EXPECT_TRUE(preview->grab().save(ArtifactPath("document-listing-preview.png")));
        preview->reject();
    });
    list.VisualizarExecute();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(handled.isEmpty()) << handled.join("|");
}

// --- the entity list -------------------------------------------------------------------------------

TEST_F(ListReportTest, TheEntityListInRangeAndOrderWithAddressesAndPhones)
{
    // Created after loja and oficina, which gives the number order loja, oficina, madrid, lisboa,
    // nowhere. The third case below takes the slice from oficina to lisboa and so leaves out loja.
    const int madrid = AddEntity("Almacenes Madrid SL", "054900");
    const int lisboa = AddEntity("Zé das Couves");
    // Its country code has no country behind it, which is what keeps the entity off the list.
    const int nowhere = AddEntity("Sem País Lda", "999999");
    Db().Exec("UPDATE ENT SET Morada = ?, Zipcode = ?, Contrib = ? WHERE Serie = ?",
              {"Calle Mayor 5\r\nPlanta 2\r\nOficina B", "28013 Madrid", "ESB12345678", madrid});
    Db().Exec("INSERT INTO entphones (Parent, Descr, Pais, Zona, Telefone) VALUES (?, 'Escritório', 34, 91, 5551234)",
              {madrid});
    Db().Exec("INSERT INTO entphones (Parent, Descr, Pais, Zona, Telefone) VALUES (?, 'Loja', 351, 21, 4445566)",
              {lisboa});

    const struct
    {
        const char *what;
        int from, to;
        // A pointer to the form's accessor lets the table say which order button to choose,
        // although each case builds a form of its own later.
        QRadioButton *(TEntReportForm::*order)() const;
        QStringList names;
    } cases[] = {
        {"by name", 1, 999999, &TEntReportForm::PorNome,
         {"Almacenes Madrid SL", "Loja do Bairro", "Oficina Rápida", "Zé das Couves"}},
        {"by country, then name", 1, 999999, &TEntReportForm::PorPaisNome,
         {"Loja do Bairro", "Oficina Rápida", "Zé das Couves", "Almacenes Madrid SL"}},
        {"by number, in range", oficina, lisboa, &TEntReportForm::PorNumero,
         {"Oficina Rápida", "Almacenes Madrid SL", "Zé das Couves"}},
    };
    for (const auto &c : cases) {
        TEntReportForm form(*td);
        form.printSink = pdfs.Sink();
        // The untouched range runs from 1 to 999999; it is checked before the case overwrites it.
        EXPECT_EQ(form.De()->value(), 1);
        EXPECT_EQ(form.A()->value(), 999999);
        form.De()->setValue(c.from);
        form.A()->setValue(c.to);
        (form.*c.order)()->setChecked(true);
        form.ImprimirExecute();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        const QString text = pdfs.Text();
        QStringList names;
        // Names absent from the text are dropped first, so every indexOf in the sort below finds
        // something. The survivors are then ordered by where they were printed, which makes one
        // comparison cover both the range and the order.
        for (const QString &name : {"Almacenes Madrid SL", "Loja do Bairro", "Oficina Rápida", "Zé das Couves"})
            if (text.contains(name))
                names << name;
        std::sort(names.begin(), names.end(),
                  [&](const QString &a, const QString &b) { return text.indexOf(a) < text.indexOf(b); });
        EXPECT_EQ(names, c.names) << c.what << "\n" << text;
        // Only the first two cases prove this, since their range includes the entity. In the third
        // its number already lies past the end.
        EXPECT_FALSE(text.contains("Sem País")) << "an entity whose country is unknown is left out";
    }
    Q_UNUSED(nowhere);
    TEntReport picture(*td, BuildEntReportQuery(1, 999999, EntReportOrder::Nome));
    EXPECT_TRUE(picture.RenderPageImage(0).save(ArtifactPath("entity-listing.png")));

    // Job 0 is the first case, the full range by name, so all the entities checked below are in
    // it.
    const QString text = pdfs.Text(0);
    EXPECT_EQ(LinesWith(text, {"Listagem de Entidades"}).size(), 1) << text;
    EXPECT_EQ(LinesWith(text, {"Nº", "Nome", "Morada", "Contribuinte"}).size(), 1) << text;
    EXPECT_EQ(LinesWith(text, {"Página 1"}).size(), 1) << text;
    // A long address may wrap in its column, so line breaks are reduced to single blanks before
    // searching for the whole text.
    const QString flat = text.simplified();
    EXPECT_TRUE(flat.contains("Calle Mayor 5; Planta 2; Oficina B; 28013 Madrid; Spain")) << text;
    EXPECT_TRUE(flat.contains("ESB12345678")) << text;
    EXPECT_TRUE(flat.contains("Telefone(s): Escritório (+34) 91 5551234")) << text;
    // The phone with code 351 prints without it, while the Spanish one above keeps its (+34).
    EXPECT_TRUE(flat.contains("Telefone(s): Loja 21 4445566")) << text;
}

// --- how the windows reach them ----------------------------------------------------------------------

TEST_F(ListReportTest, TheDocumentsWindowOpensTheListingForTheChosenEntity)
{
    TKTConfig store;
    auto page = std::make_unique<TFACForm>(*td, &store);
    // The history entry names the entity and has to be in place before Activate, after which the
    // listing opens for that entity.
    History().Navigate("\"!=FAC\",\"ENT=" + QString::number(oficina) + "\"");
    page->Activate();
    ASSERT_TRUE(page->Listagem());
    EXPECT_TRUE(page->Listagem()->isVisible());
    EXPECT_TRUE(page->ImprimirPopup()->actions().contains(page->Listagem()));

    QString caption;
    bool entityShown = false;
    WhenModalShows<TFACList>([&](TFACList *list) {
        // Copied out while the dialog is alive, since it is closed before the checks run.
        caption = list->So()->text();
        entityShown = !list->EntidadeGroup()->isHidden() && list->So()->isChecked();
        list->reject();
    });
    page->Listagem()->trigger();
    EXPECT_EQ(caption, "Oficina Rápida");
    EXPECT_TRUE(entityShown);

    page->TabControl1()->setCurrentIndex(0);
    // entityShown is still true from the first opening, so finding it false afterwards also proves
    // that this second handler ran.
    WhenModalShows<TFACList>([&](TFACList *list) {
        entityShown = !list->EntidadeGroup()->isHidden();
        list->reject();
    });
    page->Listagem()->trigger();
    EXPECT_FALSE(entityShown) << "on \"Tudo\" the listing covers every entity";
    EXPECT_TRUE(handled.isEmpty()) << handled.join("|");
}

TEST_F(ListReportTest, TheListingsAreForAdministratorsAndUsersWhoSeeValues)
{
    // The login comes before the windows are built, because the actions are checked straight after
    // construction. An action's isVisible() doesn't depend on its window being shown, so it can be
    // read here.
    LogInRestrictedUser();
    TKTConfig store;
    TFACForm documents(*td, &store);
    EXPECT_FALSE(documents.Listagem()->isVisible());
    Tentform entities(*td, &store);
    EXPECT_FALSE(entities.Listagem()->isVisible());
}

TEST_F(ListReportTest, TheEntityPagePrintsTheEntityList)
{
    TKTConfig store;
    Tentform page(*td, &store);
    ASSERT_TRUE(page.Listagem());
    EXPECT_TRUE(page.ImprimirPopup()->actions().contains(page.Listagem()));
    bool shown = false;
    WhenModalShows<TEntReportForm>([&](TEntReportForm *form) {
        shown = true;
        // The page creates the form itself, so the sink can only be put in once the form is up.
        // Clicking the button then prints and closes the form, which lets trigger() return.
        form->printSink = pdfs.Sink();
        form->Imprimir()->click();
    });
    page.Listagem()->trigger();
    EXPECT_TRUE(shown);
    ASSERT_EQ(pdfs.files.size(), 1);
    EXPECT_TRUE(pdfs.Text().contains("Oficina Rápida"));
}
