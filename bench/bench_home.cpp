// The home page of a large company: the program building the page's text (account totals, the
// due client invoices with their ageing) against the bare queries it runs, read to the last column
// through plain SQLite on the same file, and against the same queries writing the same HTML,
// interleaved in one process so that machine noise hits both; then the page shown, as the start of the main window shows it: the program's text in its
// viewer against a bare program that runs the same queries, writes the same HTML (links, amounts,
// ageing) and shows it in a QTextBrowser of the same size, interleaved as well.
//
// The company is seeded with plain SQL: entities with client, supplier and bank accounts in two
// currencies, and posted invoices of which a fifth are due and unpaid.
//
// Usage: bench_home [documents [entities [rounds]]]   (default 100000 2000 7)
#include "benchcompany.h"
#include "benchprogram.h"
#include "companysession.h"
#include "econtrol.h"
#include "globals.h"
#include "htmlview.h"
#include "homepage.h"
#include "installation.h"
#include "ktlog2.h"
#include "programfolder.h"
#include "rawsqlite.h"
#include "td.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tolmar;
using namespace tolmar::bench;

namespace {

// Goes to WriteProgramFolder and later to LogInBenchAdministrator; the two must get the same one.
const QString kAdminPassword = QStringLiteral("bench-admin");

// Entities, their accounts and invoices; every fifth invoice due and unpaid, one in ten of those in
// dollars.
void Seed(const QString &databasePath, int documents, int entities, const QDate &today)
{
    // A single transaction spans all the inserts, since a commit for each row would make seeding
    // wait on the disk every time. IMMEDIATE takes the write lock at the start.
    RawDatabase db(databasePath);
    db.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    {
        // Serie is given, not left to the database, so the accounts ("ENT12") and the invoices can
        // name their entity by its number. The block around the statements finishes them before
        // the COMMIT.
        RawStatement entity(db.Handle(), "INSERT INTO ENT (Serie, Nome, CodPais, Moeda) VALUES (?, ?, '054400', 'EUR')");
        RawStatement account(db.Handle(),
                             "INSERT INTO CCOSAL (PARENT, TIPO, MOE, SALDO, CATIVO) VALUES (?, ?, ?, ?, ?)");
        for (int e = 1; e <= entities; ++e) {
            // The & in each name makes the HTML escaping do real work on every row.
            entity.Run({e, QStringLiteral("Entidade %1 & Filhos").arg(e)});
            const QString parent = QStringLiteral("ENT") + QString::number(e);
            // Each entity has a client account in euros, and every seventh has 10.00 of it held in
            // CATIVO. The tests below are independent, so entity 400 gets all four accounts:
            // 500.00, -450.00, 20.50 in dollars and 10000.00 in the bank. Below 400 entities there
            // is no bank account at all.
            account.Run({parent, QStringLiteral("CL"), QStringLiteral("EUR"), 100.0 + e, e % 7 == 0 ? 10.0 : 0.0});
            if (e % 5 == 0)
                account.Run({parent, QStringLiteral("FO"), QStringLiteral("EUR"), -50.0 - e, 0.0});
            if (e % 10 == 0)
                account.Run({parent, QStringLiteral("CL"), QStringLiteral("USD"), 20.5, 0.0});
            if (e % 400 == 0)
                account.Run({parent, QStringLiteral("BA"), QStringLiteral("EUR"), 10000.0, 0.0});
        }
        // Nine values are bound, in the order of the question marks; the call at the end of the
        // loop has to keep to it.
        RawStatement invoice(db.Handle(),
                             "INSERT INTO FAC (Tipo, Tipo2, Entidade, Numero, SUFIXO, ANO, Data, Expira, Lancado, "
                             "Total, Saldo, Moeda, MOESALDO) VALUES ('FT', 'nac', ?, ?, 'A', ?, ?, ?, 1, ?, ?, ?, ?)");
        for (int d = 1; d <= documents; ++d) {
            // Between 10 and 1009, never zero, so half of it is always a balance that the due
            // query accepts.
            const double total = 10.0 + d % 1000;
            const QDate date = today.addDays(-(d % 400) - 1);
            QDate expira;
            double saldo = 0;
            QString currency = QStringLiteral("EUR");
            if (d % 5 == 0) { // due and unpaid, expired today or up to 200 days ago
                // d is a multiple of 5 here, so the delays are 0, 5, 10 and so on up to 195 days,
                // and with enough documents each ageing bucket gets rows. Invoice 5 has a total of
                // 15.00, a balance of 7.50 and is 5 days late.
                expira = today.addDays(-(d % 200));
                saldo = total / 2;
                if (d % 50 == 0)
                    currency = QStringLiteral("USD");
            } else if (d % 2 == 0) { // paid
                // The date has passed but the balance stays 0, so the due query drops these on
                // Saldo.
                expira = today.addDays(-(d % 60));
            } else { // not yet due
                // At least tomorrow, so the due query drops these on Expira although their balance
                // is open.
                expira = today.addDays(1 + d % 30);
                saldo = total;
            }
            // 1 + d % entities stays within 1 and the number of entities, so the join with ENT
            // finds a name for every invoice.
            invoice.Run({1 + d % entities, d, date.year(), date, expira, total, saldo, currency, currency});
        }
    }
    db.Exec(QStringLiteral("COMMIT"));
}

// The page's queries through plain SQLite, every column of every row read.
class BareHome
{
public:
    // The statements are prepared once here, so the timed rounds only run them again. The order of
    // the three totals is the order of their tables in the HTML.
    explicit BareHome(const QString &databasePath) : m_db(databasePath)
    {
        for (const char *sql :
             {"SELECT TIPO, MOE, SUM(SALDO) AS XSALDO, SUM(CATIVO) AS XCATIVO FROM CCOSAL WHERE TIPO='CL' GROUP BY TIPO, MOE",
              "SELECT TIPO, MOE, SUM(SALDO) AS XSALDO, SUM(CATIVO) AS XCATIVO FROM CCOSAL WHERE (TIPO='FO' OR TIPO='EM') "
              "GROUP BY TIPO, MOE",
              "SELECT TIPO, MOE, SUM(SALDO) AS XSALDO, SUM(CATIVO) AS XCATIVO FROM CCOSAL WHERE TIPO='BA' GROUP BY TIPO, MOE"})
            m_totals.push_back(std::make_unique<RawStatement>(m_db.Handle(), sql));
        // Its one parameter is the day. Html and Run read the columns by position, from Serie at 0
        // to Nome at 10, so a change to the list touches both.
        m_due = std::make_unique<RawStatement>(
            m_db.Handle(),
            "SELECT DISTINCT FAC.Serie, FAC.Entidade, FAC.Tipo, FAC.Numero, FAC.SUFIXO, FAC.Expira, FAC.Saldo, FAC.Moeda, "
            "FAC.MOESALDO, FAC.Total, ENT.Nome FROM FAC JOIN ENT ON ENT.Serie = FAC.Entidade "
            "WHERE FAC.Expira <= ? AND FAC.Saldo > 0 AND FAC.Tipo = 'FT' ORDER BY FAC.Serie");
    }

    // The page's HTML from the same queries: the totals, the due invoices with their links and
    // amounts, the ageing in euros.
    QString Html(const QDate &today)
    {
        QString html = QStringLiteral("<html><head></head><body><table border=\"0\" width=\"100%\"><tr>");
        for (const auto &q : m_totals) {
            html += QStringLiteral("<td><table width=\"100%\"><tr><td>Tipo</td><td>Saldo</td><td>Disponivel</td></tr>");
            // Run goes to the first row and tells whether there is one, Step goes on to the next,
            // so an empty result skips the body. The last cell is the balance less the held
            // amount: 500.00 with 10.00 held gives 490.00.
            for (bool row = q->Run(); row; row = q->Step())
                html += QStringLiteral("<tr><td>") + q->Text(0) + QStringLiteral("</td><td align=\"right\">")
                    + QString::number(q->Double(2), 'f', 2) + QLatin1Char(' ') + q->Text(1)
                    + QStringLiteral("</td><td align=\"right\">") + QString::number(q->Double(2) - q->Double(3), 'f', 2)
                    + QLatin1Char(' ') + q->Text(1) + QStringLiteral("</td></tr>");
            html += QStringLiteral("</table></td>");
        }
        html += QStringLiteral("</tr></table><table border=\"0\" width=\"100%\" cellspacing=\"1\"><tr>"
                               "<td bgcolor=\"#DADADA\">Factura</td><td bgcolor=\"#DADADA\">Entidade</td>"
                               "<td bgcolor=\"#DADADA\">Atraso</td><td bgcolor=\"#DADADA\">Total</td>"
                               "<td bgcolor=\"#DADADA\">Saldo</td><td bgcolor=\"#DADADA\">EUR</td></tr>");
        // Five buckets by age and the sum of them all in the sixth; the closing row prints them in
        // this order.
        double buckets[6] = {};
        int n = 0;
        for (bool row = m_due->Run({today}); row; row = m_due->Step(), ++n) {
            // Never negative, since the query returns only invoices whose Expira is not after
            // today.
            const int late = static_cast<int>(QDate::fromString(m_due->Text(5), Qt::ISODate).daysTo(today));
            const double saldo = m_due->Double(6);
            // The upper bounds belong to their bucket: 30 days late falls in the first, 31 in the
            // second, 120 in the fourth and 121 in the fifth.
            buckets[late <= 30 ? 0 : late <= 60 ? 1 : late <= 90 ? 2 : late <= 120 ? 3 : 4] += saldo;
            buckets[5] += saldo;
            // Every second row is shaded, starting with the second. The suffix and the entity's
            // name are free text and are escaped; the keys, numbers and dates go in as they are.
            html += (n % 2 ? QStringLiteral("<tr bgcolor=\"#EFEFEF\">") : QStringLiteral("<tr>"))
                + QStringLiteral("<td align=\"center\" height=\"22\"><a href=\"eFAC") + m_due->Text(0) + QStringLiteral("\">")
                + m_due->Text(3) + QLatin1Char(' ') + m_due->Text(4).toHtmlEscaped()
                + QStringLiteral("</a></td><td><a href=\"eENT") + m_due->Text(1) + QStringLiteral("\">")
                + m_due->Text(10).toHtmlEscaped() + QStringLiteral("</a></td><td align=\"center\" nowrap><a href=\"iExpirou a ")
                + m_due->Text(5) + QStringLiteral("\">") + QString::number(late)
                + QStringLiteral("</a></td><td align=\"right\" nowrap>") + QString::number(m_due->Double(9), 'f', 2)
                + QLatin1Char(' ') + m_due->Text(7) + QStringLiteral("</td><td align=\"right\" nowrap>")
                + QString::number(saldo, 'f', 2) + QLatin1Char(' ') + m_due->Text(8)
                + QStringLiteral("</td><td align=\"right\" nowrap><b>") + QString::number(saldo, 'f', 2)
                + QStringLiteral("</b></td></tr>");
        }
        html += QStringLiteral("</table><table width=\"100%\"><tr>");
        for (const double bucket : buckets)
            html += QStringLiteral("<td align=\"right\"><b>") + QString::number(bucket, 'f', 2) + QStringLiteral("</b></td>");
        return html + QStringLiteral("</tr></table></body></html>");
    }

    // Answers the due invoices read.
    qint64 Run(const QDate &today)
    {
        // Gathers something from every value read, so that the reads have a use and are not left
        // out.
        double sink = 0;
        for (const auto &q : m_totals) {
            for (bool row = q->Run(); row; row = q->Step())
                sink += q->Double(2) + q->Double(3) + q->Text(0).size() + q->Text(1).size();
        }
        qint64 rows = 0;
        for (bool row = m_due->Run({today}); row; row = m_due->Step()) {
            ++rows;
            // The four numeric columns are read here and the other seven as text below, which
            // covers all eleven of the due query.
            sink += m_due->Int(0) + m_due->Int(1) + m_due->Double(6) + m_due->Double(9);
            for (const int text : {2, 3, 4, 5, 7, 8, 10})
                sink += m_due->Text(text).size();
        }
        m_sink += sink;
        return rows;
    }

private:
    // Declared before the statements, so it is destroyed after them: they must be finished while
    // the connection is still open.
    RawDatabase m_db;
    std::vector<std::unique_ptr<RawStatement>> m_totals;
    std::unique_ptr<RawStatement> m_due;
    double m_sink = 0;
};

// Takes a copy, so the caller's list keeps its order. With an even count it answers the upper of
// the middle two: 1, 2, 3, 9 gives 3. An empty list gives 0, which is why the ratios test their
// divisor.
double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

int Run(int documents, int entities, int rounds)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    if (!WriteProgramFolder(folder, kAdminPassword))
        return 1;

    const QString data = folder + QStringLiteral("/data");
    const QString code = CreateBenchCompany(data);
    const QDate today = QDate::currentDate();
    QElapsedTimer seeding;
    seeding.start();
    Seed(CompanyDatabasePath(data, code), documents, entities, today);
    std::printf("Home page: %d invoices (a fifth due), %d entities; seeded in %.1f s; %d CPUs\n", documents, entities,
                seeding.elapsed() / 1000.0, QThread::idealThreadCount());

    // Comes before the company is opened, which goes through the control database held in
    // Globals().
    LogInBenchAdministrator(data, kAdminPassword);
    int result = 0;
    {
        // The block ends the session, the page, the bare connection and the viewers before the
        // control database is closed below.
        CompanySession session(Globals().ControlDB->OpenCompany(code, false));
        HomePage page(session.Data(), QStringLiteral("Bench"));
        BareHome bare(CompanyDatabasePath(data, code));
        // Fixed once, so that every round renders the page for the same moment.
        const QDateTime now = QDateTime::currentDateTime();
        QList<double> programMs, bareMs, bareHtmlMs;
        qint64 dueRows = 0;
        qsizetype pageSize = 0;
        QString html;
        // The first round of each warms the caches and is not counted.
        for (int round = 0; round <= rounds; ++round) {
            QElapsedTimer t;
            // The clock is read before the value is stored, so growing the list is not part of the
            // time.
            const auto timeProgram = [&] {
                t.start();
                html = page.Render(now);
                const double ms = t.nsecsElapsed() / 1e6;
                if (round > 0)
                    programMs << ms;
            };
            const auto timeBare = [&] {
                t.start();
                dueRows = bare.Run(today);
                const double ms = t.nsecsElapsed() / 1e6;
                if (round > 0)
                    bareMs << ms;
                // The same queries writing the same HTML: the text's fair peer.
                t.start();
                // Timed apart from the bare run above, with the clock started again. Testing the
                // size gives the built text a use.
                const qsizetype size = bare.Html(today).size();
                if (round > 0 && size > 0)
                    bareHtmlMs << t.nsecsElapsed() / 1e6;
            };
            // The order turns round by round, so neither side always finds the file's pages just
            // read by the other.
            if (round % 2 == 0) {
                timeProgram();
                timeBare();
            } else {
                timeBare();
                timeProgram();
            }
            pageSize = html.size();
        }
        const double program = Median(programMs);
        const double plain = Median(bareMs);
        std::printf("  %-24s %10s\n", "", "median ms");
        std::printf("  %-24s %10.1f   (%lld due invoices, page of %lld characters)\n", "program: page text", program,
                    static_cast<long long>(dueRows), static_cast<long long>(pageSize));
        std::printf("  %-24s %10.1f\n", "bare queries", plain);
        std::printf("  %-24s %10.2f\n", "program/bare", plain > 0 ? program / plain : 0);
        const double plainHtml = Median(bareHtmlMs);
        std::printf("  %-24s %10.1f\n", "bare queries and HTML", plainHtml);
        std::printf("  %-24s %10.2f\n", "program/bare HTML", plainHtml > 0 ? program / plainHtml : 0);

        // What the user waits for at the start: the page shown, laid out in its viewer.
        THtmlView view;
        QTextBrowser browser;
        // Both viewers get the same size, as the width decides how the lines wrap and so the cost
        // of the layout. They are shown and their first events handled before any clock starts.
        for (QWidget *w : {static_cast<QWidget *>(&view), static_cast<QWidget *>(&browser)}) {
            w->resize(1000, 700);
            w->show();
        }
        QCoreApplication::processEvents();
        QList<double> programShown, bareShown;
        // All three rounds count here, with no warm-up left out; the median keeps one slow round
        // from setting the figure.
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer t;
            const auto showProgram = [&] {
                t.start();
                // The text is built again inside the time, as in the bare peer below, so both
                // figures run from the queries to the shown page.
                view.SetPage(page.Render(now));
                view.document()->size(); // laid out whole
                QCoreApplication::processEvents();
                programShown << t.nsecsElapsed() / 1e6;
            };
            const auto showBare = [&] {
                t.start();
                browser.setHtml(bare.Html(today));
                // Asking for the size makes the document lay itself out to the end, as for the
                // program's viewer. Without it part of the layout could fall outside the time.
                browser.document()->size();
                QCoreApplication::processEvents();
                bareShown << t.nsecsElapsed() / 1e6;
            };
            if (round % 2 == 0) {
                showProgram();
                showBare();
            } else {
                showBare();
                showProgram();
            }
        }
        const double shownProgram = Median(programShown);
        const double shownBare = Median(bareShown);
        std::printf("  %-24s %10.1f\n", "program: page shown", shownProgram);
        std::printf("  %-24s %10.1f\n", "bare: HTML shown", shownBare);
        std::printf("  %-24s %10.2f\n", "shown program/bare", shownBare > 0 ? shownProgram / shownBare : 0);
        // A run with no due invoice has measured an empty list and counts as failed. Only every
        // fifth invoice is due, so fewer than 5 documents end this way.
        if (dueRows == 0 || program <= 0)
            result = 1;
    }
    // Closed while the application and the logs still exist, not left to the end of the process.
    Globals().ControlDB.reset();
    ShutdownLogs();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so the viewers can be laid out and shown on a machine
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help"))) {
        std::printf("usage: bench_home [documents [entities [rounds]]]   (default 100000 2000 7)\n");
        return 0;
    }
    const int documents = args.size() > 0 ? args.at(0).toInt() : 100000;
    const int entities = args.size() > 1 ? args.at(1).toInt() : 2000;
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 7;
    try {
        // Text that is not a number turns into 0 and is raised to 1 here. This also keeps the
        // entity count from being a zero divisor in Seed and leaves at least one counted round
        // after the warm-up.
        return Run(std::max(documents, 1), std::max(entities, 1), std::max(rounds, 1));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_home: %s\n", e.what());
    }
    return 1;
}
