// What the windows read on a company of thousands of documents and entities: opening, changing tab
// and coming back read a page or two through an index, never the whole table, however large it is
// (counts of statements and rows, never times).
#include "datasetmodel.h"
#include "entform.h"
#include "facform.h"
#include "ktconfig.h"
#include "ktcore.h"
#include "kthistory.h"
#include "sessionfixture.h"
#include "sqlreads.h"
#include "statementbuilder.h"
#include "companysession.h"

#include <QApplication>
#include <algorithm>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>

using namespace tolmar;
using namespace tolmar::test;

namespace {

constexpr int kEntities = 3000;
constexpr int kDocuments = 6000;
// A step that reads a page or two, with the looked-up names of their entities, stays well below
// these; a step that reads the whole view does not.
constexpr int kStepRows = 600;
constexpr int kStepStatements = 150;
// The rows a grid reads at a time.
constexpr int kPage = 64;

// The statements of a report that contain a text, and the rows they read.
struct Reads
{
    int statements = 0;
    qint64 rows = 0;
};
Reads ReadsOf(const SqlReads &reads, const QString &part)
{
    Reads found;
    for (const QString &line : reads.Report().split('\n')) {
        if (!line.contains(part))
            continue;
        ++found.statements;
        found.rows += line.section(QLatin1Char(' '), 0, 0).toLongLong(); // "<n> rows, ..."
    }
    return found;
}
Reads ReadsOn(const SqlReads &reads, const char *table)
{
    return ReadsOf(reads, QStringLiteral("FROM \"%1\"").arg(QLatin1String(table)));
}
// Entity names looked up one at a time: the current record's, not a page's.
int NamesOneByOne(const SqlReads &reads)
{
    return ReadsOf(reads, QStringLiteral("FROM \"ENT\" WHERE \"Serie\" = ?")).statements;
}

class WindowReadsTest : public ListPageSessionTest
{
protected:
    void SetUp() override
    {
        ListPageSessionTest::SetUp();
        Db().Exec("DELETE FROM ENT");
        // Entities 1..N, one in three also a supplier; documents spread over them, a type in ten
        // a receipt, every document posted, dated in the last two years.
        Db().Exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO ENT (Serie, Nome, Contacto, Moeda, CodPais, ROLES, Contrib) "
                          "SELECT i, 'Entidade ' || (%1 - i), 'Contacto ' || i, 'EUR', '054400', "
                          "CASE WHEN i % 3 = 0 THEN '[CL][FO]' ELSE '[CL]' END, 500000000 + i FROM n")
                      .arg(kEntities));
        Db().Exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO FAC (Entidade, Tipo, Numero, SUFIXO, ANO, Data, Expira, Lancado, Total, Saldo, "
                          "Moeda, MOESALDO) "
                          "SELECT 1 + (i * 7) % %2, CASE WHEN i % 10 = 0 THEN 'RC' ELSE 'FT' END, i, 'A', '2025', "
                          "date('2025-03-10', '-' || (i % 700) || ' days'), date('2025-03-10', '-' || (i % 90) || ' days'), "
                          "1, 100 + i % 50, i % 3, 'EUR', 'EUR' FROM n")
                      .arg(kDocuments)
                      .arg(kEntities));
        td->EntTable().Refresh();
    }
    void TearDown() override
    {
        facPage.reset();
        entPage.reset();
        ListPageSessionTest::TearDown();
    }

    // What the main window does on a link to the documents window.
    void OpenDocuments(const QString &link)
    {
        History().Navigate(link);
        if (!facPage)
            facPage = std::make_unique<TFACForm>(*td, &store);
        else
            facPage->Deactivate();
        facPage->Activate();
    }
    static QString EntLink(int entity) { return "\"!=FAC\",\"ENT=" + QString::number(entity) + "\""; }

    // Paints every row the grid holds, as a grid shows them.
    static void PaintHeld(TDataSetModel *model)
    {
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                model->data(model->index(row, column));
    }

    // A step reads a page or two in order: no sort, no whole view.
    static void ExpectPaged(const SqlReads &reads, const char *step)
    {
        EXPECT_LT(reads.RowsReturned(), kStepRows) << step << "\n" << reads.Report().toStdString();
        EXPECT_LT(reads.Statements(), kStepStatements) << step << "\n" << reads.Report().toStdString();
        EXPECT_LT(reads.ScanSteps(), kStepRows) << step << "\n" << reads.Report().toStdString();
        EXPECT_EQ(reads.Sorts(), 0) << step << "\n" << reads.Report().toStdString();
    }
    // The names of a page's entities come by one read for the page.
    static void ExpectNamesByPage(const SqlReads &reads, const char *step)
    {
        EXPECT_LE(NamesOneByOne(reads), 2) << step << "\n" << reads.Report().toStdString();
    }

    int Shown(int row, const char *field) const { return facPage->GridModel()->Value(row, field).toInt(); }

    TKTConfig store;
    std::unique_ptr<TFACForm> facPage;
    std::unique_ptr<Tentform> entPage;
};

} // namespace

TEST_F(WindowReadsTest, TheDocumentsWindowReadsAPageForEachTabAndOnTheWayBack)
{
    TDataSetModel *model = nullptr;
    {
        SqlReads reads(Db());
        OpenDocuments("!=FAC");
        model = facPage->GridModel();
        PaintHeld(model);
        ExpectPaged(reads, "opening");
        ExpectNamesByPage(reads, "opening");
    }
    ASSERT_GT(model->rowCount(), 0);
    EXPECT_EQ(Shown(model->CurrentRow(), "Serie"), kDocuments) << "on the last document";
    // Each row shows its own entity's name.
    for (const int row : {0, model->CurrentRow() / 2, model->CurrentRow()}) {
        const int owner = Shown(row, "Entidade");
        EXPECT_EQ(model->data(model->index(row, model->ColumnOfField("_Entidade"))).toString(),
                  QString("Entidade %1").arg(kEntities - owner)) << row;
    }

    const int entity = 1 + (kDocuments * 7) % kEntities; // the entity of the last document
    {
        SqlReads reads(Db());
        OpenDocuments(EntLink(entity));
        PaintHeld(model);
        ExpectPaged(reads, "the entity's tab");
        ExpectNamesByPage(reads, "the entity's tab");
    }
    for (int row = 0; row < model->rowCount(); ++row)
        ASSERT_EQ(Shown(row, "Entidade"), entity);
    EXPECT_EQ(facPage->Documents().FieldByName("Entidade")->AsInteger(), entity);

    {
        SqlReads reads(Db());
        facPage->TypeTabs()->setCurrentIndex(2); // "Recibos"
        PaintHeld(model);
        ExpectPaged(reads, "a type tab on the entity's tab");
        ExpectNamesByPage(reads, "a type tab on the entity's tab");
    }
    {
        SqlReads reads(Db());
        facPage->TabControl1()->setCurrentIndex(0); // back to "Tudo", receipts only
        PaintHeld(model);
        ExpectPaged(reads, "a type tab on Tudo");
        ExpectNamesByPage(reads, "a type tab on Tudo");
    }
    ASSERT_GT(model->rowCount(), 0);
    EXPECT_EQ(Shown(model->CurrentRow(), "Serie"), kDocuments) << "the last receipt";
    for (int row = 0; row < model->rowCount(); ++row)
        ASSERT_EQ(model->Value(row, "Tipo").toString(), "RC");

    {
        SqlReads reads(Db());
        facPage->TypeTabs()->setCurrentIndex(0);
        PaintHeld(model);
        ExpectPaged(reads, "back to every document");
        ExpectNamesByPage(reads, "back to every document");
    }
    EXPECT_EQ(Shown(model->CurrentRow(), "Serie"), kDocuments);
    EXPECT_TRUE(handled.isEmpty()) << handled.join("\n").toStdString();
}

// A tab change reopens the view once, and the grid's amounts read the currencies once, not for
// every row painted.
TEST_F(WindowReadsTest, ATabChangeIsOneViewAndTheAmountsReadTheCurrenciesOnce)
{
    OpenDocuments("!=FAC");
    TDataSetModel *model = facPage->GridModel();
    SqlReads reads(Db());
    facPage->TypeTabs()->setCurrentIndex(1);
    PaintHeld(model);
    PaintHeld(model);
    const QStringList statements = reads.Report().split('\n');
    const auto count = [&statements](const char *part) {
        return std::count_if(statements.cbegin(), statements.cend(), [part](const QString &s) { return s.contains(part); });
    };
    EXPECT_LE(count("FROM MOE"), 2) << reads.Report().toStdString();
    // One page at the end: the last record and the page before it.
    EXPECT_LE(count("FROM \"FAC\""), 3) << reads.Report().toStdString();
    EXPECT_EQ(model->data(model->index(model->CurrentRow(), model->ColumnOfField("_Total"))).toString(),
              td->FormatAmountWithCode("EUR", Currency(100 + (kDocuments - 1) % 50))); // the last invoice
}

// Scrolling from the last document back to the first reads each page once, and the grid holds a
// bounded run of rows whatever the distance.
TEST_F(WindowReadsTest, ScrollingBackToTheFirstDocumentReadsEachPageOnce)
{
    OpenDocuments("!=FAC");
    TDataSetModel *model = facPage->GridModel();
    QTableView *grid = facPage->grid2();
    facPage->resize(1000, 400);
    facPage->ContentPanel()->resize(1000, 400);
    facPage->show();
    QApplication::processEvents();

    SqlReads reads(Db());
    int maxHeld = 0;
    int steps = 0;
    while (model->Value(0, "Serie").toInt() != 1 && steps < kDocuments) {
        grid->verticalScrollBar()->setValue(0);
        grid->scrollToTop();
        QApplication::processEvents();
        maxHeld = qMax(maxHeld, model->rowCount());
        ++steps;
    }
    ASSERT_EQ(model->Value(0, "Serie").toInt(), 1) << "the first document came after " << steps << " steps";
    EXPECT_LE(maxHeld, 1100) << "the grid held every row it passed";
    EXPECT_LT(ReadsOn(reads, "FAC").rows, kDocuments + 1200) << "a page read more than once";
    // A page is one read, and the names of its entities not yet known one more: each name once.
    const int pages = kDocuments / kPage + 2;
    EXPECT_LE(ReadsOn(reads, "FAC").statements, pages) << reads.Report().toStdString();
    EXPECT_LE(ReadsOn(reads, "ENT").statements, pages) << reads.Report().toStdString();
    EXPECT_LE(ReadsOn(reads, "ENT").rows, kEntities + kPage) << reads.Report().toStdString();
    EXPECT_LE(NamesOneByOne(reads), 2) << reads.Report().toStdString();
    EXPECT_LT(reads.ScanSteps(), kDocuments + 1200);
    EXPECT_EQ(reads.Sorts(), 0);
    // Still in step with the dataset, which stayed on the last document.
    EXPECT_EQ(facPage->Documents().FieldByName("Serie")->AsInteger(), kDocuments);
    EXPECT_TRUE(handled.isEmpty()) << handled.join("\n").toStdString();
}

TEST_F(WindowReadsTest, TheEntityListReadsAPageForEachTabAndOrder)
{
    {
        SqlReads reads(Db());
        entPage = std::make_unique<Tentform>(*td, &store);
        entPage->Activate();
        PaintHeld(entPage->GridModel());
        ExpectPaged(reads, "opening");
        ExpectNamesByPage(reads, "opening");
    }
    TDataSet &ent = *entPage->GridModel()->DataSet();
    ASSERT_TRUE(ent.Locate("Serie", 1500));
    QApplication::processEvents();
    {
        SqlReads reads(Db());
        entPage->Nome()->setChecked(true);
        PaintHeld(entPage->GridModel());
        ExpectPaged(reads, "sorting by name");
    }
    EXPECT_EQ(ent.FieldByName("Serie")->AsInteger(), 1500) << "the entity stays current";
    TDataSetModel *model = entPage->GridModel();
    EXPECT_EQ(model->Value(model->CurrentRow(), "Serie").toInt(), 1500);
    {
        SqlReads reads(Db());
        entPage->Numero()->setChecked(true);
        PaintHeld(entPage->GridModel());
        ExpectPaged(reads, "and back by number");
    }
    EXPECT_EQ(model->Value(model->CurrentRow(), "Serie").toInt(), 1500);
    {
        SqlReads reads(Db());
        entPage->TabControl1()->setCurrentIndex(entPage->TabList().indexOf("FO=Fornecedor"));
        PaintHeld(entPage->GridModel());
        // The role is a substring of ROLES: the page of suppliers is found by stepping over the
        // entities in order, a bounded number of them.
        EXPECT_LT(reads.RowsReturned(), kStepRows) << reads.Report().toStdString();
        EXPECT_LT(reads.Statements(), kStepStatements) << reads.Report().toStdString();
        EXPECT_EQ(reads.Sorts(), 0) << reads.Report().toStdString();
    }
    EXPECT_TRUE(handled.isEmpty()) << handled.join("\n").toStdString();
}

// An entity's documents, for its tab or its unpaid invoices, are found through the index on the
// entity number: the queries compare it as a number.
TEST_F(WindowReadsTest, AnEntitysDocumentsAreFoundThroughTheIndex)
{
    const QList<QVariantList> plan = Db().Select(
        "EXPLAIN QUERY PLAN SELECT Serie FROM FAC WHERE Entidade = ? AND IFNULL(Lancado, 0) <> 0 ORDER BY Serie", {7});
    QStringList details;
    for (const QVariantList &row : plan)
        details << row.last().toString();
    EXPECT_TRUE(details.join(' ').contains("FAC_porEntidade")) << details.join('\n').toStdString();

    SqlReads reads(Db());
    const int count = Db().SelectValue("SELECT COUNT(*) FROM FAC WHERE Entidade = ?", {7}).toInt();
    EXPECT_GT(count, 0);
    EXPECT_EQ(reads.ScanSteps(), 0) << reads.Report().toStdString();
    EXPECT_EQ(reads.Sorts(), 0) << reads.Report().toStdString();
}

// The statement of one client for one month reads that month's movements and one answer about
// what came before, through the ledger's key: not every entity, not the client's whole history.
TEST_F(WindowReadsTest, TheStatementOfOneClientForOneMonthReadsThatMonth)
{
    const int client = 7;
    // Two years of the client's movements, a few a day, and as many of other clients.
    Db().Exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                      "INSERT INTO CCO (PARENT, TIPO, MOE, DT, DESCR, DEBITO, CREDITO, SALDO) "
                      "SELECT 'ENT' || CASE WHEN i % 2 = 0 THEN %2 ELSE 1 + i % 50 END, 'CL', 'EUR', "
                      "date('2023-03-10', '+' || (i / 8) || ' days'), 'FT ' || i, 10, 0, i * 10 FROM n")
                  .arg(2 * kDocuments)
                  .arg(client));
    StatementOptions options;
    options.ent1 = options.ent2 = client;
    options.data1 = QDate(2024, 6, 1);
    options.data2 = QDate(2024, 6, 30);
    options.type = "CL";
    QList<StatementRow> printed;
    StatementRunHooks hooks;
    hooks.print = [&printed](const StatementEntity &, const QList<StatementRow> &rows) { printed = rows; };

    SqlReads reads(Db());
    const StatementRunResult result = RunStatements(Db(), session->Accounts(), options, hooks);
    EXPECT_EQ(result.printed, 1);
    const int inMonth = Db().SelectValue("SELECT COUNT(*) FROM CCO WHERE PARENT = ? AND DT BETWEEN '2024-06-01' AND '2024-06-30'",
                                         {"ENT" + QString::number(client)}).toInt();
    ASSERT_GT(inMonth, 0);
    ASSERT_EQ(printed.size(), inMonth + 1);
    EXPECT_EQ(printed.first().nome, "(saldo anterior)");
    EXPECT_EQ(printed.first().saldo, printed.at(1).saldo - printed.at(1).debito + printed.at(1).credito);
    // The month, the entity and the account's balance: a few statements, the month's rows.
    EXPECT_LT(reads.Statements(), 12) << reads.Report().toStdString();
    EXPECT_LT(reads.RowsReturned(), inMonth + 20) << reads.Report().toStdString();
    EXPECT_EQ(reads.ScanSteps(), 0) << reads.Report().toStdString();
    EXPECT_EQ(reads.Sorts(), 0) << reads.Report().toStdString();
}
