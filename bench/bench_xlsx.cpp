// The product catalogue export against bare libxlsxwriter writing the same cells from the same
// queries, each in a child process of its own so that its peak memory is its own.
#include "benchcompany.h"
#include "benchprogram.h"
#include "companysession.h"
#include "econtrol.h"
#include "globals.h"
#include "installation.h"
#include "ktlog2.h"
#include "ktxls.h"
#include "programfolder.h"
#include "rawsqlite.h"
#include "spreadsheetexports.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace tolmar;
using namespace tolmar::bench;

namespace {

// WriteProgramFolder stores this as the administrator's first password and the exporting child
// logs in with it, so both must use the same constant.
const QString kAdminPassword = QStringLiteral("bench-admin");
constexpr int kProducts = 20000;

// Seconds on the monotonic clock, so a change of the system time during a run cannot distort a
// difference between two readings.
double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The cost of one child. A negative wall marks a failed run, which main tests before it uses the
// other figures; peakKb is in KiB, as Linux reports it.
struct Run
{
    double wall = 0;
    double cpu = 0;
    long peakKb = 0;
    qint64 bytes = 0;
};

// Runs the work in a child; its wall time, CPU time and peak resident memory.
Run InChild(const std::function<void()> &work, const QString &output)
{
    // The clock starts before the fork, so opening the database and saving the file count in the
    // wall time too.
    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        // The child must not return into main, where its copy of the QTemporaryDir would delete
        // the folder the parent still needs. _exit also leaves unflushed the stdio buffers
        // inherited from the parent, so the heading is not printed twice when stdout is a pipe;
        // stderr is unbuffered, so the message still gets out.
        try {
            work();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "bench_xlsx: %s\n", e.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, while getrusage over all children would keep the
    // highest peak of the earlier runs.
    wait4(child, &status, 0, &usage);
    Run r;
    r.wall = Now() - start;
    r.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    r.peakKb = usage.ru_maxrss;
    r.bytes = QFileInfo(output).size();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        r.wall = -1;
    return r;
}

void Seed(const QString &databasePath)
{
    RawDatabase db(databasePath);
    // The transaction begun here ends with the COMMIT below, so 20000 products and 60000 prices
    // share one commit. The old price tables and families go first to free the keys inserted here.
    // Families 1 and 4 are parents; 2, 3 and 5 are the leaves.
    db.Exec(QStringLiteral("BEGIN; DELETE FROM PROTBL; DELETE FROM PROFAM;"
                           "INSERT INTO PROTBL (SERIE, NOME) VALUES (1, 'Venda'), (2, 'Revenda'), (3, 'Promoção');"
                           "INSERT INTO PROMAR (SERIE, NOME) VALUES (1, 'Marca A'), (2, 'Marca B');"
                           "INSERT INTO PROFAM (SERIE, PARENT, NOME) VALUES (1, 0, 'Bebidas'), (2, 1, 'Vinhos'), "
                           "(3, 1, 'Águas'), (4, 0, 'Mercearia'), (5, 4, 'Conservas');"));
    RawStatement product(db.Handle(), "INSERT INTO PRO (SERIE, CODE, NOME, UN, MAR, FAM, HASSTK) VALUES (?, ?, ?, 'UN', ?, ?, 1)");
    RawStatement price(db.Handle(), "INSERT INTO PROPRC (PRO, TBL, MOE, PRECO) VALUES (?, ?, 'EUR', ?)");
    // Products refer to leaf families only, by bracketed keys. The index is i % 4, so product 4
    // gets "[2]" and product 7 gets "[2][5]", the case with two paths in one cell.
    const char *families[] = {"[2]", "[3]", "[5]", "[2][5]"};
    for (int i = 1; i <= kProducts; ++i) {
        product.Run({i, QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("Produto número %1").arg(i),
                     1 + i % 2, QString::fromLatin1(families[i % 4])});
        // Product 7 costs 1 + 0.7 + 2 = 3.70 in table 2. Prices run from 2.00 to 103.60, so the
        // red format for negative amounts is set but not used.
        for (int t = 1; t <= 3; ++t)
            price.Run({i, t, QString::number(1 + (i % 997) / 10.0 + t, 'f', 2)});
    }
    db.Exec(QStringLiteral("COMMIT"));
}

// The same cells as the program's export, written straight with libxlsxwriter.
void BareExport(const QString &databasePath, const QString &output)
{
    // The connection is opened inside the child because SQLite connections must not be carried
    // across a fork.
    RawDatabase db(databasePath);
    lxw_workbook *book = workbook_new(output.toLocal8Bit().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *amount = workbook_add_format(book);
    format_set_num_format(amount, "#,##0.00;[RED]-#,##0.00");
    const char *captions[] = {"Código", "Marca", "Designação", "Unid.", "Família(s)"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), captions[c], nullptr);
    QHash<int, int> columnOfTable;
    RawStatement tables(db.Handle(), "SELECT SERIE, NOME FROM PROTBL ORDER BY SERIE");
    for (bool row = tables.Run(); row; row = tables.Step()) {
        // The size is read before the insertion, so the first table gets column 5 and the third
        // column 7. The caption is written after it, when 4 + size gives that same column.
        columnOfTable.insert(int(tables.Int(0)), 5 + int(columnOfTable.size()));
        worksheet_write_string(sheet, 0, lxw_col_t(4 + columnOfTable.size()), tables.Text(1).toUtf8().constData(), nullptr);
    }
    QHash<int, QString> paths;
    QHash<int, bool> ignored;
    // Walks the family tree down from parent 0 and builds each path from its ancestors' names:
    // family 2 becomes "Bebidas\Vinhos". A family with children is marked in `ignored`, here 1 and
    // 4 beside the root 0. A family whose parents do not lead back to 0 gets no path at all.
    std::function<void(int, const QString &)> walk = [&](int parent, const QString &prefix) {
        RawStatement children(db.Handle(), "SELECT SERIE, NOME FROM PROFAM WHERE PARENT=? ORDER BY SERIE");
        QList<std::pair<int, QString>> found;
        for (bool row = children.Run({parent}); row; row = children.Step())
            found.append({int(children.Int(0)), children.Text(1)});
        if (!found.isEmpty())
            ignored.insert(parent, true);
        for (const auto &[key, name] : found) {
            paths.insert(key, prefix + name);
            walk(key, prefix + name + QLatin1Char('\\'));
        }
    };
    walk(0, QString());
    // The prices are read in one pass and kept by product, which saves a query per product but
    // holds all 60000 in memory, so they count in this run's peak.
    QHash<qint64, QList<std::pair<int, double>>> prices;
    RawStatement priceRows(db.Handle(), "SELECT PRO, TBL, PRECO FROM PROPRC WHERE MOE='EUR' ORDER BY PRO, TBL");
    for (bool row = priceRows.Run(); row; row = priceRows.Step())
        prices[priceRows.Int(0)].append({int(priceRows.Int(1)), priceRows.Double(2)});
    static const QRegularExpression key(QStringLiteral("\\[(\\d+)\\]"));
    // The left join keeps products whose brand is not found. Names sort as text, so "Produto
    // número 10" comes before "Produto número 2" and the lines do not follow the keys.
    RawStatement products(db.Handle(), "SELECT X.SERIE, X.CODE, X.NOME, M.NOME, X.UN, X.FAM FROM PRO X "
                                       "LEFT JOIN PROMAR M ON (M.SERIE=X.MAR) ORDER BY X.NOME");
    lxw_row_t line = 1;
    for (bool row = products.Run(); row; row = products.Step(), ++line) {
        worksheet_write_string(sheet, line, 0, products.Text(1).toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, line, 1, products.Text(3).toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, line, 2, products.Text(2).toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, line, 3, products.Text(4).toUtf8().constData(), nullptr);
        QString families;
        QStringList written;
        // For "[2][5]" the cell becomes "Bebidas\Vinhos; Mercearia\Conservas; ", with the
        // separator after the last path as well.
        for (const QRegularExpressionMatch &m : key.globalMatch(products.Text(5))) {
            const int family = m.captured(1).toInt();
            const QString path = paths.value(family);
            // Families that have children, keys without a path and paths already written for this
            // product add nothing to the cell.
            if (ignored.value(family) || path.isEmpty() || written.contains(path))
                continue;
            written << path;
            families += path + QStringLiteral("; ");
        }
        worksheet_write_string(sheet, line, 4, families.toUtf8().constData(), nullptr);
        for (const auto &[table, value] : prices.value(products.Int(0)))
            worksheet_write_number(sheet, line, lxw_col_t(columnOfTable.value(table)), value, amount);
    }
    // Closing is what assembles and writes the file, so write errors surface here; the exception
    // makes the child exit with 1 and InChild mark the run as failed.
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("libxlsxwriter could not write the workbook");
}

void ProgramExport(const QString &dataFolder, const QString &code, const QString &output)
{
    LogInBenchAdministrator(dataFolder, kAdminPassword);
    {
        // The inner block ends the session before the control database that opened it is released
        // below.
        CompanySession session(Globals().ControlDB->OpenCompany(code, false));
        TKTXLS book;
        WriteProductCatalogue(session.Data(), book);
        book.SaveToFile(output);
    }
    Globals().ControlDB.reset();
}

void Print(const char *name, const Run &r)
{
    std::printf("  %-8s wall %7.3f s  CPU %7.3f s  peak %7.1f MB  file %6.2f MB  %6.2f MB/s\n", name, r.wall, r.cpu,
                r.peakKb / 1024.0, r.bytes / 1048576.0, r.wall > 0 ? r.bytes / 1048576.0 / r.wall : 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path();
    // This variant makes no signing key, as the export posts no documents.
    if (!WriteProgramFolder(folder, kAdminPassword))
        return 1;
    const QString code = CreateBenchCompany(folder);
    const QString database = CompanyDatabasePath(folder, code);
    Seed(database);
    std::printf("Product catalogue export: %d products, 3 price tables, family paths\n", kProducts);
    const QString bareFile = folder + QStringLiteral("/bare.xlsx");
    const QString programFile = folder + QStringLiteral("/program.xlsx");
    // Bare first and program second, then again: the better of two runs each.
    Run bare = InChild([&] { BareExport(database, bareFile); }, bareFile);
    Run program = InChild([&] { ProgramExport(folder, code, programFile); }, programFile);
    const Run bare2 = InChild([&] { BareExport(database, bareFile); }, bareFile);
    const Run program2 = InChild([&] { ProgramExport(folder, code, programFile); }, programFile);
    if (bare.wall < 0 || program.wall < 0 || bare2.wall < 0 || program2.wall < 0) {
        std::fprintf(stderr, "bench_xlsx: a run failed\n");
        return 1;
    }
    // The run with less CPU time is taken whole, so its wall time, peak and file size belong
    // together. A quicker wall time in the other run is not mixed in.
    if (bare2.cpu < bare.cpu)
        bare = bare2;
    if (program2.cpu < program.cpu)
        program = program2;
    Print("bare", bare);
    Print("program", program);
    // Ratios above 1 mean that the program costs more than the bare library.
    std::printf("  program / bare: wall %.2f, CPU %.2f, peak memory %.2f\n", program.wall / bare.wall,
                program.cpu / bare.cpu, double(program.peakKb) / double(bare.peakKb));
    ShutdownLogs();
    return 0;
}
