#include "ktfiles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace tolmar {

namespace {

constexpr qsizetype kMaxFileLength = 511;
constexpr qsizetype kMaxParamsLength = 1023;
constexpr qsizetype kMaxCommandLength = 1023;
constexpr int kPollMs = 200;

OpenUrlService &openUrlService()
{
    static OpenUrlService service;
    return service;
}

StartDetachedService &startDetachedService()
{
    static StartDetachedService service;
    return service;
}

bool OpenUrl(const QUrl &url)
{
    const OpenUrlService &service = openUrlService();
    return service ? service(url) : QDesktopServices::openUrl(url);
}

// Only what the kernel itself can run counts as a program: a document that merely carries the
// execute bit (every file on some mounted disks does) is opened, not executed.
bool IsRunnableFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head.startsWith("#!") || head == QByteArray("\x7f" "ELF", 4);
}

// A scheme of two or more letters: "http:", "mailto:", "file:"; a drive letter "C:" is not one.
bool LooksLikeUrl(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text).hasMatch();
}

struct SplitMask
{
    QString folder; // as the caller wrote it, "/" separators, with its trailing "/" (or empty)
    QString pattern;
};

SplitMask SplitTheMask(const QString &mask)
{
    QString normal = mask;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = normal.lastIndexOf(QLatin1Char('/'));
    return {normal.left(slash + 1), normal.mid(slash + 1)};
}

// The old name patterns: "*" and "?" are wildcards, everything else (brackets too) is literal, and
// case does not matter. "*.*" is every name, with or without a dot.
QRegularExpression PatternToRegex(const QString &pattern)
{
    if (pattern == QLatin1String("*.*"))
        return QRegularExpression(QStringLiteral("\\A.*\\z"), QRegularExpression::DotMatchesEverythingOption);
    QString rx;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            rx += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QStringLiteral("\\A(?:") + rx + QStringLiteral(")\\z"),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

// The matching entries of the mask's folder, in name order ignoring case. Hidden names are included:
// on this system they are only names with a leading dot, not a separate kind of file.
QFileInfoList MatchingEntries(const SplitMask &mask, QDir::Filters kinds)
{
    if (mask.pattern.isEmpty())
        return {};
    const QDir dir(mask.folder.isEmpty() ? QStringLiteral(".") : mask.folder);
    const QRegularExpression rx = PatternToRegex(mask.pattern);
    QFileInfoList result;
    const QFileInfoList all = dir.entryInfoList(kinds | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : all) {
        if (rx.match(info.fileName()).hasMatch())
            result.append(info);
    }
    return result;
}

void AppendEntries(const QString &mask, QStringList &list, bool fullPath, QDir::Filters kinds)
{
    const SplitMask split = SplitTheMask(mask);
    for (const QFileInfo &info : MatchingEntries(split, kinds))
        list.append(fullPath ? split.folder + info.fileName() : info.fileName());
}

} // namespace

OpenUrlService SetOpenUrlService(OpenUrlService service)
{
    return std::exchange(openUrlService(), std::move(service));
}

StartDetachedService SetStartDetachedService(StartDetachedService service)
{
    return std::exchange(startDetachedService(), std::move(service));
}

bool StartDetached(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    const StartDetachedService &service = startDetachedService();
    return service ? service(program, arguments) : QProcess::startDetached(program, arguments, workingFolder);
}

bool ShellOpen(const QString &file, const QString &params)
{
    const QString target = file.left(kMaxFileLength);
    const QString parameters = params.left(kMaxParamsLength);
    if (target.trimmed().isEmpty())
        return false;

    const QFileInfo info(target);
    const QStringList arguments = QProcess::splitCommand(parameters);
    if (!arguments.isEmpty()) {
        // A program in the current folder is taken from there, not looked up on the PATH.
        return StartDetached(info.isFile() ? info.absoluteFilePath() : target, arguments);
    }

    if (IsRunnableFile(target))
        return StartDetached(info.absoluteFilePath(), {});
    if (!info.exists()) {
        if (LooksLikeUrl(target))
            return OpenUrl(QUrl(target, QUrl::TolerantMode));
        // A bare program name ("java") is found on the PATH, as the old shell found programs.
        if (!target.contains(QLatin1Char('/'))) {
            const QString program = QStandardPaths::findExecutable(target);
            if (!program.isEmpty())
                return StartDetached(program, {});
        }
    }
    return OpenUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

int RunAndWait(const QString &commandLine, int showMode)
{
    Q_UNUSED(showMode)
    const QStringList parts = QProcess::splitCommand(commandLine.left(kMaxCommandLength));
    if (parts.isEmpty())
        return -1;

    QProcess process;
    // The child had a console of its own: its output is not ours to collect (an unread pipe could
    // stall it), and it must not wait for typing that never comes.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(parts.first(), parts.mid(1));
    if (!process.waitForStarted(-1))
        return -1;

    QCoreApplication::processEvents();
    while (!process.waitForFinished(kPollMs)) {
        if (process.state() == QProcess::NotRunning)
            break;
        QCoreApplication::processEvents();
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

qint64 FileSizeByName(const QString &fileName)
{
    if (fileName.isEmpty())
        return -1;
    const QFileInfo info(QDir::current().absoluteFilePath(fileName));
    return info.isFile() ? info.size() : -1;
}

void ListDirs(const QString &mask, QStringList &list, bool fullPath)
{
    AppendEntries(mask, list, fullPath, QDir::Dirs);
}

void ListEntries(const QString &mask, QStringList &list, bool fullPath)
{
    AppendEntries(mask, list, fullPath, QDir::Dirs | QDir::Files | QDir::System);
}

void ListFilesRecursive(const QString &mask, QStringList &list, bool fullPath)
{
    const SplitMask split = SplitTheMask(mask);
    for (const QFileInfo &info : MatchingEntries(split, QDir::Dirs | QDir::Files)) {
        if (info.isDir()) {
            if (!info.isSymLink())
                ListFilesRecursive(split.folder + info.fileName() + QStringLiteral("/*.*"), list, fullPath);
        } else {
            list.append(fullPath ? split.folder + info.fileName() : info.fileName());
        }
    }
}

bool CopyFolderTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else if (!QFile::copy(path, target))
            return false;
    }
    return true;
}

} // namespace tolmar
