// The steps a user repeats in the windows, on companies of 1,000, 10,000 and 100,000 documents
// (10,000 entities), each against a bare QSqlQuery reading the same rows by the shortest honest
// route (the same order and filter, through the same indexes, a page at a time), program and bare
// interleaved run by run in one process on the same file:
//   - documents window: the entity's tab and back to "Tudo"; a type tab and back; every cell of
//     the page in view read as the grid paints it after each change;
//   - documents window: scrolling from the last document back to the first, a page at a time
//     (the figures are per page);
//   - entity list: sorting by name and back, on an entity in the middle of the list;
//   - the account statement of one client for one month.
// Prints the median of each step, program and bare, their ratio, and the growth of each side from
// the smallest company. Run by hand: bench_windows [largest documents] (default 100000).
#include "barepage.h"
#include "benchprogram.h"
#include "companysession.h"
#include "datasetmodel.h"
#include "dcco.h"
#include "econtrol.h"
#include "empresa.h"
#include "entform.h"
#include "facform.h"
#include "globals.h"
#include "ktconfig.h"
#include "ktcore.h"
#include "kthistory.h"
#include "ktlog2.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "statementbuilder.h"
#include "td.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

using namespace tolmar;
using namespace tolmar::bench;

namespace {

const QString kAdminPassword = QStringLiteral("bench-admin");
constexpr int kEntities = 10'000;
constexpr int kPage = 64;     // the rows the grids read at a time
constexpr int kInView = 40;   // the rows a window shows at once
constexpr int kRepeats = 21;
constexpr int kClient = 7;

// Entities and posted documents of six types straight through SQL (the windows read them; how they
// were posted does not matter), and the client's movements: a few a day over the documents' years.
void Fill(SqlConnection &db, int documents)
{
    db.ExecScript(QStringLiteral(
                      "BEGIN;"
                      "DELETE FROM ENT;"
                      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                      "INSERT INTO ENT (Serie, Nome, Contacto, CodPais, Moeda, ROLES, Contrib) "
                      "SELECT i, 'Entidade ' || ((i * 7919) % %1), 'Contacto ' || i, '054400', 'EUR', "
                      "CASE WHEN i % 3 = 0 THEN '[CL][FO]' ELSE '[CL]' END, 500000000 + i FROM s;"
                      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %2) "
                      "INSERT INTO FAC (Entidade, Tipo, Numero, SUFIXO, Data, ANO, Expira, Lancado, Total, "
                      "Saldo, Moeda, MOESALDO, Resumo) "
                      "SELECT 1 + (i * 37) % %1, substr('FTRCVDNCGTGR', 1 + 2 * (i % 6), 2), i, 'A', "
                      "date('2015-01-01', '+' || (i * 3650 / %2) || ' days'), 2015, "
                      "date('2015-01-31', '+' || (i * 3650 / %2) || ' days'), 1, (i % 1000) + 0.5, "
                      "(i % 7) * 10.25, 'EUR', 'EUR', 'Documento ' || i FROM s;"
                      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %2 / 10) "
                      "INSERT INTO CCO (PARENT, TIPO, MOE, DT, DT_VALOR, DESCR, DEBITO, CREDITO, SALDO) "
                      "SELECT 'ENT%3', 'CL', 'EUR', date('2015-01-01', '+' || (i * 3650 / (%2 / 10)) || ' days'), "
                      "date('2015-01-01', '+' || (i * 3650 / (%2 / 10)) || ' days'), 'FT A ' || i, 10, 0, i * 10 FROM s;"
                      "COMMIT;")
                      .arg(kEntities)
                      .arg(documents)
                      .arg(kClient));
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Ms(const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Figures
{
    double program = 0;
    double bare = 0;
};

// Program and bare, one after the other in each run, so that whatever else the machine does
// weighs on both alike.
// `prepare`, untimed, puts the program where each of its runs starts.
Figures Interleaved(int repeats, const std::function<void()> &program, const std::function<void()> &bare,
                    const std::function<void()> &prepare = {})
{
    std::vector<double> p, b;
    for (int run = 0; run < repeats; ++run) {
        if (prepare)
            prepare();
        p.push_back(Ms(program));
        b.push_back(Ms(bare));
    }
    return {Median(p), Median(b)};
}

// Every cell of the rows in view, as the grid paints them: the rows ending at the current one.
int ReadView(TDataSetModel *model)
{
    const int last = std::max(model->CurrentRow(), std::min(model->rowCount(), kInView) - 1);
    int cells = 0;
    for (int row = std::max(0, last - kInView + 1); row <= last; ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            cells += model->data(model->index(row, column)).isValid() ? 1 : 0;
    return cells;
}

// The bare peer: the shared one, and the reads of the steps the lists window bench lacks.
class Bare : public BarePage
{
public:
    using BarePage::BarePage;

    // Every document a page at a time from the last back to the first, by key.
    int ScrollBack()
    {
        qint64 before = std::numeric_limits<qint64>::max();
        int pages = 0;
        for (;;) {
            QSqlQuery query = Run(QStringLiteral("SELECT F.*, E.Nome FROM FAC F LEFT JOIN ENT E ON E.Serie = F.Entidade "
                                                 "WHERE F.Serie < ? ORDER BY F.Serie DESC LIMIT %1").arg(kPage),
                                  {before});
            int rows = 0;
            const int columns = query.record().count();
            while (query.next()) {
                ++rows;
                before = query.value(0).toLongLong();
                for (int column = 0; column < columns; ++column)
                    query.value(column);
            }
            ++pages;
            if (rows < kPage)
                return pages;
        }
    }
    // The page of entities around one, in the order of the name or of the number.
    int EntitiesAround(int serie, bool byName)
    {
        const QString key = byName ? QStringLiteral("Nome COLLATE NOCASE") : QStringLiteral("Serie");
        QSqlQuery name = Run(QStringLiteral("SELECT Nome FROM ENT WHERE Serie = ?"), {serie});
        name.next();
        const QVariant value = byName ? name.value(0) : QVariant(serie);
        QSqlQuery before = Run(QStringLiteral("SELECT * FROM ENT WHERE %1 < ? ORDER BY %1 DESC LIMIT %2").arg(key).arg(kPage),
                               {value});
        QSqlQuery after = Run(QStringLiteral("SELECT * FROM ENT WHERE %1 >= ? ORDER BY %1 LIMIT %2").arg(key).arg(kPage),
                              {value});
        return ReadAll(before) + ReadAll(after);
    }
    // The client's movements of the month and the balance before them.
    int Statement(const QString &from, const QString &to)
    {
        const QVariantList account{QStringLiteral("ENT%1").arg(kClient), QStringLiteral("CL"), QStringLiteral("EUR")};
        QSqlQuery rows = Run(QStringLiteral("SELECT DT, DESCR, DEBITO, CREDITO, SALDO FROM CCO WHERE PARENT = ? AND TIPO = ? "
                                            "AND MOE = ? AND DT >= ? AND DT <= ? ORDER BY DT, _key"),
                             account + QVariantList{from, to});
        QSqlQuery before = Run(QStringLiteral("SELECT EXISTS (SELECT 1 FROM CCO WHERE PARENT = ? AND TIPO = ? AND MOE = ? "
                                              "AND DT < ?)"),
                               account + QVariantList{from});
        QSqlQuery entity = Run(QStringLiteral("SELECT * FROM ENT WHERE Serie = ?"), {kClient});
        return ReadAll(rows) + ReadAll(before) + ReadAll(entity);
    }
};

struct Line
{
    QString step;
    QMap<int, Figures> bySize;
};

void Print(const QList<Line> &lines, const QList<int> &sizes)
{
    std::printf("%-34s %9s %11s %11s %7s %9s %9s\n", "step", "documents", "program ms", "bare ms", "ratio",
                "growth p", "growth b");
    for (const Line &line : lines) {
        const Figures first = line.bySize.value(sizes.first());
        for (const int size : sizes) {
            const Figures f = line.bySize.value(size);
            std::printf("%-34s %9d %11.3f %11.3f %7.2f %9.2f %9.2f\n", line.step.toUtf8().constData(), size, f.program,
                        f.bare, f.bare > 0 ? f.program / f.bare : 0, first.program > 0 ? f.program / first.program : 0,
                        first.bare > 0 ? f.bare / first.bare : 0);
        }
    }
}

void Run(const QString &folder, int documents, QList<Line> &lines)
{
    const QString data = folder + QStringLiteral("/data-") + QString::number(documents);
    const QString code = CreateBenchCompany(data);
    LogInBenchAdministrator(data, kAdminPassword);
    {
        auto session = std::make_unique<CompanySession>(Globals().ControlDB->OpenCompany(code, false));
        Fill(session->Company().Database(), documents);
        TD &td = session->Data();
        td.EntTable().Refresh();
        td.FACTable().Refresh();
        Bare bare(session->Company().Database().FilePath());
        TKTConfig store;
        store.WriteBool(QStringLiteral("fac\\hideresumo"), true);
        const auto record = [&lines, documents](const QString &step, const Figures &f) {
            for (Line &line : lines) {
                if (line.step == step) {
                    line.bySize.insert(documents, f);
                    return;
                }
            }
            lines.append({step, {{documents, f}}});
        };

        // --- documents window ---
        TFACForm page(td, &store);
        History().Navigate(QStringLiteral("\"!=FAC\",\"ENT=%1\"").arg(kClient));
        page.Activate();
        TDataSetModel *model = page.GridModel();
        bool on = false;
        record(QStringLiteral("documents: entity tab, Tudo"), Interleaved(kRepeats, [&] {
                   on = !on;
                   page.TabControl1()->setCurrentIndex(on ? 1 : 0);
                   ReadView(model);
               }, [&] { bare.LastDocuments(kPage, QString(), on ? kClient : 0); }));
        page.TabControl1()->setCurrentIndex(0);
        on = false;
        record(QStringLiteral("documents: type tab, Tudo"), Interleaved(kRepeats, [&] {
                   on = !on;
                   page.TypeTabs()->setCurrentIndex(on ? 2 : 0); // "Recibos"
                   ReadView(model);
               }, [&] { bare.LastDocuments(kPage, on ? QStringLiteral("RC") : QString()); }));
        page.TypeTabs()->setCurrentIndex(0);

        // Scrolling back: the grid reaches the top of what it holds and the page before comes.
        // Each run starts on the last document again, as the bare peer does.
        const auto toLast = [&] {
            page.TabControl1()->setCurrentIndex(1);
            page.TabControl1()->setCurrentIndex(0);
        };
        int pages = 0;
        const auto scrollBack = [&] {
            // The grid looks at its top, as a user scrolling up makes it.
            QTableView *grid = page.grid2();
            while (model->rowCount() > 0 && model->Value(0, QStringLiteral("Serie")).toInt() != 1) {
                grid->scrollToTop();
                model->data(model->index(0, 0));
                QCoreApplication::processEvents();
                for (int row = 0; row < std::min(kPage, model->rowCount()); ++row)
                    for (int column = 0; column < model->columnCount(); ++column)
                        model->data(model->index(row, column));
            }
        };
        // Per page: a company ten times as large has ten times as many pages to scroll.
        Figures scroll = Interleaved(3, scrollBack, [&] { pages = bare.ScrollBack(); }, toLast);
        scroll.program /= std::max(1, pages);
        scroll.bare /= std::max(1, pages);
        record(QStringLiteral("documents: scroll back, per page"), scroll);

        // --- entity list ---
        Tentform entities(td, &store);
        entities.Activate();
        TDataSet &ent = *entities.GridModel()->DataSet();
        ent.Locate(QStringLiteral("Serie"), kEntities / 2);
        on = false;
        record(QStringLiteral("entities: by name, by number"), Interleaved(kRepeats, [&] {
                   on = !on;
                   (on ? entities.Nome() : entities.Numero())->setChecked(true);
                   ReadView(entities.GridModel());
               }, [&] { bare.EntitiesAround(kEntities / 2, on); }));

        // --- the statement of one client for one month ---
        StatementOptions options;
        options.ent1 = options.ent2 = kClient;
        options.data1 = QDate(2020, 6, 1);
        options.data2 = QDate(2020, 6, 30);
        options.type = QStringLiteral("CL");
        StatementRunHooks hooks;
        int rows = 0;
        hooks.print = [&rows](const StatementEntity &, const QList<StatementRow> &printed) { rows = static_cast<int>(printed.size()); };
        record(QStringLiteral("statement: one client, one month"), Interleaved(kRepeats, [&] {
                   RunStatements(session->Company().Database(), session->Accounts(), options, hooks);
               }, [&] { bare.Statement(QStringLiteral("2020-06-01"), QStringLiteral("2020-06-30")); }));
    }
    Globals().ControlDB.reset();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int largest = argc > 1 ? QByteArray(argv[1]).toInt() : 100'000;
    QTemporaryDir dir;
    const QString folder = dir.path();
    if (!WriteProgramFolder(folder, kAdminPassword))
        return 1;
    GlobalsInit();
    InitKTCore();
    registerCommandHandler(QStringLiteral("FAC"), [](const QString &) {});
    QList<int> sizes;
    for (const int size : {1'000, 10'000, 100'000})
        if (size <= largest)
            sizes << size;
    QList<Line> lines;
    try {
        std::printf("Windows, median of the runs (program and bare interleaved), %d entities; load %s\n", kEntities,
                    LoadAverage().constData());
        for (const int documents : sizes)
            Run(folder, documents, lines);
        Print(lines, sizes);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_windows: %s\n", e.what());
        DoneKTCore();
        return 1;
    }
    DoneKTCore();
    ShutdownLogs();
    return 0;
}
