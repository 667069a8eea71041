// QueryToMemTable against a bare fetch through the Firebird client's C API, on the same rows of one
// embedded database, in one run. Both read ID, NOME, SALDO and DATA of every row; the bare peer
// keeps each row's values in a plain struct, the program builds its memory table.
//
// Usage: bench_dblink [rows]   (default 50000)
// The database lives in a temporary folder under $TMPDIR.
#include "fbapi.h"
#include "ktdblinkib.h"

#include "commatext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tolmar;

// The client library keeps caches it never frees: not ours to report under the sanitizers.
extern "C" const char *__lsan_default_suppressions()
{
    // The leak checker finds this function by its exact name, so it needs C linkage and a place
    // outside the unnamed namespace. Each line is a pattern matched against the stack of a leak.
    return "leak:libfbclient.so\nleak:libtommath.so\nleak:__gconv_lookup_cache\nleak:__gconv_open\n";
}

namespace {

// BareFetch reads the columns by position and type, so a change here must be carried into its
// sqlvar indexes and into BareRow.
const char *const kSql = "SELECT ID, NOME, SALDO, DATA FROM CLI";

// Holds the values as the client delivers them: saldo and data are raw copies, with no scale or
// calendar applied.
struct BareRow
{
    int id = 0;
    std::string nome;
    long long saldo = 0;
    int data = 0;
};

// The call failed when the vector opens with 1 and a non-zero code follows; a zero code is
// success. It ends the process, so callers need no clean-up path.
void Check(const ISC_STATUS *status)
{
    if (status[0] == 1 && status[1]) {
        std::fprintf(stderr, "bench_dblink: %s\n", qPrintable(FbStatusText(status)));
        std::exit(1);
    }
}

// Prepare, execute and fetch every row with nothing but the client library.
size_t BareFetch(const QByteArray &path)
{
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    // A version byte, then a tag, the length 6 and the six letters of the user name. The length
    // has to change with the name.
    char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
    isc_attach_database(status, 0, path.constData(), &db, sizeof dpb, dpb);
    Check(status);
    isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
    Check(status);
    isc_dsql_allocate_statement(status, &db, &stmt);
    Check(status);
    // sqln states how many columns there is room for, and must match the 4 in XSQLDA_LENGTH.
    // Prepare then describes the columns in sqlvar.
    XSQLDA *out = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(4)));
    out->version = SQLDA_VERSION1;
    out->sqln = 4;
    isc_dsql_prepare(status, &tr, &stmt, 0, kSql, SQL_DIALECT_V6, out);
    Check(status);
    // The descriptor keeps pointers into both vectors, so they must not be resized or freed before
    // the last fetch.
    std::vector<std::vector<char>> buffers(4);
    std::vector<short> nulls(4);
    for (int i = 0; i < 4; ++i) {
        // A VARCHAR arrives with a two-byte length before its text, which sqllen leaves out:
        // VARCHAR(60) in a one-byte character set needs 62 bytes.
        buffers[i].resize(out->sqlvar[i].sqllen + 2);
        out->sqlvar[i].sqldata = buffers[i].data();
        out->sqlvar[i].sqlind = &nulls[i];
    }
    isc_dsql_execute(status, &tr, &stmt, SQL_DIALECT_V6, nullptr);
    Check(status);
    std::vector<BareRow> rows;
    // Any non-zero answer ends the loop, the end of the rows as well as an error. main compares
    // the row counts, so a fetch cut short does not pass.
    while (isc_dsql_fetch(status, &stmt, SQL_DIALECT_V6, out) == 0) {
        BareRow row;
        std::memcpy(&row.id, out->sqlvar[0].sqldata, sizeof row.id);
        // The first two bytes are the length and the text starts after them, with no closing zero
        // to rely on.
        short len;
        std::memcpy(&len, out->sqlvar[1].sqldata, sizeof len);
        row.nome.assign(out->sqlvar[1].sqldata + 2, len);
        std::memcpy(&row.saldo, out->sqlvar[2].sqldata, sizeof row.saldo);
        std::memcpy(&row.data, out->sqlvar[3].sqldata, sizeof row.data);
        rows.push_back(std::move(row));
    }
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
    std::free(out);
    isc_rollback_transaction(status, &tr);
    isc_detach_database(status, &db);
    return rows.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    QTemporaryDir dir;
    // Set before the first call into the client, so that its lock files go to the temporary
    // folder.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(dir.path()));
    const QString path = dir.path() + QStringLiteral("/bench.fdb");
    FbCreateDatabase(path, QStringLiteral("SYSDBA"), QStringLiteral("WIN1252"));
    const QString params = ToCommaText({QStringLiteral("dbname=") + path, QStringLiteral("username=SYSDBA")});
    {
        TKTDBLinkIB link(params);
        link.SetConnected(true);
        // SET TERM makes ^ the end of a statement, so the semicolons inside the block do not cut
        // it short. Row 3 gets 3.75 and 2020-01-04; the dates start over every 3,000 rows.
        link.ExecScript(QStringLiteral(
            "CREATE TABLE CLI (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), SALDO NUMERIC(15,2), DATA DATE);\n"
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN\n"
            "  INSERT INTO CLI VALUES (:I, 'Cliente n.º ' || :I, :I * 1.25, DATEADD(MOD(:I, 3000) DAY TO DATE '2020-01-01'));\n"
            "  I = I + 1; END END^\n"
            "SET TERM ; ^\n").arg(count));
        // BareFetch reads through a connection and transaction of its own and sees only committed
        // rows.
        link.Commit();
    }

    // The best of five rounds is kept, which leaves out rounds slowed by other work; the huge
    // start value loses to the first real time.
    double bestProgram = 1e9;
    double bestBare = 1e9;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        const size_t bareRows = BareFetch(QFile::encodeName(path));
        bestBare = std::min(bestBare, timer.nsecsElapsed() / 1e6);

        // Connecting is inside the program's time, as attaching is inside the bare one.
        timer.restart();
        TKTDBLinkIB link(params);
        link.SetConnected(true);
        const auto table = link.QueryToMemTable(QString::fromLatin1(kSql), QStringLiteral("ID"), QString(), true);
        const int programRows = table->RecordCount();
        bestProgram = std::min(bestProgram, timer.nsecsElapsed() / 1e6);
        // Times are worth comparing only if both sides read every seeded row.
        if (programRows != int(bareRows) || programRows != count) {
            std::fprintf(stderr, "bench_dblink: %d rows against %zu\n", programRows, bareRows);
            return 1;
        }
    }
    std::printf("rows %d\nbare C API fetch  %9.1f ms\nQueryToMemTable   %9.1f ms\nratio             %9.2f\n", count,
                bestBare, bestProgram, bestProgram / bestBare);
    return 0;
}
