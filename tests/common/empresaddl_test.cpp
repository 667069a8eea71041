// The company schema resource "EMPRESADDL" run by the schema updater on a real database file:
// the catalogue it builds, the seed rows, how the data layer reads the columns, and upgrades
// from a database left half-way.
#include "ddlupdater.h"
#include "ktlog2.h"
#include "sandbox.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// The number is also written out in ResourceUpTo and in the expected dbver.ini texts and log
// lines, so a new step in the resource means changing all of them together.
const int kLastStep = 124;

// Gives an empty array when the resource cannot be opened, which
// StepListKeepsItsNumbersAndDescriptions asserts against before it parses.
QByteArray ResourceBytes()
{
    QFile file(QStringLiteral(":/DDL/EMPRESADDL.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The resource as it would be with only the steps up to `version` (a database left there).
QByteArray ResourceUpTo(int version)
{
    // Only the maxversion attribute changes; the later steps stay in the XML and the updater stops
    // before them. If the attribute's text is not found, replace does nothing and the whole
    // resource would run, which the checks on dbver.ini in the half-way test would reveal.
    QByteArray xml = ResourceBytes();
    xml.replace("maxversion=\"124\"", "maxversion=\"" + QByteArray::number(version) + "\"");
    return xml;
}

// Everything a database holds: the catalogue and every row of every table, in a comparable form.
QStringList Contents(SqlConnection &db)
{
    // Rows are sorted by type and name, so the order in which objects were created does not count,
    // but their SQL text does: two ways to the same schema must leave the same statements. The
    // underscore is escaped because LIKE would take it for any character; names starting with
    // sqlite_ belong to the engine.
    QStringList out;
    for (const QVariantList &row : db.Select(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"
                                                            " WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type, name")))
        out << row.value(0).toString() + QLatin1Char('|') + row.value(1).toString() + QLatin1Char('|')
                   + row.value(2).toString() + QLatin1Char('|') + row.value(3).toString();
    for (const QString &table : db.TableNames()) {
        // Ordering by rowid makes insertion order part of the comparison, and it requires that no
        // table is declared WITHOUT ROWID.
        for (const QVariantList &row : db.Select(QStringLiteral("SELECT * FROM \"") + table + QStringLiteral("\" ORDER BY rowid"))) {
            QStringList cells;
            // NULL is spelled out so that it differs from an empty text. The kind of value is
            // lost, though: the number 1 and the text "1" look alike here.
            for (const QVariant &cell : row)
                cells << (cell.isNull() ? QStringLiteral("NULL") : cell.toString());
            out << table + QStringLiteral(": ") + cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

// Gives each test a log and any number of company databases, each in a folder named by its code.
// The fixture owns the connections and the tests work with references to them. The usual path is
// Open, then an updater run, then queries through the small helpers.
class EmpresaDDLTest : public ::testing::Test
{
protected:
    void SetUp() override { SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar")); }
    // The connections are closed first, while the logs are still open.
    void TearDown() override
    {
        companies.clear();
        ShutdownLogs();
    }

    static QString Folder(const QString &code) { return SandboxDir() + QStringLiteral("/dados/") + code; }

    // A company database file in its own folder of the sandbox.
    SqlConnection &Open(const QString &code)
    {
        // The code is part of the connection name, which lets one test keep several companies open
        // at once, as the half-way upgrade does.
        companies.push_back(std::make_unique<SqlConnection>(QStringLiteral("empresaddl_") + code, Folder(code),
                                                            QStringLiteral("empresa.db")));
        // Scratch databases: what they hold is compared, never their durability; no wait for the disk.
        companies.back()->Exec(QStringLiteral("PRAGMA synchronous=OFF"));
        // The reference stays valid when later calls make the vector grow, because the vector
        // moves the pointers and not the connections.
        return *companies.back();
    }

    // A new company brought to the last step through the real resource.
    SqlConnection &Built(const QString &code = QStringLiteral("NOVA"))
    {
        SqlConnection &db = Open(code);
        TDDLUpdater(db, Folder(code), QStringLiteral("EMPRESADDL")).Update();
        return db;
    }

    // Returns the whole log so far. A test that cares about one run notes the length before it and
    // looks only at what follows.
    static QString Log() { return QString::fromUtf8(ReadFile(MainLogPath())); }
    // Raw bytes, so the comparisons cover the CRLF at the end of the line too.
    static QByteArray VersionBytes(const QString &code) { return ReadFile(Folder(code) + QStringLiteral("/dbver.ini")); }

    // The name must match in case as well. An absent column gives "<missing>", which reads better
    // in a failure than an empty type and equals no declared type.
    static QString Declared(SqlConnection &db, const QString &table, const QString &column)
    {
        for (const ColumnInfo &c : db.Columns(table)) {
            if (c.name == column)
                return c.type;
        }
        return QStringLiteral("<missing>");
    }

    static QStringList ColumnNames(SqlConnection &db, const QString &table)
    {
        QStringList names;
        for (const ColumnInfo &c : db.Columns(table))
            names << c.name;
        return names;
    }

    // The order of the key can differ from the order of the columns, so the columns are sorted by
    // their position in the key; position 0 means not in the key. For example (2, DOCTYPE) and (1,
    // SERIE) become SERIE, DOCTYPE.
    static QStringList PrimaryKey(SqlConnection &db, const QString &table)
    {
        QList<QPair<int, QString>> key;
        for (const ColumnInfo &c : db.Columns(table)) {
            if (c.pkPosition > 0)
                key << qMakePair(c.pkPosition, c.name);
        }
        std::sort(key.begin(), key.end());
        QStringList names;
        for (const auto &k : key)
            names << k.second;
        return names;
    }

    // Returns a single value, so queries with several rows pack them with group_concat. A NULL
    // result reads as an empty text here and as 0 in Count.
    static QString Text(SqlConnection &db, const QString &sql) { return db.SelectValue(sql).toString(); }
    static int Count(SqlConnection &db, const QString &sql) { return db.SelectValue(sql).toInt(); }

    std::vector<std::unique_ptr<SqlConnection>> companies;
};

} // namespace

// --- Building the schema ---------------------------------------------------------------------------

TEST_F(EmpresaDDLTest, NewCompanyReachesTheLastStepInOneUpdate)
{
    SqlConnection &db = Open(QStringLiteral("NOVA"));
    TDDLUpdater updater(db, Folder(QStringLiteral("NOVA")), QStringLiteral("EMPRESADDL"));
    EXPECT_EQ(updater.MaxVersion(), kLastStep);
    // A folder without dbver.ini counts as version 0, so the update starts at step 1.
    EXPECT_EQ(updater.ReadVersion(), 0);
    updater.Update();

    EXPECT_EQ(VersionBytes(QStringLiteral("NOVA")), QByteArray("dbver=124\r\n"));
    // The line end belongs to the search: without it "#1" would also be found in "#10" or "#124".
    EXPECT_TRUE(Log().contains(QStringLiteral("  Applying DDL #1\r\n")));
    EXPECT_TRUE(Log().endsWith(QStringLiteral("  Applying DDL #124\r\n"))) << Log().toStdString();
    EXPECT_EQ(Text(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(EmpresaDDLTest, StepListKeepsItsNumbersAndDescriptions)
{
    const QByteArray xml = ResourceBytes();
    ASSERT_FALSE(xml.isEmpty());
    // The file must start with the declaration itself, with no byte order mark before it.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    SqlConnection &db = Open(QStringLiteral("LISTA"));
    // FromXml only reads the steps; Update is not called, so nothing is applied to this database.
    auto updater = TDDLUpdater::FromXml(db, Folder(QStringLiteral("LISTA")), xml);
    const QList<TDDLUpdater::Step> &steps = updater->Steps();
    // Has to be an assertion: the description checks further down index the list by step number.
    ASSERT_EQ(steps.size(), kLastStep);
    for (int i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // Numbers run from 1 without gaps, which is what allows steps.at(id - 1) below.
        EXPECT_EQ(steps.at(i).id, QString::number(i + 1));
        EXPECT_EQ(steps.at(i).dialect, QStringLiteral("mysql"));
        EXPECT_FALSE(steps.at(i).sql.trimmed().isEmpty());
        // Text literals are single-quoted: a double-quoted one would be read as a column name.
        EXPECT_FALSE(steps.at(i).sql.contains(QLatin1Char('"')));
    }
    // A sample of descriptions, compared exactly. Leading and trailing blanks count, as in steps
    // 47, 56 and 64, and so do the empty ones of 93 and 104, so a reader that trims the text would
    // fail here.
    const struct
    {
        int id;
        QString descr;
    } descrs[] = {
        {1, QStringLiteral("CCO")},
        {8, QStringLiteral("índices ENT")},
        {11, QStringLiteral("...")},
        {47, QStringLiteral("  fix")},
        {56, QStringLiteral("   cont")},
        {60, QStringLiteral("IVAISE - isenções de IVA")},
        {64, QStringLiteral("FAC DROP ReasonIVA ")},
        {78, QStringLiteral("afinal por defeito ficarão todos como PRODUTOS")},
        {79, QStringLiteral("FAC.SUFIXO, AUMENTAR")},
        {92, QStringLiteral("Preencher DICFACPAY")},
        {93, QString()},
        {104, QString()},
        {110, QStringLiteral("FACLINES, campos para integração")},
        {116, QStringLiteral(".. preencher")},
        {119, QStringLiteral("FAC.IGNORAR_RC")},
        {120, QString::fromUtf8("FAC, índices de numeração")},
        {121, QString::fromUtf8("FAC, número único por série")},
        {122, QString::fromUtf8("PROPRC, preços de tabelas apagadas")},
        {123, QString::fromUtf8("FAC, índice por entidade")},
        {124, QString::fromUtf8("FAC, índice por tipo")},
    };
    for (const auto &d : descrs)
        EXPECT_EQ(steps.at(d.id - 1).descr, d.descr) << d.id;

    // A database that already has ATCODE fails step 115 and keeps nothing of it: the step must
    // hold that one statement and nothing else.
    EXPECT_EQ(updater->GetStepSQL(115).simplified(), QStringLiteral("ALTER TABLE IVAISE ADD COLUMN ATCODE VARCHAR(3);"));
}

// --- The catalogue ------------------------------------------------------------------------------------

TEST_F(EmpresaDDLTest, EveryTableOfTheSchemaExists)
{
    SqlConnection &db = Built();
    const QStringList names = db.TableNames();
    // Compared as sets because the order of the tables does not matter, though the letter case
    // does. The expected list has no sqlite_sequence, which SQLite adds for AUTOINCREMENT tables,
    // so TableNames must leave the engine's own tables out.
    const QSet<QString> actual(names.cbegin(), names.cend());
    const QSet<QString> expected{
        // documents, taxes and series
        "FAC", "faclines", "FACAUDIT", "FACSERIE", "FACPAY", "DICFACPAY", "FACTEMPL", "RIC", "IVA", "IVAVAL", "IVAISE",
        "IsencaoIVAAT", "facbancos", "faclcarga", "facldescarga", "facembarque", "facpagamento",
        // entities, accounts, stock, products and reference tables
        "ENT", "entemails", "entphones", "ENTROL", "docs", "CCO", "CCOCAT", "CCOSAL", "FFO", "FFOLINES", "FFOTYPES", "PRO",
        "PROFAM", "PROMAR", "PROTBL", "PROPRC", "STK", "STKSAL", "MOE", "PAI", "dicun", "PROJ"};
    EXPECT_EQ(actual, expected);  // FACSERIES of steps 67-70 is gone
}

TEST_F(EmpresaDDLTest, KeysOfEveryTable)
{
    SqlConnection &db = Built();
    // Auto-increment columns are the row key; where the key had more columns, the unique index
    // <table>_PK holds it in its original order.
    const struct
    {
        // A table with an empty pkIndex must have no <table>_PK index at all. For faclines the row
        // key is Serie alone, and faclines_PK keeps Parent, Serie.
        const char *table;
        QStringList primaryKey;
        QStringList pkIndex;  // columns of <table>_PK; empty when there is none
    } cases[] = {
        {"FAC", {"Serie"}, {}},
        {"faclines", {"Serie"}, {"Parent", "Serie"}},
        {"FACAUDIT", {"SERIE"}, {}},
        {"FACSERIE", {"SERIE", "DOCTYPE"}, {}},
        {"FACPAY", {"SERIE"}, {}},
        {"DICFACPAY", {"ID"}, {}},
        {"FACTEMPL", {"SERIE"}, {}},
        {"RIC", {"ANO"}, {}},
        {"IVA", {"SERIE"}, {}},
        {"IVAVAL", {"PARENT", "SINCE"}, {}},
        {"IVAISE", {"SERIE"}, {}},
        {"IsencaoIVAAT", {"ID"}, {}},
        {"facbancos", {"Serie"}, {}},
        {"faclcarga", {"Serie"}, {}},
        {"facldescarga", {"Serie"}, {}},
        {"facembarque", {"Serie"}, {}},
        {"facpagamento", {"Serie"}, {}},
        {"ENT", {"Serie"}, {}},
        {"entemails", {"Serie"}, {"Parent", "Serie"}},
        {"entphones", {"Serie"}, {"Parent", "Serie"}},
        {"ENTROL", {"SERIE"}, {}},
        {"docs", {"Parent", "Ref"}, {}},
        {"CCO", {"_key"}, {"PARENT", "TIPO", "MOE", "DT", "_key"}},
        {"CCOCAT", {"_key"}, {"PARENT", "TIPO", "MOE", "_key"}},
        {"CCOSAL", {"PARENT", "TIPO", "MOE"}, {}},
        {"FFO", {"SERIE"}, {}},
        {"FFOLINES", {"_KEY"}, {"PARENT", "_KEY"}},
        {"FFOTYPES", {"SERIE"}, {}},
        {"PRO", {"SERIE"}, {}},
        {"PROFAM", {"SERIE"}, {}},
        {"PROMAR", {"SERIE"}, {}},
        {"PROTBL", {"SERIE"}, {}},
        {"PROPRC", {"PRO", "TBL", "MOE"}, {}},
        {"STK", {"_key"}, {"PRO", "_key"}},
        {"STKSAL", {"PRO"}, {}},
        {"MOE", {"Serie"}, {}},
        {"PAI", {"Serie"}, {}},
        {"dicun", {"serie"}, {}},
        {"PROJ", {"SERIE"}, {}},
    };
    for (const auto &c : cases) {
        const QString table = QString::fromLatin1(c.table);
        SCOPED_TRACE(c.table);
        EXPECT_EQ(PrimaryKey(db, table), c.primaryKey);
        // Both values keep their start state when no such index is found, so the two comparisons
        // below also cover tables that must not have one.
        QStringList pkIndex;
        bool unique = false;
        for (const IndexInfo &index : db.Indexes(table)) {
            if (index.name == table + QStringLiteral("_PK")) {
                pkIndex = index.ColumnNames();
                unique = index.unique;
            }
        }
        EXPECT_EQ(pkIndex, c.pkIndex);
        EXPECT_EQ(unique, !c.pkIndex.isEmpty());
    }

    // Keys that the engine numbers are never handed out again, as the original's counters.
    const QStringList autoincrement{"FAC", "faclines", "FACAUDIT", "FACPAY", "FACTEMPL", "facbancos", "faclcarga",
                                    "facldescarga", "facembarque", "facpagamento", "entemails", "entphones", "CCO",
                                    "CCOCAT", "FFO", "FFOLINES", "PRO", "PROFAM", "PROMAR", "PROTBL", "STK"};
    // Goes through the tables of the database and not through the list, so it fails in both
    // directions: a listed table without AUTOINCREMENT, and an unlisted one, such as ENT or IVA,
    // that has it.
    for (const QString &table : db.TableNames()) {
        const QString sql = Text(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '") + table + "'");
        EXPECT_EQ(sql.contains(QStringLiteral("AUTOINCREMENT")), autoincrement.contains(table)) << table.toStdString();
    }
}

TEST_F(EmpresaDDLTest, DocumentTableHasItsColumnsInStepOrder)
{
    SqlConnection &db = Built();
    // The creation's columns, then each added column in the order of the steps; DTSYS,
    // ReasonIVA and the first RIC are dropped again.
    const QStringList expected{
        "Serie", "Entidade", "Tipo", "Numero", "SUFIXO", "Tipo2", "DocLink", "Resumo", "Data", "Dias", "Parcial",
        "DescontoPerc", "Desconto", "Incidencia", "IvaPerc", "Iva", "Total", "Cambio", "Escudos", "Moeda", "TipoPag",
        "CCardNum", "CCardExp", "Estado", "Lancado", "Expira", "Saldo", "Proj", "LocalCarga", "LocalDescarga",
        "Embarque", "GuiaRem", "GuiaRemObj", "Banco", "ExtraInfo", "ClassGroup", "Obs", "PesoLiq", "PesoBruto", "ANO",
        "ispaga", "MOESALDO", "CAMBIOFIX", "TOTALEUR", "PAGAMENTO", "diashide", "diastxt", "transporte", "hr_carga",
        "assinatura", "template", "encfinperc", "encfin", "TotalDescontos", "AFSTOCKS",
        // steps 38 to 121
        "ISIMPORTED", "dt_sys", "signature", "TIPOIVA", "ReasonAnul", "ReasonCredit", "ANULADA", "HASHID", "signtext",
        "IVAISE", "FACSERIE", "CLINOME", "CLIMORADA", "CLINIF", "PVPCALC", "dt_status", "usr_status", "usr_lanc",
        "ATDocCodeID", "shipToMorada", "shipToZipcode", "shipToCodPais", "shipFromMorada", "shipFromZipcode",
        "shipFromCodPais", "hr_inicioTransporte", "hr_fimTransporte", "Matricula", "RIC", "integObj", "integId",
        "RECIBO_IGNORADO"};
    // The order is compared as well as the names. ADD COLUMN puts a column at the end, so a step
    // moved or merged into the table's creation would show up here, and so would a difference
    // between new and upgraded companies.
    EXPECT_EQ(ColumnNames(db, QStringLiteral("FAC")), expected);
    EXPECT_EQ(ColumnNames(db, QStringLiteral("faclines")),
              (QStringList{"Parent", "Serie", "Vols", "DocLink", "Quant", "Prod", "ProdNum", "Descricao", "UN", "Med1",
                           "Med2", "Med3", "TotalMed", "Precunit", "DescontoPerc", "Valor", "PRO", "DOCLINE", "integObj",
                           "integId"}));
    EXPECT_EQ(ColumnNames(db, QStringLiteral("ENT")),
              (QStringList{"Serie", "Nome", "Contacto", "Morada", "Zipcode", "CodPais", "Contrib", "Homepage", "Email",
                           "Moeda", "Obs", "_Class", "PROTBL", "ROLES", "IVAISE", "DOCLANG"}));
    EXPECT_EQ(ColumnNames(db, QStringLiteral("PRO")),
              (QStringList{"SERIE", "CODE", "UN", "NOME", "HASSTK", "DEFFORN", "MAR", "FAM", "TIPO", "NOME2"}));
    EXPECT_EQ(ColumnNames(db, QStringLiteral("FACTEMPL")),
              (QStringList{"SERIE", "NOME", "HIDDENCOLS", "SERIEFAC", "SELECCIONAVEL", "RODAPE"}));
    EXPECT_EQ(ColumnNames(db, QStringLiteral("FACPAY")), (QStringList{"PARENT", "SERIE", "DT", "VALOR", "METODO"}));
    // This is the table RIC; the FAC column of the same name is a separate thing.
    EXPECT_EQ(ColumnNames(db, QStringLiteral("RIC")), (QStringList{"ANO", "ADESAO", "ASKED"}));
    EXPECT_EQ(ColumnNames(db, QStringLiteral("IVAISE")), (QStringList{"SERIE", "NOME", "ATCODE"}));
}

TEST_F(EmpresaDDLTest, DeclaredTypesAreTheOnesTheDataLayerReads)
{
    SqlConnection &db = Built();
    // The declared text is compared in full, lengths included, because the data layer derives
    // field type and size from it.
    const struct
    {
        const char *table;
        const char *column;
        const char *type;
    } cases[] = {
        {"FAC", "Total", "MONEY"},           {"FAC", "Saldo", "MONEY"},
        {"FAC", "IvaPerc", "FLOAT"},         {"FAC", "Data", "DATE"},
        {"FAC", "Expira", "DATE"},           {"FAC", "dt_sys", "TIMESTAMP"},
        {"FAC", "hr_fimTransporte", "TIMESTAMP"}, {"FAC", "Lancado", "BOOLEAN"},
        {"FAC", "ANULADA", "BOOLEAN"},       {"FAC", "RIC", "BOOLEAN"},
        {"FAC", "RECIBO_IGNORADO", "BOOLEAN"}, {"FAC", "SUFIXO", "VARCHAR(10)"},
        {"FAC", "Tipo", "CHAR(2)"},          {"FAC", "ANO", "CHAR(4)"},
        {"FAC", "Obs", "TEXT"},              {"FAC", "CLIMORADA", "TEXT"},
        {"FAC", "signtext", "TEXT"},         {"FAC", "signature", "VARCHAR(200)"},
        {"FAC", "ISIMPORTED", "SMALLINT"},   {"faclines", "Precunit", "MONEY"},
        {"faclines", "Descricao", "TEXT"},   {"faclines", "Quant", "FLOAT"},
        {"FACAUDIT", "DT", "TIMESTAMP"},     {"FACPAY", "DT", "DATE"},
        {"IVAVAL", "SINCE", "DATE"},         {"IVAVAL", "VALOR", "MONEY"},
        {"FACTEMPL", "SELECCIONAVEL", "BOOLEAN"}, {"FACTEMPL", "RODAPE", "TEXT"},
        {"ENT", "CodPais", "VARCHAR(6)"},    {"ENT", "Morada", "TEXT"},
        {"ENTROL", "SERIE", "CHAR(3)"},      {"ENTROL", "UDEF", "BOOLEAN"},
        {"CCO", "DT", "DATE"},               {"CCO", "DT_INSERT", "TIMESTAMP"},
        {"CCO", "SALDO", "MONEY"},           {"CCOSAL", "CATIVO", "MONEY"},
        {"STK", "ENTRADA", "MONEY"},         {"STK", "DATA", "DATE"},
        {"FFO", "DESCR", "TEXT"},            {"FFOLINES", "QUANT", "MONEY"},
        {"PRO", "HASSTK", "BOOLEAN"},        {"PRO", "CODE", "CHAR(50)"},
        {"PROPRC", "PRECO", "MONEY"},        {"MOE", "Cambio", "FLOAT"},
        {"MOE", "Decimais", "SMALLINT"},     {"PAI", "Serie", "CHAR(6)"},
        {"PAI", "CEE", "BOOLEAN"},           {"dicun", "serie", "VARCHAR(2)"},
        {"PROJ", "SERIE", "CHAR(10)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Declared(db, c.table, c.column), QString::fromLatin1(c.type)) << c.table << "." << c.column;

    // Every column has one of the types the data layer knows, so none falls back to a guess (a
    // declared "MEMO" would also give numeric affinity and turn "0123" into 123).
    static const QRegularExpression known(QStringLiteral("^(INTEGER|SMALLINT|FLOAT|MONEY|BOOLEAN|DATE|TIMESTAMP|TEXT|(VAR)?CHAR\\(\\d+\\))$"));
    // The pattern is anchored at both ends and wants a length for CHAR and VARCHAR, so a bare
    // "VARCHAR" or an empty type fails. Going through the whole catalogue also covers columns that
    // the table above does not name.
    for (const QString &table : db.TableNames()) {
        for (const ColumnInfo &c : db.Columns(table))
            EXPECT_TRUE(known.match(c.type).hasMatch()) << table.toStdString() << "." << c.name.toStdString() << " " << c.type.toStdString();
    }

    // Defaults and required columns.
    const auto column = [&db](const QString &table, const QString &name) {
        for (const ColumnInfo &c : db.Columns(table)) {
            if (c.name == name)
                return c;
        }
        return ColumnInfo{};
    };
    EXPECT_TRUE(column("ENT", "Moeda").notNull);
    // SQLite reports a default as the SQL text it was declared with, so the quotes are part of the
    // value, and a number such as 0 comes back as text.
    EXPECT_EQ(column("PROPRC", "MOE").defaultValue.toString(), QStringLiteral("'EUR'"));
    EXPECT_TRUE(column("PROPRC", "PRECO").notNull);
    EXPECT_EQ(column("PRO", "HASSTK").defaultValue.toString(), QStringLiteral("0"));
    EXPECT_EQ(column("PRO", "MAR").defaultValue.toString(), QStringLiteral("1"));
    EXPECT_EQ(column("MOE", "Simbolo").defaultValue.toString(), QStringLiteral("','"));
    EXPECT_EQ(column("ENTROL", "UDEF").defaultValue.toString(), QStringLiteral("0"));
    // Worth its own check because SQLite accepts NULL in a primary key that is not INTEGER unless
    // the column is also declared NOT NULL.
    EXPECT_TRUE(column("DICFACPAY", "ID").notNull);
}

TEST_F(EmpresaDDLTest, IndexesCarryTheirTableInTheirName)
{
    SqlConnection &db = Built();
    const struct
    {
        const char *table;
        const char *name;
        QStringList columns;
        bool unique;
        // Applies to all columns of the index, numbers included: in FAC_porTipoNumero the
        // collation is expected on Numero as well as on Tipo.
        bool nocase;
    } cases[] = {
        {"ENT", "ENT_porNome", {"Contacto"}, false, true},  // on the contact person, not on Nome
        {"ENT", "ENT_porEntidade", {"Nome"}, false, true},
        {"entphones", "entphones_porTelStr", {"TelStr"}, false, true},
        {"FAC", "FAC_porTipoNumero", {"Tipo", "Numero", "SUFIXO", "ANO"}, false, true},  // unique no more (step 56)
        {"FAC", "FAC_porEntidade", {"Entidade", "Data"}, false, false}, // a number: plain (step 123)
        {"FAC", "FAC_porDocLink", {"DocLink"}, false, true},
        {"FAC", "FAC_porTipo", {"Tipo"}, false, false},
        {"FAC", "FAC_ixFACInteg", {"integObj", "integId"}, false, false},
        {"faclines", "faclines_porDOCLink", {"DocLink"}, false, true},
        {"faclines", "faclines_porDOCLink2", {"DocLink", "DOCLINE"}, false, false},
        {"faclines", "faclines_ixFACLinesInteg", {"integObj", "integId"}, false, false},
        {"PAI", "PAI_porNome", {"Nome"}, false, true},
        {"PRO", "PRO_porCode", {"CODE"}, true, true},
        {"FACAUDIT", "FACAUDIT_IX_FACAUDIT", {"FAC"}, false, false},
        {"FACSERIE", "FACSERIE_IX_FACSERIE", {"DOCTYPE", "SKEY"}, false, false},
        {"FACPAY", "FACPAY_IX_FACPAY_PARENT", {"PARENT"}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<IndexInfo> indexes = db.Indexes(QString::fromLatin1(c.table));
        const auto it = std::find_if(indexes.cbegin(), indexes.cend(),
                                     [&c](const IndexInfo &i) { return i.name == QLatin1String(c.name); });
        // Must be an assertion, since the iterator is dereferenced right after it.
        ASSERT_NE(it, indexes.cend());
        // Column order matters: an index on Tipo, Numero does not serve the same searches as one
        // on Numero, Tipo.
        EXPECT_EQ(it->ColumnNames().join(','), c.columns.join(','));
        EXPECT_EQ(it->unique, c.unique);
        for (const IndexColumn &column : it->columns)
            EXPECT_EQ(column.collation == QLatin1String("NOCASE"), c.nocase) << column.name.toStdString();
    }

    // Index names are global in the database: each carries its table in front.
    for (const QString &table : db.TableNames()) {
        for (const IndexInfo &index : db.Indexes(table)) {
            // Origin "c" marks indexes made by CREATE INDEX. Those that SQLite makes for keys and
            // UNIQUE constraints are named sqlite_autoindex_... and could not carry the table's
            // name in front.
            if (index.origin == QLatin1String("c")) {
                EXPECT_TRUE(index.name.startsWith(table + QLatin1Char('_'))) << index.name.toStdString();
            }
        }
    }
    // Looks for leftovers of the FACSERIES table. The S in the pattern keeps FACSERIE_IX_FACSERIE,
    // which must stay, out of the count.
    EXPECT_EQ(Count(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'FACSERIES%'")), 0);
}

TEST_F(EmpresaDDLTest, DataLayerFindsFieldsOrdersAndIndexes)
{
    SqlConnection &db = Built();

    TSqlTable fac(db, QStringLiteral("FAC"));
    fac.Open();
    const struct
    {
        const char *field;
        TFieldType type;
        // Only string fields carry a size, taken from the declared length: VARCHAR(10) gives 10,
        // while numbers, dates and memos give 0.
        int size;
    } fields[] = {
        {"Serie", TFieldType::ftAutoInc, 0},   {"SUFIXO", TFieldType::ftString, 10},
        {"Total", TFieldType::ftCurrency, 0},  {"Data", TFieldType::ftDate, 0},
        {"dt_sys", TFieldType::ftDateTime, 0}, {"Lancado", TFieldType::ftBoolean, 0},
        {"Obs", TFieldType::ftMemo, 0},        {"signtext", TFieldType::ftMemo, 0},
        {"IvaPerc", TFieldType::ftFloat, 0},   {"ISIMPORTED", TFieldType::ftSmallint, 0},
        {"RIC", TFieldType::ftBoolean, 0},
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(f.field);
        TField *field = fac.FieldByName(QString::fromLatin1(f.field));
        EXPECT_EQ(field->DataType(), f.type);
        EXPECT_EQ(field->Size(), f.size);
    }

    // A suffix such as "A2025IC" is kept whole.
    fac.Append();
    fac.FieldByName(QStringLiteral("Tipo"))->SetAsString(QStringLiteral("FT"));
    fac.FieldByName(QStringLiteral("SUFIXO"))->SetAsString(QStringLiteral("A2025IC"));
    // Serie is not set, so the engine numbers the row while the table object posts it.
    fac.Post();
    EXPECT_EQ(Text(db, QStringLiteral("SELECT SUFIXO FROM FAC")), QStringLiteral("A2025IC"));

    TSqlTable ent(db, QStringLiteral("ENT"));
    ent.Open();
    EXPECT_TRUE(ent.FieldByName(QStringLiteral("Moeda"))->Required());
    EXPECT_EQ(ent.FieldByName(QStringLiteral("CodPais"))->Size(), 6);
    // Orders are chosen by the name without the table's prefix: "porNome" stands for ENT_porNome,
    // whose column is Contacto.
    ent.SetIndexName(QStringLiteral("porNome"));
    EXPECT_EQ(ent.OrderFields(), QStringList{QStringLiteral("Contacto")});

    // Movements are read in the original key's order by default.
    TSqlTable cco(db, QStringLiteral("CCO"));
    cco.Open();
    // The order comes from the unique index CCO_PK and not from the row key, which is _key alone.
    EXPECT_EQ(cco.OrderFields(), (QStringList{"PARENT", "TIPO", "MOE", "DT", "_key"}));

    TSqlTable pro(db, QStringLiteral("PRO"));
    pro.Open();
    const QList<TIndexDef> proIndexes = pro.IndexDefs();
    // The index definitions drop the prefix too, so PRO_porCode is found here as porCode.
    const auto porCode = std::find_if(proIndexes.cbegin(), proIndexes.cend(),
                                      [](const TIndexDef &d) { return d.name == QLatin1String("porCode"); });
    ASSERT_NE(porCode, proIndexes.cend());
    EXPECT_TRUE(porCode->unique);
    EXPECT_TRUE(porCode->caseInsensitive);
}

TEST_F(EmpresaDDLTest, StoredValuesKeepTheirForm)
{
    SqlConnection &db = Built();
    // Country codes are text: "054400" never becomes the number 54400.
    EXPECT_EQ(Text(db, QStringLiteral("SELECT typeof(Serie) || ':' || Serie FROM PAI WHERE Serie = '054400'")),
              QStringLiteral("text:054400"));
    // The code is bound as an integer on purpose. The VARCHAR column has text affinity, so 54400
    // is stored as the text "54400"; the leading zero was not in the number and cannot come back.
    db.Exec(QStringLiteral("INSERT INTO ENT (Serie, Nome, CodPais, Moeda) VALUES (1, ?, ?, ?)"),
            {QStringLiteral("Cliente"), 54400, QStringLiteral("EUR")});
    EXPECT_EQ(Text(db, QStringLiteral("SELECT typeof(CodPais) || ':' || CodPais FROM ENT")), QStringLiteral("text:54400"));
    // Bound as text, the same code keeps its zero.
    db.Exec(QStringLiteral("UPDATE ENT SET CodPais = ?"), {QStringLiteral("054400")});
    EXPECT_EQ(Text(db, QStringLiteral("SELECT CodPais FROM ENT")), QStringLiteral("054400"));

    // Memo columns keep digits as text; money columns hold numbers.
    db.Exec(QStringLiteral("INSERT INTO FAC (Obs, ExtraInfo, signtext, Total) VALUES (?, ?, ?, ?)"),
            {QStringLiteral("0123"), QStringLiteral("007"), QString(500, QLatin1Char('x')), QStringLiteral("12.50")});
    // The amount was bound as the text "12.50" and is stored as a real, because MONEY gives the
    // column numeric affinity. The digits in Obs and ExtraInfo keep their zeros because TEXT does
    // not convert them.
    EXPECT_EQ(Text(db, QStringLiteral("SELECT Obs || '|' || ExtraInfo || '|' || length(signtext) || '|' || typeof(Total) FROM FAC")),
              QStringLiteral("0123|007|500|real"));
    EXPECT_EQ(CurrencyFromSql(db.SelectValue(QStringLiteral("SELECT Total FROM FAC"))), Currency::fromString("12.5"));
}

// --- Rules the schema enforces -----------------------------------------------------------------------

TEST_F(EmpresaDDLTest, ConstraintsOfTheSchema)
{
    SqlConnection &db = Built();

    // Two products whose codes differ only in case cannot both be stored.
    db.Exec(QStringLiteral("INSERT INTO PRO (CODE, NOME) VALUES ('ab-1', 'Primeiro')"));
    // Refused by PRO_porCode, which is unique and compares without regard to case.
    EXPECT_THROW(db.Exec(QStringLiteral("INSERT INTO PRO (CODE, NOME) VALUES ('AB-1', 'Segundo')")), EDatabaseError);
    // The refused row was not stored, so the single product left is the first one, and its unset
    // columns show the defaults: TIPO stays NULL, HASSTK and DEFFORN are 0, MAR is 1.
    EXPECT_EQ(Text(db, QStringLiteral("SELECT TIPO IS NULL AND HASSTK = 0 AND DEFFORN = 0 AND MAR = 1 FROM PRO")), QStringLiteral("1"));

    // An entity needs a currency.
    EXPECT_THROW(db.Exec(QStringLiteral("INSERT INTO ENT (Serie, Nome) VALUES (1, 'Sem moeda')")), EDatabaseError);

    // Two documents with the same type, number, suffix and year can be stored.
    for (int i = 0; i < 2; ++i)
        db.Exec(QStringLiteral("INSERT INTO FAC (Tipo, Numero, SUFIXO, ANO) VALUES ('FT', 7, 'A', '2013')"));
    // Neither row sets Lancado or FACSERIE, so the rule against repeated posted numbers, tested
    // further down, does not apply to them.
    EXPECT_EQ(Count(db, QStringLiteral("SELECT COUNT(*) FROM FAC WHERE Tipo = 'FT' AND Numero = 7")), 2);

    // Engine-numbered keys count on across deletes; line keys are unique across documents.
    db.Exec(QStringLiteral("DELETE FROM FAC WHERE Serie = 2"));
    db.Exec(QStringLiteral("INSERT INTO FAC (Tipo) VALUES ('GT')"));
    // Document 2 had the highest key and is gone, yet the next one gets 3. Without AUTOINCREMENT,
    // SQLite would take the highest remaining key plus one and hand out 2 again.
    EXPECT_EQ(Count(db, QStringLiteral("SELECT MAX(Serie) FROM FAC")), 3);
    db.Exec(QStringLiteral("INSERT INTO faclines (Parent, Descricao) VALUES (1, 'a'), (3, 'b'), (1, 'c')"));
    // The lines of documents 1 and 3 share one counter, so the second line of document 1 gets 3.
    // The inner query fixes the order in which group_concat sees the rows.
    EXPECT_EQ(Text(db, QStringLiteral("SELECT group_concat(Parent || '/' || Serie, ' ') FROM (SELECT * FROM faclines ORDER BY Serie)")),
              QStringLiteral("1/1 3/2 1/3"));

    // A price needs its amount; its currency defaults to the euro.
    db.Exec(QStringLiteral("INSERT INTO PROPRC (PRO, TBL, PRECO) VALUES (1, 1, 2.5)"));
    EXPECT_EQ(Text(db, QStringLiteral("SELECT MOE FROM PROPRC")), QStringLiteral("EUR"));
    // Uses another product than the row before, so only the absent amount can be the reason for
    // the refusal.
    EXPECT_THROW(db.Exec(QStringLiteral("INSERT INTO PROPRC (PRO, TBL) VALUES (2, 1)")), EDatabaseError);

    // Balances are one row per owner, account type and currency.
    db.Exec(QStringLiteral("INSERT INTO CCOSAL (PARENT, TIPO, MOE, SALDO) VALUES ('ENT1', 'CL', 'EUR', 10)"));
    // The different SALDO does not help: owner, type and currency together are the key, and they
    // repeat.
    EXPECT_THROW(db.Exec(QStringLiteral("INSERT INTO CCOSAL (PARENT, TIPO, MOE, SALDO) VALUES ('ENT1', 'CL', 'EUR', 5)")),
                 EDatabaseError);
}

// --- Seed rows -------------------------------------------------------------------------------------------

TEST_F(EmpresaDDLTest, SeedRowCounts)
{
    SqlConnection &db = Built();
    // The counts agree with the detailed checks below. MOE's 17 rows are the 13 with "," as symbol
    // plus EUR, GBP, PTE and USD; PAI's 186 are 22 rows with CEE = 1 and 164 with NULL. A changed
    // seed row usually means changing both places.
    const struct
    {
        const char *table;
        int rows;
    } cases[] = {
        {"PAI", 186},  {"MOE", 17},   {"DICFACPAY", 13}, {"IsencaoIVAAT", 18}, {"dicun", 6},     {"ENTROL", 4},
        {"FFOTYPES", 4}, {"IVA", 4},  {"IVAVAL", 8},     {"IVAISE", 2},        {"facembarque", 1}, {"facldescarga", 1},
        {"facpagamento", 2},
        // a new company has no entity, product, document or account
        {"ENT", 0}, {"PRO", 0}, {"FAC", 0}, {"faclines", 0}, {"CCO", 0}, {"CCOSAL", 0}, {"STK", 0}, {"FFO", 0},
        {"facbancos", 0}, {"faclcarga", 0}, {"FACTEMPL", 0}, {"FACSERIE", 0}, {"RIC", 0}, {"PROJ", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Count(db, QStringLiteral("SELECT COUNT(*) FROM ") + c.table), c.rows) << c.table;
}

TEST_F(EmpresaDDLTest, SeedRowsOfDocumentsAndTaxes)
{
    SqlConnection &db = Built();
    // Each query packs its rows into one text. Joining with || gives NULL as soon as one part is
    // NULL, and group_concat skips NULL, so a row with an unexpected NULL disappears from the text
    // and the comparison fails.
    const struct
    {
        const char *sql;
        QString expected;
    } cases[] = {
        {"SELECT group_concat(SERIE || '=' || NOME, ';') FROM (SELECT * FROM IVA ORDER BY rowid)",
         QStringLiteral("ISE=Isento;RED=Reduzido;INT=Intermédio;NOR=Normal")},
        {"SELECT group_concat(SINCE || '=' || VALOR, ';') FROM (SELECT * FROM IVAVAL WHERE PARENT = 'NOR' ORDER BY SINCE)",
         QStringLiteral("2005-07-01=21;2008-07-01=20;2010-07-01=21;2011-01-01=23")},
        {"SELECT group_concat(SINCE || '=' || VALOR, ';') FROM (SELECT * FROM IVAVAL WHERE PARENT <> 'NOR' ORDER BY PARENT, SINCE)",
         QStringLiteral("2005-07-01=12;2010-07-01=13;2005-07-01=5;2010-07-01=6")},
        {"SELECT group_concat(SERIE || '=' || NOME || '=' || ATCODE, ';') FROM IVAISE",
         QStringLiteral("1=Artº 14, RITI (intracomunitária)=M16;2=Artº 14, CIVA (exportação)=M05")},
        {"SELECT Serie || '=' || Nome FROM facembarque", QStringLiteral("1=Viatura do Cliente")},
        {"SELECT Serie || '=' || Nome FROM facldescarga", QStringLiteral("1=Morada do Cliente")},
        {"SELECT group_concat(Serie || '=' || Nome, ';') FROM facpagamento", QStringLiteral("1=Transferência Bancária;2=Cheque")},
        // one row a step, in this order
        {"SELECT group_concat(ID, ' ') FROM (SELECT ID FROM DICFACPAY ORDER BY rowid)",
         QStringLiteral("CC CD CH CO CS DE LC MB NU OU PR TB TR")},
        {"SELECT NOME FROM DICFACPAY WHERE ID = 'TB'", QStringLiteral("Transferência bancária ou débito directo automatizado")},
        {"SELECT NOME FROM DICFACPAY WHERE ID = 'DE'",
         QStringLiteral("Dinheiro eletrónico, por exemplo residente em cartões de fidelidade ou de pontos")},
        {"SELECT group_concat(ID, ' ') FROM (SELECT ID FROM IsencaoIVAAT ORDER BY ID)",
         QStringLiteral("M01 M02 M03 M04 M05 M06 M07 M08 M09 M10 M11 M12 M13 M14 M15 M16 M20 M99")},
        {"SELECT NOME || '|' || NORMA FROM IsencaoIVAAT WHERE ID = 'M99'",
         QStringLiteral("Não sujeito; não tributado (ou similar)|Outras situações de não liquidação do imposto (Exemplos: "
                        "artigo 2.º, n.º 2 ; artigo 3.º, n.ºs 4, 6 e 7; artigo 4.º, n.º 5, todos do CIVA)")},
        {"SELECT NORMA FROM IsencaoIVAAT WHERE ID = 'M10'", QStringLiteral("Artigo 53.ºdo CIVA")},
        {"SELECT COUNT(*) FROM IsencaoIVAAT WHERE URL IS NULL", QStringLiteral("18")},
    };
    // The queries are read as Latin-1, so they must stay plain ASCII; accented letters belong in
    // the expected texts, which are QString literals.
    for (const auto &c : cases)
        EXPECT_EQ(Text(db, QString::fromLatin1(c.sql)), c.expected) << c.sql;
}

TEST_F(EmpresaDDLTest, SeedRowsOfReferenceTables)
{
    SqlConnection &db = Built();
    // Many values are joined without separators and have to be read by column. EUR gives NULL, 2,
    // 1, 0, 1999-01-01 and 1.0, and Portugal ends in 201: Nivel 2, Descende 0, CEE 1. The quote
    // function stands where NULL is expected, since a bare NULL would make the whole text NULL.
    // Blanks count too, as in " 351".
    const struct
    {
        const char *sql;
        QString expected;
    } cases[] = {
        {"SELECT group_concat(serie || '=' || nome || '=' || plural, ';') FROM (SELECT * FROM dicun ORDER BY serie)",
         QStringLiteral("HR=Hora=Horas;M2=Metro Quadrado=Metros Quadrados;M3=Metro Cúbico=Metros Cúbicos;"
                        "ML=Metro Linear=Metros Lineares;TN=Tonelada=Toneladas;UN=Unidade=Unidades")},
        // step 112 corrects the supplier's name
        {"SELECT group_concat(SERIE || '=' || NOME || '=' || UDEF, ';') FROM (SELECT * FROM ENTROL ORDER BY SERIE)",
         QStringLiteral("BA=Banco=0;CL=Cliente=0;EM=Colaborador=0;FO=Fornecedor=0")},
        {"SELECT group_concat(SERIE || '=' || NOME || '=' || AFCCO || AFSTOCKS || TEMIVA, ';') FROM (SELECT * FROM FFOTYPES ORDER BY SERIE)",
         QStringLiteral("DV=Devolução a Fornecedor=NS0;FT=Factura=EE1;GR=Guia de remessa=NE0;PG=Pagamento=SN0")},
        // currencies: empty values are NULL
        {"SELECT quote(Simbolo) || Decimais || SimboloAntes || UEM || Data || Cambio FROM MOE WHERE Serie = 'EUR'",
         QStringLiteral("NULL2101999-01-011.0")},
        {"SELECT Nome || '|' || Simbolo || Decimais || SimboloAntes || quote(UEM) || Data FROM MOE WHERE Serie = 'GBP'",
         QStringLiteral("Libra Inglesa|£21NULL2001-12-28")},
        {"SELECT Simbolo || Decimais || quote(SimboloAntes) || UEM FROM MOE WHERE Serie = 'PTE'", QStringLiteral("$0NULL1")},
        {"SELECT Simbolo || Decimais || SimboloAntes || Cambio FROM MOE WHERE Serie = 'USD'",
         QStringLiteral("$210.883275184383695")},
        {"SELECT Nome || '|' || Cambio || '|' || quote(UEM) || '|' || Data FROM MOE WHERE Serie = 'CHF'",
         QStringLiteral("Franco Suiço|1.48137175024072|NULL|2001-12-28")},
        {"SELECT Nome || '|' || Data FROM MOE WHERE Serie = 'JPY'", QStringLiteral("Iene Japonês|1899-12-30")},
        {"SELECT COUNT(*) FROM MOE WHERE Simbolo = ',' AND Decimais = 1 AND SimboloAntes IS NULL", QStringLiteral("13")},
        {"SELECT COUNT(*) FROM MOE WHERE UEM = 1", QStringLiteral("12")},
        // countries
        {"SELECT Nome || '|' || Parent || '|' || XParent || '|' || Indicativo || '|' || Nivel || Descende || CEE FROM PAI WHERE Serie = '054400'",
         QStringLiteral("Portugal|05|05| 351|201")},
        {"SELECT Nome || '|' || Indicativo || '|' || quote(CEE) FROM PAI WHERE Serie = '014800'", QStringLiteral("Algeria|213|NULL")},
        {"SELECT Nome || '|' || quote(Indicativo) FROM PAI WHERE Serie = '071500'", QStringLiteral("Iraq|NULL")},
        {"SELECT Nome || '|' || Indicativo || '|' || Descende FROM PAI WHERE Serie = '080300'", QStringLiteral("United States|1|1")},
        {"SELECT Nome FROM PAI WHERE Serie = '032800'", QStringLiteral("Trinidad & Tobago")},
        {"SELECT COUNT(*) FROM PAI WHERE CEE = 1", QStringLiteral("22")},
        {"SELECT COUNT(*) FROM PAI WHERE CEE IS NULL", QStringLiteral("164")},
        {"SELECT CEE FROM PAI WHERE Serie = '053600'", QStringLiteral("1")},  // step 81
        {"SELECT group_concat(Serie, ' ') FROM (SELECT Serie FROM PAI WHERE Descende = 1 ORDER BY Serie)",
         QStringLiteral("080300 090300")},
        {"SELECT COUNT(*) FROM PAI WHERE Descende = 0", QStringLiteral("184")},
        {"SELECT COUNT(*) FROM PAI WHERE Nivel = 2 AND Parent = substr(Serie, 1, 2) AND XParent = Parent AND length(Serie) = 6",
         QStringLiteral("186")},
        {"SELECT COUNT(*) FROM PAI WHERE Indicativo LIKE ' %'", QStringLiteral("165")},
        {"SELECT group_concat(Serie, ' ') FROM (SELECT Serie FROM PAI WHERE Indicativo IS NULL ORDER BY Serie)",
         QStringLiteral("062700 062800 071500")},
        {"SELECT COUNT(*) FROM PAI WHERE typeof(Serie) <> 'text'", QStringLiteral("0")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Text(db, QString::fromLatin1(c.sql)), c.expected) << c.sql;

    // The members of the European Union as the list has them.
    EXPECT_EQ(Text(db, QStringLiteral("SELECT group_concat(Serie, ' ') FROM (SELECT Serie FROM PAI WHERE CEE = 1 ORDER BY Serie)")),
              QStringLiteral("050700 051200 051300 051400 051800 051900 052100 052300 052600 052900 053600 053800 054100 "
                             "054300 054400 054700 054800 054900 055700 101000 101100 101200"));
}

// --- Upgrades ---------------------------------------------------------------------------------------------

TEST_F(EmpresaDDLTest, UpToDateCompanyRunsNoStep)
{
    SqlConnection &db = Built();
    // A row of the user's own, so that the comparison afterwards covers more than the seed rows.
    db.Exec(QStringLiteral("INSERT INTO ENT (Serie, Nome, Moeda) VALUES (1, 'Cliente', 'EUR')"));
    const QStringList before = Contents(db);
    const qsizetype logSize = Log().size();

    // A named object, because the expected log line starts with the prefix of this very updater.
    TDDLUpdater again(db, Folder(QStringLiteral("NOVA")), QStringLiteral("EMPRESADDL"));
    again.Update();

    EXPECT_EQ(VersionBytes(QStringLiteral("NOVA")), QByteArray("dbver=124\r\n"));
    // Compares everything logged since the note of the size: the opening line alone, with no
    // "Applying DDL" after it.
    EXPECT_EQ(Log().mid(logSize), LogObjectPrefix(&again) + QStringLiteral(" applying DDL. Current version is 124\r\n"));
    EXPECT_EQ(Contents(db), before);
}

TEST_F(EmpresaDDLTest, CompanyLeftHalfWayUpgradesThroughTheRest)
{
    SqlConnection &fresh = Built(QStringLiteral("NOVA"));
    // Taken from a company built in a single run. It holds only seed rows, as the climbing copies
    // do, so the two texts can be equal to the last line.
    const QStringList expected = Contents(fresh);

    // Versions just before steps that drop, retype, recreate or fill. One database climbs through
    // them by the real steps, and a copy of it is left at each.
    const QList<int> versions = {1, 13, 46, 54, 78, 85, 88, 111, 114};
    {
        SqlConnection &climbing = Open(QStringLiteral("CLIMB"));
        // The versions must stay in ascending order, because the same database climbs on from one
        // to the next.
        for (const int version : versions) {
            TDDLUpdater::FromXml(climbing, Folder(QStringLiteral("CLIMB")), ResourceUpTo(version))->Update();
            const QString code = QStringLiteral("V") + QString::number(version);
            // QFile::copy neither makes folders nor replaces an existing file. The folder is
            // therefore made here, and the copy is opened as a database only in the second loop,
            // since opening it earlier would already put an empresa.db in the way.
            QDir().mkpath(Folder(code));
            // Both files are taken after Update has returned, so the database and its version
            // number stand at the same step. A copy with only one of them would repeat or skip
            // steps.
            for (const QString &name : {QStringLiteral("empresa.db"), QStringLiteral("dbver.ini")})
                ASSERT_TRUE(QFile::copy(Folder(QStringLiteral("CLIMB")) + QLatin1Char('/') + name,
                                        Folder(code) + QLatin1Char('/') + name));
        }
    }
    for (const int version : versions) {
        SCOPED_TRACE(version);
        const QString code = QStringLiteral("V") + QString::number(version);
        SqlConnection &db = Open(code);
        // Confirms that the shortened resource stopped where it should before the upgrade is
        // judged.
        ASSERT_EQ(VersionBytes(code), "dbver=" + QByteArray::number(version) + "\r\n");

        const qsizetype logSize = Log().size();
        TDDLUpdater(db, Folder(code), QStringLiteral("EMPRESADDL")).Update();
        const QString log = Log().mid(logSize);
        EXPECT_TRUE(log.contains(QStringLiteral("Current version is ") + QString::number(version) + QStringLiteral("\r\n")));
        // The step already reached must not run again and the next one must. For version 1 the log
        // may not hold "#1" followed by the line end, but has to hold "#2"; "#12" and the like are
        // kept apart by that line end.
        EXPECT_FALSE(log.contains(QStringLiteral("  Applying DDL #") + QString::number(version) + QStringLiteral("\r\n")));
        EXPECT_TRUE(log.contains(QStringLiteral("  Applying DDL #") + QString::number(version + 1) + QStringLiteral("\r\n")));
        EXPECT_EQ(VersionBytes(code), QByteArray("dbver=124\r\n"));
        // Covers schema text, rows and row order, so a step that works on a new company but leaves
        // something different when the update is resumed fails here.
        EXPECT_EQ(Contents(db), expected);
    }
}

TEST_F(EmpresaDDLTest, DocumentsOfVersion85GetAnEmptyBooleanRic)
{
    const QString code = QStringLiteral("V85");
    SqlConnection &db = Open(code);
    TDDLUpdater::FromXml(db, Folder(code), ResourceUpTo(85))->Update();
    // The two posted documents have different numbers, so the later step that makes posted numbers
    // unique has nothing to object to.
    db.Exec(QStringLiteral("INSERT INTO FAC (Tipo, Numero, SUFIXO, ANO, Lancado) VALUES ('FT', 1, 'A', '2013', 1)"));
    db.Exec(QStringLiteral("INSERT INTO FAC (Tipo, Numero, SUFIXO, ANO, Lancado) VALUES ('FT', 2, 'A', '2013', 1)"));

    TDDLUpdater(db, Folder(code), QStringLiteral("EMPRESADDL")).Update();

    EXPECT_EQ(Declared(db, QStringLiteral("FAC"), QStringLiteral("RIC")), QStringLiteral("BOOLEAN"));
    // Documents that were there before get NULL in both columns, which keeps "not known" apart
    // from false.
    EXPECT_EQ(Count(db, QStringLiteral("SELECT COUNT(*) FROM FAC WHERE RIC IS NULL AND RECIBO_IGNORADO IS NULL")), 2);
    // Key, suffix and number joined for each row: 1, A, 1 and 2, A, 2. They show that the changes
    // to the table keep existing documents and their keys.
    EXPECT_EQ(Text(db, QStringLiteral("SELECT group_concat(Serie || SUFIXO || Numero, ' ') FROM FAC")), QStringLiteral("1A1 2A2"));
}

TEST_F(EmpresaDDLTest, ExistingExemptionCodeColumnIsTolerated)
{
    // A database that received the column from an older program before step 115.
    const QString code = QStringLiteral("V114");
    SqlConnection &db = Open(code);
    TDDLUpdater::FromXml(db, Folder(code), ResourceUpTo(114))->Update();
    // Runs the very statement of step 115 beforehand, so that step fails on a duplicate column
    // during the update.
    db.Exec(QStringLiteral("ALTER TABLE IVAISE ADD COLUMN ATCODE VARCHAR(3)"));
    // Two exemptions entered by the company, with different wordings and no code yet, to see that
    // the filling after step 115 still takes place.
    db.Exec(QStringLiteral("INSERT INTO IVAISE (SERIE, NOME) VALUES (3, 'Artigo 9º do CIVA'), (4, 'Nº 29 do Artº 9º CIVA')"));

    TDDLUpdater(db, Folder(code), QStringLiteral("EMPRESADDL")).Update();

    // The failed step counts as done; otherwise the version would stop at 114 and the company
    // could not go further.
    EXPECT_EQ(VersionBytes(code), QByteArray("dbver=124\r\n"));
    // The seed rows 1 and 2 get the same codes as in a new company, and both wordings of article 9
    // lead to M07.
    EXPECT_EQ(Text(db, QStringLiteral("SELECT group_concat(SERIE || '=' || ATCODE, ' ') FROM IVAISE")),
              QStringLiteral("1=M16 2=M05 3=M07 4=M07"));
    EXPECT_EQ(Declared(db, QStringLiteral("FACTEMPL"), QStringLiteral("RODAPE")), QStringLiteral("TEXT"));
}

TEST_F(EmpresaDDLTest, PostedNumbersAreUniquePerSeriesUnlessTheCompanyAlreadyRepeatsOne)
{
    // A company whose posted documents never repeat a number gets the index: the database
    // refuses a second posted FT 1/1, while drafts and other series stay free.
    SqlConnection &clean = Built();
    clean.Exec(QStringLiteral("INSERT INTO FAC (Tipo, FACSERIE, Numero, Lancado) VALUES ('FT', 1, 1, 1)"));
    // Each row differs from the posted FT 1/1 in one point: the first is a draft, the second
    // belongs to series 2, the third is an NC. All three must be accepted together.
    clean.Exec(QStringLiteral("INSERT INTO FAC (Tipo, FACSERIE, Numero, Lancado) VALUES ('FT', 1, 1, 0), ('FT', 2, 1, 1), ('NC', 1, 1, 1)"));
    // Written as try and catch because the text of the error is checked as well: a failure for any
    // other reason, such as a wrong column name, must not pass for the expected refusal.
    try {
        clean.Exec(QStringLiteral("INSERT INTO FAC (Tipo, FACSERIE, Numero, Lancado) VALUES ('FT', 1, 1, 1)"));
        // Reached only when the insert went through.
        ADD_FAILURE() << "a repeated number was stored";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.DatabaseText().contains(QStringLiteral("UNIQUE constraint failed"))) << e.message().toStdString();
    }

    // One that already holds a repeated number (posted before posting refused it) still opens:
    // the step counts as applied without the index, and says so in the log.
    const QString code = QStringLiteral("V120");
    SqlConnection &db = Open(code);
    TDDLUpdater::FromXml(db, Folder(code), ResourceUpTo(120))->Update();
    // At version 120 the index does not exist yet, so both rows are stored and step 121 meets the
    // repetition.
    db.Exec(QStringLiteral("INSERT INTO FAC (Tipo, FACSERIE, Numero, Lancado) VALUES ('FT', 1, 1, 1), ('FT', 1, 1, 1)"));
    TDDLUpdater(db, Folder(code), QStringLiteral("EMPRESADDL")).Update();
    EXPECT_EQ(VersionBytes(code), QByteArray("dbver=124\r\n"));
    // The index must be absent, not merely weaker; in the first company its presence is shown by
    // the refused insert.
    EXPECT_EQ(Count(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'FAC_NumeroUnicoPorSerie'")), 0);
    // The searched text stops after "FAC.", where SQLite goes on to list the columns of the failed
    // constraint.
    EXPECT_TRUE(Log().contains(QStringLiteral("  DDL #121 counts as applied: UNIQUE constraint failed: FAC.")));
}

TEST_F(EmpresaDDLTest, ADeletedPriceTableLeavesNoPricesBehind)
{
    // A company from before: table 2 was deleted and its prices stayed.
    const QString code = QStringLiteral("V121");
    SqlConnection &db = Open(code);
    TDDLUpdater::FromXml(db, Folder(code), ResourceUpTo(121))->Update();
    // Price table 2 is left out on purpose: its prices in the next statement are the orphans.
    db.Exec(QStringLiteral("INSERT INTO PROTBL (SERIE, NOME) VALUES (1, 'Normal'), (3, 'Revenda')"));
    db.Exec(QStringLiteral("INSERT INTO PROPRC (PRO, TBL, MOE, PRECO) VALUES (7, 1, 'EUR', 10), (7, 2, 'EUR', 9), "
                           "(7, 3, 'EUR', 8), (8, 2, 'USD', 12)"));
    TDDLUpdater(db, Folder(code), QStringLiteral("EMPRESADDL")).Update();
    EXPECT_EQ(VersionBytes(code), QByteArray("dbver=124\r\n"));
    const QString prices = QStringLiteral("SELECT group_concat(PRO || '/' || TBL, ' ') FROM (SELECT * FROM PROPRC ORDER BY PRO, TBL)");
    // Step 122 removes 7/2 and 8/2, whose table is not in PROTBL, whatever their product or
    // currency. The prices of tables 1 and 3 stay.
    EXPECT_EQ(Text(db, prices), QStringLiteral("7/1 7/3"));

    // From now on a table takes its prices with it, and only its own.
    db.Exec(QStringLiteral("DELETE FROM PROTBL WHERE SERIE = 3"));
    // The deletion was plain SQL on PROTBL, so it is the database that removes 7/3 along with it,
    // and no program code has to remember to. The price of table 1 is untouched.
    EXPECT_EQ(Text(db, prices), QStringLiteral("7/1"));
}
