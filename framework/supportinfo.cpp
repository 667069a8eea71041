/*
 * Collects diagnostic text about the machine, the screens, the folders and the log, and returns it
 * as named tabs. The readers are plain functions that build a string and may raise.
 * SupportInfoTabs() runs them one after another through ReadSupportInfo(), which turns a raised
 * failure into the text of that tab. Nothing is cached, so each call reads the system afresh.
 */
#include "supportinfo.h"

#include "ktappdata.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "ktnumbers.h"
#include "programfolder.h"
#include "systemfacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostInfo>
#include <QMap>
#include <QScreen>
#include <QStringList>
#include <QSysInfo>

namespace tolmar {

namespace {

// Raised for a log that exists but cannot be opened. Its class name then shows in the tab's error
// text.
TOLMAR_DECLARE_EXCEPTION(EKTLogTail, Exception)

// "name : value" lines of a /proc file, names trimmed.
QMap<QString, QString> ProcFields(const QString &path, bool firstBlockOnly)
{
    // A file that cannot be opened gives an empty map, so callers end up with empty texts and
    // zeros and not with an exception.
    QMap<QString, QString> fields;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fields;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // /proc/cpuinfo holds one block per processor with a blank line between them. Stopping at
        // the first blank line after a field keeps processor one; blank lines before any field are
        // skipped.
        if (line.trimmed().isEmpty()) {
            if (firstBlockOnly && !fields.isEmpty())
                break;
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Only the first colon splits, so a value may contain more of them. A line without a name
        // is dropped, and the first of two equal names wins.
        if (colon > 0 && !fields.contains(line.left(colon).trimmed()))
            fields.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return fields;
}

// A /proc/meminfo amount ("16318120 kB") in bytes.
qint64 MemInfoBytes(const QMap<QString, QString> &memInfo, const QString &name)
{
    // Takes the number before the blank: "16318120 kB" gives 16318120 * 1024 = 16709754880. A
    // missing name gives an empty text and so 0.
    const QString value = memInfo.value(name).section(QLatin1Char(' '), 0, 0);
    return value.toLongLong() * 1024;
}

QString CpuText()
{
    const QMap<QString, QString> cpu = ProcFields(QStringLiteral("/proc/cpuinfo"), true);
    // The file states MHz, so "2400.000" is printed as 2.40. A field the processor does not report
    // reads as 0.00 here and as 0 in the numbers below.
    const double ghz = cpu.value(QStringLiteral("cpu MHz")).toDouble() / 1000.0;
    return QStringLiteral("CPU: ") + cpu.value(QStringLiteral("vendor_id")) + QLatin1Char(' ')
        + cpu.value(QStringLiteral("model name")) + QLatin1Char(' ') + QString::number(ghz, 'f', 2)
        + QStringLiteral(" GHZ\n")
        // Type and processor type have no Linux counterpart and read 0.
        + QStringLiteral("CPU Type.PType.Family.Model.Stepping: 0.0.")
        + QString::number(cpu.value(QStringLiteral("cpu family")).toInt()) + QLatin1Char('.')
        + QString::number(cpu.value(QStringLiteral("model")).toInt()) + QLatin1Char('.')
        + QString::number(cpu.value(QStringLiteral("stepping")).toInt()) + QLatin1Char('\n');
}

} // namespace

// Failures become text so that one unreadable source does not cost the user the other tabs or the
// wizard itself.
QString ReadSupportInfo(const std::function<QString()> &reader)
{
    const auto failed = [](const QString &className, const QString &message) {
        return QStringLiteral("ERROR WHILE READING SYSTEM INFORMATION: ") + className + QStringLiteral(": ") + message;
    };
    try {
        return reader();
    } catch (const std::exception &e) {
        return failed(ExceptionClassName(e), ExceptionMessage(e));
    } catch (...) {
        // Catches what does not derive from std::exception. There is no message to show, so the
        // text ends after "unknown: ".
        return failed(QStringLiteral("unknown"), QString());
    }
}

QString SupportSystemInfo()
{
    const QMap<QString, QString> memory = ProcFields(QStringLiteral("/proc/meminfo"), false);
    const auto size = [&](const char *name) { return FormatByteSize(MemInfoBytes(memory, QLatin1String(name))); };
    QString text;
    text += QStringLiteral("Local Computer: ") + HostName() + QLatin1Char('\n');
    text += QStringLiteral("Local User: ") + LogonUserName() + QLatin1Char('\n');
    text += QStringLiteral("Domain name: ") + QHostInfo::localDomainName() + QLatin1Char('\n');
    text += QStringLiteral("Platform: ") + OsVersionName() + QLatin1Char('\n');
    // This label and the next stay in the text without a value, and the build line below carries
    // the kernel version.
    text += QStringLiteral("Windows Product Type: \n");
    text += QStringLiteral("Service Pack Number: \n");
    text += QStringLiteral("Windows Build: ") + QSysInfo::kernelVersion() + QLatin1Char('\n');
    text += QLatin1Char('\n');
    text += CpuText();
    text += QStringLiteral("Physical Memory: ") + size("MemTotal") + QLatin1Char('\n');
    // MemAvailable also counts cache the kernel can give back, so it tells more about usable
    // memory than MemFree does.
    text += QStringLiteral("Physical Memory (Free): ") + size("MemAvailable") + QLatin1Char('\n');
    text += QStringLiteral("Swap/Page Memory: ") + size("SwapTotal") + QLatin1Char('\n');
    text += QStringLiteral("Swap/Page Memory (Free): ") + size("SwapFree") + QLatin1Char('\n');
    text += QStringLiteral("Shell: ") + qEnvironmentVariable("SHELL") + QLatin1Char('\n');
    return text;
}

QString SupportDisplayInfo()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QString text = QStringLiteral("Monitors: %1\n").arg(screens.size());
    for (qsizetype i = 0; i < screens.size(); ++i) {
        // Positions are relative to the whole desktop. A second 1920x1080 screen to the right of
        // an equal first one reads "Monitor #2 (Position 1920x0, Size 1920x1080)".
        const QRect g = screens.at(i)->geometry();
        text += QStringLiteral("Monitor #%1 (Position %2x%3, Size %4x%5)\n")
                    .arg(i + 1)
                    .arg(g.left())
                    .arg(g.top())
                    .arg(g.width())
                    .arg(g.height());
    }
    text += QLatin1Char('\n');
    QScreen *primary = QGuiApplication::primaryScreen();
    // The virtual geometry spans the screens together: two 1920x1080 screens side by side give a
    // desktop width of 3840 and a screen width of 1920. Without a primary screen the empty
    // rectangles give 0.
    const QRect desktop = primary ? primary->virtualGeometry() : QRect();
    const QRect screen = primary ? primary->geometry() : QRect();
    text += QStringLiteral("Desktop width: %1\n").arg(desktop.width());
    text += QStringLiteral("Desktop height: %1\n").arg(desktop.height());
    text += QStringLiteral("Screen width: %1\n").arg(screen.width());
    text += QStringLiteral("Screen height: %1\n").arg(screen.height());
    return text;
}

// Only the temporary and program folders are looked up; the other lines are fixed text.
QString SupportEnvironmentInfo()
{
    QString text;
    text += QStringLiteral("Windows folder: /\n");
    text += QStringLiteral("System folder: /usr/lib\n");
    text += QStringLiteral("Temp folder: ") + QDir::tempPath() + QLatin1Char('\n');
    text += QStringLiteral("Program files folder: ") + ProgramFolder() + QLatin1Char('\n');
    text += QStringLiteral("Common files folder: /usr/share\n");
    return text;
}

QString SupportLogTail(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    // A missing log is an ordinary state and is answered with text, while an existing one that
    // cannot be opened raises below. A directory counts as missing.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QStringLiteral("The log file does not exist (") + path + QLatin1Char(')');
    if (!file.open(QIODevice::ReadOnly))
        throw EKTLogTail(file.errorString());
    const qint64 size = file.size();
    // With 10000 bytes and a limit of 8192 reading starts at 1808, so the text can begin in the
    // middle of a line. The limit on the read also holds if the log grows meanwhile.
    if (size > maxBytes)
        file.seek(size - maxBytes);
    return QString::fromUtf8(file.read(maxBytes));
}

QList<SupportInfoTab> SupportInfoTabs(const TKTAppInfo &info)
{
    // A braced list is evaluated from left to right, so the readers run in tab order. The log
    // reader needs a lambda because it takes arguments.
    QList<SupportInfoTab> tabs{
        {QStringLiteral("System"), ReadSupportInfo(SupportSystemInfo)},
        {QStringLiteral("Display"), ReadSupportInfo(SupportDisplayInfo)},
        {QStringLiteral("Environment"), ReadSupportInfo(SupportEnvironmentInfo)},
        {QStringLiteral("Log file (tail)"), ReadSupportInfo([] { return SupportLogTail(MainLogPath()); })},
    };
    // Build facts are ready strings, so they need no guard.
    for (const auto &[name, value] : info.buildFacts)
        tabs.append({QStringLiteral("app.") + name, value});
    return tabs;
}

} // namespace tolmar
