// The dataset behaviours, run on both stores: a table of a database and a memory table.
#include "boundtables.h"
#include "ktmemtable.h"
#include "sandbox.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::LookupField;

namespace {

// The table every behaviour is tried on: an auto-numbered key, a text with a case-insensitive
// index, money, a date, a flag and a group.
struct SqlStore
{
    // Tables from Make refer to this connection, so it has to outlive them.
    std::unique_ptr<SqlConnection> db = SqlConnection::OpenInMemory("dataset-test");
    std::unique_ptr<TDataSet> Make(const QString &table = "T")
    {
        // Make is called again on the same connection for other tables ("D", "P"), so each table
        // is created only the first time its name is asked for.
        if (!db->TableExists(table)) {
            // SQLite keeps index names unique across the whole database, hence the table name in
            // front: T_porNome and D_porNome can exist together. The tests still select them as
            // plain "porNome" and "porGrupo", the names the memory table uses.
            db->ExecScript("CREATE TABLE \"" + table + "\" (ID INTEGER PRIMARY KEY AUTOINCREMENT, NOME VARCHAR(40) NOT NULL, "
                           "VALOR MONEY, DATA DATE, ACTIVO BOOLEAN, GRUPO INTEGER);"
                           "CREATE INDEX \"" + table + "_porNome\" ON \"" + table + "\" (NOME COLLATE NOCASE);"
                           "CREATE INDEX \"" + table + "_porGrupo\" ON \"" + table + "\" (GRUPO, NOME);");
        }
        return std::make_unique<TSqlTable>(*db, table);
    }
};

// The same columns and index names built in memory, so one set of tests can run on both stores.
// The table name is ignored: each call returns a new, separate table, and a change to the columns
// here must be matched in SqlStore.
struct MemStore
{
    std::unique_ptr<TDataSet> Make(const QString & = "T")
    {
        auto table = std::make_unique<TKTMemTable>();
        table->AddFieldDef("ID", TFieldType::ftAutoInc);
        table->AddFieldDef("NOME", TFieldType::ftString, 40, true);
        table->AddFieldDef("VALOR", TFieldType::ftCurrency);
        table->AddFieldDef("DATA", TFieldType::ftDate);
        table->AddFieldDef("ACTIVO", TFieldType::ftBoolean);
        table->AddFieldDef("GRUPO", TFieldType::ftInteger);
        table->AddIndexDef({"PrimaryKey", {"ID"}, false, true, false});
        // The last flag is set on this index alone and matches COLLATE NOCASE on the database
        // side; porGrupo leaves it off in both stores.
        table->AddIndexDef({"porNome", {"NOME"}, false, false, true});
        table->AddIndexDef({"porGrupo", {"GRUPO", "NOME"}, false, false, false});
        return table;
    }
};

// Googletest builds a new fixture for every test, so each one starts with an empty table and keys
// numbered from 1. The tests count on that, for instance when they look up record 3 as "ana".
template <typename Store>
class DataSetTest : public ::testing::Test
{
protected:
    // Must stay declared before ds: members are built in order and destroyed in reverse, so the
    // table is made from a ready store and is gone before the connection it refers to.
    Store store;
    std::unique_ptr<TDataSet> ds = store.Make();

    // Needs an open dataset and leaves the cursor on the new record. DATA and ACTIVO are not set.
    // The amount is given as text so that it does not pass through a binary fraction on its way to
    // Currency.
    void Add(const QString &nome, int grupo, const QString &valor = "0")
    {
        ds->Append();
        ds->FieldByName("NOME")->SetAsString(nome);
        ds->FieldByName("GRUPO")->SetAsInteger(grupo);
        ds->FieldByName("VALOR")->SetAsCurrency(Currency::fromString(valor));
        ds->Post();
    }
    // Keys follow the order of adding: carla 1, Bruno 2, ana 3, Duarte 4. The mixed capitals are
    // deliberate data: by character code the names run Bruno, Duarte, ana, carla, and without
    // regard to case ana, Bruno, carla, Duarte, so the two orders cannot be confused.
    void Fill()
    {
        ds->Open();
        Add("carla", 2, "10.5");
        Add("Bruno", 1, "0.1");
        Add("ana", 2, "1234.5678");
        Add("Duarte", 1, "-3");
    }
    // Walks the whole view in its current order and range. It moves the cursor and leaves it on
    // the last record with Eof set, so tests must position again afterwards.
    QStringList Names(const char *field = "NOME")
    {
        QStringList out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(field)->AsString();
        return out;
    }
};

using Stores = ::testing::Types<SqlStore, MemStore>;
TYPED_TEST_SUITE(DataSetTest, Stores);

TYPED_TEST(DataSetTest, AppendNavigateAndReadBack)
{
    // The base class depends on the type parameter, so its members are only found through this->.
    // The local reference hides that for the rest of the test.
    auto &ds = *this->ds;
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    ds.Append();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    // The apostrophe and the accented letters would come back damaged if the text were pasted into
    // a statement or converted to a narrower character set.
    ds.FieldByName("NOME")->SetAsString(QString::fromUtf8("O'Brien Conceição"));
    ds.FieldByName("VALOR")->SetAsCurrency(Currency::fromString("1234.5678"));
    ds.FieldByName("DATA")->SetAsDate(QDate(2024, 2, 29));
    ds.FieldByName("ACTIVO")->SetAsBoolean(true);
    ds.Post();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1); // numbered by the store
    // Asks for the stored record again, so the checks below concern what the store returns as well
    // as what was assigned.
    ds.Refresh();
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), QString::fromUtf8("O'Brien Conceição"));
    EXPECT_EQ(ds.FieldByName("VALOR")->AsCurrency(), Currency::fromString("1234.5678"));
    EXPECT_EQ(ds.FieldByName("DATA")->AsDate(), QDate(2024, 2, 29));
    EXPECT_TRUE(ds.FieldByName("ACTIVO")->AsBoolean());
    EXPECT_TRUE(ds.FieldByName("GRUPO")->IsNull());

    this->Add("b", 1);
    this->Add("c", 1);
    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    // Two steps from record 1 reach record 3. Standing on the last record is not yet Eof; only a
    // step that finds nothing further sets it.
    ds.Next();
    ds.Next();
    EXPECT_FALSE(ds.Eof());
    ds.Next(); // past the last record
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "c");
    // The step past the end left the cursor on "c", so one step back gives "b" and not "c" again.
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "b");
    // MoveBy returns the distance really moved: from record 2 only one step back is possible, so
    // -5 becomes -1.
    EXPECT_EQ(ds.MoveBy(-5), -1);
    EXPECT_EQ(ds.RecNo(), 1);
    // Unlike arriving by Next, Last sets Eof at once.
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 3);
    // ValueAt counts rows from 0 while RecNo counts from 1, so row 1 is the second record. The
    // cursor stays on record 3.
    EXPECT_EQ(ds.ValueAt(1, ds.FieldByName("NOME")->Index()).toString(), "b");
}

TYPED_TEST(DataSetTest, EditKeepsOldValuesAndCancelRestores)
{
    this->Fill();
    auto &ds = *this->ds;
    ASSERT_TRUE(ds.Locate("NOME", "ana"));
    EXPECT_THROW(ds.FieldByName("NOME")->SetAsString("x"), EDatabaseError); // not editing
    ds.Edit();
    ds.FieldByName("NOME")->SetAsString("Ana Maria");
    // Until Post or Cancel the field carries both values: the one the edit started from and the
    // one assigned.
    EXPECT_EQ(ds.FieldByName("NOME")->OldValue().toString(), "ana");
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "Ana Maria");
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "ana");
    ds.Edit();
    ds.FieldByName("VALOR")->SetAsCurrency(Currency::fromString("0.3"));
    ds.Post();
    ds.Refresh();
    ASSERT_TRUE(ds.Locate("NOME", "ana"));
    EXPECT_EQ(ds.FieldByName("VALOR")->AsCurrency(), Currency::fromString("0.3"));
    EXPECT_EQ(ds.RecordCount(), 4);
}

TYPED_TEST(DataSetTest, EditOnAnEmptyDataSetInserts)
{
    auto &ds = *this->ds;
    ds.Open();
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    // Cancelling the insert leaves no record behind, so the dataset is empty again.
    ds.Cancel();
    EXPECT_TRUE(ds.IsEmpty());
}

TYPED_TEST(DataSetTest, RequiredFieldsAndDelete)
{
    this->Fill();
    auto &ds = *this->ds;
    ds.Append();
    try {
        // Both stores must refuse with the same message, although one declares the column NOT NULL
        // and the other passes a required flag to AddFieldDef.
        ds.Post();
        FAIL() << "posted without a name";
    } catch (const Exception &e) {
        EXPECT_NE(e.message().indexOf("Field 'NOME' must have a value"), -1) << e.message().toStdString();
    }
    // A refused Post leaves the new record open for correction, so it has to be cancelled before
    // the test goes on.
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    ds.Cancel();

    ds.First();
    ds.Next(); // the second of four
    const QString second = ds.FieldByName("NOME")->AsString();
    // Removes Bruno (key 2) from carla, Bruno, ana, Duarte; ana moves up to position 2 and becomes
    // current.
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.RecNo(), 2); // the record that followed takes its place
    EXPECT_NE(ds.FieldByName("NOME")->AsString(), second);
    ds.Last();
    // Duarte is last and has no successor, so the cursor falls back to the record before it, now
    // number 2 of 2.
    ds.Delete();
    EXPECT_EQ(ds.RecNo(), 2);
}

TYPED_TEST(DataSetTest, IndexOrdersAndSearches)
{
    this->Fill();
    auto &ds = *this->ds;
    EXPECT_EQ(this->Names(), (QStringList{"carla", "Bruno", "ana", "Duarte"})); // by key
    ds.SetIndexName("porNome");
    EXPECT_EQ(this->Names(), (QStringList{"ana", "Bruno", "carla", "Duarte"})); // without regard to case
    EXPECT_TRUE(ds.FindKey({"BRUNO"}));
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "Bruno");
    // FindKey needs the whole value to match; a prefix is not enough.
    EXPECT_FALSE(ds.FindKey({"Bru"}));
    // Lands on the first record that does not sort before the key: "carla" is the first name at or
    // after "c".
    ds.FindNearest({"c"});
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "carla");
    ds.FindNearest({"zz"});
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "Duarte"); // past the end: the last record

    // Orders by a list of fields separated by semicolons instead of a named index: group 1 gives
    // Bruno, Duarte and group 2 gives ana, carla.
    ds.SetIndexFieldNames("GRUPO;NOME");
    EXPECT_EQ(this->Names(), (QStringList{"Bruno", "Duarte", "ana", "carla"}));
    // A key may name just the leading order fields; {2} then finds the first record of group 2.
    EXPECT_TRUE(ds.FindKey({2}));
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "ana");
    EXPECT_TRUE(ds.FindKey({1, "Duarte"}));
    EXPECT_EQ(ds.RecNo(), 2);

    TLocateOptions caseless;
    caseless.caseInsensitive = true;
    // Locate compares exactly unless told otherwise: case and partial matching are separate
    // options.
    EXPECT_FALSE(ds.Locate("NOME", "CARLA"));
    EXPECT_TRUE(ds.Locate("NOME", "CARLA", caseless));
    TLocateOptions partial;
    partial.partialKey = true;
    EXPECT_TRUE(ds.Locate("NOME", "Dua", partial));
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "Duarte");
    EXPECT_TRUE(ds.Locate(QStringList{"GRUPO", "NOME"}, QVariantList{2, "carla"}));
    // Lookup returns a field of the matching record as a QVariant. The word template is required
    // because the type of ds depends on the type parameter.
    EXPECT_EQ(ds.Lookup({"NOME"}, {"ana"}, "VALOR").template value<Currency>(), Currency::fromString("1234.5678"));
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "carla"); // a lookup does not move
    EXPECT_THROW(ds.SetIndexName("semIndice"), EDatabaseError);
}

TYPED_TEST(DataSetTest, PostedRecordsTakeTheirPlaceInTheOrder)
{
    this->Fill();
    auto &ds = *this->ds;
    ds.SetIndexName("porNome");
    // Without regard to case, beatriz sorts between ana and Bruno, hence record 2. The cursor
    // follows the record, and follows it again to place 5 when it is renamed zulmira.
    this->Add("beatriz", 3);
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "beatriz");
    EXPECT_EQ(ds.RecNo(), 2);
    ds.Edit();
    ds.FieldByName("NOME")->SetAsString("zulmira");
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 5);
    EXPECT_EQ(this->Names(), (QStringList{"ana", "Bruno", "carla", "Duarte", "zulmira"}));
}

TYPED_TEST(DataSetTest, RangesAndMasterDetail)
{
    this->Fill();
    auto &ds = *this->ds;
    ds.SetIndexName("porGrupo");
    // The bounds give only GRUPO, the first field of the index, so the range takes the whole of
    // group 2, ordered within it by NOME.
    ds.SetRange({2}, {2});
    EXPECT_EQ(this->Names(), (QStringList{"ana", "carla"}));
    ds.CancelRange();
    EXPECT_EQ(ds.RecordCount(), 4);

    // Details follow the master's current record and take its key when added.
    auto detail = this->store.Make("D");
    detail->SetIndexName("porGrupo");
    // Ties GRUPO of the detail to ID of the master. The detail is given the master's address;
    // being a local, it is destroyed before the fixture's dataset.
    detail->SetMasterSource(&ds, {"ID"}, {"GRUPO"});
    detail->Open();
    // An empty name returns to key order, which makes carla (key 1) the first master record.
    ds.SetIndexName("");
    ds.First();
    const int masterId = ds.FieldByName("ID")->AsInteger();
    EXPECT_TRUE(detail->IsEmpty());
    detail->Append();
    // The linking field is filled in by Append itself, before the test assigns anything. Without
    // it the posted line would not belong to this master.
    EXPECT_EQ(detail->FieldByName("GRUPO")->AsInteger(), masterId);
    detail->FieldByName("NOME")->SetAsString("linha 1");
    detail->Post();
    detail->Append();
    detail->FieldByName("NOME")->SetAsString("linha 2");
    detail->Post();
    EXPECT_EQ(detail->RecordCount(), 2);
    // Moving the master is enough to change the detail's view: key 2 has no lines, and going back
    // to key 1 shows both again.
    ds.Next();
    EXPECT_TRUE(detail->IsEmpty());
    ds.First();
    EXPECT_EQ(detail->RecordCount(), 2);
}

TYPED_TEST(DataSetTest, HooksRunInOrder)
{
    auto &ds = *this->ds;
    QStringList journal;
    // Builds a hook that writes its own name to the journal. The journal is captured by reference,
    // while the name is a pointer to a string literal and so stays valid.
    const auto note = [&journal](const char *name) { return [&journal, name](TDataSet &) { journal << name; }; };
    ds.BeforeInsert = note("BeforeInsert");
    // Runs between BeforeInsert and AfterInsert, the place to give a new record its starting
    // values.
    ds.OnNewRecord = [&journal](TDataSet &d) {
        journal << "OnNewRecord";
        d.FieldByName("GRUPO")->SetAsInteger(7);
    };
    ds.AfterInsert = note("AfterInsert");
    ds.BeforePost = note("BeforePost");
    ds.AfterPost = note("AfterPost");
    ds.BeforeDelete = note("BeforeDelete");
    ds.AfterDelete = note("AfterDelete");
    ds.Open();
    ds.Append();
    // Fires on assignment, before Post is called, which is why "OnChange x" stands ahead of
    // BeforePost in the journal.
    ds.FieldByName("NOME")->OnChange = [&journal](TField &f) { journal << "OnChange " + f.AsString(); };
    ds.FieldByName("NOME")->SetAsString("x");
    ds.Post();
    ds.Delete();
    EXPECT_EQ(journal, (QStringList{"BeforeInsert", "OnNewRecord", "AfterInsert", "OnChange x", "BeforePost", "AfterPost",
                                    "BeforeDelete", "AfterDelete"}));

    // A hook that aborts keeps the record being edited.
    ds.BeforePost = [](TDataSet &) { throw EAbort(""); };
    ds.Append();
    ds.FieldByName("NOME")->SetAsString("y");
    // EAbort reaches the caller of Post, and the record keeps its state and values, including the
    // 7 set by OnNewRecord.
    EXPECT_THROW(ds.Post(), EAbort);
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(ds.FieldByName("GRUPO")->AsInteger(), 7);
}

TYPED_TEST(DataSetTest, LookupAndCalculatedFields)
{
    this->Fill();
    auto &groups = *this->ds;
    auto people = this->store.Make("P");
    // GRUPO of a person is matched against ID of the groups table and shows that record's NOME.
    // Both extra fields are added before Open.
    people->AddField(LookupField("GRUPONOME", {"GRUPO"}, &groups, {"ID"}, "NOME"));
    TFieldDef doubled;
    doubled.name = "DOBRO";
    doubled.kind = TFieldKind::Calculated;
    doubled.type = TFieldType::ftCurrency;
    people->AddField(doubled);
    // Derives DOBRO from VALOR, so 1.25 gives 2.5. The checks below read it while the record is
    // still being inserted, so it must not wait for Post.
    people->OnCalcFields = [](TDataSet &d) {
        d.FieldByName("DOBRO")->SetAsCurrency(d.FieldByName("VALOR")->AsCurrency() * 2);
    };
    people->Open();
    people->Append();
    people->FieldByName("NOME")->SetAsString("p");
    people->FieldByName("GRUPO")->SetAsInteger(3); // "ana"
    EXPECT_EQ(people->FieldByName("GRUPONOME")->AsString(), "ana");
    people->FieldByName("VALOR")->SetAsCurrency(Currency::fromString("1.25"));
    EXPECT_EQ(people->FieldByName("DOBRO")->AsCurrency(), Currency::fromString("2.5"));
    EXPECT_EQ(people->FieldByName("GRUPONOME")->AsString(), "ana");
    // Only a change of its key moves a looked-up value, whatever case the key is named in.
    people->FieldByName("grupo")->SetAsInteger(999);
    // No group has key 999, and a lookup without a match reads as null instead of raising an
    // error.
    EXPECT_TRUE(people->FieldByName("GRUPONOME")->IsNull());
    people->FieldByName("GRUPO")->SetAsInteger(3);
    EXPECT_EQ(people->FieldByName("GRUPONOME")->AsString(), "ana");
    people->Post();
    // The table has no column for either field, so after a re-read their values have to be worked
    // out again from GRUPO and VALOR.
    people->Refresh();
    EXPECT_EQ(people->FieldByName("GRUPONOME")->AsString(), "ana");
    EXPECT_EQ(people->FieldByName("DOBRO")->AsCurrency(), Currency::fromString("2.5"));
    EXPECT_EQ(people->FieldByName("ID")->DataType(), TFieldType::ftAutoInc);
    // An unknown name raises an error in FieldByName but gives a null pointer from FindField,
    // which is the one to use when a field may be absent.
    EXPECT_THROW(people->FieldByName("NADA"), EDatabaseError);
    EXPECT_EQ(people->FindField("nada"), nullptr);
}

TYPED_TEST(DataSetTest, ANewRecordIsNotInViewUntilPosted)
{
    this->Fill();
    auto &ds = *this->ds;
    ds.First();
    const int nome = ds.FieldByName("NOME")->Index();
    ds.Edit();
    ds.FieldByName("NOME")->SetAsString("editada");
    EXPECT_EQ(ds.ValueAt(ds.Position(), nome).toString(), "editada"); // pending values show
    ds.Cancel();
    // The cursor was on the first record, so Position still points at carla while the new values
    // are held apart from the rows in view.
    ds.Append();
    ds.FieldByName("NOME")->SetAsString("nova");
    EXPECT_EQ(ds.ValueAt(ds.Position(), nome).toString(), "carla"); // the stored record stays
    ds.Cancel();
}

// --- the database store only ------------------------------------------------------------------

class SqlTableTest : public ::testing::Test
{
protected:
    SqlStore store;
    std::unique_ptr<TDataSet> ds = store.Make();
};

TEST_F(SqlTableTest, ARollbackIsReadAgain)
{
    ds->Open();
    ds->Append();
    ds->FieldByName("NOME")->SetAsString("kept");
    ds->Post();
    // "kept" was posted before the transaction began and so survives. "undone" was posted inside
    // it and is then edited again, so the rollback has to drop both the row and the edit in
    // progress.
    store.db->StartTransaction();
    ds->Append();
    ds->FieldByName("NOME")->SetAsString("undone");
    ds->Post();
    ds->Edit();
    ds->FieldByName("NOME")->SetAsString("half edited");
    EXPECT_EQ(ds->RecordCount(), 2);
    store.db->Rollback();
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName("NOME")->AsString(), "kept");
}

TEST_F(SqlTableTest, StoredFormsAndNullFlags)
{
    // As doubles, 0.1 + 0.2 gives 0.30000000000000004; reading through Currency must bring that
    // back to exactly 0.3. The row is written by a plain statement, so no dataset has shaped the
    // values first.
    store.db->Exec("INSERT INTO T (NOME, VALOR, DATA, ACTIVO) VALUES (?, ?, ?, NULL)", {"raw", 0.1 + 0.2, "2011-05-04"});
    ds->Open();
    EXPECT_FALSE(ds->FieldByName("ACTIVO")->AsBoolean()); // NULL reads false
    EXPECT_EQ(ds->FieldByName("VALOR")->AsCurrency(), Currency::fromString("0.3"));
    EXPECT_EQ(ds->FieldByName("DATA")->AsDate(), QDate(2011, 5, 4));
    ds->Edit();
    ds->FieldByName("DATA")->SetAsDate(QDate(2026, 12, 31));
    ds->FieldByName("ACTIVO")->SetAsBoolean(true);
    ds->Post();
    // These forms are what other readers of the database see: dates as year-month-day text, flags
    // as 1, money as a real number.
    EXPECT_EQ(store.db->SelectValue("SELECT DATA FROM T").toString(), "2026-12-31");
    EXPECT_EQ(store.db->SelectValue("SELECT ACTIVO FROM T").toInt(), 1);
    EXPECT_EQ(store.db->SelectValue("SELECT typeof(VALOR) FROM T").toString(), "real");
}

TEST_F(SqlTableTest, FiltersAreBoundConditions)
{
    ds->Open();
    // The apostrophe in the first name shows that filter values are passed as parameters: inside
    // the text of the condition it would end the literal.
    for (const char *n : {"a'b", "c", "d"}) {
        ds->Append();
        ds->FieldByName("NOME")->SetAsString(n);
        ds->Post();
    }
    ds->SetFilter("NOME <> ? AND NOME <> ?", {"a'b", "d"});
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName("NOME")->AsString(), "c");
    // An empty condition removes the filter and brings all three records back.
    ds->SetFilter("");
    EXPECT_EQ(ds->RecordCount(), 3);
}

TEST_F(SqlTableTest, ALargeTableReadsOnlyWhatIsShown)
{
    // One transaction around the loop spares a commit for each of the 5000 inserts.
    store.db->StartTransaction();
    // Names are padded to five digits so that text order equals number order. Counting starts at
    // 0, so n02500 is record 2501 and n04999 is the last.
    for (int i = 0; i < 5000; ++i)
        store.db->Exec("INSERT INTO T (NOME, GRUPO) VALUES (?, ?)", {QString("n%1").arg(i, 5, 10, QChar('0')), i % 7});
    store.db->Commit();
    ds->SetIndexName("porNome");
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 5000);
    ds->Last();
    EXPECT_EQ(ds->FieldByName("NOME")->AsString(), "n04999");
    EXPECT_TRUE(ds->FindKey({"n02500"}));
    EXPECT_EQ(ds->RecNo(), 2501);
    EXPECT_EQ(ds->FieldByName("GRUPO")->AsInteger(), 2500 % 7);
}

TEST(SqlQuery, ReadsAWholeResultReadOnly)
{
    SqlStore store;
    auto table = store.Make();
    table->Open();
    for (const char *n : {"x", "y"}) {
        table->Append();
        table->FieldByName("NOME")->SetAsString(n);
        table->FieldByName("VALOR")->SetAsCurrency(Currency::fromString("2.5"));
        table->Post();
    }
    TSqlQuery query(*store.db);
    // COUNT(*) OVER () puts the size of the whole result on each row. No name equals "none", so
    // the condition lets every record through and only exercises the parameter.
    query.SetSQL("SELECT NOME, VALOR, COUNT(*) OVER () AS N FROM T WHERE NOME <> ? ORDER BY NOME DESC", {"none"});
    // States the type before Open, so that VALOR can be read as money; N is given no type here and
    // must come out as an integer.
    query.SetFieldType("VALOR", TFieldType::ftCurrency);
    query.Open();
    EXPECT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(query.FieldByName("NOME")->AsString(), "y");
    EXPECT_EQ(query.FieldByName("VALOR")->AsCurrency(), Currency::fromString("2.5"));
    EXPECT_EQ(query.FieldByName("N")->DataType(), TFieldType::ftInteger);
    EXPECT_THROW(query.Edit(), EDatabaseError);
    table->Append();
    table->FieldByName("NOME")->SetAsString("z");
    table->Post();
    // The query holds a result of its own, so the test refreshes it before expecting the record
    // added through the table.
    query.Refresh();
    EXPECT_EQ(query.RecordCount(), 3);
}

} // namespace
