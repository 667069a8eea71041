// Posting validation and confirmation on a real company: the checks of both modes with their
// exact texts, payments against totals, the validation window, the confirmation summary, its
// window.
#include "facvalid.h"
#include "facvalidform.h"
#include "fiscaldoc.h"
#include "okfactura.h"
#include "okfacturaform.h"
#include "postguards.h"
#include "tdfixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <vector>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Fixture whose documents are plain rows of FAC, faclines and FACPAY. The helpers write them with
// SQL, so a test can put a document in the exact state it needs, such as posted and then
// cancelled, and then compare the text of the check character by character.
class FacValidTest : public TDTest
{
protected:
    void SetUp() override
    {
        TDTest::SetUp();
        RecordApplicationErrors();
    }

    // Value and key are bound, but SQL has no bound parameter for a column name, so that one is
    // joined into the text. The update works on the row directly, without going through a document
    // object.
    void Set(int serie, const QString &column, const QVariant &value)
    {
        // Column names are fixed by the tests themselves.
        Db().Exec("UPDATE FAC SET " + column + " = ? WHERE Serie = ?", {value, serie});
    }
    // Opens the document again on each call, so it sees what Set and AddPayment wrote before. The
    // opened table is a temporary that is gone at the end of the statement; callers work with the
    // returned FacValidationDoc.
    FacValidationDoc Doc(int serie) { return ValidationDocOf(*td->OpenDocument(serie)); }
    // The parent is the document that holds the line, docLink the one it refers to. Mode "lancar"
    // follows the link from parent to target, mode "anular" from target back to its parents, so
    // swapping the arguments would test the other direction.
    void AddLink(int parent, int docLink)
    {
        Db().Exec("INSERT INTO faclines (Parent, DocLink) VALUES (?, ?)", {parent, docLink});
    }
    // The amount comes as decimal text and goes through Currency, so "0.1" is stored as exactly
    // that and never passes through a double.
    void AddPayment(int parent, const char *value)
    {
        Db().Exec("INSERT INTO FACPAY (PARENT, DT, VALOR) VALUES (?, '2025-03-10', ?)",
                  {parent, QVariant::fromValue(Currency::fromString(value))});
    }
    // The message of the first failure of the checks of a mode; empty when they pass.
    QString Failure(int serie, const QString &mode)
    {
        try {
            // Only EFACValidation is turned into text. Any other exception, such as a database
            // error, leaves the helper and fails the test, so an empty answer does mean that the
            // checks passed.
            ValidateDocument(Db(), Doc(serie), mode);
        } catch (const EFACValidation &e) {
            return e.message();
        }
        return QString();
    }

};

const QString kReferencesCancelled =
    QString::fromUtf8("Este documento não pode ser lançado, pois referencia documentos anulados:");
// Ends in a blank, while the text above ends in the colon. The list of documents starts with a
// blank of its own, so this message has two blanks after the colon and the other has one.
const QString kReferenced =
    QString::fromUtf8("Este documento não pode ser anulado, pois é referenciado nos seguintes documentos: ");

} // namespace

// Covers the three values ANULADA can have: true blocks, null and false do not. Each entry is
// type, blank, number and suffix, as in "FT 12A", and entries are joined by a comma without a
// blank.
TEST_F(FacValidTest, PostingIsRefusedWhenALineReferencesACancelledDocument)
{
    const int cancelled = AddDoc({.tipo = "FT", .numero = 12, .sufixo = "A"});
    Set(cancelled, "ANULADA", true);
    const int alsoCancelled = AddDoc({.tipo = "FT", .numero = 13});
    Set(alsoCancelled, "ANULADA", true);
    const int valid = AddDoc({.tipo = "FT", .numero = 14}); // ANULADA left null: not cancelled
    const int validFalse = AddDoc({.tipo = "FT", .numero = 15});
    Set(validFalse, "ANULADA", false);

    const int one = AddDoc({.tipo = "NC"});
    AddLink(one, valid);
    // A DocLink of 0 is a line that refers to no document; it must add no entry to the list.
    AddLink(one, 0);
    AddLink(one, cancelled);
    EXPECT_EQ(Failure(one, "lancar"), kReferencesCancelled + " \"FT 12A\"");

    const int two = AddDoc({.tipo = "NC"});
    // The lines are added in the reverse order of the documents: FT 13 first, then FT 12A. The
    // expected text still names FT 12A first, so the list follows the documents and not the lines.
    AddLink(two, alsoCancelled);
    AddLink(two, cancelled);
    AddLink(two, validFalse);
    EXPECT_EQ(Failure(two, "lancar"), kReferencesCancelled + " \"FT 12A\",\"FT 13\"");

    const int fine = AddDoc({.tipo = "NC"});
    AddLink(fine, valid);
    AddLink(fine, validFalse);
    EXPECT_EQ(Failure(fine, "lancar"), "");
}

TEST_F(FacValidTest, ReceiptsAndCashSalesMustBeSettledExactlyByTheirPayments)
{
    // One document with its payments. An empty failure means that posting must be allowed.
    struct Case
    {
        const char *tipo;
        const char *total;
        std::vector<const char *> payments;
        QString failure;
    };
    // In both texts %1 is the sum of the payments and %2 the total of the document, written the
    // Portuguese way: 1234.5 becomes "1.234,50".
    const QString less = QString::fromUtf8("Os pagamentos que especificou (%1) totalizam um valor inferior ao total "
                                           "deste documento (%2)");
    const QString more = QString::fromUtf8("Os pagamentos que especificou (%1) têm um total superior ao total deste "
                                           "documento (%2)");
    const QString none = QString::fromUtf8("Especifique o(s) meio(s) de pagamento no separador \"Pagamento(s)\".");
    // One cent decides: 1000 + 234.49 is 1.234,49 against 1.234,50 and is refused as too little. A
    // total of 0 is no exemption, since a payment of 0.01 is then too much. No payments at all
    // gives a text of its own and not "0,00" as too little. FT and NC are not compared, so an NC
    // of 10 with a payment of 1 passes.
    const std::vector<Case> cases = {
        {"VD", "10", {"4", "6"}, ""},
        {"VD", "10", {"9.99"}, less.arg("9,99", "10,00")},
        {"VD", "10", {"4", "6.01"}, more.arg("10,01", "10,00")},
        {"VD", "10", {}, none},
        {"RC", "1234.5", {"1000", "234.49"}, less.arg("1.234,49", "1.234,50")},
        {"RC", "0", {"0.01"}, more.arg("0,01", "0,00")},
        {"RC", "50", {}, none},
        {"RC", "0.3", {"0.1", "0.1", "0.1"}, ""}, // exact money: no binary rounding
        {"FT", "10", {}, ""},
        {"NC", "10", {"1"}, ""},
    };
    for (const Case &c : cases) {
        // Every case gets a new document, so the payments of one case do not count in the next.
        const int doc = AddDoc({.tipo = c.tipo});
        Set(doc, "Total", QVariant::fromValue(Currency::fromString(c.total)));
        for (const char *p : c.payments)
            AddPayment(doc, p);
        EXPECT_EQ(Failure(doc, "lancar"), c.failure) << c.tipo << " " << c.total;
    }
}

TEST_F(FacValidTest, ADocumentWithoutLinesOrPaymentsPassesUnlessItIsAReceiptOrCashSale)
{
    // Only the FAC row is written here, with no lines, payments or total. RC and VD are absent
    // from the list because the cases above show that they are refused without payments.
    for (const char *tipo : {"FT", "GT", "GR", "PL", "FP", "ND", "NC"})
        EXPECT_EQ(Failure(AddDoc({.tipo = tipo}), "lancar"), "") << tipo;
}

// All steps work on the same invoice and add one reference at a time. The first answer is empty
// with three harmless documents in place, so the names that appear later can come only from the
// documents added after it.
TEST_F(FacValidTest, CancellingIsRefusedWhileAPostedLiveDocumentReferencesIt)
{
    const int invoice = AddDoc({.tipo = "FT", .numero = 7});
    const int other = AddDoc({.tipo = "FT", .numero = 8});

    // A cancelled receipt and a draft do not block; neither do references to another document.
    const int cancelledReceipt = AddDoc({.tipo = "RC", .numero = 2});
    Set(cancelledReceipt, "ANULADA", true);
    AddLink(cancelledReceipt, invoice);
    // Without a numero AddDoc makes a draft, with one a posted document. That is what separates
    // this receipt from the blocking one further down.
    const int draft = AddDoc({.tipo = "RC"});
    AddLink(draft, invoice);
    // Posted and not cancelled, so its link to the other invoice is the one thing that keeps it
    // from blocking.
    const int elsewhere = AddDoc({.tipo = "RC", .numero = 4, .sufixo = "B"});
    AddLink(elsewhere, other);
    EXPECT_EQ(Failure(invoice, "anular"), "");

    // A posted receipt whose ANULADA was never written is live and names itself, two blanks before it.
    const int receipt = AddDoc({.tipo = "RC", .numero = 3, .sufixo = "A"});
    AddLink(receipt, invoice);
    EXPECT_EQ(Failure(invoice, "anular"), kReferenced + " \"RC 3A\"");
    // Spells out the two blanks, so that a change to the constant and to the message at the same
    // time would still be noticed.
    EXPECT_TRUE(Failure(invoice, "anular").contains(":  \"RC 3A\""));

    const int note = AddDoc({.tipo = "NC", .numero = 1});
    Set(note, "ANULADA", false);
    AddLink(note, invoice);
    // RC 3A stands before NC 1 although NC sorts before RC and 1 before 3: the list is sorted
    // neither by type nor by number.
    EXPECT_EQ(Failure(invoice, "anular"), kReferenced + " \"RC 3A\",\"NC 1\"");

    // Posting checks do not look at who references the document.
    EXPECT_EQ(Failure(invoice, "lancar"), "");
}

// RaiseIfRows takes the start of the message, a query and its parameters, and raises when the
// query finds a row. The query has to deliver type, number and suffix in this order, since the
// entries are built from them.
TEST_F(FacValidTest, RaiseIfRowsQuotesEveryEntryAndStaysQuietWithoutRows)
{
    const int doc = AddDoc({.tipo = "FT", .numero = 5});
    // doc is the newest document, so no row has the key after it and the call must return quietly.
    EXPECT_NO_THROW(RaiseIfRows(Db(), "x", "SELECT TIPO, NUMERO, SUFIXO FROM FAC WHERE SERIE = ?", {doc + 1}));
    try {
        RaiseIfRows(Db(), "Erro:", "SELECT TIPO, NUMERO, SUFIXO FROM FAC WHERE SERIE = ?", {doc});
        FAIL() << "no failure for a row";
    } catch (const EFACValidation &e) {
        // The blank between text and list is added by RaiseIfRows, and a document without a suffix
        // ends right after its number.
        EXPECT_EQ(e.message(), "Erro: \"FT 5\"");
    }
    // A failing query is reported as it is.
    EXPECT_THROW(RaiseIfRows(Db(), "x", "SELECT nada FROM FAC"), EDatabaseError);
}

TEST_F(FacValidTest, UnknownModesAreRefused)
{
    const QString invalid = QString::fromUtf8("modo de validação inválido: ");
    // The empty mode is not taken as a default, and "Lancar" shows that capitals matter.
    for (const QString mode : {"", "Lancar", "imprimir"}) {
        try {
            CheckValidationMode(mode);
            FAIL() << "accepted " << mode;
        } catch (const EFACValidationMode &e) {
            EXPECT_EQ(e.message(), invalid + mode);
        }
        // An empty FacValidationDoc is enough, because the mode is refused when it is set, before
        // there is anything to check.
        TFACValidForm form(*td, FacValidationDoc());
        EXPECT_THROW(form.SetMode(mode), EFACValidationMode);
    }
    try {
        // "anular" is a valid mode for the validation but not for the confirmation, which has its
        // own check and its own exception.
        CheckConfirmMode("anular");
        FAIL() << "confirmed in mode anular";
    } catch (const EOKFacturaMode &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("modo inválido (anular)"));
    }
    // Declared before the form that is built on it, so the table is destroyed after the form.
    const std::unique_ptr<TSqlTable> doc = td->OpenDocument(AddDoc({.tipo = "FT"}));
    TOKFacturaForm confirm(*td, *doc);
    // Unlike the validation window, this form takes the mode without complaint and raises when the
    // summary is loaded.
    confirm.SetMode("anular");
    EXPECT_THROW(confirm.LoadSummary(), EOKFacturaMode);
}

TEST_F(FacValidTest, TheValidationWindowReportsItsFailureAndAnswersNotPassed)
{
    const int cancelled = AddDoc({.tipo = "FT", .numero = 12, .sufixo = "A"});
    Set(cancelled, "ANULADA", true);
    const int note = AddDoc({.tipo = "NC"});
    AddLink(note, cancelled);
    EXPECT_FALSE(RunValidationWindow(*td, Doc(note), "lancar"));
    EXPECT_EQ(messages, QStringList{kReferencesCancelled + " \"FT 12A\""});

    // Cancelling the invoice is not blocked by a draft credit note.
    messages.clear();
    EXPECT_TRUE(RunValidationWindow(*td, Doc(cancelled), "anular"));
    EXPECT_TRUE(messages.isEmpty());

    // The window's flag: set until the checks complete.
    TFACValidForm form(*td, Doc(cancelled));
    form.SetMode("anular");
    // The flag starts out as an error and is lowered by a complete run, so a window that stops
    // half way counts as not passed.
    EXPECT_TRUE(form.Error());
    EXPECT_EQ(form.windowTitle(), "Aguarde");
    // The window runs its checks and closes by itself. No click is queued here, so exec would hang
    // if it waited for the user.
    form.exec();
    EXPECT_FALSE(form.Error());
}

// --- refusals and faults ------------------------------------------------------------------------

namespace {

// One way for a check to fail. The document is given as a function and not as a key, so its rows
// are written when its turn comes in the loop.
struct RefusalSite
{
    const char *name;
    const char *mode;
    // Builds the company's documents and answers the one that is checked.
    std::function<int()> document;
    QString message;
};

// The titles of the windows on screen at the moment.
QStringList VisibleWindowTitles()
{
    QStringList titles;
    // Qt lists hidden top-level widgets too, so a closed window that still exists has to be
    // filtered out.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            titles << w->windowTitle();
    return titles;
}

} // namespace

// A failed check is the user's to mend, not a fault of the program: it is shown in a message box
// of its own (the prompter's message) and never reaches the fault handler, which writes the error
// report; the "Aguarde" window is gone by the time the message shows.
TEST_F(FacValidTest, EveryFailedCheckIsARefusalShownAfterTheWaitWindowHasClosed)
{
    QStringList openBehindMessage;
    Prompter p = CurrentPrompter();
    // The recording function is copied before p.message is replaced. The new function calls the
    // copy, so the texts still arrive in messages while it notes the ones shown with the wait
    // window open.
    const auto record = p.message;
    p.message = [&openBehindMessage, record](const QString &text) {
        if (VisibleWindowTitles().contains("Aguarde"))
            openBehindMessage << text;
        record(text);
    };
    SetPrompter(p);

    const QString less = QString::fromUtf8("Os pagamentos que especificou (9,99) totalizam um valor inferior ao total "
                                           "deste documento (10,00)");
    const QString more = QString::fromUtf8("Os pagamentos que especificou (10,01) têm um total superior ao total "
                                           "deste documento (10,00)");
    // A cash sale of 10,00 with the given payments, so "9.99" falls a cent short and "4" with
    // "6.01" is a cent too much.
    const auto cashSale = [this](std::vector<const char *> payments) {
        const int doc = AddDoc({.tipo = "VD"});
        Set(doc, "Total", QVariant::fromValue(Currency::fromString("10")));
        for (const char *payment : payments)
            AddPayment(doc, payment);
        return doc;
    };
    // The rows of one site stay in the company while the next one runs; this does no harm, as each
    // site answers a document of its own.
    const std::vector<RefusalSite> sites = {
        {"references a cancelled document", "lancar",
         [this] {
             const int cancelled = AddDoc({.tipo = "FT", .numero = 12, .sufixo = "A"});
             Set(cancelled, "ANULADA", true);
             const int note = AddDoc({.tipo = "NC"});
             AddLink(note, cancelled);
             return note;
         },
         kReferencesCancelled + " \"FT 12A\""},
        {"referenced by a posted receipt", "anular",
         [this] {
             const int invoice = AddDoc({.tipo = "FT", .numero = 7});
             AddLink(AddDoc({.tipo = "RC", .numero = 3, .sufixo = "A"}), invoice);
             return invoice;
         },
         kReferenced + " \"RC 3A\""},
        {"receipt without payments", "lancar", [this] { return AddDoc({.tipo = "RC"}); },
         QString::fromUtf8("Especifique o(s) meio(s) de pagamento no separador \"Pagamento(s)\".")},
        {"payments short of the total", "lancar", [&] { return cashSale({"9.99"}); }, less},
        {"payments above the total", "lancar", [&] { return cashSale({"4", "6.01"}); }, more},
    };
    for (const RefusalSite &site : sites) {
        SCOPED_TRACE(site.name);
        messages.clear();
        handled.clear();
        openBehindMessage.clear();
        const int doc = site.document();
        try {
            // The check runs twice on the same document: called directly here to see the exception
            // itself, and through the window below to see what the user gets.
            ValidateDocument(Db(), Doc(doc), site.mode);
            // Records the failure and goes on, so the remaining sites are still tried.
            ADD_FAILURE() << "passed";
        } catch (const EKTRefusal &e) {
            // Caught as EKTRefusal, which proves the kind that decides who gets to see it; the
            // class name then tells which refusal it was.
            EXPECT_EQ(e.className(), "EFACValidation");
            EXPECT_EQ(e.message(), site.message);
        }
        EXPECT_FALSE(RunValidationWindow(*td, Doc(doc), site.mode));
        EXPECT_EQ(messages, QStringList{site.message});
        EXPECT_TRUE(handled.isEmpty()) << handled.join("; ");
        EXPECT_TRUE(openBehindMessage.isEmpty());
        EXPECT_FALSE(VisibleWindowTitles().contains("Aguarde"));
    }
}

// The other way round: what no user can mend (a document or an entity that is not there, a mode
// no caller should pass) stays a fault and reaches the fault handler, while the rules of posting
// and a document without an exchange rate are refusals.
TEST_F(FacValidTest, FaultsReachTheFaultHandlerAndRefusalsTheUser)
{
    const int posted = AddDoc({.tipo = "FT", .numero = 4});
    struct Case
    {
        const char *name;
        std::function<void()> raise;
        bool refusal;
        QString message;
    };
    // The key 999999 stands for a document that is not stored. The last case has a rate of 0, by
    // which an amount in USD cannot be converted to euros.
    const std::vector<Case> cases = {
        {"unknown validation mode", [] { CheckValidationMode("imprimir"); }, false,
         QString::fromUtf8("modo de validação inválido: imprimir")},
        {"posting a document that is not stored", [this] { RefusePostingTwice(Db(), 999999); }, false,
         QString::fromUtf8("Documento 999999 não encontrado")},
        {"cancelling a document that is not stored", [this] { RefuseCancelling(Db(), 999999); }, false,
         QString::fromUtf8("Documento 999999 não encontrado")},
        {"posting a posted document", [&] { RefusePostingTwice(Db(), posted); }, true,
         QString::fromUtf8("O documento FT 4 já está lançado.")},
        {"a foreign document without exchange rate",
         [] { FiscalAmountsOf("FT", Currency(1), Currency(), Currency(1), "USD", 0); }, true,
         QString::fromUtf8("O documento em USD não tem câmbio")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        handled.clear();
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception &e) {
            // The cast to a pointer gives null for an exception that is no refusal, so the
            // comparison holds for both kinds without a second catch.
            EXPECT_EQ(dynamic_cast<const EKTRefusal *>(&e) != nullptr, c.refusal);
            HandleApplicationError(e);
        }
        // Each text must arrive in exactly one of the two lists: a refusal in messages with
        // handled empty, a fault the other way round.
        EXPECT_EQ(messages, c.refusal ? QStringList{c.message} : QStringList());
        EXPECT_EQ(handled, c.refusal ? QStringList() : QStringList{c.message});
    }
}

namespace {

// Adds a document with customer, address and VAT for the confirmation summary. It stays a draft
// without a number; the number shown is handed in by the tests, as it would be just before
// posting.
class ConfirmTest : public FacValidTest
{
protected:
    int Document(const QString &tipo)
    {
        const int doc = AddDoc({.tipo = tipo, .data = "2025-03-07", .sufixo = "A"});
        // The name has an ampersand and the address a carriage return, so the summary has to
        // escape the one and turn the other into a line break.
        Db().Exec("UPDATE FAC SET CLINOME = ?, CLIMORADA = ?, CLINIF = ?, IvaPerc = 23, Iva = 23, Total = 1123, "
                  "Moeda = 'EUR' WHERE Serie = ?",
                  {"Ana & Filhos", "Rua Direita 1\r1000-001 Lisboa", "123456789", doc});
        // Opened after the update, so the table holds the customer and the amounts. A second call
        // in the same test replaces the table of the first.
        shown = td->OpenDocument(doc);
        return doc;
    }
    // The document the summary is of.
    std::unique_ptr<TSqlTable> shown;
};

const QString kNotice =
    QString::fromUtf8("<p style=\"color:#aa0000\">Atenção: após lançar não pode alterar nenhum dos dados do documento</p>");

} // namespace

TEST_F(ConfirmTest, TheSummaryOfAVatBearingDocument)
{
    Document("FT");
    // The 12 is the number the document is about to get; the last argument says whether the cash
    // VAT notice is added.
    const QStringList html = BuildConfirmHtmlLines(ConfirmSummaryOf(*td, *shown, 12, false));
    const QStringList expected = {
        QString::fromUtf8("<p style=\"font-size:11pt; color: #000066\">Confirma lançar FATURA Nº12 A?<p>"),
        "<table width=\"100%\" cellpadding=\"5\" border=\"0\"><tr>",
        "<td width=\"70%\" valign=\"top\"><small>Cliente</small><br>",
        "<b>Ana &amp; Filhos</b><br>",
        "Rua Direita 1<br>1000-001 Lisboa",
        "<br>NIF: <b>123456789</b>",
        "</td>",
        "<td width=\"30%\" nowrap valign=\"top\" align=\"right\">",
        "Data: <b style=\"color:red\">2025/03/07</b><br><br>",
        "IVA: <b>(23%)</b> " + td->FormatAmountWithCode("EUR", Currency::fromString("23")) + "<br>",
        "Total: <b>" + td->FormatAmountWithCode("EUR", Currency::fromString("1123")) + "</b>",
        "</td>",
        "</tr></table>",
        kNotice,
    };
    EXPECT_EQ(html, expected);
    // The expected amounts come from the same formatter as the page, so the currency code is
    // checked here on its own.
    EXPECT_TRUE(html[9].endsWith(" EUR<br>")) << html[9];
}

TEST_F(ConfirmTest, NonVatTypesShowNoVatLineAndCashVatAddsItsNotice)
{
    // These documents carry the same Iva of 23 as the invoice, so the missing line is due to the
    // type and not to a zero amount. It leaves 13 of the 14 lines.
    for (const char *tipo : {"RC", "GT", "PL"}) {
        Document(tipo);
        const QStringList html = BuildConfirmHtmlLines(ConfirmSummaryOf(*td, *shown, 3, false));
        EXPECT_EQ(html.size(), 13) << tipo;
        EXPECT_FALSE(html.join("").contains("IVA: ")) << tipo;
    }
    Document("RC");
    const QStringList html = BuildConfirmHtmlLines(ConfirmSummaryOf(*td, *shown, 3, true));
    // Stops the test here, since the lines below index up to 13. The count is 14 again: one less
    // for the VAT line, one more for the notice.
    ASSERT_EQ(html.size(), 14);
    EXPECT_EQ(html[0], QString::fromUtf8("<p style=\"font-size:11pt; color: #000066\">Confirma lançar RECIBO Nº3 A?<p>"));
    EXPECT_EQ(html[12],
              "<p style=\"color:red; background-color: yellow;\">Documento emitido ao abrigo do regime de IVA de caixa</p>");
    EXPECT_EQ(html[13], kNotice);
}

TEST_F(ConfirmTest, TheWindowAnswersOneOnlyAfterSim)
{
    Document("FT");
    const auto run = [this](const std::function<void(TOKFacturaForm &)> &act) {
        TOKFacturaForm form(*td, *shown);
        form.SetMode("lancar");
        form.SetNumber(12);
        // Execute blocks until the window closes, so the action is queued first and runs once the
        // event loop is turning.
        QTimer::singleShot(0, &form, [&form, &act] { act(form); });
        const int tag = form.Execute();
        EXPECT_TRUE(form.ht->toPlainText().contains(QString::fromUtf8("Confirma lançar FATURA Nº12 A?")));
        EXPECT_EQ(form.windowTitle(), "Confirme");
        return tag;
    };
    // Button1 is the one way to get a 1. Button2, closing the window and reject, which is also
    // where Escape leads in a Qt dialog, all answer 0, so nothing is confirmed by accident.
    EXPECT_EQ(run([](TOKFacturaForm &f) { f.Button1->click(); }), 1);
    EXPECT_EQ(run([](TOKFacturaForm &f) { f.Button2->click(); }), 0);
    EXPECT_EQ(run([](TOKFacturaForm &f) { f.close(); }), 0);
    EXPECT_EQ(run([](TOKFacturaForm &f) { f.reject(); }), 0);
}

