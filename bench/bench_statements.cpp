// Account statements written as PDF files: the program's statement run (the ledger's rows, the
// report layer's layout, one PDF per entity) against a bare QPdfWriter loop painting the same
// texts at fixed places, on the same company in the same process, the two sides interleaved in
// batches of entities (and which goes first alternating) so that the machine's other work weighs on
// both. Prints files per second of each and their ratio.
//
// Usage: bench_statements [entities [movements]]   (default 500 200)
#include "benchcompany.h"
#include "benchprogram.h"
#include "companysession.h"
#include "dcco.h"
#include "econtrol.h"
#include "globals.h"
#include "installation.h"
#include "ktlog2.h"
#include "programfolder.h"
#include "rawsqlite.h"
#include "statementbuilder.h"
#include "statementreport.h"
#include "td.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

using namespace tolmar;
using namespace tolmar::bench;

namespace {

// Used twice: once to write the program folder and once to log in, so both must receive the same
// value.
const QString kAdminPassword = QStringLiteral("bench-admin");

// Clients with one account each and their movements, the running balance written as the ledger
// keeps it.
void Seed(const QString &databasePath, int entities, int movements, const QDate &first)
{
    RawDatabase db(databasePath);
    // One transaction holds all the inserts, so SQLite doesn't commit each row by itself. The
    // inner block ends the lifetime of the three statements before the COMMIT.
    db.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    {
        RawStatement entity(db.Handle(), "INSERT INTO ENT (Serie, Nome, Morada, Zipcode, CodPais, Contrib, Moeda, "
                                          "ROLES) VALUES (?, ?, 'Rua Direita, 1', '1000-001 Lisboa', '054400', "
                                          "'501234567', 'EUR', '[CL]')");
        RawStatement account(db.Handle(), "INSERT INTO CCOSAL (PARENT, TIPO, MOE, SALDO, CATIVO) VALUES (?, 'CL', 'EUR', ?, 0)");
        RawStatement movement(db.Handle(), "INSERT INTO CCO (PARENT, TIPO, MOE, DT, DT_VALOR, DESCR, DEBITO, CREDITO, "
                                           "SALDO) VALUES (?, 'CL', 'EUR', ?, ?, ?, ?, ?, ?)");
        // Numbering starts at 1 because this number is the entity's Serie, the suffix of its
        // PARENT key ("ENT1") and the value that the batches in Run count through.
        for (int e = 1; e <= entities; ++e) {
            entity.Run({e, QStringLiteral("Cliente %1, Lda").arg(e)});
            const QString parent = QStringLiteral("ENT") + QString::number(e);
            double saldo = 0;
            for (int m = 0; m < movements; ++m) {
                // One movement a day, so the last one falls on first + movements - 1.
                const QDate date = first.addDays(m);
                const bool debit = m % 3 != 2;
                // Entity 1 starts with debits of 17.25 and 18.25, then a credit of 19.25, leaving
                // balances of 17.25, 35.50 and 16.25. Amounts stay between 10.25 and 509.25, and
                // quarters are exact in binary, so the running sum gathers no rounding error.
                const double amount = 10.0 + (e * 7 + m) % 500 + 0.25;
                saldo += debit ? amount : -amount;
                movement.Run({parent, date, date, QStringLiteral("%1 A %2").arg(debit ? QStringLiteral("FT") : QStringLiteral("RC")).arg(m + 1),
                              debit ? amount : 0.0, debit ? 0.0 : amount, saldo});
            }
            // Written after the loop because the account holds the closing balance, equal to the
            // SALDO of the last movement, or 0 without movements.
            account.Run({parent, saldo});
        }
    }
    db.Exec(QStringLiteral("COMMIT"));
}

// The bare peer: the same rows read with plain SQLite and their texts painted at fixed places,
// one PDF per entity, a new page every 60 rows.
int BareStatements(const QString &databasePath, const QString &folder, int firstEntity, int lastEntity,
                   const QDate &from, const QDate &to)
{
    // The connection is opened and the query prepared on each call, so the bare side's time
    // includes both once per batch.
    RawDatabase db(databasePath);
    // Both date bounds are inclusive, and _key settles the order of movements on the same day.
    RawStatement rows(db.Handle(), "SELECT DT, DESCR, DEBITO, CREDITO, SALDO FROM CCO WHERE PARENT = ? AND TIPO = 'CL' "
                                   "AND MOE = 'EUR' AND DT >= ? AND DT <= ? ORDER BY DT, _key");
    int files = 0;
    for (int e = firstEntity; e <= lastEntity; ++e) {
        QPdfWriter writer(folder + QStringLiteral("/bare-%1.pdf").arg(e));
        writer.setCreator(QStringLiteral("TOLMARIN"));
        // At 72 dots per inch one unit is one point, which gives the fixed coordinates below their
        // size. It is set before the painter begins on the writer.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("Arial"), 8));
        int line = 0;
        // The one prepared query is run again with each entity's key. An entity without rows skips
        // the loop but still leaves a PDF and is counted.
        for (bool row = rows.Run({QStringLiteral("ENT") + QString::number(e), from.toString(Qt::ISODate),
                                  to.toString(Qt::ISODate)});
             row; row = rows.Step()) {
            // Tested before painting, so a page is added only when another row needs it: 200 rows
            // take pages of 60, 60, 60 and 20, and exactly 60 rows leave no blank page. Rows on a
            // page run from y = 60 to y = 768.
            if (line == 60) {
                writer.newPage();
                line = 0;
            }
            const int y = 60 + line * 12;
            painter.drawText(20, y, rows.Text(0));
            painter.drawText(90, y, rows.Text(1));
            painter.drawText(300, y, QString::number(rows.Double(2), 'f', 2));
            painter.drawText(380, y, QString::number(rows.Double(3), 'f', 2));
            painter.drawText(460, y, QString::number(rows.Double(4), 'f', 2) + QStringLiteral(" EUR"));
            ++line;
        }
        // Ending the painter completes the PDF while the writer still exists, and keeps that work
        // inside the caller's timing.
        painter.end();
        ++files;
    }
    return files;
}

int Run(int entities, int movements)
{
    // Holds the databases and all the PDFs, and removes them when Run returns.
    QTemporaryDir dir;
    const QString folder = dir.path();
    if (!WriteProgramFolder(folder, kAdminPassword))
        return 1;

    const QString data = folder + QStringLiteral("/data");
    const QString code = CreateBenchCompany(data);
    const QDate first(2025, 1, 1);
    const QDate from = first;
    // One day past the last movement: 200 movements end on 2025-07-19 and the range on 2025-07-20,
    // so both sides cover every seeded row.
    const QDate to = first.addDays(movements);
    Seed(CompanyDatabasePath(data, code), entities, movements, first);
    std::printf("Statements: %d entities x %d movements\n", entities, movements);

    LogInBenchAdministrator(data, kAdminPassword);
    {
        // The block bounds the session's life, so it is gone before ControlDB is reset below.
        CompanySession session(Globals().ControlDB->OpenCompany(code, false));
        const QString programOut = folder + QStringLiteral("/program");
        const QString bareOut = folder + QStringLiteral("/bare");
        QDir().mkpath(programOut);
        QDir().mkpath(bareOut);

        StatementOptions options;
        options.data1 = from;
        options.data2 = to;
        options.type = QStringLiteral("CL");
        StatementRunHooks hooks;
        // Lays out and exports one entity's statement. It captures by reference, so the session,
        // the dates and the output folder must outlive the hooks.
        hooks.print = [&](const StatementEntity &entity, const QList<StatementRow> &rows) {
            TExtractosReport report(session.Data(), entity, QStringLiteral("Cliente"), from, to, false, rows);
            report.ExportPdf(StatementFileName(programOut, entity.serie, from, to),
                             rpt::PdfInfo{report.title, QStringLiteral("TOLMARIN"), QString(), 72});
        };
        constexpr int kBatch = 50;
        double programS = 0;
        double bareS = 0;
        int printed = 0;
        int bareFiles = 0;
        // This first is an entity number and hides the date of the same name. With 120 entities
        // the batches are 1-50, 51-100 and 101-120.
        for (int first = 1, round = 0; first <= entities; first += kBatch, ++round) {
            const int last = std::min(entities, first + kBatch - 1);
            options.ent1 = first;
            options.ent2 = last;
            const auto program = [&] {
                QElapsedTimer t;
                t.start();
                printed += RunStatements(session.Company().Database(), session.Accounts(), options, hooks).printed;
                programS += t.nsecsElapsed() / 1e9;
            };
            const auto bare = [&] {
                QElapsedTimer t;
                t.start();
                bareFiles += BareStatements(CompanyDatabasePath(data, code), bareOut, first, last, from, to);
                bareS += t.nsecsElapsed() / 1e9;
            };
            // Even rounds start with the program and odd ones with the bare loop; the default 500
            // entities make ten rounds, five led by each.
            if (round % 2 == 0) {
                program();
                bare();
            } else {
                bare();
                program();
            }
        }
        const StatementRunResult result{false, printed};

        const double programRate = result.printed / programS;
        const double bareRate = bareFiles / bareS;
        std::printf("program: %d files in %.2f s (%.1f files/s)\n", result.printed, programS, programRate);
        std::printf("bare QPdfWriter: %d files in %.2f s (%.1f files/s)\n", bareFiles, bareS, bareRate);
        // A ratio of times, not of rates: above 1 the program is the slower side.
        std::printf("ratio program/bare time: %.2f\n", programS / bareS);
    }
    Globals().ControlDB.reset();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which is when Qt picks its platform;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int entities = argc > 1 ? std::atoi(argv[1]) : 500;
    const int movements = argc > 2 ? std::atoi(argv[2]) : 200;
    try {
        // Exceptions from seeding, login or either side end here as a message and exit code 1.
        return Run(entities, movements);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
