// Backup and restore of a company against zip -r and unzip of the same folder, in the same run.
// Each side runs in a process of its own so its peak memory is its own: the program's backup and
// restore (this executable run again with --backup/--restore) and the bare archivers.

#include "backupservice.h"
#include "econtrol.h"
#include "installation.h"
#include "ktlog2.h"
#include "programfolder.h"
#include "prompter.h"
#include "rawsqlite.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp, so the children run with this process's environment, including the
// QT_QPA_PLATFORM that main sets.
extern char **environ;

using namespace tolmar;

namespace {

const QString kAdminPassword = QStringLiteral("bench-admin");

// Cost of one finished process. peakKb stays 0 when the peak file cannot be opened, so a zero
// there means not measured.
struct RunCost
{
    double wallS = 0;
    long peakKb = 0;
};

// Runs the program in `folder` through bench_peakrss and waits for it; its wall time and peak
// resident memory.
RunCost Spawn(const QStringList &program, const QString &folder)
{
    // The process id in the name keeps two benchmarks running at once from writing to one file.
    // The Spawn calls of one run share the name, which is why the file is removed after each
    // reading.
    const QString peakFile = QDir::tempPath() + QStringLiteral("/bench_peakrss.") + QString::number(getpid());
    // bench_peakrss is expected beside this executable. Its first argument is the file for the
    // peak, the rest is the command to measure.
    const QStringList arguments =
        QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/bench_peakrss"), peakFile} + program;
    // bytes owns the encoded arguments and argv only points into them, so bytes must stay alive
    // and unchanged until the spawn call returns.
    std::vector<QByteArray> bytes;
    for (const QString &a : arguments)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    // The argument array has to end in a null pointer, which is how the spawn call finds its
    // length.
    argv.push_back(nullptr);

    // The child inherits the working directory of the moment it is started, so the directory is
    // switched just for the call and put back before any error can be thrown. The zip run depends
    // on it, as it archives ".".
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    // The clock starts before the spawn and is read after waitpid, so the start of the wrapper and
    // of the program counts for each contender alike.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    QDir::setCurrent(previous);
    if (rc != 0)
        throw std::runtime_error("cannot start " + arguments.first().toStdString());
    int status = 0;
    // Only a normal exit with code 0 counts. A signal or another code throws, so a failed run
    // never shows up as a fast one.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program.join(' ').toStdString() + " failed");
    RunCost cost;
    cost.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QFile peak(peakFile);
    if (peak.open(QIODevice::ReadOnly))
        cost.peakKb = peak.readAll().trimmed().toLong();
    peak.close();
    // Removed so that a later run that writes no peak cannot pick up this figure.
    peak.remove();
    return cost;
}

// Adds up file lengths, not disk blocks, through all subfolders and with hidden files. Print uses
// the sum as the base of speed and ratio.
qint64 FolderBytes(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Run by the parent and again by each child, since the state it sets belongs to one process. The
// folder is set before Reload, and Run has already written installation.ini into it by then.
void Setup(const QString &programFolder)
{
    SetProgramFolder(programFolder);
    Installation::Reload();
    SetupLogPaths(programFolder, QStringLiteral("tolmar"));
    // Nobody is there to answer a window: messages and warnings are dropped, errors go to stderr
    // and every question gets a yes, so that no step waits for a user.
    Prompter quiet;
    quiet.message = [](const QString &) {};
    quiet.warning = [](const QString &) {};
    quiet.error = [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    quiet.askYesNo = [](const QString &) { return true; };
    quiet.beep = [] {};
    SetPrompter(quiet);
}

// A company of the program's schema with `documents` invoices of three lines, written with plain SQL.
QString SeedCompany(const QString &dataFolder, int documents)
{
    // The inner block ends the control object before the plain connection opens the company's
    // file.
    QString code;
    {
        TEControl control(dataFolder);
        code = control.CreateCompany(QStringLiteral("Bench Backup"), QStringLiteral("COMERCIAL"), QString(),
                                     QStringLiteral("501234567"));
    }
    bench::RawDatabase db(dataFolder + QLatin1Char('/') + code + QStringLiteral("/empresa.db"));
    db.Exec(QStringLiteral("BEGIN"));
    // The recursive query counts i from 1 to the number of documents. arg() replaces only the
    // lowest-numbered marker, %1, so '%03d' and '%08d' reach SQLite's printf untouched. For i =
    // 366 the date is 2024-01-02, the net amount 366, the tax 84.18 and the total 450.18.
    db.Exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO FAC (Tipo, Tipo2, Numero, Data, Moeda, Parcial, Incidencia, Iva, Total, IvaPerc, TIPOIVA, "
                "Dias, Lancado, CLINOME, CLIMORADA, CLINIF) "
                "SELECT 'FT', 'nac', i, date('2024-01-01', '+' || (i % 365) || ' days'), 'EUR', i % 1000, i % 1000, "
                "(i % 1000) * 0.23, (i % 1000) * 1.23, 23, 'NOR', 30, 1, 'Cliente ' || (i % 997), "
                "'Rua ' || (i % 311) || char(13, 10) || '4000-' || printf('%03d', i % 1000) || ' Porto', "
                "printf('5%08d', i % 99991) FROM n")
                .arg(documents));
    // Pairs each invoice with the three rows of l, tied to it by Serie. The line values are 11 * 1
    // = 11, 12 * 2 = 24 and 13 * 3 = 39.
    db.Exec(QStringLiteral(
        "INSERT INTO faclines (Parent, Quant, Prod, Descricao, UN, Precunit, Valor) "
        "SELECT f.Serie, l.q, 'P' || l.q, 'Produto ' || (f.Serie % 577), 'UN', 10 + l.q, (10 + l.q) * l.q "
        "FROM FAC f, (SELECT 1 AS q UNION ALL SELECT 2 UNION ALL SELECT 3) l"));
    db.Exec(QStringLiteral("COMMIT"));
    return code;
}

// One measured step in a process of its own. The exit code is its only answer to the parent, where
// Spawn throws on anything but 0.
int Child(const QStringList &args)
{
    // --backup program data code file | --restore program data file | --idle program data
    Setup(args.at(1));
    TEControl control(args.at(2));
    BackupService service(control);
    // Does nothing on purpose: by now the control database is open and the service built, which is
    // the state the other two modes start from.
    if (args.at(0) == QLatin1String("--idle"))
        ;
    else if (args.at(0) == QLatin1String("--backup"))
        service.MakeBackup(args.at(3), args.at(4), true);
    else if (service.RestoreBackup(args.at(3)).isEmpty())
        return 1;
    ShutdownLogs();
    return 0;
}

// Speed is always taken on the unpacked bytes, for restores too, so the rows compare directly. 200
// MB in 2 s prints 100.0, and an archive of 50 MB a ratio of 0.250. Restores pass 0 for the
// archive and show 0.000.
void Print(const char *label, const RunCost &cost, qint64 dataBytes, qint64 archiveBytes)
{
    std::printf("  %-16s %9.1f %9.3f %9.1f %10ld\n", label, dataBytes / 1e6 / cost.wallS,
                archiveBytes > 0 ? double(archiveBytes) / dataBytes : 0.0, cost.wallS, cost.peakKb / 1024);
}

int Run(const QString &self, int documents)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    QFile ini(folder + QStringLiteral("/installation.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("InitialAdminPassword=" + kAdminPassword.toUtf8() + "\r\nPasswordIterations=1000\r\n");
    ini.close();
    Setup(folder);

    const QString data = folder + QStringLiteral("/data");
    const QString code = SeedCompany(data, documents);
    const QString company = data + QLatin1Char('/') + code;
    // Taken once, before any contender runs, so all of them are measured against the same size.
    const qint64 dataBytes = FolderBytes(company);
    // Both archives lie outside the company's folder, otherwise zip -r would meet its own output
    // while walking it.
    const QString ours = folder + QStringLiteral("/ours.tolmar.zip");
    const QString bare = folder + QStringLiteral("/bare.zip");
    const QString unzipped = folder + QStringLiteral("/unzipped");

    // The program started with the control database open and nothing else: what the copies add to it
    // is what they cost.
    const RunCost idle = Spawn({self, QStringLiteral("--idle"), folder, data}, folder);
    // The runs go one after another and the order matters: restore reads the archive made here,
    // and unzip the one made by zip.
    const RunCost backup = Spawn({self, QStringLiteral("--backup"), folder, data, code, ours}, folder);
    const RunCost zip = Spawn({QStringLiteral("zip"), QStringLiteral("-r"), QStringLiteral("-q"), bare, QStringLiteral(".")}, company);
    const RunCost restore = Spawn({self, QStringLiteral("--restore"), folder, data, ours}, folder);
    // With -o unzip overwrites without asking, so it cannot stop at a question. It unpacks into a
    // folder of its own and leaves the company as it is.
    const RunCost unzip = Spawn({QStringLiteral("unzip"), QStringLiteral("-q"), QStringLiteral("-o"), bare,
                                 QStringLiteral("-d"), unzipped},
                                folder);

    std::printf("Company of %d documents (3 lines each): %.1f MB in its folder; %d CPUs\n", documents, dataBytes / 1e6,
                QThread::idealThreadCount());
    std::printf("  %-16s %9s %9s %9s %10s\n", "", "MB/s", "ratio", "wall s", "peak MB");
    std::printf("  %-16s %9s %9s %9.1f %10ld\n", "program at rest", "", "", idle.wallS, idle.peakKb / 1024);
    Print("backup", backup, dataBytes, QFileInfo(ours).size());
    Print("zip -r", zip, dataBytes, QFileInfo(bare).size());
    Print("restore", restore, dataBytes, 0);
    Print("unzip", unzip, dataBytes, 0);
    // A time ratio above 1 means the program took longer than the archiver. The idle peak is taken
    // off the program's memory only; the archivers show their whole peak.
    std::printf("program / bare: backup time %.2f, restore time %.2f; peak memory above rest: backup %ld MB, "
                "restore %ld MB (zip %ld MB, unzip %ld MB)\n",
                backup.wallS / zip.wallS, restore.wallS / unzip.wallS, (backup.peakKb - idle.peakKb) / 1024,
                (restore.peakKb - idle.peakKb) / 1024, zip.peakKb / 1024, unzip.peakKb / 1024);
    ShutdownLogs();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform while being built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        // Options starting with "--", help aside, mark a run started by Spawn; a plain number or
        // nothing is the parent's own call.
        if (!args.isEmpty() && args.first().startsWith(QLatin1String("--")) && args.first() != QLatin1String("--help"))
            return Child(args);
        if (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help"))) {
            std::printf("usage: bench_backup [documents]   (default 100000)\n");
            return 0;
        }
        return Run(QCoreApplication::applicationFilePath(), args.isEmpty() ? 100000 : args.first().toInt());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_backup: %s\n", e.what());
    }
    return 1;
}
