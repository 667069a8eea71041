// Grids over datasets: rows read where the grid looks, texts as lists show them, and the current
// record kept in step with the view's current row.
#include "boundtables.h"
#include "datasetmodel.h"
#include "datasource.h"
#include "prompter.h"
#include "sandbox.h"
#include "sqlreads.h"

#include <QApplication>
#include <algorithm>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTableView>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Each test body runs on a fresh fixture. The members are built in this order and destroyed in
// reverse, so the model goes before the source it points at, the source before the dataset, and
// the dataset before the store.
template <typename Store>
class DataSetModelTest : public ::testing::Test
{
protected:
    Store store;
    std::unique_ptr<TDataSet> ds = store.Make();
    TDataSource source{ds.get()};
    TDataSetModel model{&source};

    void SetUp() override
    {
        // The three records differ on purpose: an amount with four decimals, a zero amount beside
        // a missing date and group, and a negative group. First() puts the cursor back on row 0,
        // where the tests expect to start.
        ds->Open();
        AddRecord(*ds, "ana", "1234.5678", QDate(2024, 2, 29), true, 7);
        AddRecord(*ds, "bruno", "0", QDate(), false, QVariant());
        AddRecord(*ds, "carla", "", QDate(2023, 1, 2), false, -3);
        ds->First();
    }
    // Goes through data() as a view does. An invalid variant turns into an empty string here, so a
    // test that must tell "no value" from "blank text" has to call data() itself.
    QString Text(int row, int column, int role = Qt::DisplayRole) { return model.data(model.index(row, column), role).toString(); }
};

using Stores = ::testing::Types<SqlBoundStore, MemBoundStore>;
// Runs every TYPED_TEST below once per store, so an expectation has to hold for both the SQL and
// the memory dataset.
TYPED_TEST_SUITE(DataSetModelTest, Stores);

TYPED_TEST(DataSetModelTest, ColumnsCaptionsAndTexts)
{
    // The base class depends on the template parameter, so its members are not found by bare name.
    // The local reference saves writing this-> at each use.
    TDataSetModel &model = this->model;
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 8); // every field
    // With no columns chosen, the caption is the field's own name.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "NOME");

    // Two captions for six columns: the rest fall back to the column name. SetCaption finds DATA
    // through "data", so the match ignores case, and NADA keeps its place with blank cells.
    model.SetColumns({"NOME", "VALOR", "DATA", "ACTIVO", "GRUPO", "NADA"}, {"Nome", "Valor"});
    model.SetCaption("data", "Data");
    ASSERT_EQ(model.columnCount(), 6);
    QStringList captions;
    for (int c = 0; c < model.columnCount(); ++c)
        captions << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, QStringList({"Nome", "Valor", "Data", "ACTIVO", "GRUPO", "NADA"}));

    // Display texts are rounded and localised: 1234.5678 shows as 1.234,57 and zero as 0,00, while
    // a missing date or group stays blank. Column 3 has no text because its value is shown as a
    // check mark.
    const struct
    {
        int row, column;
        const char *text;
    } texts[] = {
        {0, 0, "ana"}, {0, 1, "1.234,57"}, {1, 1, "0,00"}, {2, 1, ""},   {0, 2, "2024/02/29"},
        {1, 2, ""},    {0, 3, ""},         {0, 4, "7"},    {1, 4, ""},   {2, 4, "-3"},
        {0, 5, ""},
    };
    for (const auto &t : texts)
        EXPECT_EQ(this->Text(t.row, t.column), t.text) << t.row << "," << t.column;
    EXPECT_EQ(model.data(model.index(0, 3), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(1, 3), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Other columns must give an invalid variant for this role, since Qt views draw a check box
    // wherever a valid one comes back.
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::CheckStateRole).isValid());
    // The edit role hands out the typed value with all four decimals, not the rounded text shown
    // in the cell.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole).value<Currency>(), Currency::fromString("1234.5678"));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::EditRole).toDate(), QDate(2024, 2, 29));
    const auto alignment = [&](int column) { return model.data(model.index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>(); };
    EXPECT_TRUE(alignment(1) & Qt::AlignRight);
    EXPECT_TRUE(alignment(4) & Qt::AlignRight);
    EXPECT_FALSE(alignment(0) & Qt::AlignRight);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    // A page's own text, which may look at the record's other values.
    model.SetDisplayFormat("VALOR", [&model](const QVariant &value, int row) {
        // The function gets the raw value and the model row, and fetches NOME of that same row
        // through Value(), whatever record is current. Its text replaces the usual one, so the
        // amount appears unrounded as 1234.5678, and an invalid value becomes "-".
        return model.Value(row, "NOME").toString() + ":" + (value.isValid() ? value.value<Currency>().toString() : "-");
    });
    EXPECT_EQ(this->Text(0, 1), "ana:1234.5678");
    EXPECT_EQ(this->Text(2, 1), "carla:-");
    EXPECT_EQ(this->ds->Position(), 0); // reading rows never moves the dataset
}

TYPED_TEST(DataSetModelTest, FollowsTheDataSet)
{
    TDataSet &ds = *this->ds;
    TDataSetModel &model = this->model;
    model.SetColumns({"NOME", "VALOR"});
    int resets = 0;
    QList<int> changedRows, currentRows;
    // Connected after SetColumns, so the counters start with what the dataset itself causes.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Keeps just the first row of the changed range, which is enough to see that the edited row
    // was reported.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from) { changedRows << from.row(); });
    QObject::connect(&model, &TDataSetModel::CurrentRowChanged, [&](int row) { currentRows << row; });

    // A plain move is announced once through CurrentRowChanged and must not reset the model,
    // because a reset would make an attached view drop its selection and current index.
    ds.Next();
    EXPECT_EQ(model.CurrentRow(), 1);
    EXPECT_EQ(currentRows, QList<int>{1});
    EXPECT_EQ(resets, 0);

    // Cleared so that what follows can come from the edit alone. The last entry is checked rather
    // than the count, as Edit() and the assignment may both report the row.
    changedRows.clear();
    ds.Edit();
    ds.FieldByName("VALOR")->SetAsCurrency(Currency(5));
    ASSERT_FALSE(changedRows.isEmpty());
    EXPECT_EQ(changedRows.last(), 1);
    EXPECT_EQ(this->Text(1, 1), "5,00"); // the pending value shows on the current row
    ds.Cancel();
    EXPECT_EQ(this->Text(1, 1), "0,00");

    AddRecord(ds, "duarte", "1", QDate(), false, 1);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.rowCount(), 4);
    // Compared with the dataset's own position instead of a fixed number, then confirmed by name,
    // so the test does not depend on where the new record is placed.
    EXPECT_EQ(model.CurrentRow(), ds.Position());
    EXPECT_EQ(this->Text(model.CurrentRow(), 0), "duarte");

    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
    // -1 stands for no current row, which callers must check before building an index from it.
    EXPECT_EQ(model.CurrentRow(), -1);
    EXPECT_EQ(model.columnCount(), 2); // chosen columns stay
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
    ds.Open();
    EXPECT_EQ(model.rowCount(), 4);

    // Another dataset behind the source.
    auto other = this->store.Make();
    // Just the memory store's run takes this branch. The switch is made on the source, and the
    // model follows without being told directly.
    if constexpr (std::is_same_v<TypeParam, MemBoundStore>) {
        other->Open();
        AddRecord(*other, "outra", "2", QDate(), false, 1);
        this->source.SetDataSet(other.get());
        EXPECT_EQ(model.rowCount(), 1);
        EXPECT_EQ(this->Text(0, 0), "outra");
        // Destroys the dataset while the source is still set to it. The model must let go and
        // report no rows rather than read through a dangling pointer.
        other.reset();
        EXPECT_EQ(model.rowCount(), 0);
    }
}

// --- a large table --------------------------------------------------------------------------------

// Counts the records the grid makes the store read; can be told to fail.
class CountingTable : public TSqlTable
{
public:
    using TSqlTable::TSqlTable;
    // Counts rows returned, not calls, so the limits in the tests compare directly with page sizes
    // and table length.
    int reads = 0;
    bool failing = false;

protected:
    QList<TStoreRow> DoReadRows(const TRowRequest &request) override
    {
        // Thrown before the base class reads, so a failed request adds nothing to the count.
        if (failing)
            throw EDatabaseError("disk I/O error");
        const QList<TStoreRow> rows = TSqlTable::DoReadRows(request);
        reads += static_cast<int>(rows.size());
        return rows;
    }
};

// Holds the store ahead of the table, so the table is destroyed while the database it refers to is
// still there.
struct LargeTable
{
    SqlBoundStore store;
    std::unique_ptr<CountingTable> table;

    explicit LargeTable(int rows)
    {
        // Called for the table T that the insert below needs; the dataset it returns is dropped at
        // once.
        store.Make();
        // The recursion runs from 0 to rows - 1, so 10000 rows are named n0 to n9999. Keys start
        // at 1, which puts key 5000 on n4999. QString::arg does not treat %% as an escape, hence
        // the replace that turns it into SQL's modulo sign.
        store.db->ExecScript(QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                     "INSERT INTO T (NOME, VALOR, GRUPO) SELECT 'n' || i, i, i %% 7 FROM n")
                                 .arg(rows - 1)
                                 .replace("%%", "%"));
        table = std::make_unique<CountingTable>(*store.db, "T");
        table->Open();
        // Whatever opening the table read is left out of the count.
        table->reads = 0;
    }
};

TEST(DataSetModelLarge, AGridFetchesPagesAsItScrolls)
{
    LargeTable large(10000);
    CountingTable &table = *large.table;
    TDataSetModel model;
    model.SetDataSet(&table);
    const int page = model.rowCount();
    EXPECT_GT(page, 0);
    EXPECT_LT(page, 200);
    // Attaching the model may read no more rows than it then holds.
    EXPECT_LE(table.reads, page);
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 2 * page);
    const int nome = model.ColumnOfField("NOME");
    // Checks the last row of the second page: with a page of 64 rows that is row 127, holding
    // "n127". A gap or overlap between pages would show here.
    EXPECT_EQ(model.data(model.index(2 * page - 1, nome)).toString(), QString("n%1").arg(2 * page - 1));

    QTableView view;
    view.setModel(&model);
    view.resize(600, 300);
    view.show();
    SyncViewWithDataSet(&view, &model);
    QApplication::processEvents();
    view.scrollToBottom();
    QApplication::processEvents();
    // A jump to the bottom may fetch further pages, but far fewer than the 10000 rows of the
    // table.
    EXPECT_LT(table.reads, 2000) << "the grid read rows it does not show";

    // The grid's row follows the dataset's record, fetching as far as it.
    ASSERT_TRUE(table.FindKey({5000}));
    QApplication::processEvents();
    // This model holds its rows from the start of the view without gaps, so reaching the 5000th
    // record means holding at least 5000 rows. The hold-around mode in the next test avoids that.
    EXPECT_GE(model.rowCount(), 5000);
    EXPECT_EQ(model.data(model.index(view.currentIndex().row(), nome)).toString(), "n4999");
}

// A page that moves to the last record (the documents window) reads the last page, not the table;
// the records before come as the grid reaches the top, and a move back to the first record starts
// the run again at the view's start.
TEST(DataSetModelLarge, TheLastRecordIsHeldWithTheLastPageAndTheRowsBeforeComeAsTheGridScrollsUp)
{
    LargeTable large(10000);
    CountingTable &table = *large.table;
    // The cursor is already on the last record when the model is attached, and the count is
    // cleared in between, so what is measured is the model's own reading.
    table.Last();
    table.reads = 0;
    TDataSetModel model;
    // Set before the dataset is attached, so the first read already centres on the current record.
    model.SetHoldAround(true);
    model.SetDataSet(&table);
    const int nome = model.ColumnOfField("NOME");
    EXPECT_LT(table.reads, 300) << "the model read the rows before the last page";
    const int rows = model.rowCount();
    ASSERT_GT(rows, 0);
    // Row numbers count within the rows held, not within the table: the last record sits at rows -
    // 1 although 9999 others come before it.
    EXPECT_EQ(model.CurrentRow(), rows - 1);
    EXPECT_EQ(model.data(model.index(rows - 1, nome)).toString(), "n9999");
    EXPECT_FALSE(model.canFetchMore({}));

    QTableView view;
    view.setModel(&model);
    view.resize(600, 300);
    view.show();
    SyncViewWithDataSet(&view, &model);
    QApplication::processEvents();
    view.scrollToTop();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 2 * rows) << "the page before came ahead of the rows";
    // The page put in front pushes the current record down by its own length, from rows - 1 to 2 *
    // rows - 1. The record is the same; a row number kept from before would now point elsewhere.
    EXPECT_EQ(model.CurrentRow(), 2 * rows - 1);
    // With 64 rows per page, row 0 must be n9872 and row 127 n9999, so the two pages join without
    // a hole or a repeat.
    for (int row = 0; row < model.rowCount(); ++row)
        ASSERT_EQ(model.data(model.index(row, nome)).toString(), QString("n%1").arg(10000 - 2 * rows + row));
    EXPECT_LT(table.reads, 600);

    table.First();
    QApplication::processEvents();
    EXPECT_EQ(model.CurrentRow(), 0);
    EXPECT_EQ(model.data(model.index(0, nome)).toString(), "n0");
    // The run starts at the first record again, so there are once more rows after it to fetch.
    EXPECT_TRUE(model.canFetchMore({}));

    // A record in the middle: the pages around it, read where it lies.
    table.reads = 0;
    ASSERT_TRUE(table.FindKey({6000}));
    QApplication::processEvents();
    EXPECT_LT(table.reads, 300) << "the model read the records before the page";
    ASSERT_GE(model.CurrentRow(), 0);
    EXPECT_EQ(model.data(model.index(model.CurrentRow(), nome)).toString(), "n5999");
    // Names rise by one per row, so if n5999 is at row 64, row 0 must be n5935. This proves that
    // the rows before the current one are its true neighbours.
    EXPECT_EQ(model.data(model.index(0, nome)).toString(), QString("n%1").arg(5999 - model.CurrentRow()));
    EXPECT_EQ(view.currentIndex().row(), model.CurrentRow());
}

// A row's calculated cells are worked out together, once, and again only when the record, the
// view or the current record changes.
TEST(DataSetModelLarge, ARowsCalculatedCellsAreWorkedOutOnce)
{
    LargeTable large(100);
    CountingTable &table = *large.table;
    // The table is closed while the calculated fields are added and opened again once the handler
    // is set.
    table.Close();
    for (const char *name : {"C1", "C2", "C3"}) {
        TFieldDef calc;
        calc.name = name;
        calc.kind = TFieldKind::Calculated;
        calc.type = TFieldType::ftString;
        table.AddField(calc);
    }
    int calculations = 0;
    // Stands for outside state that a calculation reads and the model cannot see changing.
    QString suffix = "a";
    table.OnCalcFields = [&](TDataSet &d) {
        ++calculations;
        for (const char *name : {"C1", "C2", "C3"})
            d.FieldByName(name)->SetAsString(d.FieldByName("NOME")->AsString() + name + suffix);
    };
    table.Open();
    TDataSetModel model;
    model.SetDataSet(&table);
    const auto text = [&model](int row, const char *field) { return model.data(model.index(row, model.ColumnOfField(field))).toString(); };
    // Cleared after the model is attached, so calculations made while opening do not count.
    calculations = 0;
    EXPECT_EQ(text(5, "C1"), "n5C1a");
    EXPECT_EQ(text(5, "C2"), "n5C2a");
    EXPECT_EQ(text(5, "C3"), "n5C3a");
    // One run of the handler fills all three fields, so asking for C2 and C3 must be served from
    // what C1's request worked out.
    EXPECT_EQ(calculations, 1);
    EXPECT_EQ(text(6, "C3"), "n6C3a");
    EXPECT_EQ(calculations, 2);

    // The current record moves: what a calculation read may have changed.
    suffix = "b";
    // The move goes from row 0 to row 1, yet row 6 must be worked out again: the kept "n6C3a"
    // would otherwise hide the new suffix.
    table.Next();
    EXPECT_EQ(text(6, "C3"), "n6C3b");
}

TEST(DataSetModelLarge, FailuresAreReportedOnceAndNothingCrosses)
{
    LargeTable large(100);
    CountingTable &table = *large.table;
    table.Close();
    TFieldDef calc;
    calc.name = "CALC";
    calc.kind = TFieldKind::Calculated;
    calc.type = TFieldType::ftString;
    table.AddField(calc);
    bool calcFails = false;
    // The current record n0 is spared, so the failure strikes solely when the grid calculates
    // other rows. The flag is off at first so that opening and the first paint succeed.
    table.OnCalcFields = [&calcFails](TDataSet &d) {
        if (calcFails && d.FieldByName("NOME")->AsString() != "n0")
            throw EDatabaseError("no such function: calc");
        d.FieldByName("CALC")->SetAsString("c");
    };
    table.Open();
    TDataSetModel model;
    model.SetDataSet(&table);
    QStringList errors;
    SetApplicationErrorHandler([&errors](const std::exception &e) { errors << QString::fromUtf8(e.what()); });
    // The handler refers to the local list, so it must be removed before the list is destroyed.
    // The guard does that even when an ASSERT returns early.
    const auto cleanup = qScopeGuard([] { SetApplicationErrorHandler({}); });

    QTableView view;
    view.setModel(&model);
    view.resize(600, 300);
    view.show();
    QApplication::processEvents();
    // A calculated value of other rows fails on every repaint: handed over once.
    calcFails = true;
    // repaint() paints at once instead of queueing an update, so each round asks for the failing
    // cells again. Qt does not support exceptions passing through its event handling, so the model
    // has to catch them itself.
    for (int repaint = 0; repaint < 3; ++repaint) {
        view.viewport()->repaint();
        QApplication::processEvents();
    }
    // The failing cell is empty, while the stored fields of the same row can still be read.
    EXPECT_EQ(model.data(model.index(1, model.ColumnOfField("CALC"))), QVariant());
    EXPECT_EQ(model.data(model.index(1, model.ColumnOfField("NOME"))).toString(), "n1");
    EXPECT_EQ(table.FieldByName("NOME")->AsString(), "n0"); // the cursor stayed
    // Lets anything still queued arrive first, so a second report would be seen by the count
    // below.
    QApplication::processEvents();
    ASSERT_EQ(errors.size(), 1) << errors.join("|").toStdString();
    EXPECT_TRUE(errors.first().contains("no such function")) << errors.first().toStdString();

    // The store itself fails while the grid reads its rows.
    calcFails = false;
    // The first error and its cause are cleared away, so the single error expected next must come
    // from the store.
    errors.clear();
    table.failing = true;
    model.SetColumns({"NOME", "VALOR"});
    for (int repaint = 0; repaint < 3; ++repaint) {
        view.viewport()->repaint();
        QApplication::processEvents();
    }
    // With its rows unreadable the model ends up empty. That also stops later repaints from asking
    // for the same rows and reporting the failure again.
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_EQ(errors.size(), 1) << errors.join("|").toStdString();
    EXPECT_TRUE(errors.first().contains("disk I/O error"));
}

// --- looked-up columns --------------------------------------------------------------------------

TEST(DataSetModelLookup, LookedUpColumnsShowWhileARecordIsEdited)
{
    SqlBoundStore store;
    store.db->ExecScript("CREATE TABLE G (ID INTEGER PRIMARY KEY, NOME VARCHAR(20));"
                         "INSERT INTO G VALUES (1, 'um'), (2, 'dois'), (3, 'tres');");
    // The lookup field is given a pointer to this table, so it is declared before the people
    // dataset and outlives it.
    TSqlTable groups(*store.db, "G");
    groups.Open();
    auto people = store.Make();
    people->AddField(LookupField("GRUPONOME", {"GRUPO"}, &groups, {"ID"}, "NOME"));
    people->Open();
    AddRecord(*people, "ana", "1", QDate(), false, 1);
    AddRecord(*people, "bruno", "1", QDate(), false, 2);
    AddRecord(*people, "carla", "1", QDate(), false, 1);
    TDataSetModel model;
    model.SetDataSet(people.get());
    model.SetColumns({"NOME", "GRUPONOME"});
    const auto text = [&model](int row) { return model.data(model.index(row, 1)).toString(); };

    ASSERT_TRUE(people->Locate("NOME", "bruno"));
    people->Edit();
    people->FieldByName("GRUPO")->SetAsInteger(3);
    // Row 1 is stored with group 2, "dois", but the unposted 3 already shows as "tres". The extra
    // parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ((QStringList{text(0), text(1), text(2)}), (QStringList{"um", "tres", "um"})); // pending value on the edited row
    EXPECT_EQ(people->State(), TDataSetState::dsEdit);
    EXPECT_EQ(groups.FieldByName("ID")->AsInteger(), 1); // the looked-up table did not move

    // The looked-up table changes: the grid shows the new name.
    store.db->Exec("UPDATE G SET NOME = 'primeiro' WHERE ID = 1");
    EXPECT_EQ(text(0), "primeiro");
    EXPECT_EQ(people->FieldByName("GRUPO")->AsInteger(), 3); // the edit is untouched
}

// Many keys looked up by one read answer as lookups of each alone do: the first record in view of
// each value, nothing for a value without one, and no answer where a read of many could differ
// (a text key under a collation, a record being edited).
TEST(DataSetModelLookup, ManyKeysAtOnceAnswerAsOneByOne)
{
    SqlBoundStore store;
    store.db->ExecScript("CREATE TABLE G (ID INTEGER PRIMARY KEY, NOME VARCHAR(20), CODE VARCHAR(10) COLLATE NOCASE);"
                         "INSERT INTO G VALUES (1, 'um', 'a'), (2, 'dois', 'B'), (3, 'tres', 'b'), (4, 'quatro', 'c');");
    TSqlTable groups(*store.db, "G");
    groups.Open();
    // Puts record 4 out of view, so key 4 has to be answered like a key that does not exist.
    groups.SetFilter("ID <> ?", {4});

    // In order: two hits, a missing key, a null, a key hidden by the filter, a repeat, and a
    // number given as text. Answers are filed under the position in this list, so the repeated 1
    // has entries at both 0 and 5.
    const QVariantList ids{1, 2, 99, QVariant(), 4, 1, "3"};
    const QHash<int, QVariant> found = groups.LookupMany("ID", ids, "NOME");
    // Having no entry differs from having an invalid value: 99 was looked up and not found, so it
    // has an entry, while the null has none.
    EXPECT_FALSE(found.contains(3)) << "a null key has no answer";
    for (int i = 0; i < ids.size(); ++i) {
        if (i == 3)
            continue;
        ASSERT_TRUE(found.contains(i)) << i;
        EXPECT_EQ(found.value(i), groups.Lookup({"ID"}, {ids.at(i)}, "NOME")) << i;
    }
    EXPECT_EQ((QVariantList{found.value(0), found.value(1), found.value(2), found.value(4), found.value(6)}),
              (QVariantList{"um", "dois", QVariant(), QVariant(), "tres"}));

    // "b" finds "B" first under the column's collation: a text key is left to be asked alone.
    EXPECT_TRUE(groups.LookupMany("CODE", {"a", "b"}, "NOME").isEmpty());
    ASSERT_TRUE(groups.Locate("ID", 2));
    // A batch read from the database would return the stored "dois" instead of the pending name,
    // so even the batch's other key is left unanswered.
    groups.Edit();
    groups.FieldByName("NOME")->SetAsString("pendente");
    EXPECT_TRUE(groups.LookupMany("ID", {1, 2}, "NOME").isEmpty()) << "the edited record shows its pending value";
    groups.Cancel();

    // Many values are read a list at a time.
    groups.CancelRange();
    groups.SetFilter(QString());
    // Adds keys 5 to 200 to the four already there. With the filter gone, key 4 counts too, making
    // 200 in all.
    store.db->Exec("WITH RECURSIVE n(i) AS (SELECT 5 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                   "INSERT INTO G (ID, NOME) SELECT i, 'g' || i FROM n");
    QVariantList many;
    // Descending order sets key and position apart: position 0 is key 200 and position 199 is key
    // 1, so answers filed by key or by reading order would fail.
    for (int i = 200; i >= 1; --i)
        many << i;
    // Created after the inserts, so it reports the statements of LookupMany alone. The 200 keys
    // take 4 of them; changing how many go in one list changes this number.
    SqlReads reads(*store.db);
    const QHash<int, QVariant> all = groups.LookupMany("ID", many, "NOME");
    EXPECT_EQ(reads.Statements(), 4) << reads.Report().toStdString();
    ASSERT_EQ(all.size(), 200);
    EXPECT_EQ(all.value(0).toString(), "g200");
    EXPECT_EQ(all.value(199).toString(), "um");
}

// A grid reads the looked-up names of the page it shows by one read, not one per row.
TEST(DataSetModelLookup, APageOfLookedUpNamesIsOneRead)
{
    SqlBoundStore store;
    store.db->ExecScript("CREATE TABLE G (ID INTEGER PRIMARY KEY, NOME VARCHAR(20));"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                         "INSERT INTO G (ID, NOME) SELECT i, 'grupo ' || i FROM n;");
    auto people = store.Make();
    // Every tenth person gets group 999, which does not exist; the others get twice their own
    // number, at most 298 and so within the 300 groups.
    store.db->Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
                   "INSERT INTO T (NOME, GRUPO) SELECT 'p' || i, CASE WHEN i % 10 = 0 THEN 999 ELSE i * 2 END FROM n");
    TSqlTable groups(*store.db, "G");
    groups.Open();
    people->AddField(LookupField("GRUPONOME", {"GRUPO"}, &groups, {"ID"}, "NOME"));
    people->Open();

    SqlReads reads(*store.db);
    TDataSetModel model;
    model.SetDataSet(people.get());
    model.SetColumns({"NOME", "GRUPONOME"});
    // One page out of the 150 people, which is the set of rows whose names should come together.
    ASSERT_EQ(model.rowCount(), 64);
    for (int row = 0; row < model.rowCount(); ++row) {
        // Row 0 is person 1 and shows "grupo 2"; row 9 is person 10, whose group is missing, so
        // its cell is blank.
        const int person = row + 1;
        EXPECT_EQ(model.data(model.index(row, 1)).toString(),
                  person % 10 == 0 ? QString() : "grupo " + QString::number(person * 2)) << row;
    }
    const QStringList statements = reads.Report().split('\n');
    // The page includes people without a group, so a key that was not found must be remembered
    // too; asking again for each blank cell would push the count above one.
    EXPECT_EQ(std::count_if(statements.cbegin(), statements.cend(), [](const QString &s) { return s.contains("FROM \"G\""); }), 1)
        << reads.Report().toStdString();
}

// --- the view's current row ---------------------------------------------------------------------

class ViewSyncTest : public ::testing::Test
{
protected:
    MemBoundStore store;
    std::unique_ptr<TDataSet> ds = store.Make();
    TDataSetModel model;
    QTableView view;

    void SetUp() override
    {
        ds->Open();
        for (const char *nome : {"ana", "bruno", "carla", "duarte"})
            AddRecord(*ds, nome, "1", QDate(), false, 1);
        ds->First();
        model.SetDataSet(ds.get());
        // setModel gives the view a new selection model, so the view is synchronised after it, not
        // before.
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        SyncViewWithDataSet(&view, &model);
    }
    // The user clicks a row.
    void Click(int row) { view.selectionModel()->setCurrentIndex(model.index(row, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows); }
};

TEST_F(ViewSyncTest, TheViewAndTheDataSetMoveTogether)
{
    EXPECT_EQ(view.currentIndex().row(), 0);
    Click(2);
    EXPECT_EQ(ds->Position(), 2);
    EXPECT_EQ(ds->FieldByName("NOME")->AsString(), "carla");
    ds->First();
    EXPECT_EQ(view.currentIndex().row(), 0);
    // Moving the dataset must carry the selection along as well as the current index, or the
    // highlight would stay on the row clicked earlier.
    EXPECT_TRUE(view.selectionModel()->isRowSelected(0, QModelIndex()));
    ds->Last();
    EXPECT_EQ(view.currentIndex().row(), 3);
    EXPECT_EQ(view.currentIndex().column(), 1); // the column the user was in stays

    // After the records are read again the current record is still the view's row.
    ds->Refresh();
    EXPECT_EQ(view.currentIndex().row(), 3);
    ds->Delete();
    EXPECT_EQ(model.rowCount(), 3);
    // The deleted record was the last one, so the cursor has to settle on another. The view is
    // compared with wherever the dataset landed.
    EXPECT_EQ(view.currentIndex().row(), ds->Position());
}

TEST_F(ViewSyncTest, ARecordThatCannotBeLeftKeepsTheView)
{
    QStringList errors;
    SetApplicationErrorHandler([&errors](const std::exception &e) { errors << QString::fromUtf8(e.what()); });
    Click(1);
    ds->Edit();
    ds->FieldByName("NOME")->Clear(); // required: posting on leaving fails
    // The view's current index moves first, the dataset then tries to post and fails, and the
    // error goes to the handler instead of out of the signal.
    Click(3);
    // Removed before the first ASSERT, which could otherwise return and leave a handler that
    // refers to a destroyed list.
    SetApplicationErrorHandler({});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).contains("NOME")) << errors.at(0).toStdString();
    EXPECT_EQ(ds->Position(), 1);
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    // The view is put back on row 1, where the dataset is still editing, so the highlighted row
    // and the record being typed into stay the same.
    EXPECT_EQ(view.currentIndex().row(), 1);
}

} // namespace
