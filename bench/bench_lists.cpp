// The documents window on companies of 1,000 and 100,000 documents, against a bare QSqlQuery
// reading the same page of rows, with the same order and filter, from the same file in the same
// run:
//   - showing the first page: the window made and activated on "Tudo" (its table moves to the last
//     document), then every cell of the rows in view read as the grid paints them;
//   - changing what it lists: the type tab "Facturas", then back to "Tudo"; an entity's tab, then
//     back to "Tudo"; each followed by the page read again.
// Prints the median of each step, program and bare, and their ratio; the ratio must not grow with
// the company.
#include "barepage.h"
#include "benchprogram.h"
#include "companysession.h"
#include "datasetmodel.h"
#include "econtrol.h"
#include "empresa.h"
#include "facform.h"
#include "globals.h"
#include "installation.h"
#include "ktconfig.h"
#include "ktcore.h"
#include "kthistory.h"
#include "ktlog2.h"
#include "programfolder.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tolmar;
using namespace tolmar::bench;

namespace {

const QString kAdminPassword = QStringLiteral("bench-admin");
constexpr int kPageRows = 40; // the rows a documents window shows at once
constexpr int kRepeats = 15;
constexpr int kEntities = 500;

// Fills the company with `documents` posted documents of six types over the entities, a page of
// days apart, straight through SQL (the window reads them; how they were posted does not matter).
void FillDocuments(SqlConnection &db, int documents)
{
    db.ExecScript(QStringLiteral("BEGIN;"
                                 "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                                 "INSERT INTO ENT (Nome, CodPais, Moeda) SELECT 'Entidade ' || i, '054400', 'EUR' FROM s;"
                                 "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %2) "
                                 "INSERT INTO FAC (Entidade, Tipo, Numero, SUFIXO, Data, ANO, Expira, Lancado, Total, "
                                 "Saldo, Moeda, MOESALDO, Resumo) "
                                 "SELECT 1 + (i * 37) % %1, substr('FTRCVDNCGTGR', 1 + 2 * (i % 6), 2), i, 'A', "
                                 "date('2015-01-01', '+' || (i / 40) || ' days'), 2015 + i / 14600, "
                                 "date('2015-01-31', '+' || (i / 40) || ' days'), 1, (i % 1000) + 0.5, "
                                 "(i % 7) * 10.25, 'EUR', 'EUR', 'Documento ' || i FROM s;"
                                 "COMMIT;")
                      .arg(kEntities)
                      .arg(documents));
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Milliseconds of each run of the step, the `prepare` before each left out.
std::vector<double> Time(const std::function<void()> &step, const std::function<void()> &prepare = {})
{
    std::vector<double> times;
    for (int run = 0; run < kRepeats; ++run) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return times;
}

// Milliseconds of a step run with its choice on, off, on, ... (a tab chosen, then "Tudo" again).
std::vector<double> TimeToggling(const std::function<void(bool)> &step)
{
    bool on = false;
    return Time([&] {
        on = !on;
        step(on);
    });
}

// Every cell of the rows in view, as the grid paints them: the rows ending at the current one.
int ReadPage(TFACForm &page)
{
    TDataSetModel *model = page.GridModel();
    const int last = std::max(model->CurrentRow(), std::min(model->rowCount(), kPageRows) - 1);
    int cells = 0;
    for (int row = std::max(0, last - kPageRows + 1); row <= last; ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            cells += model->data(model->index(row, column)).isValid() ? 1 : 0;
    return cells;
}

void Report(const char *step, int documents, const std::vector<double> &program, const std::vector<double> &bare)
{
    const double p = Median(program);
    const double b = Median(bare);
    std::printf("  %-22s %9d %12.3f %12.3f %9.1f\n", step, documents, p, b, b > 0 ? p / b : 0);
}

void Run(const QString &folder, int documents)
{
    const QString data = folder + QStringLiteral("/data-") + QString::number(documents);
    const QString code = CreateBenchCompany(data);
    LogInBenchAdministrator(data, kAdminPassword);
    {
        auto session = std::make_unique<CompanySession>(Globals().ControlDB->OpenCompany(code, false));
        FillDocuments(session->Company().Database(), documents);
        TD &td = session->Data();
        td.FACTable().Refresh();
        BarePage bare(session->Company().Database().FilePath());
        TKTConfig store;
        store.WriteBool(QStringLiteral("fac\\hideresumo"), false);

        std::unique_ptr<TFACForm> page;
        const auto open = [&] {
            page = std::make_unique<TFACForm>(td, &store);
            History().Navigate(QStringLiteral("FAC"));
            page->Activate();
            ReadPage(*page);
        };
        const std::vector<double> programOpen = Time(open, [&] { page.reset(); });
        const std::vector<double> bareOpen = Time([&] { bare.LastDocuments(kPageRows, QString()); });
        Report("first page", documents, programOpen, bareOpen);

        const std::vector<double> programFilter = TimeToggling([&](bool invoices) {
            page->TypeTabs()->setCurrentIndex(invoices ? 1 : 0);
            ReadPage(*page);
        });
        const std::vector<double> bareFilter =
            TimeToggling([&](bool invoices) { bare.LastDocuments(kPageRows, invoices ? QStringLiteral("FT") : QString()); });
        Report("type tab changed", documents, programFilter, bareFilter);
        page->TypeTabs()->setCurrentIndex(0);

        // An entity's tab, added by a link as the entity list's "Ver faturas deste cliente" does.
        constexpr int kEntity = 7;
        History().Navigate(QStringLiteral("\"!=FAC\",\"ENT=%1\"").arg(kEntity));
        page->Activate();
        const std::vector<double> programEntity = TimeToggling([&](bool entityTab) {
            page->TabControl1()->setCurrentIndex(entityTab ? 1 : 0);
            ReadPage(*page);
        });
        const std::vector<double> bareEntity =
            TimeToggling([&](bool entityTab) { bare.LastDocuments(kPageRows, QString(), entityTab ? kEntity : 0); });
        Report("entity tab changed", documents, programEntity, bareEntity);
        page.reset();
    }
    Globals().ControlDB.reset();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path();
    if (!WriteProgramFolder(folder, kAdminPassword))
        return 1;
    GlobalsInit();
    InitKTCore();
    registerCommandHandler(QStringLiteral("FAC"), [](const QString &) {});
    try {
        std::printf("Documents window, median of %d runs, %d rows in view (ms)\n", kRepeats, kPageRows);
        std::printf("  %-22s %9s %12s %12s %9s\n", "step", "documents", "program", "bare", "ratio");
        for (const int documents : {1'000, 100'000})
            Run(folder, documents);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_lists: %s\n", e.what());
        DoneKTCore();
        return 1;
    }
    DoneKTCore();
    ShutdownLogs();
    return 0;
}
