// Open balances of documents, the payments window, the unpaid-invoices picker and the main data
// module's hooks, on a real company.
#include "documentwindows.h"
#include "faceditlogic.h"
#include "facemdivida.h"
#include "facemdividaform.h"
#include "facpay.h"
#include "facsaldo.h"
#include "payments.h"
#include "sessionfixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Amounts go in as decimal text, so a value such as 33.33 is parsed straight into Currency and
// never passes through a binary double. The expected values in these tests are compared for
// equality, without tolerance.
Currency Money(const char *text)
{
    return Currency::fromString(text);
}

// The helpers write FAC and faclines rows with plain SQL, and none of them recomputes a balance. A
// test therefore creates its documents and lines first, then calls Recalc or the data module's
// RecalcDocBalances, and only then reads Saldo and MoeSaldo. A line added after the recalculation
// has no effect on the stored balance.
class BalancesTest : public SessionTest
{
protected:
    // A document with its total, currency and VAT rate; posted unless `posted` is false.
    int Document(const QString &tipo, const char *total, double iva = 23, const QString &moeda = "EUR",
                 bool posted = true, int entity = 0)
    {
        // The counter moves on only for a posted document. A draft gets a null Numero, and that
        // null is the only difference between the two here, so the tests on drafts depend on it.
        const int serie = AddDoc({.tipo = tipo, .numero = posted ? QVariant(++m_number) : QVariant(), .entidade = entity});
        // Saldo is not among the columns set, so giving a document a total does not yet give it a
        // balance. The total is stored as it stands: iva goes into its own column and is not added
        // to it.
        Db().Exec("UPDATE FAC SET Total = ?, Moeda = ?, IvaPerc = ? WHERE Serie = ?",
                  {QVariant::fromValue(Money(total)), moeda, iva, serie});
        return serie;
    }
    void Line(int parent, int docLink, const char *valor)
    {
        // Parent is the document that holds the line and DocLink the Serie of the document it
        // refers to, so swapping the first two arguments would reverse who settles whom. The value
        // is net of VAT: 50.00 on a credit note at 23 % takes 61.50 off the invoice.
        Db().Exec("INSERT INTO faclines (Parent, DocLink, Valor) VALUES (?, ?, ?)",
                  {parent, docLink, QVariant::fromValue(Money(valor))});
    }
    void Set(int serie, const QString &column, const QVariant &value)
    {
        // Only the value and the key are bound. The column name is pasted into the statement
        // between quotes, so it must be the name of a real FAC column.
        Db().Exec("UPDATE FAC SET \"" + column + "\" = ? WHERE Serie = ?", {value, serie});
    }
    Currency Saldo(int serie) { return CurrencyFromSql(Db().SelectValue("SELECT Saldo FROM FAC WHERE Serie = ?", {serie})); }
    QString MoeSaldo(int serie) { return Db().SelectValue("SELECT MOESALDO FROM FAC WHERE Serie = ?", {serie}).toString(); }
    void Recalc(const QList<int> &keys)
    {
        // The recalculation takes its keys as one comma-separated text, so the list {4, 7} is
        // passed as "4,7".
        QStringList parts;
        for (int k : keys)
            parts << QString::number(k);
        RecalcDocumentBalances(*td, parts.join(','));
    }

private:
    // GoogleTest builds a new fixture object for each test, so numbering restarts with each one.
    // Within a test the numbers run on across document types, which keeps posted documents from
    // sharing a number.
    int m_number = 0;
};

// What is left of an invoice of 123.00 (100.00 at 23 %) once another document references it.
struct ReferenceCase
{
    const char *name;
    const char *tipo;       // of the referencing document
    double iva;             // its VAT rate
    const char *valor;      // its line's value
    const char *expected;   // the invoice's balance
    bool posted = true;
    const char *flag = nullptr; // a flag set on the referencing document
};

TEST_F(BalancesTest, InvoiceBalanceFollowsTheDocumentsThatReferenceIt)
{
    // The fields left out at the end of a row keep their defaults: posted, with no flag. The
    // partial receipt gives 123.00 - 23.01 = 99.99. For the credited cent, 0.01 at 23 % is 0.0123,
    // which rounds to 0.01 and leaves 122.99.
    const ReferenceCase cases[] = {
        {"receipt settles it", "RC", 0, "123.00", "0"},
        {"credit note with its VAT", "NC", 23, "50.00", "61.50"},
        {"ignored receipt", "RC", 0, "123.00", "123.00", true, "RECIBO_IGNORADO"},
        {"cancelled receipt", "RC", 0, "123.00", "123.00", true, "ANULADA"},
        {"cancelled credit note", "NC", 23, "50.00", "123.00", true, "ANULADA"},
        {"a credit note marked as an ignored receipt still counts", "NC", 23, "50.00", "61.50", true, "RECIBO_IGNORADO"},
        {"a draft receipt settles nothing", "RC", 0, "123.00", "123.00", false},
        {"a draft credit note settles nothing", "NC", 23, "50.00", "123.00", false},
        {"a debit note settles nothing", "ND", 23, "20.00", "123.00"},
        {"an invoice naming it settles nothing", "FT", 23, "20.00", "123.00"},
        {"partial receipt", "RC", 0, "23.01", "99.99"},
        {"the VAT of a cent rounds to nothing", "NC", 23, "0.01", "122.99"},
    };
    for (const ReferenceCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int invoice = Document("FT", "123.00");
        // The net line value also serves as the referencing document's total. For the first credit
        // note that total is 50.00 while the invoice drops by 61.50, so what is settled must come
        // from the line and the VAT rate and not from the stored total.
        const int other = Document(c.tipo, c.valor, c.iva, "EUR", c.posted);
        Line(other, invoice, c.valor);
        if (c.flag)
            Set(other, c.flag, 1);
        Recalc({invoice});
        EXPECT_EQ(Saldo(invoice), Money(c.expected));
        EXPECT_EQ(MoeSaldo(invoice), "EUR");
    }
}

// A document that settles an invoice: its type, VAT rate and the values of its lines naming it.
struct Settler
{
    // Each settler becomes one document of its own. Rounding happens once per document, so how
    // lines are grouped into settlers matters: two credit notes of 6.25 at 23 % settle 7.69 each,
    // and together the 15.38 of an invoice of 12.50.
    const char *tipo;
    double iva;
    QList<const char *> lines;
};

// An invoice whose total is valued as the editor values it, and what settles it.
struct CentsCase
{
    const char *name;
    double iva;                    // the invoice's rate
    QList<const char *> lines;     // the invoice's line values
    QList<Settler> settlers;
    const char *expected;          // the invoice's balance
};

TEST_F(BalancesTest, WhatADocumentSettlesIsRoundedToTheCentAsItsOwnTotalIs)
{
    // Each invoice's VAT, taken exactly, ends on half a cent or near it; several lines whose
    // VAT were each rounded would miss its total by a cent.
    const CentsCase cases[] = {
        {"one line at 23 % credited in full", 23, {"12.50"}, {{"NC", 23, {"12.50"}}}, "0"},
        {"one line at 13 % credited in full", 13, {"7.50"}, {{"NC", 13, {"7.50"}}}, "0"},
        {"one line at 6 % credited in full", 6, {"10.25"}, {{"NC", 6, {"10.25"}}}, "0"},
        {"two lines at 13 % credited line by line", 13, {"1.25", "1.25"}, {{"NC", 13, {"1.25", "1.25"}}}, "0"},
        {"three lines at 6 % credited line by line", 6, {"4.75", "3.25", "2.25"},
         {{"NC", 6, {"4.75", "3.25", "2.25"}}}, "0"},
        {"three lines at 23 % credited line by line", 23, {"0.50", "0.50", "0.50"},
         {{"NC", 23, {"0.50", "0.50", "0.50"}}}, "0"},
        {"two credit notes of half each", 23, {"12.50"}, {{"NC", 23, {"6.25"}}, {"NC", 23, {"6.25"}}}, "0"},
        {"a part credited at 23 %", 23, {"12.50"}, {{"NC", 23, {"2.50"}}}, "12.30"},
        {"a part credited at 13 %", 13, {"7.50"}, {{"NC", 13, {"2.50"}}}, "5.65"},
        {"a credit note and a receipt for the rest", 23, {"12.50"}, {{"NC", 23, {"2.50"}}, {"RC", 0, {"12.30"}}}, "0"},
        {"a receipt for a part and a credit note for the rest", 13, {"1.25", "1.25"},
         {{"RC", 0, {"1.00"}}, {"NC", 13, {"1.22"}}}, "0.45"},
    };
    // The editor's total calculation takes its rounding as a function. Passing the data module's
    // euro rounding makes the totals here end on the same cents as the balances they are compared
    // with.
    const CurrencyRounder cents = [this](Currency v) { return td->RoundToCurrency("EUR", v); };
    // Values a document from its net lines the way the editor does, with VAT on their sum. Two
    // lines of 1.25 at 13 % give 2.50 and VAT of 0.325, rounded to 0.33, so 2.83. Rounding each
    // line's 0.1625 to 0.16 first would give 2.82 and leave a cent owing.
    const auto valued = [&](double iva, const QList<const char *> &lines) {
        HeaderIn in;
        in.ivaPerc = iva;
        in.tipoIva = iva == 0 ? "ISE" : "NOR";
        QList<Currency> values;
        for (const char *v : lines)
            values << Money(v);
        return recalcTotals(in, values, cents).total;
    };
    for (const CentsCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The zero total is a placeholder that the next statement replaces. The invoice and its
        // settlers are valued by the same function, so an invoice credited in full has to end at
        // exactly zero.
        const int invoice = Document("FT", "0", c.iva);
        Set(invoice, "Total", QVariant::fromValue(valued(c.iva, c.lines)));
        for (const Settler &s : c.settlers) {
            const int other = Document(s.tipo, "0", s.iva);
            Set(other, "Total", QVariant::fromValue(valued(s.iva, s.lines)));
            for (const char *v : s.lines)
                Line(other, invoice, v);
        }
        Recalc({invoice});
        EXPECT_EQ(Saldo(invoice), Money(c.expected));
        // The raw value counts a hundred units to the cent, so a remainder here would be a
        // fraction of a cent left in the balance. Comparing amounts as displayed would not reveal
        // it.
        EXPECT_EQ(Saldo(invoice).raw() % 100, 0) << "a balance is a whole number of cents";
    }
}

TEST_F(BalancesTest, SeveralReferencesAddUpAndPaidOrCancelledInvoicesOweNothing)
{
    const int invoice = Document("FT", "1000.00");
    const int rc1 = Document("RC", "300.00", 0);
    const int rc2 = Document("RC", "200.00", 0);
    // The first receipt names the invoice twice and both lines must count: 1000.00 - 100.00 -
    // 200.00 - 200.00 = 500.00. Taking one line per receipt would leave too much owing.
    Line(rc1, invoice, "100.00");
    Line(rc1, invoice, "200.00");
    Line(rc2, invoice, "200.00");
    const int paid = Document("FT", "50.00");
    // Neither this invoice nor the cancelled one is referenced by any line, so their zero balances
    // can come only from the flags and not from a settlement.
    Set(paid, "ispaga", 1);
    const int cancelled = Document("FT", "70.00");
    Set(cancelled, "ANULADA", 1);
    Recalc({invoice, paid, cancelled});
    EXPECT_EQ(Saldo(invoice), Money("500.00"));
    EXPECT_EQ(Saldo(paid), Money("0"));
    EXPECT_EQ(Saldo(cancelled), Money("0"));
}

TEST_F(BalancesTest, OnlyInvoicesAndDebitNotesStartFromTheirTotal)
{
    const int nd = Document("ND", "40.00");
    const int rc = Document("RC", "123.00", 0);
    const int nc = Document("NC", "61.50");
    const int fp = Document("FP", "80.00");
    const int vd = Document("VD", "15.00");
    Set(rc, "Saldo", QVariant::fromValue(Money("9.99"))); // a stale balance is overwritten
    // A receipt that another receipt references goes below zero.
    const int other = Document("RC", "5.00", 0);
    // The line names the credit note. A credit note starts from zero and not from its total of
    // 61.50, so the 5.00 takes it to -5.00, which also shows that a balance is not held at zero
    // from below.
    Line(other, nc, "5.00");
    Recalc({nd, rc, nc, fp, vd});
    EXPECT_EQ(Saldo(nd), Money("40.00"));
    EXPECT_EQ(Saldo(rc), Money("0"));
    EXPECT_EQ(Saldo(nc), Money("-5.00"));
    EXPECT_EQ(Saldo(fp), Money("0"));
    EXPECT_EQ(Saldo(vd), Money("0"));
}

TEST_F(BalancesTest, EuroZoneCurrenciesKeepTheirBalanceInEuros)
{
    // 200482 escudos are 1000 euros; a receipt in euros takes 400 off.
    const int invoice = Document("FT", "200482", 23, "PTE");
    // The receipt is in euros while the invoice's total is in escudos. The subtraction works only
    // once the total is converted: 200482 / 200.482 = 1000.00, less 400.00 leaves 600.00.
    const int rc = Document("RC", "400.00", 0);
    Line(rc, invoice, "400.00");
    // An invoice in dollars keeps its balance in dollars; a receipt in euros is converted.
    const int dollars = Document("FT", "100.00", 23, "USD");
    const int rcEuro = Document("RC", "10.00", 0);
    Line(rcEuro, dollars, "10.00");
    Recalc({invoice, dollars});
    EXPECT_EQ(MoeSaldo(invoice), "EUR");
    EXPECT_EQ(Saldo(invoice), Money("600.00"));
    EXPECT_EQ(MoeSaldo(dollars), "USD");
    // The first check follows whatever rate the data module applies. The one after it fixes the
    // result, 100.00 - 8.83 = 91.17, so a wrong conversion cannot pass merely by being wrong on
    // both sides.
    EXPECT_EQ(Saldo(dollars), Money("100.00") - td->ConvertCurrency("EUR", "USD", true, Money("10.00")));
    EXPECT_EQ(Saldo(dollars), Money("91.17"));
}

TEST_F(BalancesTest, MissingKeysAreSkippedAndTheProgressNamesEachDocument)
{
    const int a = Document("FT", "10.00");
    const int b = Document("FT", "20.00");
    Set(b, "SUFIXO", "B");
    QStringList shown;
    QList<int> steps;
    // The key text has blanks around its commas and a Serie that does not exist. Neither may stop
    // the documents after it from being recalculated.
    RecalcDocumentBalances(
        *td, QString::number(a) + ", 9999 ," + QString::number(b),
        [&](int index, int count, const QString &doc) { shown << QString::number(index) + "/" + QString::number(count) + ":" + doc; },
        [&](int done) { steps << done; });
    EXPECT_EQ(Saldo(a), Money("10.00"));
    EXPECT_EQ(Saldo(b), Money("20.00"));
    const QString na = Db().SelectValue("SELECT Numero FROM FAC WHERE Serie = ?", {a}).toString();
    const QString nb = Db().SelectValue("SELECT Numero FROM FAC WHERE Serie = ?", {b}).toString();
    // The index is the position in the key list, counted from zero, so the missing key leaves a
    // gap at 1 and still counts in the total of 3. The text is the number, a blank and the suffix,
    // hence the trailing blank for a document without one.
    EXPECT_EQ(shown, QStringList({"0/3:" + na + " ", "2/3:" + nb + " B"}));
    // The second callback reports how many keys are finished, counted from one. The missing key is
    // reported too, so a progress bar driven by it still reaches the end.
    EXPECT_EQ(steps, QList<int>({1, 2, 3}));
}

TEST_F(BalancesTest, RecalculationInsideACallersTransactionIsUndoneByItsRollback)
{
    RegisterDocumentWindows(*session);
    const int invoice = Document("FT", "123.00");
    const int other = Document("FT", "10.00");
    // Stores 123.00 as the invoice's balance before the receipt exists. The rollback below has to
    // bring back this value, so it must be written before the transaction starts.
    Recalc({invoice, other});
    const int rc = Document("RC", "123.00", 0);
    Line(rc, invoice, "123.00");
    // The rows were inserted with direct SQL, so the open table is refreshed before it can find
    // them. The cursor is then left on a document other than the one recalculated, so that a
    // cursor not put back would show.
    td->FACTable().Refresh();
    ASSERT_TRUE(td->FACTable().Locate("Serie", other));

    Db().StartTransaction();
    td->RecalcDocBalances(QString::number(invoice)); // the window, shown and closed by itself
    EXPECT_EQ(Saldo(invoice), Money("0"));
    EXPECT_EQ(td->FACTable().FieldByName("Serie")->AsInteger(), other); // put back where it was
    EXPECT_EQ(Globals().BusyLevel, 0);
    // The zero was read inside the transaction, and after the rollback the earlier 123.00 must
    // return. Had the recalculation committed on its own, the zero would have survived.
    Db().Rollback();
    EXPECT_EQ(Saldo(invoice), Money("123.00"));

    td->RecalcDocBalances(QString::number(invoice));
    EXPECT_EQ(Saldo(invoice), Money("0"));
    // The balance was changed in the database, so the table is refreshed before the field is read.
    // This checks the value that users of the table see, not only the one SQL returns.
    td->FACTable().Refresh();
    ASSERT_TRUE(td->FACTable().Locate("Serie", invoice));
    EXPECT_EQ(td->FACTable().FieldByName("Saldo")->AsCurrency(), Money("0"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|');
}

TEST_F(BalancesTest, AFailureIsReportedStandingAloneAndRaisedInsideATransaction)
{
    RegisterDocumentWindows(*session);
    const int invoice = Document("FT", "123.00");
    const int other = Document("FT", "10.00");
    // The trigger refuses a new Saldo for one document only. ABORT undoes the failing statement
    // but leaves an open transaction open, so rolling back remains the caller's job.
    Db().Exec("CREATE TRIGGER test_refuse BEFORE UPDATE OF Saldo ON FAC WHEN NEW.Serie = " + QString::number(other)
              + " BEGIN SELECT RAISE(ABORT, 'saldo recusado'); END");
    // The order matters: the invoice comes first, so its balance is already computed when the
    // second document fails.
    const QString keys = QString::number(invoice) + "," + QString::number(other);

    // Standing alone: reported, and what was computed before the failure stays.
    td->RecalcDocBalances(keys);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains("saldo recusado")) << messages.first();
    EXPECT_EQ(Saldo(invoice), Money("123.00"));
    EXPECT_EQ(Globals().BusyLevel, 0);

    // Inside a transaction: raised, so that the caller rolls everything back.
    Set(invoice, "Saldo", QVariant::fromValue(Money("1.00")));
    // The 1.00 was stored before the transaction began. The recalculation would replace it with
    // 123.00, so finding 1.00 after the rollback proves that the finished part of the work was
    // undone as well.
    Db().StartTransaction();
    EXPECT_THROW(td->RecalcDocBalances(keys), EDatabaseError);
    Db().Rollback();
    // Still the one message from the first call: inside a transaction the failure reaches the
    // caller as an exception and is not also shown to the user.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(Saldo(invoice), Money("1.00"));
    EXPECT_EQ(Globals().BusyLevel, 0);
}

// --- the unpaid-invoices picker -----------------------------------------------------------------

TEST_F(BalancesTest, UnpaidInvoicesArePostedNotCancelledWithABalance)
{
    const int client = AddEntity("Cliente Devedor");
    const int someoneElse = AddEntity("Outro");
    const int ft = Document("FT", "123.00", 23, "EUR", true, client);
    Set(ft, "Expira", "2025-04-09");
    Set(ft, "SUFIXO", "A");
    const int nd = Document("ND", "40.00", 23, "EUR", true, client);
    const int paid = Document("FT", "50.00", 23, "EUR", true, client);
    const int draft = Document("FT", "60.00", 23, "EUR", false, client);
    const int cancelled = Document("FT", "70.00", 23, "EUR", true, client);
    Set(cancelled, "ANULADA", 1);
    const int foreign = Document("FT", "80.00", 23, "EUR", true, someoneElse);
    const int rc = Document("RC", "50.00", 0, "EUR", true, client);
    // This receipt brings the invoice of 50.00 down to zero, so it drops out of the list through
    // its balance. The draft and the cancelled invoice have to be left out for reasons of their
    // own.
    Line(rc, paid, "50.00");
    Recalc({ft, nd, paid, draft, cancelled, foreign});
    // Recalculating gives a cancelled invoice a zero balance, which alone would hide it. Putting
    // 70.00 back shows that the list looks at the cancelled flag itself.
    Set(cancelled, "Saldo", QVariant::fromValue(Money("70.00"))); // still counts as cancelled

    const QList<UnpaidInvoice> rows = UnpaidInvoices(*td, client);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).serie, ft);
    EXPECT_EQ(rows.at(1).serie, nd);
    const QString numero = Db().SelectValue("SELECT Numero FROM FAC WHERE Serie = ?", {ft}).toString();
    EXPECT_EQ(rows.at(0).document, "FT " + numero + " A");
    EXPECT_EQ(rows.at(0).saldo, Money("123.00"));
    EXPECT_EQ(rows.at(0).expira, QDate(2025, 4, 9));
    EXPECT_EQ(rows.at(0).totalText, td->FormatAmount("EUR", -1, Money("123.00")));
    EXPECT_EQ(rows.at(0).saldoText, td->FormatAmountWithCode("EUR", Money("123.00")));
    EXPECT_TRUE(rows.at(0).saldoText.endsWith(" EUR"));
    EXPECT_EQ(UnpaidInvoicesHeader(*td, client), "[" + QString::number(client) + "] Cliente Devedor");
}

TEST_F(BalancesTest, PickerOfAnEntityThatOwesNothingSaysSoAndAnswersMinusOne)
{
    RegisterDocumentWindows(*session);
    const int client = AddEntity("Cliente Pagador");
    const int ft = Document("FT", "10.00", 23, "EUR", true, client);
    // Marked as paid, the invoice recalculates to zero although no receipt names it. The client
    // then has an invoice but no debt, which is the case the message is for.
    Set(ft, "ispaga", 1);
    Recalc({ft});
    EXPECT_EQ(td->PickUnpaidInvoice(client), -1);
    EXPECT_EQ(messages, QStringList({QString::fromUtf8(
                            "Este cliente não tem facturas em dívida.\r(só são contabilizadas as facturas lançadas)")}));
    EXPECT_EQ(Globals().BusyLevel, 0);
}

TEST_F(BalancesTest, PickerAnswersTheAcceptedRowOrMinusOneWhenClosed)
{
    RegisterDocumentWindows(*session);
    const int client = AddEntity("Cliente Devedor");
    const int first = Document("FT", "10.00", 23, "EUR", true, client);
    const int second = Document("FT", "20.00", 23, "EUR", true, client);
    Recalc({first, second});

    // Presses a button of the picker once it is shown; the first row is selected.
    const auto press = [](const QString &button, int row) {
        // PickUnpaidInvoice does not return until its window closes, so the click has to be queued
        // beforehand. A timer of zero fires once the picker's own event loop runs, when the window
        // is the active modal widget.
        QTimer::singleShot(0, [button, row] {
            auto *w = qobject_cast<TFACEmDivida *>(QApplication::activeModalWidget());
            ASSERT_TRUE(w);
            EXPECT_EQ(w->List()->currentItem(), w->List()->topLevelItem(0));
            // A row of -1 leaves the selection alone, which tests that pressing "ok" at once
            // accepts the first invoice.
            if (row >= 0)
                w->List()->setCurrentItem(w->List()->topLevelItem(row));
            w->findChild<QPushButton *>(button)->click();
        });
    };
    press("ok", -1);
    EXPECT_EQ(td->PickUnpaidInvoice(client), first);
    press("ok", 1);
    EXPECT_EQ(td->PickUnpaidInvoice(client), second);
    // The second row is selected before closing, so the -1 shows that leaving the picker discards
    // the selection.
    press("close", 1);
    EXPECT_EQ(td->PickUnpaidInvoice(client), -1);
    EXPECT_TRUE(messages.isEmpty());
}

// --- payments -------------------------------------------------------------------------------------

TEST_F(BalancesTest, PaymentChecks)
{
    struct Case
    {
        QDate date;
        QString method;
        QString error;
    } const cases[] = {
        {now.date(), "NU", ""},
        {now.date().addDays(-30), "MB", ""},
        {now.date().addDays(1), "NU", QString::fromUtf8("Data inválida")},
        {now.date().addDays(1), "", QString::fromUtf8("Data inválida")},
        {now.date(), "", "Seleccione o meio de pagamento"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate) + " " + c.method);
        try {
            CheckPayment(c.date, c.method, now);
            // Reached only when nothing was thrown. Without this check, a case that expects an
            // error would pass even if the payment were accepted.
            EXPECT_TRUE(c.error.isEmpty());
        } catch (const EFACPay &e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
}

TEST_F(BalancesTest, PaymentDialogRefusesAndStaysOpenOrAccepts)
{
    TFACPAYForm form(*td);
    EXPECT_FALSE(form.Accepted());
    EXPECT_EQ(PaymentMethods(*td).size(), 13);
    EXPECT_EQ(form.GetMethod(), "");
    form.SetMethod("TB");
    EXPECT_EQ(form.GetMethod(), "TB");
    // A code that is not in the list clears the choice and does not keep the earlier "TB". The
    // refusal for a missing method further down relies on this.
    form.SetMethod("XX");
    EXPECT_EQ(form.GetMethod(), "");
    form.SetAmount(Money("1234.56"));
    EXPECT_EQ(form.GetAmount(), Money("1234.56"));

    form.SetDate(now.date().addDays(1));
    form.SetMethod("NU");
    // The slot is called directly and the dialog is never shown. Each refusal has to leave
    // Accepted false and add one message, and the messages are compared in order after both
    // attempts.
    form.OkClicked();
    EXPECT_FALSE(form.Accepted());
    form.SetDate(now.date());
    form.SetMethod("XX");
    form.OkClicked();
    EXPECT_FALSE(form.Accepted());
    EXPECT_EQ(messages, QStringList({QString::fromUtf8("Data inválida"), "Seleccione o meio de pagamento"}));

    form.SetMethod("CC");
    form.OkClicked();
    EXPECT_TRUE(form.Accepted());
    EXPECT_EQ(form.GetDate(), now.date());
    // Cancelling after an accepted OK takes the acceptance back, so Accepted reflects the last
    // button and not any earlier success.
    form.CancelClicked();
    EXPECT_FALSE(form.Accepted());
}

TEST_F(BalancesTest, PaymentRowsAddUpExactlyAgainstTheDocumentTotal)
{
    const int vd = Document("VD", "100.00");
    const int other = Document("VD", "5.00");
    // The three parts make exactly 100.00, and the ten payments of 0.10 below make exactly 1.00.
    // Summed as binary doubles, ten times 0.1 falls just short of 1, which an equality check would
    // catch.
    for (const char *v : {"33.33", "33.33", "33.34"})
        Db().Exec("INSERT INTO FACPAY (PARENT, DT, VALOR, METODO) VALUES (?, '2025-03-10', ?, 'NU')",
                  {vd, QVariant::fromValue(Money(v))});
    for (int i = 0; i < 10; ++i)
        Db().Exec("INSERT INTO FACPAY (PARENT, DT, VALOR, METODO) VALUES (?, '2025-03-10', ?, 'MB')",
                  {other, QVariant::fromValue(Money("0.10"))});
    const Currency total = CurrencyFromSql(Db().SelectValue("SELECT Total FROM FAC WHERE Serie = ?", {vd}));
    EXPECT_EQ(PaymentsTotal(*td, vd), total);
    EXPECT_EQ(PaymentsTotal(*td, other), Money("1.00"));
    // A document without payment rows totals zero, although a SQL sum over no rows is null.
    EXPECT_EQ(PaymentsTotal(*td, 9999), Money("0"));
}

} // namespace
