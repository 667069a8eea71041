// The account listings over a real company: the balances list, the recapitulative balances, the
// movements list and the collections map, their rows, filters, orders and totals, printed to PDF
// and read back with pdftotext.
#include "accountlistingforms.h"
#include "accountlistingreports.h"
#include "accountlistings.h"
#include "dcco.h"
#include "extractosform.h"
#include "facreportfixture.h"
#include "mapacobrancas.h"

#include "../framework/artifacts.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Amounts are given as decimal text, so a value such as 999.99 does not pass through a double in
// the test.
Currency Eur(const char *amount)
{
    return Currency::fromString(QString::fromLatin1(amount));
}

// --- defaults -----------------------------------------------------------------------------------

struct PeriodCase
{
    // The day the default periods are worked out from; the other dates are the answers expected
    // for it.
    QDate today;
    QDate recapFrom, recapTo;
    QDate movsFrom, movsTo;
};

// Each case gives one day and the two periods that follow from it.
class ListingDefaultsTest : public ::testing::TestWithParam<PeriodCase>
{
};

// The recapitulative balances and the movements list have separate rules for the default period,
// checked here side by side.
TEST_P(ListingDefaultsTest, PreviousMonthAndJanuary)
{
    const PeriodCase &c = GetParam();
    EXPECT_EQ(RecapDefaultPeriod(c.today), qMakePair(c.recapFrom, c.recapTo));
    EXPECT_EQ(PreviousMonth(c.today), qMakePair(c.movsFrom, c.movsTo));
}

// In March both periods are the whole of February, with 29 days in 2024. On 31 January 2025 they
// differ: the movements cover December 2024, the recapitulative balances all of 2024.
INSTANTIATE_TEST_SUITE_P(
    Days, ListingDefaultsTest,
    ::testing::Values(
        PeriodCase{QDate(2024, 3, 15), QDate(2024, 2, 1), QDate(2024, 2, 29), QDate(2024, 2, 1), QDate(2024, 2, 29)},
        PeriodCase{QDate(2025, 1, 31), QDate(2024, 1, 1), QDate(2024, 12, 31), QDate(2024, 12, 1),
                   QDate(2024, 12, 31)}));

// --- over a company ------------------------------------------------------------------------------

class AccountListingsTest : public SessionTest
{
protected:
    // Errors the application handles by itself are collected from here on, after the session
    // exists.
    void SetUp() override
    {
        SessionTest::SetUp();
        RecordApplicationErrors();
    }
    // An error swallowed during a test would otherwise pass unseen, so the list must be empty
    // before the session is closed.
    void TearDown() override
    {
        EXPECT_TRUE(handled.isEmpty()) << handled.join("; ").toStdString();
        SessionTest::TearDown();
    }

    // Adds an entity, gives it the client role and returns its Serie, the number from which
    // Movement builds the account name.
    int Client(const QString &name)
    {
        const int n = AddEntity(name);
        Db().Exec("UPDATE ENT SET ROLES = '[CL]' WHERE Serie = ?", {n});
        return n;
    }
    // Posts one movement in euros. Debit and credit are both given, with 0 on the unused side, and
    // the type keeps, for example, CL and FO movements of one entity apart.
    void Movement(int entity, const QDate &date, const QString &descr, const char *debit, const char *credit,
                  const QString &type = "CL")
    {
        TDCCO &ledger = session->Accounts();
        // Select chooses the account that AddMovement writes to, so it must come first.
        ledger.Select("ENT" + QString::number(entity), type, "EUR");
        ledger.AddMovement(descr, QString(), date, date, Eur(debit), Eur(credit));
    }
    // Goes through a real PDF file and reads it back, so the checks see what would be on paper and
    // not the report's own data.
    QString Pdf(rpt::Report &report, const QString &name)
    {
        const QString path = SandboxDir() + "/" + name + ".pdf";
        report.ExportPdf(path, rpt::PdfInfo{report.title, "test", QString()});
        return PdfText(path);
    }
    // Finds the first line with the word and reduces runs of spaces to one, so the checks do not
    // depend on column widths. Without a match the text is empty.
    static QString LineWith(const QString &text, const QString &word)
    {
        for (const QString &line : text.split('\n'))
            if (line.contains(word))
                return line.simplified();
        return QString();
    }
    // Uses the application's own formatting, so the expected text follows its rules for amounts.
    QString Money(const char *amount) { return td->FormatAmountWithCode("EUR", Eur(amount)); }
};

TEST_F(AccountListingsTest, BalancesLeaveOutZeroAccountsAndKeepTheShading)
{
    // Zero Saldo is created second and nets 120 - 120 = 0. If it took a turn between Alfa and
    // Beta, Beta would come out grey.
    const int a = Client("Alfa"), zero = Client("Zero Saldo"), b = Client("Beta"), c = Client("Gama");
    Movement(a, QDate(2025, 1, 5), "FT 1", "300", "0");
    Movement(zero, QDate(2025, 1, 6), "FT 2", "120", "0");
    Movement(zero, QDate(2025, 2, 6), "RC 2", "0", "120");
    Movement(b, QDate(2025, 1, 7), "FT 3", "200", "0");
    Movement(c, QDate(2025, 1, 8), "FT 4", "100", "0");
    Movement(c, QDate(2025, 3, 20), "FT 5", "999", "0"); // after the day

    TListSaldosReport report(*td, "CL", "Cliente", QDate(2025, 3, 1), false);
    // Printed rows alternate grey and white over the printed rows only.
    QStringList shading;
    // Reads the shading from the laid-out pages, where it is an item of the row; text extracted
    // from the PDF would not show it.
    for (const rpt::LaidOutPage &page : report.Lay().pages)
        for (const rpt::PlacedBand &band : page.bands)
            if (band.kind == rpt::BandKind::Detail) {
                QString name;
                bool grey = false;
                for (const auto &item : band.items) {
                    // The cast relies on the item called Nome being a label.
                    if (item->name == "Nome")
                        name = static_cast<const rpt::Label &>(*item).Text();
                    // A row is grey when it has an item called Shade, wherever that stands among
                    // the items.
                    grey = grey || item->name == "Shade";
                }
                shading << name + (grey ? ":g" : ":w");
            }
    EXPECT_EQ(shading, (QStringList{"Alfa:g", "Beta:w", "Gama:g"}));
    // 300 + 200 + 100 = 600: the movement of 20 March is later than the day of the listing and
    // stays out.
    EXPECT_EQ(report.EuroTotal(), Eur("600"));

    const QString text = Pdf(report, "saldos");
    EXPECT_TRUE(text.contains("Listagem de Saldos (Cliente) em 2025/03/01")) << text.toStdString();
    EXPECT_FALSE(text.contains("Zero Saldo"));
    // The row ends in two amounts, equal here because the account is in euros.
    EXPECT_TRUE(LineWith(text, "Alfa").endsWith(Money("300") + " " + Money("300"))) << LineWith(text, "Alfa").toStdString();
    EXPECT_TRUE(text.contains(Money("600")));
}

TEST_F(AccountListingsTest, BalancesFormNeedsATypeAndPreviews)
{
    const int a = Client("Alfa");
    Movement(a, QDate(2025, 1, 5), "FT 1", "300", "0");
    TListSaldosForm form(*td);
    QStringList titles;
    // The sink receives the report, so the test can see that one was produced and with which
    // title.
    form.previewSink = [&titles](rpt::Report &report) { titles << report.title; };
    EXPECT_EQ(form.Data()->selectedDate(), now.date());
    // The first run has no type chosen: it gives a message and produces no report.
    form.OKExecute();
    EXPECT_EQ(messages, QStringList{"Tem de escolher um tipo de extracto."});
    EXPECT_TRUE(titles.isEmpty());
    // The type is picked by its stored code and not by the label the user sees.
    form.Tipo()->setCurrentIndex(form.Tipo()->findData("CL"));
    form.show();
    EXPECT_TRUE(form.grab().save(ArtifactPath("listsaldosform.png")));
    form.OKExecute();
    // The date in the title is the form's starting day, which is the test clock's date.
    EXPECT_EQ(titles, QStringList{"Listagem de Saldos (Cliente) em 2025/03/10"});
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// Three clients with known sums for February: Zulu 1000 debit and no credit, Alfa 999.99 and 2000,
// Mike 500 and 100. The tests below compare orders and limits against these numbers.
class RecapTest : public AccountListingsTest
{
protected:
    void SetUp() override
    {
        AccountListingsTest::SetUp();
        // Names out of number order; debits and credits that order differently again.
        zulu = Client("Zulu");
        alfa = Client("Alfa");
        mike = Client("Mike");
        Movement(zulu, QDate(2025, 2, 3), "FT", "1000", "0");
        Movement(alfa, QDate(2025, 2, 4), "FT", "999.99", "0");
        Movement(alfa, QDate(2025, 2, 5), "RC", "0", "2000");
        Movement(mike, QDate(2025, 2, 6), "FT", "500", "0");
        Movement(mike, QDate(2025, 2, 7), "RC", "0", "100");
        Movement(mike, QDate(2025, 3, 1), "FT", "5000", "0");          // outside the period
        Movement(zulu, QDate(2025, 2, 8), "FT", "7777", "0", "FO");    // another type
    }
    // Covers all of February for clients and leaves order and filter at their defaults, so each
    // test changes just what it is about.
    RecapOptions Options() const
    {
        RecapOptions o;
        o.data1 = QDate(2025, 2, 1);
        o.data2 = QDate(2025, 2, 28);
        o.type = "CL";
        return o;
    }
    // Reduces the rows to their entity numbers, enough to check both which rows remain and in what
    // order.
    QList<int> Order(const RecapOptions &options)
    {
        QList<int> order;
        for (const RecapRow &row : BuildRecapRows(Db(), options, [this](const QString &p) { return td->DObjName(p); }))
            order << row.serie;
        return order;
    }
    int zulu = 0, alfa = 0, mike = 0;
};

TEST_F(RecapTest, SumsPerEntityInThePeriod)
{
    const QList<RecapRow> rows = BuildRecapRows(Db(), Options(), [this](const QString &p) { return td->DObjName(p); });
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].nome, "Alfa");
    EXPECT_EQ(rows[0].debito, Eur("999.99"));
    EXPECT_EQ(rows[0].credito, Eur("2000"));
    // The balance here is debit plus credit, 999.99 + 2000, and not their difference.
    EXPECT_EQ(rows[0].saldo, Eur("2999.99"));
    EXPECT_EQ(rows[1].nome, "Mike");
    // The 5000 of 1 March is outside the period, so Mike's debit stays 500.
    EXPECT_EQ(rows[1].debito, Eur("500"));
}

TEST_F(RecapTest, EachOrder)
{
    const struct
    {
        RecapSort sort;
        bool descending;
        QList<int> expected;
    } cases[] = {
        {RecapSort::Numero, false, {zulu, alfa, mike}}, {RecapSort::Nome, false, {alfa, mike, zulu}},
        {RecapSort::Nome, true, {zulu, mike, alfa}},    {RecapSort::Debito, false, {mike, alfa, zulu}},
        {RecapSort::Credito, true, {alfa, mike, zulu}}, {RecapSort::Total, true, {alfa, zulu, mike}},
    };
    for (const auto &c : cases) {
        RecapOptions o = Options();
        o.sort = c.sort;
        o.descending = c.descending;
        EXPECT_EQ(Order(o), c.expected) << static_cast<int>(c.sort) << (c.descending ? " desc" : " asc");
    }
}

TEST_F(RecapTest, PrintWhenAtLeastTheAmount)
{
    const struct
    {
        RecapFilter filter;
        const char *amount;
        QList<int> expected; // by name
    } cases[] = {
        {RecapFilter::Debit, "1000", {zulu}},
        {RecapFilter::Credit, "100", {alfa, mike}},
        {RecapFilter::DebitPlusCredit, "1000", {alfa, zulu}},
        {RecapFilter::Larger, "600", {alfa, zulu}},
    };
    for (const auto &c : cases) {
        RecapOptions o = Options();
        o.filter = c.filter;
        o.amount = Eur(c.amount);
        EXPECT_EQ(Order(o), c.expected) << static_cast<int>(c.filter);
    }
}

TEST_F(RecapTest, FormDefaultsMessagesAndReport)
{
    TRecapForm form(*td);
    QStringList texts;
    // The report is turned into text inside the sink, while the reference to it is still valid.
    form.previewSink = [this, &texts](rpt::Report &report) { texts << Pdf(report, "recap"); };
    EXPECT_EQ(form.Date1()->date(), QDate(2025, 2, 1));
    EXPECT_EQ(form.Date2()->date(), QDate(2025, 2, 28));
    EXPECT_EQ(form.Moeda()->itemText(0), "EUR");
    EXPECT_TRUE(form.ImprimirTudo()->isChecked());
    EXPECT_EQ(form.Filtro()->currentText(), "Débito maior que");
    EXPECT_EQ(form.Ordem()->currentText(), "Nome");
    // The first attempt has no type, so it ends in a message.
    form.ImprimirExecute();
    EXPECT_EQ(messages, QStringList{"Tem de escolher um tipo."});

    form.Tipo()->setCurrentIndex(form.Tipo()->findData("CL"));
    // The amount counts once printing with a condition is chosen; the form starts with everything
    // printed.
    form.ImprimirQuando()->setChecked(true);
    form.Valor()->setValue(1000);
    form.show();
    EXPECT_TRUE(form.grab().save(ArtifactPath("recapform.png")));
    form.ImprimirExecute();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains("Saldos Recapitulativos - Cliente"));
    EXPECT_TRUE(texts[0].contains("Entre 2025/02/01 e 2025/02/28"));
    // Only one amount follows the name: Zulu has no credit, and a zero is not printed in this row.
    EXPECT_TRUE(LineWith(texts[0], "Zulu").endsWith("Zulu 1.000,00")) << LineWith(texts[0], "Zulu").toStdString();
    EXPECT_FALSE(texts[0].contains("Alfa"));

    // No client reaches this amount. The user gets a message in place of an empty report, so the
    // number of previews stays at 1.
    form.Valor()->setValue(100000);
    form.ImprimirExecute();
    EXPECT_EQ(messages.last(), "Não há dados para imprimir.");
    EXPECT_EQ(texts.size(), 1);
}

TEST_F(AccountListingsTest, MovementsOpeningBalanceAndOneRunningBalance)
{
    const int a = Client("Alfa"), b = Client("Beta");
    Movement(a, QDate(2025, 1, 20), "FT 1", "100", "0");
    Movement(b, QDate(2025, 1, 25), "RC 0", "0", "30");
    Movement(a, QDate(2025, 2, 2), "RC 1", "0", "40");
    Movement(b, QDate(2025, 2, 2), "FT 2", "25", "0");
    Movement(b, QDate(2025, 2, 10), "FT 3", "5", "0");

    // The balance before the period is 100 - 30 = 70, taken over both accounts and dated the day
    // before it starts.
    const QList<MovementRow> rows = BuildMovementRows(Db(), "CL", "EUR", QDate(2025, 2, 1), QDate(2025, 2, 28));
    QStringList seen;
    for (const MovementRow &row : rows)
        seen << row.conta + "|" + row.dt.toString(Qt::ISODate) + "|" + row.descr + "|" + row.saldo.toString();
    const QString pa = "ENT" + QString::number(a), pb = "ENT" + QString::number(b);
    // Same day: the debit (credit 0) before the credit.
    EXPECT_EQ(seen, (QStringList{"|2025-01-31|SALDO ANTERIOR|70.0000", pb + "|2025-02-02|FT 2|95.0000",
                                 pa + "|2025-02-02|RC 1|55.0000", pb + "|2025-02-10|FT 3|60.0000"}));
    // With no earlier movements the opening row is still there, with a balance of zero, so the
    // list is not empty.
    EXPECT_EQ(BuildMovementRows(Db(), "CL", "EUR", QDate(2024, 1, 1), QDate(2024, 1, 31)).first().saldo, Currency());

    TListMovsForm form(*td);
    QStringList texts;
    form.previewSink = [this, &texts](rpt::Report &report) { texts << Pdf(report, "movs"); };
    EXPECT_EQ(form.De()->date(), QDate(2025, 2, 1));
    EXPECT_EQ(form.Ate()->date(), QDate(2025, 2, 28));
    EXPECT_EQ(form.Tipo()->currentData().toString(), "CL");
    // Printing is off until the list has been filled; OKExecute fills it and turns printing on.
    EXPECT_FALSE(form.Imprimir()->isEnabled());
    form.OKExecute();
    EXPECT_EQ(form.Heading()->text(), "Contas \"Cliente\", EUR entre 2025/02/01 e 2025/02/28");
    // Three movements and the opening row.
    EXPECT_EQ(form.Grid()->model()->rowCount(), 4);
    EXPECT_TRUE(form.Imprimir()->isEnabled());
    form.resize(900, 400);
    form.show();
    EXPECT_TRUE(form.grab().save(ArtifactPath("listmovsform.png")));
    form.ImprimirExecute();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains("Movimentos de conta corrente"));
    EXPECT_TRUE(LineWith(texts[0], "SALDO ANTERIOR").startsWith("2025/01/31 SALDO ANTERIOR 70,00"))
        << LineWith(texts[0], "SALDO ANTERIOR").toStdString();
    EXPECT_TRUE(LineWith(texts[0], "FT 3").endsWith("5,00 60,00")) << LineWith(texts[0], "FT 3").toStdString();
}

// Adds documents and receipt lines directly to the tables, so the tests can set states such as a
// zero rate or a zero total.
class CollectionsTest : public AccountListingsTest
{
protected:
    // Inserts a posted document in euros with the same amount in both total columns, and returns
    // its Serie. The exchange rate is 1 unless the case needs another.
    int Doc(const QString &tipo, int entity, int numero, const QDate &data, const char *total, double cambio = 1)
    {
        Db().Exec("INSERT INTO FAC (Entidade, Tipo, Numero, SUFIXO, Data, Expira, ANO, Lancado, Total, TOTALEUR, "
                  "Moeda, Cambio) VALUES (?, ?, ?, 'A', ?, ?, ?, 1, ?, ?, 'EUR', ?)",
                  {entity, tipo, numero, data.toString(Qt::ISODate), data.addDays(30).toString(Qt::ISODate),
                   data.year(), QString(total).toDouble(), QString(total).toDouble(), cambio});
        // The highest Serie is that of the row just inserted, as long as numbers grow and nothing
        // else inserts in between.
        return Db().SelectValue("SELECT MAX(Serie) FROM FAC").toInt();
    }
    // Parent is the receipt and DocLink the document it settles; the map takes its month from the
    // latter.
    void Line(int receipt, int document, const char *valor)
    {
        Db().Exec("INSERT INTO faclines (Parent, DocLink, Descricao, Valor) VALUES (?, ?, 'Pagamento', ?)",
                  {receipt, document, QString(valor).toDouble()});
    }
};

TEST_F(CollectionsTest, GroupsByTheSettledDocumentsMonth)
{
    const int a = Client("Alfa");
    const int janeiro = Doc("FT", a, 1, QDate(2025, 1, 10), "100");
    const int fevereiro = Doc("FT", a, 2, QDate(2025, 2, 12), "400");
    // A total of 0 gives nothing to divide by when the settled share is worked out; the row must
    // still appear, with 0 percent.
    const int vazio = Doc("FT", a, 3, QDate(2025, 2, 20), "0");
    const int rc = Doc("RC", a, 1, QDate(2025, 3, 5), "350");
    Line(rc, fevereiro, "200");
    Line(rc, janeiro, "100");
    Line(rc, vazio, "50");
    // With a rate of 0 the value in euros comes out as 0, while the percentage is still worked
    // out.
    const int semTaxa = Doc("RC", a, 2, QDate(2025, 3, 6), "40", 0);
    Line(semTaxa, janeiro, "40");
    // The receipt is from April, so the March map leaves it out although the invoice is from
    // January.
    Line(Doc("RC", a, 3, QDate(2025, 4, 1), "1"), janeiro, "1"); // another month
    // Only posted receipts that stand have collected anything.
    const int anulado = Doc("RC", a, 4, QDate(2025, 3, 7), "40");
    Db().Exec("UPDATE FAC SET ANULADA = 1 WHERE Serie = ?", {anulado});
    Line(anulado, janeiro, "40");
    const int rascunho = Doc("RC", a, 0, QDate(2025, 3, 8), "33");
    // A draft has neither the posted mark nor a number, so both are taken away here.
    Db().Exec("UPDATE FAC SET Lancado = 0, Numero = NULL WHERE Serie = ?", {rascunho});
    Line(rascunho, fevereiro, "33");

    const QList<CollectionRow> rows = BuildCollectionRows(Db(), QDate(2025, 3, 1), QDate(2025, 3, 31));
    QStringList seen;
    for (const CollectionRow &row : rows)
        seen << row.mes + "|" + row.valorEur.toString() + "|" + row.percent.toString();
    // The month is that of the settled document: 100 of 100 is 100 percent, 40 of 100 is 40
    // although its euro value is 0, 200 of 400 is 50, and the payment on the zero invoice gives 0.
    EXPECT_EQ(seen, (QStringList{"202501|100.0000|100.0000", "202501|0.0000|40.0000", "202502|200.0000|50.0000",
                                 "202502|50.0000|0.0000"}));

    TMapaCobrancas report(*td, QDate(2025, 3, 1), QDate(2025, 3, 31));
    report.title = "Mapa de cobranças, 2025/03";
    report.companyName = "Loja Teste";
    const QString text = Pdf(report, "mapa");
    EXPECT_TRUE(text.contains("Mapa de cobranças, 2025/03")) << text.toStdString();
    EXPECT_TRUE(text.contains("% da FTª"));
    // One heading for each month with collections, January and February, however many lines it
    // has.
    EXPECT_EQ(Occurrences(text, "Dívidas cobradas relativas ao mês"), 2);
    EXPECT_TRUE(text.contains("Dívidas cobradas relativas ao mês 2025/01"));
    EXPECT_TRUE(text.contains("Dívidas cobradas relativas ao mês 2025/02"));
    // January adds 100 + 0 and February 200 + 50. The printed total and the report's own must both
    // be 350.
    EXPECT_TRUE(text.contains("Total do mês 100,00 EUR"));
    EXPECT_TRUE(text.contains("Total do mês 250,00 EUR"));
    EXPECT_TRUE(text.contains("Total 350,00 EUR"));
    EXPECT_EQ(report.ReportTotal(), Eur("350"));
    EXPECT_TRUE(report.RenderPageImage(0, 96).save(ArtifactPath("mapacobrancas.png")));
}

} // namespace
