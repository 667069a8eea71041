// The dataset layer on a table of a database file, against a bare QSqlQueryModel and bare sqlite3
// on the same table and ORDER BY, at 1,000 and 100,000 rows: opening with the first page, the last
// record, a key search in the middle and reading again after a write. The cost must not grow with
// the table. After the Google Benchmark lines, a table gives every figure as a ratio to the
// QSqlQueryModel one of the same step and size.
#include "sqlconnection.h"
#include "sqltable.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace tolmar;

namespace {

constexpr int kPage = 50;
const int kSizes[] = {1'000, 100'000};

QString Code(int n)
{
    return QStringLiteral("A%1").arg(n, 6, 10, QLatin1Char('0'));
}

const QString kOrder = QStringLiteral(" ORDER BY CODIGO, rowid");

// One database file per size, filled once; codes in an order unlike the ids, so the index order is
// not the table's own.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<SqlConnection> db;
    int rows;

    explicit Fixture(int size)
        : rows(size)
    {
        db = std::make_unique<SqlConnection>(QStringLiteral("bench-dataset-%1").arg(size), dir.path(), QStringLiteral("bench.db"));
        db->ExecScript(QStringLiteral(
            "CREATE TABLE ART (ID INTEGER PRIMARY KEY AUTOINCREMENT, CODIGO VARCHAR(20) NOT NULL, NOME VARCHAR(60), "
            "PRECO MONEY, DATA DATE, ACTIVO BOOLEAN);"
            "CREATE UNIQUE INDEX ART_porCodigo ON ART (CODIGO);"
            "CREATE INDEX ART_porNome ON ART (NOME COLLATE NOCASE);"));
        const QString last = QString::number(size - 1);
        const QString count = QString::number(size);
        db->ExecScript(QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < ") + last
                       + QStringLiteral("), n(k) AS (SELECT (i * 7919) % ") + count
                       + QStringLiteral(" FROM s) INSERT INTO ART (CODIGO, NOME, PRECO, DATA, ACTIVO) "
                                        "SELECT printf('A%06d', k), 'Artigo número ' || k, k / 100.0, "
                                        "date('2020-01-01', '+' || (k % 1500) || ' days'), k % 3 <> 0 FROM n"));
    }
    sqlite3 *Handle() const { return *static_cast<sqlite3 *const *>(db->Database().driver()->handle().constData()); }
    // A record near the middle, a different one each time so no answer comes from the last search.
    QString MiddleCode(int k) const { return Code(rows / 2 - rows / 20 + (k * 997) % (rows / 10)); }
};

// Owned by main, so the connections close before Qt's SQL layer goes away.
std::map<int, std::unique_ptr<Fixture>> *g_fixtures = nullptr;

Fixture &Data(int size)
{
    auto &f = (*g_fixtures)[size];
    if (!f)
        f = std::make_unique<Fixture>(size);
    return *f;
}

// --- the dataset layer ---------------------------------------------------------------------------

void OpenTable(TSqlTable &table)
{
    table.SetIndexName(QStringLiteral("porCodigo"));
    table.Open();
}

void ReadPage(TSqlTable &table)
{
    for (int i = 0; i < kPage && !table.Eof(); ++i, table.Next())
        benchmark::DoNotOptimize(table.FieldByName(QStringLiteral("NOME"))->AsString());
}

void TableOpenPage(benchmark::State &state, int size)
{
    SqlConnection &db = *Data(size).db;
    for (auto _ : state) {
        TSqlTable table(db, QStringLiteral("ART"));
        OpenTable(table);
        ReadPage(table);
    }
}

void TableLast(benchmark::State &state, int size)
{
    SqlConnection &db = *Data(size).db;
    for (auto _ : state) {
        TSqlTable table(db, QStringLiteral("ART"));
        OpenTable(table);
        table.Last();
        benchmark::DoNotOptimize(table.FieldByName(QStringLiteral("CODIGO"))->AsString());
    }
}

void TableFindKey(benchmark::State &state, int size)
{
    Fixture &data = Data(size);
    TSqlTable table(*data.db, QStringLiteral("ART"));
    OpenTable(table);
    int k = 0;
    for (auto _ : state) {
        if (!table.FindKey({data.MiddleCode(k++)}))
            state.SkipWithError("key not found");
        benchmark::DoNotOptimize(table.FieldByName(QStringLiteral("NOME"))->AsString());
    }
}

// A write on the table, then what the open view shows after it.
void Write(SqlConnection &db, int k)
{
    db.Exec(QStringLiteral("UPDATE ART SET PRECO = ? WHERE ID = ?"), {k % 100, 1 + k % 50});
}

void TableAfterWrite(benchmark::State &state, int size)
{
    SqlConnection &db = *Data(size).db;
    TSqlTable table(db, QStringLiteral("ART"));
    OpenTable(table);
    int k = 0;
    for (auto _ : state) {
        Write(db, k++); // the table reads itself again on the notice
        benchmark::DoNotOptimize(table.FieldByName(QStringLiteral("NOME"))->AsString());
    }
}

// --- a bare QSqlQueryModel -----------------------------------------------------------------------

void ModelPage(QSqlQueryModel &model)
{
    for (int i = 0; i < kPage && i < model.rowCount(); ++i)
        benchmark::DoNotOptimize(model.data(model.index(i, 2)));
}

// The model reads what the dataset reads at a time: a page of 64 rows (a query model unbounded
// fetches 256 at once).
const QString kModelPage = QStringLiteral(" LIMIT 64");

void ModelOpenPage(benchmark::State &state, int size)
{
    const QSqlDatabase db = Data(size).db->Database();
    for (auto _ : state) {
        QSqlQueryModel model;
        model.setQuery(QStringLiteral("SELECT * FROM ART") + kOrder + kModelPage, db);
        ModelPage(model);
    }
}

// The last record as a grid that ends there shows it: the last page, read backwards by the index.
void ModelLast(benchmark::State &state, int size)
{
    const QSqlDatabase db = Data(size).db->Database();
    for (auto _ : state) {
        QSqlQueryModel model;
        model.setQuery(QStringLiteral("SELECT * FROM ART ORDER BY CODIGO DESC, rowid DESC") + kModelPage, db);
        benchmark::DoNotOptimize(model.data(model.index(0, 1)));
    }
}

void ModelFindKey(benchmark::State &state, int size)
{
    Fixture &data = Data(size);
    QSqlQueryModel model;
    int k = 0;
    for (auto _ : state) {
        QSqlQuery query(data.db->Database());
        query.prepare(QStringLiteral("SELECT * FROM ART WHERE CODIGO >= ?") + kOrder);
        query.addBindValue(data.MiddleCode(k++));
        query.exec();
        model.setQuery(std::move(query));
        benchmark::DoNotOptimize(model.data(model.index(0, 2)));
    }
}

void ModelAfterWrite(benchmark::State &state, int size)
{
    SqlConnection &db = *Data(size).db;
    QSqlQueryModel model;
    int k = 0;
    for (auto _ : state) {
        Write(db, k++);
        model.setQuery(QStringLiteral("SELECT * FROM ART") + kOrder + kModelPage, db.Database());
        ModelPage(model);
    }
}

// --- bare sqlite3 ----------------------------------------------------------------------------------

// Steps a prepared statement through up to `rows` rows, reading one column, and resets it.
void Step(sqlite3_stmt *stmt, int rows)
{
    for (int i = 0; i < rows && sqlite3_step(stmt) == SQLITE_ROW; ++i)
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 2));
    sqlite3_reset(stmt);
}

struct Statement
{
    sqlite3_stmt *stmt = nullptr;
    Statement(sqlite3 *db, const QString &sql) { sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
};

void BareOpenPage(benchmark::State &state, int size)
{
    sqlite3 *db = Data(size).Handle();
    for (auto _ : state) {
        Statement s(db, QStringLiteral("SELECT * FROM ART") + kOrder + QStringLiteral(" LIMIT 50"));
        Step(s.stmt, kPage);
    }
}

void BareLast(benchmark::State &state, int size)
{
    sqlite3 *db = Data(size).Handle();
    for (auto _ : state) {
        Statement s(db, QStringLiteral("SELECT * FROM ART ORDER BY CODIGO DESC, rowid DESC LIMIT 1"));
        Step(s.stmt, 1);
    }
}

void BareFindKey(benchmark::State &state, int size)
{
    Fixture &data = Data(size);
    Statement s(data.Handle(), QStringLiteral("SELECT * FROM ART WHERE CODIGO >= ?") + kOrder + QStringLiteral(" LIMIT 1"));
    int k = 0;
    for (auto _ : state) {
        const QByteArray code = data.MiddleCode(k++).toUtf8();
        sqlite3_bind_text(s.stmt, 1, code.constData(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
        Step(s.stmt, 1);
    }
}

void BareAfterWrite(benchmark::State &state, int size)
{
    Fixture &data = Data(size);
    Statement page(data.Handle(), QStringLiteral("SELECT * FROM ART") + kOrder + QStringLiteral(" LIMIT 50"));
    int k = 0;
    for (auto _ : state) {
        Write(*data.db, k++);
        Step(page.stmt, kPage);
    }
}

// 1,000 Next from the middle in index order, each time from records not read before.
void TableScroll1000FromMiddle(benchmark::State &state, int size)
{
    Fixture &data = Data(size);
    TSqlTable table(*data.db, QStringLiteral("ART"));
    OpenTable(table);
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table.FindKey({data.MiddleCode(k++)});
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            table.Next();
            benchmark::DoNotOptimize(table.FieldByName(QStringLiteral("PRECO"))->AsCurrency());
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// --- the ratio table --------------------------------------------------------------------------------

const char *const kSteps[] = {"open+page", "last", "findkey", "after-write"};
const char *const kContenders[] = {"tsqltable", "qsqlquerymodel", "sqlite3"};

// Keeps each run's time per iteration by name, and shows the usual lines.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        std::printf("\nTime as a ratio to QSqlQueryModel (same step, same rows; lower is faster)\n");
        std::printf("%-12s %8s %12s %16s %10s %14s\n", "step", "rows", "tsqltable", "qsqlquerymodel", "sqlite3", "model time");
        for (const char *step : kSteps) {
            for (const int size : kSizes) {
                const auto time = [&](const char *who) {
                    const auto it = seconds.find(std::string(step) + "/" + who + "/" + std::to_string(size));
                    return it == seconds.end() ? -1.0 : it->second;
                };
                const double model = time("qsqlquerymodel");
                if (model <= 0)
                    continue;
                std::printf("%-12s %8d %12.2f %16.2f %10.2f %11.3f ms\n", step, size, time("tsqltable") / model, 1.0,
                            time("sqlite3") / model, model * 1e3);
            }
        }
    }
};

using Body = void (*)(benchmark::State &, int);

void Register(const char *step, const char *who, Body body)
{
    for (const int size : kSizes) {
        benchmark::RegisterBenchmark((std::string(step) + "/" + who + "/" + std::to_string(size)).c_str(),
                                     [body, size](benchmark::State &state) { body(state, size); })
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // Qt SQL finds its drivers through the application
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const Body bodies[][3] = {
        {TableOpenPage, ModelOpenPage, BareOpenPage},
        {TableLast, ModelLast, BareLast},
        {TableFindKey, ModelFindKey, BareFindKey},
        {TableAfterWrite, ModelAfterWrite, BareAfterWrite},
    };
    for (size_t s = 0; s < std::size(kSteps); ++s) {
        for (size_t c = 0; c < std::size(kContenders); ++c)
            Register(kSteps[s], kContenders[c], bodies[s][c]);
    }
    Register("scroll1000", "tsqltable", TableScroll1000FromMiddle);
    std::map<int, std::unique_ptr<Fixture>> fixtures;
    g_fixtures = &fixtures;
    for (const int size : kSizes)
        Data(size);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
