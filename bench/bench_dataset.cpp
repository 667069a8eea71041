// The dataset layer on a large table of a database file: opening in an index order, key searches
// and scrolling, the steps every list page and editor takes.
#include "sqlconnection.h"
#include "sqltable.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace tolmar;

namespace {

constexpr int kRows = 100'000;

QString Code(int n)
{
    return QStringLiteral("A%1").arg(n, 6, 10, QLatin1Char('0'));
}

// One database file for every benchmark, filled once in a single transaction.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<SqlConnection> db;

    Fixture()
    {
        db = std::make_unique<SqlConnection>(QStringLiteral("bench-dataset"), dir.path(), QStringLiteral("bench.db"));
        db->ExecScript(QStringLiteral(
            "CREATE TABLE ART (ID INTEGER PRIMARY KEY AUTOINCREMENT, CODIGO VARCHAR(20) NOT NULL, NOME VARCHAR(60), "
            "PRECO MONEY, DATA DATE, ACTIVO BOOLEAN);"
            "CREATE UNIQUE INDEX ART_porCodigo ON ART (CODIGO);"
            "CREATE INDEX ART_porNome ON ART (NOME COLLATE NOCASE);"));
        db->StartTransaction();
        // Codes in an order unlike the ids, so the index order is not the table's own.
        for (int i = 0; i < kRows; ++i) {
            const int n = static_cast<int>((static_cast<qint64>(i) * 7919) % kRows);
            db->Exec(QStringLiteral("INSERT INTO ART (CODIGO, NOME, PRECO, DATA, ACTIVO) VALUES (?, ?, ?, ?, ?)"),
                     {Code(n), QStringLiteral("Artigo número %1").arg(n), QVariant::fromValue(Currency(n) / 100),
                      QDate(2020, 1, 1).addDays(n % 1500), n % 3 != 0});
        }
        db->Commit();
    }
};

Fixture &Data()
{
    static Fixture fixture;
    return fixture;
}

void BM_OpenIndexedAndLast(benchmark::State &state)
{
    SqlConnection &db = *Data().db;
    for (auto _ : state) {
        TSqlTable table(db, QStringLiteral("ART"));
        table.SetIndexName(QStringLiteral("porCodigo"));
        table.Open();
        table.Last();
        benchmark::DoNotOptimize(table.FieldByName(QStringLiteral("CODIGO"))->AsString());
    }
}
BENCHMARK(BM_OpenIndexedAndLast)->Unit(benchmark::kMillisecond);

// Keys near the middle, a different one each time, so no answer comes from the last search.
void BM_FindKeyMiddle(benchmark::State &state)
{
    TSqlTable table(*Data().db, QStringLiteral("ART"));
    table.SetIndexName(QStringLiteral("porCodigo"));
    table.Open();
    int k = 0;
    for (auto _ : state) {
        const int n = kRows / 2 - 5000 + (k++ * 997) % 10000;
        if (!table.FindKey({Code(n)}))
            state.SkipWithError("key not found");
        benchmark::DoNotOptimize(table.FieldByName(QStringLiteral("NOME"))->AsString());
    }
}
BENCHMARK(BM_FindKeyMiddle)->Unit(benchmark::kMicrosecond);

// What an editor does: open in an index order and go to one record. The first search after opening
// also maps the records in view to their positions.
void BM_OpenIndexedAndFindKey(benchmark::State &state)
{
    SqlConnection &db = *Data().db;
    for (auto _ : state) {
        TSqlTable table(db, QStringLiteral("ART"));
        table.SetIndexName(QStringLiteral("porCodigo"));
        table.Open();
        if (!table.FindKey({Code(kRows / 2)}))
            state.SkipWithError("key not found");
        benchmark::DoNotOptimize(table.FieldByName(QStringLiteral("NOME"))->AsString());
    }
}
BENCHMARK(BM_OpenIndexedAndFindKey)->Unit(benchmark::kMillisecond);

// 1,000 Next from the middle in index order, each time from records not read before.
void BM_Scroll1000FromMiddle(benchmark::State &state)
{
    TSqlTable table(*Data().db, QStringLiteral("ART"));
    table.SetIndexName(QStringLiteral("porCodigo"));
    table.Open();
    for (auto _ : state) {
        state.PauseTiming();
        table.Refresh(); // drops the records read so far
        table.SetPosition(kRows / 2);
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            table.Next();
            benchmark::DoNotOptimize(table.FieldByName(QStringLiteral("PRECO"))->AsCurrency());
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Scroll1000FromMiddle)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // Qt SQL finds its drivers through the application
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Data();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
