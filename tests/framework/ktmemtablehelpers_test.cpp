// The memory-table and dataset helpers: building tables, copying between datasets, SQL literals
// and INSERT statements.
#include "ktlog2.h"
#include "ktmemtable.h"
#include "sandbox.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxProgramDir;

namespace {

// Builds a table of one field and one record, and returns the literal for the value. The record is
// never posted, so the literal comes from the pending values. Exceptions pass through to the
// caller, which lets ErrorOf see them.
QString Literal(TFieldType type, int size, const QVariant &value)
{
    auto table = NewMemTable(true);
    AddFieldDef(*table, "F", type, size);
    table->Open();
    table->Append();
    table->FieldByName("F")->SetValue(value);
    return MTGenSQLValue(*table, "F", false);
}

// Turns the outcome of a call into text, so that one comparison covers both class and message.
// Only Exception and its descendants are caught; anything else escapes and fails the test.
QString ErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &e) {
        return e.className() + ": " + e.message();
    }
    return "no error";
}

// Dates and numbers must not follow the user's locale: the tests run with one that writes ","
// and another date order.
class Literals : public ::testing::Test
{
protected:
    // The default locale belongs to the whole process, so TearDown must set it again or later
    // tests would run with the Portuguese one. It goes to the C locale, not to whatever was set
    // before.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

// --- Type names ---------------------------------------------------------------------------------

TEST(FieldTypeName, EveryTypeInOrderAndOthersUnknown)
{
    // A name's position is the numeric value of its type: 3 is "Integer" and 35 is "Guid". A type
    // inserted in the middle of the enumeration shifts all names after it. The first entry is the
    // only one that keeps its ft prefix.
    const QStringList names = {"ftUnknown", "String", "Smallint", "Integer", "Word", "Boolean", "Float", "Currency",
                               "BCD", "Date", "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo",
                               "Graphic", "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor", "FixedChar",
                               "WideString", "Largeint", "ADT", "Array", "Reference", "DataSet", "OraBlob", "OraClob",
                               "Variant", "Interface", "IDispatch", "Guid"};
    ASSERT_EQ(names.size(), 36);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(i)), names.at(i)) << i;
    // 36 is one past the last name and -1 one below the first, so both ends of the range check are
    // covered.
    EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(36)), "???");
    EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(-1)), "???");
}

// --- Building memory tables ---------------------------------------------------------------------

TEST(MemTableBuilding, FixedSizeTypesGetSizeZeroOthersKeepTheirs)
{
    auto table = NewMemTable(false);
    const QList<TFieldType> fixed = {TFieldType::ftSmallint, TFieldType::ftInteger, TFieldType::ftBoolean,
                                     TFieldType::ftFloat,    TFieldType::ftCurrency, TFieldType::ftDate,
                                     TFieldType::ftTime,     TFieldType::ftDateTime, TFieldType::ftLargeint};
    // Each fixed-size type is given size 12 on purpose, and it must come back as 0. The fields are
    // named F0 to F8 because a table refuses duplicate names.
    for (int i = 0; i < fixed.size(); ++i)
        AddFieldDef(*table, QString("F%1").arg(i), fixed.at(i), 12);
    AddFieldDef(*table, "S", TFieldType::ftString, 12);
    AddFieldDef(*table, "B", TFieldType::ftBCD, 15);
    const QList<TFieldDef> defs = table->FieldDefs();
    ASSERT_EQ(defs.size(), fixed.size() + 2);
    for (int i = 0; i < fixed.size(); ++i) {
        EXPECT_EQ(defs.at(i).type, fixed.at(i));
        EXPECT_EQ(defs.at(i).size, 0) << FieldTypeName(fixed.at(i)).toStdString();
    }
    // S and B were added after the fixed types, so they sit at the next two positions, with the
    // sizes 12 and 15 they were given.
    EXPECT_EQ(defs.at(fixed.size()).size, 12);
    EXPECT_EQ(defs.at(fixed.size() + 1).size, 15);
    // With no QObject parent, the smart pointer is the only owner and nothing else deletes the
    // table.
    EXPECT_EQ(table->parent(), nullptr);
}

TEST(MemTableBuilding, PrimaryKeyOrdersAndRejectsDuplicates)
{
    auto table = NewMemTable(true);
    AddFieldDef(*table, "SERIE", TFieldType::ftString, 5);
    AddFieldDef(*table, "NUMERO", TFieldType::ftInteger, 0);
    // Key fields are separated by semicolons, and their order counts: SERIE is compared first and
    // NUMERO decides between equal series.
    AddPrimaryKey(*table, "SERIE;NUMERO");
    // The primary key becomes the current index at once, so the walk below comes out sorted
    // without a call to SetIndexName.
    EXPECT_EQ(table->IndexName(), "PrimaryKey");
    ASSERT_EQ(table->IndexDefs().size(), 1);
    EXPECT_TRUE(table->IndexDefs().at(0).unique);
    table->Open();
    // Posted as B1, A2, A1 so that insertion order cannot pass for key order.
    for (const auto &[serie, numero] : QList<QPair<QString, int>>{{"B", 1}, {"A", 2}, {"A", 1}}) {
        table->Append();
        MTField(*table, "SERIE")->SetAsString(serie);
        MTField(*table, "NUMERO")->SetAsInteger(numero);
        table->Post();
    }
    QStringList keys;
    for (table->First(); !table->Eof(); table->Next())
        keys << MTField(*table, "SERIE")->AsString() + MTField(*table, "NUMERO")->AsString();
    EXPECT_EQ(keys, (QStringList{"A1", "A2", "B1"}));
    // One value for each key field, in the order of the index.
    EXPECT_TRUE(table->FindKey({"A", 2}));

    table->Append();
    MTField(*table, "SERIE")->SetAsString("A");
    MTField(*table, "NUMERO")->SetAsInteger(2);
    // The key A, 2 is already taken. Setting the fields raises nothing; the check comes when the
    // record is posted.
    EXPECT_THROW(table->Post(), EKTMemTable);
}

TEST(MemTableBuilding, NamedIndexesWithTheirOptions)
{
    auto table = NewMemTable(true);
    AddFieldDef(*table, "NOME", TFieldType::ftString, 20);
    AddFieldDef(*table, "NIF", TFieldType::ftString, 9);
    // The first flag makes the index descending and the second makes it unique, so porNome sorts
    // backwards and allows repeats, while porNif sorts forwards and does not.
    AddIndex(*table, "porNome", "NOME", true, false);
    AddIndex(*table, "porNif", "NIF", false, true);
    table->Open();
    for (const auto &[nome, nif] : QList<QPair<QString, QString>>{{"b", "2"}, {"c", "3"}, {"a", "1"}}) {
        table->Append();
        MTField(*table, "NOME")->SetAsString(nome);
        MTField(*table, "NIF")->SetAsString(nif);
        table->Post();
    }
    // Only the order of the walk follows the current index. The unique index porNif is still
    // enforced below while porNome is the current one.
    table->SetIndexName("porNome");
    QStringList names;
    for (table->First(); !table->Eof(); table->Next())
        names << MTField(*table, "NOME")->AsString();
    EXPECT_EQ(names, (QStringList{"c", "b", "a"}));

    table->Append();
    MTField(*table, "NOME")->SetAsString("d");
    MTField(*table, "NIF")->SetAsString("3");
    EXPECT_THROW(table->Post(), EKTMemTable); // unique NIF
    // The refused record is still pending after the failed Post, so it is dropped before the next
    // one is started.
    table->Cancel();
    table->Append();
    MTField(*table, "NOME")->SetAsString("a");
    MTField(*table, "NIF")->SetAsString("4");
    EXPECT_NO_THROW(table->Post()); // NOME is not unique
}

// Unique keys are kept sorted beside the records: every write must keep them in step, or a key
// freed by an edit or a delete would still be refused, and a taken one let through.
TEST(MemTableBuilding, UniqueKeysFollowEditsDeletesAndEmptying)
{
    auto table = NewMemTable(true);
    AddFieldDef(*table, "ID", TFieldType::ftInteger, 0);
    AddFieldDef(*table, "NIF", TFieldType::ftString, 9);
    AddPrimaryKey(*table, "ID");
    // Filled in field by field because it also needs caseInsensitive, which the calls to AddIndex
    // above do not pass.
    TIndexDef byNif;
    byNif.name = "porNif";
    byNif.fields = QStringList{"NIF"};
    byNif.unique = true;
    byNif.caseInsensitive = true;
    table->AddIndexDef(byNif);
    table->Open();
    // The pending record gets the values and is posted; a refused one is cancelled.
    const auto write = [&](int id, const QString &nif) {
        MTField(*table, "ID")->SetAsInteger(id);
        MTField(*table, "NIF")->SetAsString(nif);
        // Post runs through ErrorOf so that a refusal becomes a return value, and the record can
        // be cancelled before the next step.
        const QString error = ErrorOf([&] { table->Post(); });
        // Relies on the exact text that ErrorOf returns on success; the two must change together.
        if (error != "no error")
            table->Cancel();
        return error;
    };
    const auto post = [&](int id, const QString &nif) {
        table->Append();
        return write(id, nif);
    };
    const auto edit = [&](int id, int newId, const QString &nif) {
        // The search uses the current index, which is the primary key, so a single ID is enough. A
        // failed search is reported but does not stop the edit, which would then work on some
        // other record.
        EXPECT_TRUE(table->FindKey({id}));
        table->Edit();
        return write(newId, nif);
    };
    // The message names the index that refused the record, which lets each check below prove which
    // of the two keys was the cause.
    const QString primary = "EKTMemTable: Key violation (PrimaryKey)";
    const QString nif = "EKTMemTable: Key violation (porNif)";

    // Out of order, before and after the last key.
    EXPECT_EQ(post(5, "a5"), "no error");
    EXPECT_EQ(post(2, "a2"), "no error");
    EXPECT_EQ(post(9, "a9"), "no error");
    // "b2" is unused, so only the ID can be the reason for the refusal. The same goes for "b9" in
    // the next check.
    EXPECT_EQ(post(2, "b2"), primary);
    EXPECT_EQ(post(9, "b9"), primary);
    // ID 7 is free, so here only the NIF can clash: "A5" equals the "a5" of record 5 once case is
    // ignored.
    EXPECT_EQ(post(7, "A5"), nif); // the index ignores case

    EXPECT_EQ(edit(5, 5, "a5"), "no error"); // a record keeps its own key
    EXPECT_EQ(edit(5, 6, "c6"), "no error"); // ... or moves to a free one
    EXPECT_EQ(post(5, "a5"), "no error");     // and its old key is free again
    EXPECT_EQ(edit(6, 2, "c6"), primary);    // not to a key that is taken
    // Record 6 keeps its own ID, which is allowed, but "A2" belongs to record 2.
    EXPECT_EQ(edit(6, 6, "A2"), nif);

    ASSERT_TRUE(table->FindKey({9}));
    table->Delete();
    // Posting the same pair again shows that the delete freed both keys, the ID and the NIF.
    EXPECT_EQ(post(9, "a9"), "no error");

    QStringList keys;
    for (table->First(); !table->Eof(); table->Next())
        keys << MTField(*table, "ID")->AsString() + MTField(*table, "NIF")->AsString();
    // Refused writes must leave no trace: ID 7 is absent, and record 6 still has "c6" after its
    // two failed edits.
    EXPECT_EQ(keys, (QStringList{"2a2", "5a5", "6c6", "9a9"}));

    table->EmptyTable();
    // Both 2 and "a2" were in use just before, so this passes only if emptying the table also
    // clears the sorted keys.
    EXPECT_EQ(post(2, "a2"), "no error");
    EXPECT_EQ(table->RecordCount(), 1);
}

TEST(MemTableBuilding, MTFieldRaisesTheDataSetError)
{
    auto table = NewMemTable(true);
    AddFieldDef(*table, "A", TFieldType::ftInteger, 0);
    table->Open();
    // Fields are found whatever the case of the name asked for, and FieldName gives the spelling
    // of the definition.
    EXPECT_EQ(MTField(*table, "a")->FieldName(), "A");
    // Both helpers let the dataset's own EDatabaseError through, unlike MTGenSQLValue, which wraps
    // it in an EKTMemTable.
    EXPECT_EQ(ErrorOf([&] { MTField(*table, "B"); }), "EDatabaseError: Field 'B' not found");
    EXPECT_EQ(ErrorOf([&] { DSField(*table, "B"); }), "EDatabaseError: Field 'B' not found");
}

// --- SQL literals ---------------------------------------------------------------------------------

struct LiteralCase
{
    // Printed when a case fails, since all cases run inside one test.
    const char *what;
    TFieldType type;
    // The declared field size, which limits text; 0 means no limit.
    int size;
    QVariant value;
    QString expected;
};

// Text is cut to the field size before its quotes are doubled: "O'Brien" with size 5 becomes O'Bri
// and then 'O''Bri'. In the other order the added quote would use up one of the five places.
TEST_F(Literals, EveryTypeOfTheTable)
{
    // Floats get eight decimals, while currency and BCD get four and must stay exact. Times keep
    // only hours and minutes, so 9:05:07 becomes '09:05', but date-times keep their seconds. An
    // empty string is written as NULL, the same as a null value.
    const QList<LiteralCase> cases = {
        {"string cut then quoted", TFieldType::ftString, 5, "O'Brien", "'O''Bri'"},
        {"string size 0 not cut", TFieldType::ftString, 0, "a longer text", "'a longer text'"},
        {"wide string", TFieldType::ftWideString, 10, QString::fromUtf8("Ação"), QString::fromUtf8("'Ação'")},
        {"fixed char as a string", TFieldType::ftFixedChar, 3, "abcd", "'abc'"},
        {"empty string", TFieldType::ftString, 10, "", "NULL"},
        {"null", TFieldType::ftInteger, 0, QVariant(), "NULL"},
        {"smallint", TFieldType::ftSmallint, 0, 7, "7"},
        {"integer", TFieldType::ftInteger, 0, -42, "-42"},
        {"word", TFieldType::ftWord, 0, 65535, "65535"},
        {"auto-increment", TFieldType::ftAutoInc, 0, 12, "12"},
        {"large integer", TFieldType::ftLargeint, 0, qlonglong(9000000000LL), "9000000000"},
        {"true", TFieldType::ftBoolean, 0, true, "TRUE"},
        {"false", TFieldType::ftBoolean, 0, false, "FALSE"},
        {"float", TFieldType::ftFloat, 0, 1.5, "1.50000000"},
        {"negative float", TFieldType::ftFloat, 0, -0.125, "-0.12500000"},
        {"currency", TFieldType::ftCurrency, 0, QVariant::fromValue(Currency::fromString("1234.5678")), "1234.5678"},
        {"currency exact beyond a double", TFieldType::ftCurrency, 0,
         QVariant::fromValue(Currency::fromString("900000000000.0003")), "900000000000.0003"},
        {"negative BCD", TFieldType::ftBCD, 15, QVariant::fromValue(Currency::fromString("-0.1")), "-0.1000"},
        {"date", TFieldType::ftDate, 0, QDate(2024, 2, 9), "'2024/02/09'"},
        {"time", TFieldType::ftTime, 0, QTime(9, 5, 7), "'09:05'"},
        {"date-time", TFieldType::ftDateTime, 0, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)),
         "'2024/12/31 23:59:58'"},
        {"memo", TFieldType::ftMemo, 0, "it's\nmulti-line", "'it''s\nmulti-line'"},
        {"blob", TFieldType::ftBlob, 0, QByteArray("a'b"), "'a''b'"},
        {"GUID", TFieldType::ftGuid, 38, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}",
         "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'"},
    };
    for (const LiteralCase &c : cases)
        EXPECT_EQ(Literal(c.type, c.size, c.value), c.expected) << c.what;
}

TEST_F(Literals, UnhandledTypeIsWrapped)
{
    // The wrapped text holds the context, then the inner message, then the inner class, each ended
    // by a carriage return. The btype part gives the Qt type of the value already read: number 2,
    // int.
    EXPECT_EQ(ErrorOf([] { Literal(TFieldType::ftVariant, 0, 5); }),
              "EKTMemTable: Error in MTGenSQLValue, fn=[F], old=[0] btype=[2,int] :\r"
              "MTGenSQLValue: Unhandled datatype in field \"F\" (Variant).\rEKTMemTable\r");
}

TEST_F(Literals, MissingFieldIsWrappedWithTheDataSetError)
{
    auto table = NewMemTable(true);
    AddFieldDef(*table, "A", TFieldType::ftInteger, 0);
    table->Open();
    // The field is missing, so no value was read and btype stays at 0, Empty. The inner class
    // shows that the error came from the dataset.
    EXPECT_EQ(ErrorOf([&] { MTGenSQLValue(*table, "NOPE", false); }),
              "EKTMemTable: Error in MTGenSQLValue, fn=[NOPE], old=[0] btype=[0,Empty] :\r"
              "Field 'NOPE' not found\rEDatabaseError\r");
    // Old values add what was read and built so far, and the dataset's class.
    EXPECT_EQ(ErrorOf([&] { MTGenSQLValue(*table, "NOPE", true); }),
              "EKTMemTable: Error in MTGenSQLValue, fn=[NOPE], old=[1] btype=[0,Empty] :\r"
              "Field 'NOPE' not found\rEDatabaseError\r [val:] [result=] ds=[TKTMemTable] ");
}

TEST_F(Literals, OldValuesDuringAnEdit)
{
    auto table = NewMemTable(true);
    AddFieldDef(*table, "NOME", TFieldType::ftString, 20);
    AddFieldDef(*table, "VALOR", TFieldType::ftCurrency, 0);
    table->Open();
    table->Append();
    EXPECT_EQ(MTGenSQLValue(*table, "NOME", true), "NULL"); // a new record has no old values
    MTField(*table, "NOME")->SetAsString("antes");
    MTField(*table, "VALOR")->SetAsCurrency(Currency::fromString("1.5"));
    table->Post();

    // From here until Post the record has two sets of values: the old ones as last posted and the
    // new ones being edited.
    table->Edit();
    MTField(*table, "NOME")->SetAsString("depois");
    // Clearing a field shows both sides at once: the old value is still 1.5000 while the new one
    // is NULL.
    MTField(*table, "VALOR")->Clear();
    EXPECT_EQ(MTGenSQLValue(*table, "NOME", true), "'antes'");
    EXPECT_EQ(MTGenSQLValue(*table, "NOME", false), "'depois'");
    EXPECT_EQ(MTGenSQLValue(*table, "VALOR", true), "1.5000");
    EXPECT_EQ(MTGenSQLValue(*table, "VALOR", false), "NULL");
    table->Post();
    EXPECT_EQ(MTGenSQLValue(*table, "NOME", true), "'depois'"); // browsing: old is current
}

// --- INSERT statements ----------------------------------------------------------------------------

class InsertSQL : public ::testing::Test
{
protected:
    std::unique_ptr<TKTMemTable> table = NewMemTable(true);
    // Starts with one line so that the tests can tell appending from replacing.
    QStringList list{"-- before"};

    // Leaves the table in a new, unposted record with its data fields null. Each test sets the
    // fields it needs and generates the statement without posting.
    void SetUp() override
    {
        AddFieldDef(*table, "ID", TFieldType::ftInteger, 0);
        AddFieldDef(*table, "_ROW", TFieldType::ftInteger, 0);
        AddFieldDef(*table, "NOME", TFieldType::ftString, 10);
        AddFieldDef(*table, "VALOR", TFieldType::ftCurrency, 0);
        TFieldDef calc;
        calc.name = "DOBRO";
        calc.type = TFieldType::ftInteger;
        calc.kind = TFieldKind::Calculated;
        // Must come before Open, because an open table refuses new field definitions.
        table->AddField(calc);
        // Gives DOBRO a value derived from ID, so that a calculated field holding real data can be
        // shown to stay out of the statement.
        table->OnCalcFields = [](TDataSet &ds) {
            ds.FieldByName("DOBRO")->SetAsInteger(ds.FieldByName("ID")->AsInteger() * 2);
        };
        table->Open();
        table->Append();
    }
};

TEST_F(InsertSQL, AllNullRecordAddsNothing)
{
    // A record without data must not produce an INSERT with empty column and value lists.
    GenInsertSQL(*table, list, "T", false);
    EXPECT_EQ(list, QStringList{"-- before"});
}

TEST_F(InsertSQL, NonNullDataFieldsInFieldOrder)
{
    // Set in a different order from the definitions; the statement must still follow field order.
    MTField(*table, "VALOR")->SetAsCurrency(Currency::fromString("10.5"));
    MTField(*table, "_ROW")->SetAsInteger(9);
    MTField(*table, "NOME")->SetAsString("d'Ávila");
    MTField(*table, "ID")->SetAsInteger(3);
    ASSERT_EQ(table->FieldByName("DOBRO")->AsInteger(), 6); // calculated, never written

    // The last argument leaves out fields whose names start with an underscore: with true _ROW is
    // missing, with false its 9 is written.
    GenInsertSQL(*table, list, "CLI", true);
    GenInsertSQL(*table, list, "CLI", false);
    EXPECT_EQ(list, (QStringList{"-- before",
                                 QString::fromUtf8("INSERT INTO CLI (ID,NOME,VALOR) VALUES (3,'d''Ávila',10.5000);"),
                                 QString::fromUtf8("INSERT INTO CLI (ID,_ROW,NOME,VALOR) VALUES (3,9,'d''Ávila',10.5000);")}));
}

TEST_F(InsertSQL, OnlyUnderscoreFieldsSkippedAddsNothing)
{
    MTField(*table, "_ROW")->SetAsInteger(1);
    // The only field with a value is the one being skipped, so nothing remains to insert and the
    // list keeps its single line.
    GenInsertSQL(*table, list, "T", true);
    EXPECT_EQ(list.size(), 1);
}

// --- Copying between datasets ---------------------------------------------------------------------

class Copying : public ::testing::Test
{
protected:
    // googletest builds the fixture anew for each test, so every test starts with its own
    // in-memory database.
    std::unique_ptr<SqlConnection> db = SqlConnection::OpenInMemory("mt-copy-test");

    void SetUp() override
    {
        // The copy helpers report missing target fields in the main log, which the tests read
        // back, so the paths are set before any copying.
        SetupLogPaths(SandboxProgramDir(), "tolmar");
        // Ana has a value in every column and Bruno only a name, so the copies meet both filled
        // and null fields. The database numbers them 1 and 2.
        db->ExecScript("CREATE TABLE CLI (ID INTEGER PRIMARY KEY AUTOINCREMENT, NOME VARCHAR(40) NOT NULL, "
                       "SALDO MONEY, TAXA NUMERIC(15,4), DESDE DATE, VISTO TIMESTAMP, HORA TIME, NIVEL WORD, "
                       "CHAVE GUID, NOTAS TEXT, ACTIVO BOOLEAN, PESO FLOAT, GRANDE BIGINT);"
                       "INSERT INTO CLI (NOME, SALDO, TAXA, DESDE, VISTO, HORA, NIVEL, CHAVE, NOTAS, ACTIVO, PESO, GRANDE) "
                       "VALUES ('Ana', 12.3456, 0.23, '2024-01-31', '2024-02-01 10:20:30', '08:15:00', 3, "
                       "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}', 'nota', 1, 2.5, 123456);"
                       "INSERT INTO CLI (NOME) VALUES ('Bruno');");
    }
    void TearDown() override { ShutdownLogs(); }

    QString MainLogText() const { return QString::fromUtf8(ReadFile(MainLogPath())); }
};

TEST_F(Copying, StructureOfATableOfTheDatabase)
{
    TSqlTable source(*db, "CLI");
    source.Open();
    auto mt = NewMemTable(true);
    // Types are adapted on the way: the auto-increment ID and the WORD column become plain
    // integers, and the GUID becomes a string of 38 characters, enough for 36 characters and two
    // braces.
    CopyStructure(source, *mt);

    struct Expected
    {
        QString name;
        TFieldType type;
        int size;
    };
    const QList<Expected> expected = {
        {"ID", TFieldType::ftInteger, 0},      {"NOME", TFieldType::ftString, 40},
        {"SALDO", TFieldType::ftCurrency, 0},  {"TAXA", TFieldType::ftBCD, 15},
        {"DESDE", TFieldType::ftDate, 0},      {"VISTO", TFieldType::ftDateTime, 0},
        {"HORA", TFieldType::ftTime, 0},       {"NIVEL", TFieldType::ftInteger, 0},
        {"CHAVE", TFieldType::ftString, 38},   {"NOTAS", TFieldType::ftMemo, 0},
        {"ACTIVO", TFieldType::ftBoolean, 0},  {"PESO", TFieldType::ftFloat, 0},
        {"GRANDE", TFieldType::ftLargeint, 0},
    };
    const QList<TFieldDef> defs = mt->FieldDefs();
    // Stops the test on a wrong count, because the loop indexes both lists by the same position.
    ASSERT_EQ(defs.size(), expected.size());
    for (int i = 0; i < defs.size(); ++i) {
        EXPECT_EQ(defs.at(i).name, expected.at(i).name);
        EXPECT_EQ(defs.at(i).type, expected.at(i).type) << expected.at(i).name.toStdString();
        EXPECT_EQ(defs.at(i).size, expected.at(i).size) << expected.at(i).name.toStdString();
        EXPECT_EQ(defs.at(i).kind, TFieldKind::Data);
    }
}

TEST_F(Copying, StructureFailureNamesTheField)
{
    TSqlTable source(*db, "CLI");
    source.Open();
    auto mt = NewMemTable(true);
    // Differs from the source's NOME only in case, yet it counts as a duplicate.
    AddFieldDef(*mt, "nome", TFieldType::ftString, 10);
    // The bracketed part names the field being added when the error came. ID precedes NOME and had
    // already passed.
    EXPECT_EQ(ErrorOf([&] { CopyStructure(source, *mt); }),
              "EKTMemTable: Duplicate field name 'NOME' [addfld NOME (String) (prc=0) (ds=40)]");

    auto open = NewMemTable(true);
    AddFieldDef(*open, "X", TFieldType::ftInteger, 0);
    open->Open();
    // An open table refuses the very first field. The message gives the source's type, AutoInc,
    // not the Integer that the copy would have had.
    EXPECT_EQ(ErrorOf([&] { CopyStructure(source, *open); }),
              "EKTMemTable: Cannot add field definitions to an open table [addfld ID (AutoInc) (prc=0) (ds=0)]");
}

TEST_F(Copying, AllRecordsIntoAMemoryTableAndBack)
{
    TSqlTable source(*db, "CLI");
    source.Open();
    auto mt = NewMemTable(true);
    CopyStructure(source, *mt);
    // The table is opened between the two steps: the structure can only be added while it is
    // closed, and the records need it open.
    mt->Open();
    // Names to skip are matched without regard to case, so "grande" leaves GRANDE null in every
    // copied record.
    CopyAllRecords(source, *mt, "grande");

    ASSERT_EQ(mt->RecordCount(), 2);
    mt->First();
    EXPECT_EQ(MTField(*mt, "ID")->AsInteger(), 1);
    EXPECT_EQ(MTField(*mt, "NOME")->AsString(), "Ana");
    EXPECT_EQ(MTField(*mt, "SALDO")->AsCurrency(), Currency::fromString("12.3456"));
    EXPECT_EQ(MTField(*mt, "TAXA")->AsCurrency(), Currency::fromString("0.23"));
    EXPECT_EQ(MTField(*mt, "DESDE")->AsDate(), QDate(2024, 1, 31));
    EXPECT_EQ(MTField(*mt, "VISTO")->AsDateTime(), QDateTime(QDate(2024, 2, 1), QTime(10, 20, 30)));
    EXPECT_EQ(MTField(*mt, "HORA")->Value().toTime(), QTime(8, 15));
    EXPECT_EQ(MTField(*mt, "NIVEL")->AsInteger(), 3);
    EXPECT_EQ(MTField(*mt, "CHAVE")->AsString(), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    EXPECT_EQ(MTField(*mt, "NOTAS")->AsString(), "nota");
    EXPECT_TRUE(MTField(*mt, "ACTIVO")->AsBoolean());
    EXPECT_DOUBLE_EQ(MTField(*mt, "PESO")->AsFloat(), 2.5);
    EXPECT_TRUE(MTField(*mt, "GRANDE")->IsNull()); // skipped
    mt->Next();
    EXPECT_EQ(MTField(*mt, "NOME")->AsString(), "Bruno");
    EXPECT_TRUE(MTField(*mt, "SALDO")->IsNull());
    EXPECT_TRUE(MTField(*mt, "DESDE")->IsNull());

    // Back into a table of the database, numbering itself (the key is skipped).
    db->ExecScript("CREATE TABLE COPIA (ID INTEGER PRIMARY KEY AUTOINCREMENT, NOME VARCHAR(40), SALDO MONEY, "
                   "DESDE DATE, HORA TIME)");
    TSqlTable copy(*db, "COPIA");
    copy.Open();
    // Without ID in the skip list the copied numbers would be written, instead of letting the new
    // table count for itself.
    CopyAllRecords(*mt, copy, "ID");
    // In SQLite, joining text with a null gives null, so IFNULL keeps Bruno's empty columns from
    // blanking his whole row.
    EXPECT_EQ(db->Select("SELECT ID || '|' || NOME || '|' || IFNULL(SALDO, 'null') || '|' || IFNULL(DESDE, 'null') "
                         "|| '|' || IFNULL(HORA, 'null') FROM COPIA ORDER BY ID"),
              (QList<QVariantList>{{"1|Ana|12.3456|2024-01-31|08:15:00"}, {"2|Bruno|null|null|null"}}));
    // Fields the target lacks are named in the main log, once per record.
    EXPECT_EQ(MainLogText().count("mtcopyfield field NIVEL does not exist on target\r\n"), 2);
}

TEST_F(Copying, FieldValueByTheTargetsType)
{
    auto source = NewMemTable(true);
    AddFieldDef(*source, "A", TFieldType::ftString, 10);
    AddFieldDef(*source, "B", TFieldType::ftCurrency, 0);
    AddFieldDef(*source, "C", TFieldType::ftDate, 0);
    AddFieldDef(*source, "D", TFieldType::ftInteger, 0);
    source->Open();
    source->Append();
    MTField(*source, "A")->SetAsString("42");
    MTField(*source, "B")->SetAsCurrency(Currency::fromString("0.1"));
    MTField(*source, "C")->SetAsDate(QDate(2023, 5, 6));
    source->Post();

    auto target = NewMemTable(true);
    AddFieldDef(*target, "A", TFieldType::ftInteger, 0);
    AddFieldDef(*target, "B", TFieldType::ftFloat, 0);
    AddFieldDef(*target, "C", TFieldType::ftDateTime, 0);
    AddFieldDef(*target, "D", TFieldType::ftInteger, 0);
    target->Open();
    target->Append();
    // Given a value first, so that the null check below proves the copy cleared it.
    MTField(*target, "D")->SetAsInteger(7);
    // E exists in neither table; the call must log that and return without raising.
    for (const char *name : {"A", "B", "C", "D", "E"})
        CopyFieldValue(*source, *target, name);
    EXPECT_EQ(MTField(*target, "A")->Value(), QVariant(42));
    EXPECT_DOUBLE_EQ(MTField(*target, "B")->AsFloat(), 0.1);
    // A date copied into a date-time field gets midnight as its time.
    EXPECT_EQ(MTField(*target, "C")->AsDateTime(), QDateTime(QDate(2023, 5, 6), QTime(0, 0)));
    EXPECT_TRUE(MTField(*target, "D")->IsNull()); // a null source clears the target
    EXPECT_TRUE(MainLogText().endsWith("mtcopyfield field E does not exist on target\r\n"));
}

TEST_F(Copying, CommonFieldsOnlyAndNothingLogged)
{
    TSqlTable source(*db, "CLI");
    source.Open();
    auto target = NewMemTable(true);
    AddFieldDef(*target, "NOME", TFieldType::ftString, 40);
    // Exists only in the target, so the copy must leave its value alone.
    AddFieldDef(*target, "EXTRA", TFieldType::ftString, 5);
    AddFieldDef(*target, "SALDO", TFieldType::ftCurrency, 0);
    target->Open();
    target->Append();
    MTField(*target, "EXTRA")->SetAsString("keep");
    // Copies from the source's current record, which is the first one after Open. Source fields
    // that the target lacks, such as TAXA, are passed over without the log line that
    // CopyFieldValue writes.
    CopyCommonFields(source, *target);
    EXPECT_EQ(MTField(*target, "NOME")->AsString(), "Ana");
    EXPECT_EQ(MTField(*target, "SALDO")->AsCurrency(), Currency::fromString("12.3456"));
    EXPECT_EQ(MTField(*target, "EXTRA")->AsString(), "keep");
    EXPECT_FALSE(MainLogText().contains("mtcopyfield"));
}
