/*
 * Exercises stock movements from the ledger up to the windows: how they are listed, posted,
 * refused and exported, along with the product list and the supplier document list that share the
 * same page mechanism. The fixture connects the pages to command links, so a test opens one by
 * sending a link such as "!=STK,PRO=1" through the core, and the page must exist before its link
 * arrives. Tests then compare the movements in STK with the balance kept apart in STKSAL, since a
 * posting has to change both together. Dialogs are modal, so the steps to take inside one are
 * registered before the action that opens it.
 */
#include "controlfixture.h"
#include "ffoform.h"
#include "ktcore.h"
#include "ktdialogs.h"
#include "ktfiles.h"
#include "pagequery.h"
#include "sessionfixture.h"
#include "sprform.h"
#include "stkform.h"
#include "stknewform.h"
#include "stocklogic.h"
#include "sqltable.h"

#include "../framework/artifacts.h"
#include "../framework/modalwait.h"
#include "gridclick.h"
#include "xlsxrows.h"

#include <QAction>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Takes decimal text, so amounts such as 2.75 are compared exactly and not through a double.
Currency M(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

// A company with two products, the first with three movements (the middle one from an invoice),
// the command core, and "STK" and "FFO" hosted the way the main window hosts them: the page
// activated on the link.
class StockTest : public SessionTest
{
protected:
    // The order matters: the session supplies the database and td, the command core is initialised
    // before the TC object is made, and the handlers are registered before a link is sent. The
    // three movements leave product 1 with a balance of 20 - 3 + 1 = 18, and product 2 has none.
    void SetUp() override
    {
        SessionTest::SetUp();
        RecordApplicationErrors();
        logs = std::make_unique<ScopedLogs>();
        InitKTCore();
        core = std::make_unique<TC>();
        Globals().MainData = td;
        RegisterEntityClassHandler();
        // The handler looks at stockPage when the link arrives, not when it is registered, so the
        // page can be built later. It does not test for null, which is why StockPage builds the
        // page before sending its link.
        registerCommandHandler("STK", [this](const QString &) { stockPage->Activate(); });
        registerCommandHandler("FFO", [this](const QString &) { supplierPage->Activate(); });
        Db().ExecScript("INSERT INTO PRO (SERIE, CODE, UN, NOME, MAR, FAM, TIPO, HASSTK) VALUES"
                        " (1, 'ESM1', 'UN', 'Esmalte branco', 1, '', 'P', 1),"
                        " (2, 'VER1', 'UN', 'Verniz mate', 1, '', 'P', 1);");
        TDSTK &stock = session->Stock();
        stock.SelectProduct(1);
        // The first amount is the price of the whole movement, the second the quantity. A positive
        // quantity is an entry and a negative one an exit, so -3 below is listed as 3 under
        // "Saídas".
        stock.AddMovement("", "Inventário inicial", "EUR", M("40"), M("20"), 0, QDate(2025, 1, 2));
        // The link "FAC123" makes this the one movement that comes from a document; the double
        // click and the deletion message depend on it being the second row.
        stock.AddMovement("FAC123", "Factura 123", "EUR", M("6"), M("-3"), 0, QDate(2025, 2, 3));
        stock.AddMovement("", "Acerto", "EUR", M("0"), M("1"), 0, QDate(2025, 3, 4));
    }
    // Takes things down in the reverse of their making. The pages go first because they were built
    // on td and the session's ledger, which would be gone if the pages were left to the fixture's
    // own destruction after the base TearDown.
    void TearDown() override
    {
        stockPage.reset();
        supplierPage.reset();
        products.reset();
        Globals().MainData = nullptr;
        core.reset();
        DoneKTCore();
        logs.reset();
        SessionTest::TearDown();
    }

    // Builds the page on first use and afterwards sends the link to the same one, so consecutive
    // calls within a test also check that the page moves properly from one product to another.
    TSTKForm &StockPage(const QString &link)
    {
        if (!stockPage)
            stockPage = std::make_unique<TSTKForm>(*td, session->Stock());
        core->LinkDirect(link);
        return *stockPage;
    }
    // Reads the values from the page's query in row order, by field name, so a hidden column can
    // be read as well.
    QStringList Listed(const TKTDBISAMParentForm &page, const char *field) const
    {
        QStringList values;
        for (int row = 0; row < page.Query()->rowCount(); ++row)
            values << page.Query()->Value(row, field).toString();
        return values;
    }
    // Reads the stored balance and does not add up the movements, so a posting that wrote just one
    // of the two would show.
    Currency Balance(int product)
    {
        return CurrencyFromSql(Db().SelectValue("SELECT SALDO FROM STKSAL WHERE PRO=?", {product}));
    }

    std::unique_ptr<ScopedLogs> logs;
    std::unique_ptr<TC> core;
    std::unique_ptr<TSTKForm> stockPage;
    std::unique_ptr<TFFOForm> supplierPage;
    std::unique_ptr<TSPRForm> products;
};

// --- the stock page ------------------------------------------------------------------------------

struct ListCase
{
    const char *name;
    const char *link;
    const char *title;
    QStringList descriptions;
};

// The product fixture with a parameter added; WithParamInterface avoids a second ::testing::Test
// base.
class StockListTest : public StockTest, public ::testing::WithParamInterface<ListCase>
{
};

TEST_P(StockListTest, ListsTheProductsMovementsStandingOnTheNewest)
{
    const ListCase &c = GetParam();
    TSTKForm &page = StockPage(c.link);
    EXPECT_EQ(page.GetCaption(), c.title);
    EXPECT_EQ(Listed(page, "DESCR"), c.descriptions);
    // The newest movement is the last row: three movements put the cursor on row 2. An empty list
    // gives -1, which is also the row of an invalid index, so the same expression covers both.
    EXPECT_EQ(page.grid()->currentIndex().row(), int(c.descriptions.size()) - 1);
    EXPECT_TRUE(page.acInsert()->isEnabled());
    EXPECT_TRUE(page.acDelete()->isEnabled());
    EXPECT_FALSE(page.acEdit()->isEnabled());
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n');
}

// The digits at the start of the parameter decide. "0 OR 1=1" gives product 0, which has no name
// and no rows, and "2' OR '1'='1" gives product 2. Were the text put into the SQL, the movements
// of product 1 would be listed.
INSTANTIATE_TEST_SUITE_P(
    Products, StockListTest,
    ::testing::Values(
        ListCase{"WithMovements", "!=STK,PRO=1", "Stocks: Esmalte branco", {"Inventário inicial", "Factura 123", "Acerto"}},
        ListCase{"WithoutMovements", "!=STK,PRO=2", "Stocks: Verniz mate", {}},
        // The parameter is read as a number: text never reaches the statement.
        ListCase{"NotANumber", "\"!=STK\",\"PRO=0 OR 1=1\"", "Stocks: ", {}},
        ListCase{"Quoted", "\"!=STK\",\"PRO=2' OR '1'='1\"", "Stocks: Verniz mate", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StockTest, TheGridShowsAmountsAndHidesTheLink)
{
    TSTKForm &page = StockPage("!=STK,PRO=1");
    QTableView *grid = page.grid();
    QStringList captions;
    // The query has more columns than the user sees, so hidden ones are skipped and the order of
    // the rest is compared too.
    for (int column = 0; column < page.Query()->columnCount(); ++column)
        if (!grid->isColumnHidden(column))
            captions << page.Query()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"Data", "Descrição", "Preço", "MOE", "Entradas", "Saídas"}));
    // Asks the cell's delegate for the text it would draw from the raw value, because the comma
    // and the two decimals come from there. A cell without such a delegate gives an empty string
    // and fails the comparison.
    const auto shown = [&](int row, const char *field) {
        const QModelIndex index = page.Query()->index(row, page.Query()->FieldIndex(field));
        const auto *delegate = qobject_cast<QStyledItemDelegate *>(grid->itemDelegateForIndex(index));
        return delegate ? delegate->displayText(index.data(Qt::EditRole), QLocale()) : QString();
    };
    EXPECT_EQ(shown(0, "PRECO"), "40,00");
    EXPECT_EQ(shown(1, "SAIDA"), "3,00");
    EXPECT_EQ(shown(1, "ENTRADA"), "0,00");
}

TEST_F(StockTest, ADoubleClickOpensTheDocumentOfALinkedMovementOnly)
{
    TSTKForm &page = StockPage("!=STK,PRO=1");
    page.show();
    // The movement without a link comes first, while the pending link is still empty. After the
    // invoice's row had been clicked, an empty link could no longer be expected.
    ClickGridRow(page.grid(), 0, true);
    EXPECT_EQ(core->PendingLink(), "");
    ClickGridRow(page.grid(), 1, true);
    // The stored "FAC123" is taken apart into object FAC and key 123, and the command to edit that
    // document is left pending in the core.
    EXPECT_EQ(core->PendingLink(), "!=edit,obj=FAC,id=123");
}

// The first three characters name the object and the key follows, limited to ten characters: the
// fourteen digits in the last case are cut to "1234567890". A link of blanks counts as no link.
TEST(StockLinkSplit, ObjectAndKeyComeFromTheLinksParts)
{
    struct Case
    {
        const char *link;
        const char *object;
        const char *id;
    } cases[] = {{"", "", ""}, {"   ", "", ""}, {"FAC123", "FAC", "123"}, {"FAC12345678901234", "FAC", "1234567890"}};
    for (const Case &c : cases) {
        const StockLinkTarget target = SplitStockLink(c.link);
        EXPECT_EQ(target.object, c.object) << c.link;
        EXPECT_EQ(target.id, c.id) << c.link;
        EXPECT_EQ(target.IsEmpty(), QString(c.object).isEmpty()) << c.link;
    }
}

// Stock movements are never deleted: "Apagar" says why before asking anything, in the user's terms.
TEST_F(StockTest, MovementsAreNeverDeletedAndTheUserIsToldWhyBeforeAnyQuestion)
{
    const QString manual = "Os movimentos de stock não se apagam. Para corrigir este movimento, lance um movimento em "
                           "sentido contrário.";
    const QString fromDocument = "Os movimentos de stock não se apagam. Este movimento vem de um documento: anule o "
                                 "documento para repor o stock.";
    // The message depends on what is selected: an empty list, a manual movement, one from a
    // document, or no row although the list has some.
    struct Case
    {
        const char *link;
        int row; // the movement chosen; -1: none
        QString message;
    } cases[] = {
        {"!=STK,PRO=2", -1, "Não há movimentos para apagar."},
        {"!=STK,PRO=1", 0, manual},
        {"!=STK,PRO=1", 1, fromDocument},
        {"!=STK,PRO=1", -1, "Os movimentos de stock não se apagam."},
    };
    for (const Case &c : cases) {
        TSTKForm &page = StockPage(c.link);
        // An invalid index takes the selection away, which is needed because the page stands on
        // the newest movement after loading.
        page.grid()->setCurrentIndex(c.row < 0 ? QModelIndex() : page.Query()->index(c.row, 0));
        // The lists collect over the whole test and the cases share one fixture, so they are
        // emptied before the action.
        messages.clear();
        questions.clear();
        handled.clear();
        // If a question did appear it would be answered with yes, so a deletion hidden behind it
        // would go through and show in the final count.
        answerYes = true;
        page.acDelete()->trigger();
        EXPECT_EQ(messages, QStringList{c.message}) << c.link << " " << c.row;
        EXPECT_TRUE(questions.isEmpty()) << c.link << " " << c.row;
        EXPECT_TRUE(handled.isEmpty()) << c.link << " " << c.row;
    }
    // After four attempts the three movements from SetUp are still there.
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM STK WHERE PRO=1").toInt(), 3);
}

TEST_F(StockTest, TheExportWritesTheShownColumns)
{
    TSTKForm &page = StockPage("!=STK,PRO=1");
    const QString path = SandboxDir() + "/stocks.xlsx";
    FileDialogServices dialogs;
    // Answers the save dialog with a fixed path in the sandbox, so the export runs without a user.
    dialogs.chooseSave = [&](const QString &, const QString &, const QString &, const QString &) { return path; };
    SetFileDialogServices(dialogs);
    answerYes = false;
    page.acExportExcel()->trigger();
    // The desktop's dialogs are put back right after the export, before an ASSERT could leave the
    // test, because the replacement refers to a local variable.
    SetFileDialogServices(FileDialogServices::Desktop());
    EXPECT_EQ(questions, QStringList{"Quer abrir o ficheiro exportado?"});
    QString errors;
    const QStringList rows = XlsxRows(path, &errors);
    // One heading row and three movements. The test stops on another count, since the next lines
    // index into the list.
    ASSERT_EQ(rows.size(), 4) << errors;
    EXPECT_EQ(rows[0], "Data|Descrição|Preço|MOE|Entradas|Saídas");
    EXPECT_TRUE(rows[2].contains("|Factura 123|n:6|EUR|n:0|n:3")) << rows[2];
}

// --- a new movement --------------------------------------------------------------------------------

struct PostCase
{
    const char *name;
    bool exit;
    const char *quantity;
    const char *unitPrice;
    // Empty when the movement is to be accepted; otherwise the exact text that
    // PostNewStockMovement must return.
    QString refusal;
    // The stored movement: ENTRADA|SAIDA|PRECO|PRECUNIT; and the balance's change.
    const char *stored;
    // Signed, so an exit of five is "-5".
    const char *balanceChange;
};

class StockPostTest : public StockTest, public ::testing::WithParamInterface<PostCase>
{
};

// Posts one movement to the product that has none, so whatever is found in STK afterwards came
// from this call.
TEST_P(StockPostTest, StoresTheMovementAndMovesTheBalance)
{
    const PostCase &c = GetParam();
    const Currency before = Balance(2);
    NewStockMovement m;
    m.product = 2;
    m.exit = c.exit;
    m.date = QDate(2025, 3, 9);
    m.description = "Manual";
    m.quantity = M(c.quantity);
    m.unitPrice = M(c.unitPrice);
    // A refusal comes back as text and not as an exception; an empty text means that the movement
    // was written.
    EXPECT_EQ(PostNewStockMovement(Db(), session->Stock(), m), c.refusal);
    const QList<QVariantList> rows =
        Db().Select("SELECT ENTRADA, SAIDA, PRECO, PRECUNIT, DATA, LINK, ENT, MOE FROM STK WHERE PRO=2");
    if (!c.refusal.isEmpty()) {
        EXPECT_TRUE(rows.isEmpty());
        return;
    }
    ASSERT_EQ(rows.size(), 1);
    QStringList amounts;
    // The first four columns are joined in the order of the SELECT, which must match the order in
    // the expected string.
    for (int i = 0; i < 4; ++i)
        amounts << CurrencyFromSql(rows[0][i]).toString();
    EXPECT_EQ(amounts.join('|'), c.stored);
    EXPECT_EQ(rows[0][4].toString(), "2025-03-09");
    // A manual movement has no link, belongs to entity 0 and is in euros, although the test sets
    // none of the three.
    EXPECT_EQ(rows[0][5].toString(), "");
    EXPECT_EQ(rows[0][6].toInt(), 0);
    EXPECT_EQ(rows[0][7].toString(), "EUR");
    EXPECT_EQ(Balance(2) - before, M(c.balanceChange));
}

// The unit price is multiplied out to the movement's price: 5 x 2.00 = 10 and 2.5 x 1.1 = 2.75. A
// price of zero is accepted but a quantity of zero is not. The direction comes from the exit flag
// alone, so a negative quantity is refused even for an exit.
INSTANTIATE_TEST_SUITE_P(
    Movements, StockPostTest,
    ::testing::Values(
        PostCase{"ExitOfFiveAtTwo", true, "5", "2.00", "", "0.0000|5.0000|10.0000|2.0000", "-5"},
        PostCase{"EntryWithoutPrice", false, "3", "0", "", "3.0000|0.0000|0.0000|0.0000", "3"},
        PostCase{"FractionalEntry", false, "2.5", "1.1", "", "2.5000|0.0000|2.7500|1.1000", "2.5"},
        PostCase{"ZeroQuantity", false, "0", "2", "Erro: A quantidade tem de ser maior que zero.", "", "0"},
        PostCase{"NegativeQuantity", true, "-2", "2", "Erro: A quantidade tem de ser maior que zero.", "", "0"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StockTest, AFailedWriteLeavesNeitherTheMovementNorTheBalance)
{
    // A product without a balance row: it is created in the same transaction.
    Db().Exec("INSERT INTO PRO (SERIE, CODE, UN, NOME, MAR, FAM, TIPO) VALUES (7, 'NOVO', 'UN', 'Novo', 1, '', 'P')");
    // One trigger breaks the insertion of the movement, the other the update of the balance.
    // Whichever write comes first, one of the two passes fails after the other table has been
    // touched, and that earlier write must be undone too.
    for (const char *trigger : {"CREATE TRIGGER FAIL BEFORE INSERT ON STK BEGIN SELECT RAISE(ABORT, 'disco cheio'); END",
                                "CREATE TRIGGER FAIL BEFORE UPDATE ON STKSAL BEGIN SELECT RAISE(ABORT, 'disco cheio'); END"}) {
        Db().Exec(trigger);
        NewStockMovement m;
        m.product = 7;
        m.quantity = M("4");
        m.date = QDate(2025, 3, 9);
        EXPECT_TRUE(ExceptionText([&] { PostNewStockMovement(Db(), session->Stock(), m); }).contains("disco cheio"))
            << trigger;
        // In SQLite, RAISE(ABORT) undoes its own statement and leaves the transaction open, so the
        // posting has to roll back by itself. A transaction left open would also take in the
        // statements that follow.
        EXPECT_FALSE(Db().InTransaction());
        EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM STK WHERE PRO=7").toInt(), 0) << trigger;
        EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM STKSAL WHERE PRO=7").toInt(), 0) << trigger;
        // Both triggers have the same name, so the first must go before the second can be created.
        Db().Exec("DROP TRIGGER FAIL");
    }
}

TEST_F(StockTest, AMovementAddedInTheDialogIsListedAndMovesTheBalance)
{
    TSTKForm &page = StockPage("!=STK,PRO=1");
    page.show();
    const Currency before = Balance(1);
    QStringList seen;
    // The steps are registered before acInsert is triggered, because the trigger does not return
    // until the modal dialog has closed.
    WhenModalShows<TSTKNewForm>([&](TSTKNewForm *dialog) {
        seen << dialog->windowTitle() << dialog->Produto()->text();
        EXPECT_TRUE(dialog->Entrada()->isChecked());
        EXPECT_EQ(dialog->Data()->date(), now.date());
        // Refused first: the dialog stays.
        dialog->Saida()->setChecked(true);
        // The quantity has not been filled in yet, so this click is refused with the message
        // checked below and the dialog must remain open for the second attempt.
        dialog->Lancar()->click();
        seen << (dialog->isVisible() ? "still open" : "closed");
        dialog->Descricao()->setText("Quebra");
        // Five units at 2 give the exit of 5 and the price of 10 that are read back from the list
        // below.
        dialog->Quantidade()->setValue(5);
        dialog->PrecoUnitario()->setValue(2);
        dialog->grab().save(ArtifactPath("stock-new-movement.png"));
        dialog->Lancar()->click();
    });
    page.acInsert()->trigger();
    EXPECT_EQ(seen, (QStringList{"Stocks: Novo movimento", "ESM1: Esmalte branco", "still open"}));
    EXPECT_EQ(messages, QStringList{"Erro: A quantidade tem de ser maior que zero."});
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n');
    EXPECT_EQ(Balance(1) - before, M("-5"));

    page.acRefresh()->trigger();
    EXPECT_EQ(Listed(page, "DESCR").last(), "Quebra");
    // Row 3 is the new movement, after the three from SetUp. The cursor is expected to follow it
    // there after the refresh.
    EXPECT_EQ(CurrencyFromSql(page.Query()->Value(3, "SAIDA")), M("5"));
    EXPECT_EQ(CurrencyFromSql(page.Query()->Value(3, "PRECO")), M("10"));
    EXPECT_EQ(page.grid()->currentIndex().row(), 3);
    page.ContentPanel()->resize(900, 300);
    page.ContentPanel()->grab().save(ArtifactPath("stock-page.png"));
}

// What a posting writes shows in the open stock and product lists without "Actualizar"; a list
// that is not shown reads again when it is shown next.
TEST_F(StockTest, OpenListsFollowThePostingsWithoutActualizar)
{
    TSTKForm &page = StockPage("!=STK,PRO=1");
    page.show();
    products = std::make_unique<TSPRForm>(*td, true);
    products->show();
    // Finds the product by its code, so the order of the list does not matter. If it is not
    // listed, the result is -999, a balance that nothing in this test produces.
    const auto productBalance = [this] {
        for (int row = 0; row < products->Query()->rowCount(); ++row)
            if (products->Query()->Value(row, "CODE").toString() == "ESM1")
                return CurrencyFromSql(products->Query()->Value(row, "SALDO"));
        return M("-999");
    };
    const auto post = [this](const QString &link, const QString &text) {
        // As posting does: the ledger writes inside the document's transaction.
        SqlTransaction posting(Db());
        session->Stock().SelectProduct(1);
        session->Stock().AddMovement(link, text, "EUR", M("6"), M("-2"), 0, now.date());
        posting.Commit();
    };
    post("FAC124", "Factura 124");
    // Lets pending events run before the lists are read, as would happen in the running program
    // once the posting returns.
    QCoreApplication::processEvents();
    EXPECT_EQ(Listed(page, "DESCR").last(), "Factura 124");
    // Two units out of 18 leave 16, and the product list must agree with the stored balance
    // without having been told to refresh.
    EXPECT_EQ(productBalance(), Balance(1));

    // From here on the stock page is hidden while the product list stays open, so the second
    // posting must reach one and not yet the other.
    page.hide();
    post("FAC125", "Factura 125");
    QCoreApplication::processEvents();
    EXPECT_EQ(Listed(page, "DESCR").last(), "Factura 124"); // not shown: not read
    // Sending the link again activates the same page, and that is when it catches up with the
    // posting it missed.
    StockPage("!=STK,PRO=1");
    EXPECT_EQ(Listed(page, "DESCR").last(), "Factura 125");
    EXPECT_EQ(productBalance(), Balance(1));
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n');
}

TEST_F(StockTest, CancellingTheDialogPostsNothing)
{
    WhenModalShows<TSTKNewForm>([](TSTKNewForm *dialog) {
        // A valid quantity is filled in first, so it is the cancelling, and not a refusal for
        // zero, that keeps the movement from being written.
        dialog->Quantidade()->setValue(5);
        dialog->Cancelar()->click();
    });
    // Opens the dialog directly for product 2, without a stock page behind it.
    ShowNewStockMovement(*td, session->Stock(), 2);
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM STK WHERE PRO=2").toInt(), 0);
}

TEST_F(StockTest, TheProductsPageOpensTheDialogOnItsProductOnceGivenTheLedger)
{
    products = std::make_unique<TSPRForm>(*td, true);
    // The page can be built without a ledger, and then it has nothing to post to, so the action
    // stays disabled until SetStockLedger is called.
    EXPECT_FALSE(products->InserirMovimento()->isEnabled());
    products->SetStockLedger(&session->Stock());
    ASSERT_TRUE(products->InserirMovimento()->isEnabled());
    // Listed by name: "Verniz mate" is the second row.
    products->grid()->setCurrentIndex(products->Query()->index(1, 0));
    QString shown;
    // The dialog names the product it was opened for, which shows that the page passed on its
    // selected row and not the first one.
    WhenModalShows<TSTKNewForm>([&](TSTKNewForm *dialog) {
        shown = dialog->Produto()->text();
        dialog->Quantidade()->setValue(2);
        dialog->Lancar()->click();
    });
    products->InserirMovimento()->trigger();
    EXPECT_EQ(shown, "VER1: Verniz mate");
    // Entry is the dialog's default direction, so two units raise the balance from nothing to 2.
    EXPECT_EQ(Balance(2), M("2"));
}

// --- supplier documents ----------------------------------------------------------------------------

TEST_F(StockTest, SupplierDocumentsAreListedForTheEntityReadAsANumber)
{
    const int supplier = AddEntity("Fornecedora Lda");
    // One document belongs to entity 0. It is there to show what happens to text that is not a
    // number: such a parameter reads as 0 and lists this document alone.
    Db().Exec("INSERT INTO FFO (ENT, TIPO, NUMERO, DT, TOTAL, MOEDA) VALUES (?, 'FT', 'F-1', '2025-01-05', 123.4, "
              "'EUR'), (0, 'FT', 'SEM-ENT', '2025-01-06', 1, 'EUR'), (?, 'PG', 'P-1', '2025-02-01', 50, 'EUR')",
              {supplier, supplier});
    // Must exist before the first link below, because the "FFO" handler uses supplierPage without
    // testing it.
    supplierPage = std::make_unique<TFFOForm>(*td);
    struct Case
    {
        QString ent;
        QString title;
        QStringList numbers;
    } cases[] = {
        {QString::number(supplier), "Fornecedor: Fornecedora Lda", {"F-1", "P-1"}},
        {"abc", "Fornecedor: ", {"SEM-ENT"}},
        {"0) OR (1=1", "Fornecedor: ", {"SEM-ENT"}},
    };
    // "0) OR (1=1" would close a bracket in the SQL and list the three documents if it were
    // inserted as text. Read as a number it is 0, just like "abc", and the caption stays without a
    // name because entity 0 has none.
    for (const Case &c : cases) {
        core->LinkDirect("\"!=FFO\",\"ent=" + c.ent + "\"");
        EXPECT_EQ(supplierPage->GetCaption(), c.title) << c.ent;
        EXPECT_EQ(Listed(*supplierPage, "NUMERO"), c.numbers) << c.ent;
    }
    // This list is for consulting: the insert action is not offered at all and the edit action is
    // disabled.
    EXPECT_FALSE(supplierPage->acInsert()->isVisible());
    EXPECT_FALSE(supplierPage->acEdit()->isEnabled());
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n');
}

} // namespace
