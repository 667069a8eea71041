/*
 * Finds Java installations and runs their executable as a child process while the program's
 * windows keep responding. Detection collects candidate folders from a JavaSearch and admits those
 * that hold an executable bin/java. TransportCommand and VersionCommand turn a chosen folder into
 * a JavaCommand, which RunJavaProcess starts and waits for in a local event loop. The command also
 * knows which argument is secret, so its masking applies to what is logged, while the lines handed
 * back to the caller stay as printed.
 */
#include "saftwsjava.h"

#include "installation.h"
#include "ktstrings.h"
#include "programfolder.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

namespace tolmar {

namespace {

// Callers may pass an empty log, as the default argument of DetectJavaFolders does; calling it
// untested would fail.
void Log(const SaftWsLog &log, const QString &line)
{
    if (log)
        log(line);
}

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString SaftWsSettings::JarPath()
{
    // QDir::filePath returns an absolute path unchanged, so the setting may be a full path or one
    // relative to the program folder.
    const QString jar = Installation::Current().Value(QStringLiteral("TransportWsJar"));
    if (jar.isEmpty())
        return QDir(ProgramFolder()).filePath(QStringLiteral("tolmar.jar"));
    // A bare name is next to the program.
    return QDir(ProgramFolder()).filePath(jar);
}

QString SaftWsSettings::JavaDownloadAddress()
{
    return Installation::Current().Value(QStringLiteral("TransportWsJavaDownload"), QStringLiteral("https://www.java.com/"));
}

int SaftWsSettings::TimeoutSeconds()
{
    bool ok = false;
    // An empty, non-numeric, zero or negative setting gives 300; " 45 " gives 45.
    const int seconds = Installation::Current().Value(QStringLiteral("TransportWsTimeout")).trimmed().toInt(&ok);
    return ok && seconds > 0 ? seconds : 300;
}

JavaSearch JavaSearch::FromEnvironment()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    JavaSearch s;
    s.javaHome = env.value(QStringLiteral("JAVA_HOME"));
    s.path = env.value(QStringLiteral("PATH"));
    return s;
}

QString JavaExecutable(const QString &folder)
{
    // "bin/java" is appended without a separator, so this relies on NormalizeFolderNative ending
    // the folder with one.
    return NormalizeFolderNative(folder) + QStringLiteral("bin/java");
}

bool AddJavaCandidate(QStringList &list, const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    // Compared as cleaned text, so "/opt/java/a/" and "/opt/java/a" count as one folder. Links are
    // not resolved: two names for the same installation can both be listed.
    const QString clean = QDir::cleanPath(folder);
    for (const QString &listed : list)
        if (QDir::cleanPath(listed) == clean)
            return false;
    const QFileInfo java(JavaExecutable(folder));
    if (!java.isFile() || !java.isExecutable())
        return false;
    list << folder;
    return true;
}

QStringList DetectJavaFolders(const JavaSearch &search, const SaftWsLog &log)
{
    QStringList found;
    // The order of these steps is the order of the list, and the dialog falls back on its first
    // entry, so JAVA_HOME takes precedence.
    AddJavaCandidate(found, search.javaHome);
    for (const QString &root : search.roots) {
        const QDir dir(root);
        if (!dir.exists()) {
            Log(log, QStringLiteral("Folder [") + root + QStringLiteral("] does not exist"));
            continue;
        }
        const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        Log(log, QStringLiteral("Java in dir [") + root + QStringLiteral("]=") + names.join(QLatin1Char(',')));
        for (const QString &name : names)
            AddJavaCandidate(found, dir.filePath(name));
    }
    // An empty list would make findExecutable search the program's own PATH.
    const QStringList pathFolders = search.path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString onPath =
        pathFolders.isEmpty() ? QString() : QStandardPaths::findExecutable(QStringLiteral("java"), pathFolders);
    if (!onPath.isEmpty()) {
        // /usr/bin/java is usually a chain of links into the installation's bin folder.
        const QString resolved = QFileInfo(onPath).canonicalFilePath();
        // For /usr/lib/jvm/a/bin/java this is /usr/lib/jvm/a/bin, and cdUp gives /usr/lib/jvm/a.
        // If a root already supplied that folder, AddJavaCandidate drops the duplicate.
        QDir home = QFileInfo(resolved).dir();
        if (home.cdUp())
            AddJavaCandidate(found, home.path());
        else
            Log(log, QStringLiteral("Probing java: ") + resolved + QStringLiteral(" has no installation folder"));
    }
    return found;
}

QString JavaCommand::Display() const
{
    // Built for reading: the process receives the argument list itself, so quotes inside an
    // argument are not escaped here.
    QString line = Quoted(executable);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString shown = i == secretIndex ? QString(arguments.at(i).size(), QLatin1Char('*')) : arguments.at(i);
        line += QLatin1Char(' ') + (quoted.contains(i) ? Quoted(shown) : shown);
    }
    return line;
}

QString JavaCommand::Masked(const QString &text) const
{
    // An empty secret must be ruled out, because replacing an empty string would insert text
    // between all the characters.
    if (secretIndex < 0 || secretIndex >= arguments.size() || arguments.at(secretIndex).isEmpty())
        return text;
    const QString secret = arguments.at(secretIndex);
    QString out = text;
    return out.replace(secret, QString(secret.size(), QLatin1Char('*')));
}

JavaCommand TransportCommand(const QString &javaFolder, const QString &jar, bool testMode, const QString &user,
                             const QString &password, const QString &requestFile)
{
    JavaCommand c;
    c.executable = JavaExecutable(javaFolder);
    c.arguments = {QStringLiteral("-jar"), jar, testMode ? QStringLiteral("tr") : QStringLiteral("trp"), user, password,
                   requestFile};
    // These are positions in the list above: 1 jar, 3 user, 4 password, 5 request file. Reordering
    // the arguments without updating them would put the password in the log.
    c.quoted = {1, 3, 4, 5};
    c.secretIndex = 4;
    return c;
}

JavaCommand VersionCommand(const QString &javaFolder)
{
    JavaCommand c;
    c.executable = JavaExecutable(javaFolder);
    c.arguments = {QStringLiteral("-version")};
    return c;
}

JavaRunResult RunJavaProcess(const JavaCommand &command, int timeoutSeconds, const SaftWsLog &log)
{
    // exitCode starts at -1, which is what the caller gets when the process cannot be started.
    JavaRunResult result;
    QProcess process;
    // Merged because Java prints the answer to -version on standard error; one channel also keeps
    // the lines in order.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    bool finished = false;
    QByteArray pending;
    // Cuts the output at line ends and keeps an unfinished tail for the next read: "ab\ncd" yields
    // "ab" and leaves "cd" pending. With `all` the tail is taken as a last line. Decoding whole
    // lines avoids splitting a multi-byte character between two reads.
    const auto takeLines = [&](bool all) {
        pending += process.readAll();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0 || (all && !pending.isEmpty())) {
            const QByteArray raw = end >= 0 ? pending.left(end) : pending;
            pending.remove(0, end >= 0 ? end + 1 : pending.size());
            QString line = QString::fromLocal8Bit(raw);
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            result.lines << line;
            Log(log, QStringLiteral("READ: ") + command.Masked(line));
        }
    };
    // loop is the context object and is declared after process, so it is destroyed first and the
    // handlers are disconnected before process goes.
    QObject::connect(&process, &QProcess::readyRead, &loop, [&] { takeLines(false); });
    QObject::connect(&process, &QProcess::finished, &loop, [&](int exitCode, QProcess::ExitStatus status) {
        takeLines(true);
        // A killed process ends as a crash and gives -1; the timedOut test covers one that exits
        // normally just after the limit.
        result.exitCode = status == QProcess::NormalExit && !result.timedOut ? exitCode : -1;
        Log(log, QStringLiteral("TERMINATED, EXITCODE=") + QString::number(result.exitCode));
        finished = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        // QProcess emits finished after its other fatal errors, but not when the start fails, so
        // this is the one case that must end the wait here.
        if (error != QProcess::FailedToStart)
            return;
        Log(log, QStringLiteral("Failed to start: ") + process.errorString());
        Log(log, QStringLiteral("TERMINATED, EXITCODE=-1"));
        finished = true;
        loop.quit();
    });
    QTimer waiting;
    waiting.setInterval(205);
    QObject::connect(&waiting, &QTimer::timeout, &loop, [&] { Log(log, QStringLiteral("Waiting for termination...")); });
    QTimer deadline;
    deadline.setSingleShot(true);
    // A program that never answers would hold the dialog for ever.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        Log(log, QStringLiteral("No termination after ") + QString::number(timeoutSeconds)
                     + QStringLiteral(" s: the process is stopped"));
        // The loop is not left here: the kill leads to finished, which collects the last output
        // first.
        process.kill();
    });

    Log(log, QStringLiteral("Executing: ") + command.Display());
    process.start(command.executable, command.arguments, QIODevice::ReadOnly);
    waiting.start();
    deadline.start(std::chrono::seconds(timeoutSeconds));
    // A start can fail before this point; quitting a loop that is not yet running has no effect,
    // so entering it then would wait for ever.
    if (!finished)
        loop.exec();
    waiting.stop();
    deadline.stop();
    // The loop can also end because the application is quitting; the process is then still running
    // and must be stopped before its object is destroyed.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    Log(log, QStringLiteral("Executing: ") + command.Display() + QStringLiteral(", finshed"));
    return result;
}

} // namespace tolmar
