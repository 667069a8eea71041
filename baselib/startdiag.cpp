/*
 * Keeps one process-wide record of the program's start and brackets the run in the main log. The
 * begin step gathers its facts into a local record, publishes it under the mutex together with a
 * fresh timing store, and then logs the header; the end step logs the footer around clearing both.
 * Readers take the same mutex, so they get a record that is whole. The mutex is released before
 * each LogMain call, because it is not recursive and a log call that came back here would block.
 */
#include "startdiag.h"

#include "ktconfig.h"

#include "ktlog2.h"
#include "programfolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QtMath>

#include <mutex>

namespace tolmar {

namespace {

std::mutex g_diagMutex;

struct DiagState
{
    StartupDiagnosticsInfo info;
    std::unique_ptr<TKTConfig> chrono; // timings by name, only between begin and end
};

// Built on first use, so it is ready even for a caller that runs during static initialisation.
// Hold g_diagMutex while using the reference.
DiagState &State()
{
    static DiagState state;
    return state;
}

qint64 TickCount()
{
    // QElapsedTimer's reference is the monotonic clock's start, i.e. the system's start on Linux.
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

} // namespace

void StartupDiagnosticsBegin()
{
    StartupDiagnosticsInfo info;
    info.active = true;
    info.tickCount = TickCount();

    // The cast gives null without an application and for a console one alike; the screen fields
    // then keep their zeros.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            // Qt reports geometry in device-independent pixels: a width of 1280 at a ratio of 1.5
            // is recorded as 1920.
            const qreal ratio = screen->devicePixelRatio();
            info.screenWidth = qRound(screen->geometry().width() * ratio);
            info.screenHeight = qRound(screen->geometry().height() * ratio);
            info.colourDepth = screen->depth();
        }
    }

    if (QCoreApplication::instance()) {
        const QStringList args = QCoreApplication::arguments();
        for (qsizetype i = 1; i < args.size(); ++i)
            info.params << args.at(i).toUpper();
    }

    {
        std::lock_guard lock(g_diagMutex);
        State().info = info;
        State().chrono = std::make_unique<TKTConfig>(QStringLiteral("chrono"));
    }

    LogMain(QStringLiteral("------Start Application-------"));
    LogMain(QStringLiteral(" "));
    LogMain(QStringLiteral("ADDRSP  HEAP  DEBUG MESSAGE"));
    LogMain(QStringLiteral("------ ------ --------------------------------------------"));
    LogMain(QStringLiteral("Application: ") + ProgramFolder() + QLatin1Char('/') + ExeFileName());
    LogMain(QStringLiteral("Running @ ")
            + QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    LogMain(QStringLiteral("-------Start Snapshot---------"));
    LogMain(QStringLiteral("--------End Snapshot----------"));
    LogMain(QStringLiteral("BEGIN: Application loop."));
}

void StartupDiagnosticsEnd()
{
    {
        std::lock_guard lock(g_diagMutex);
        if (!State().info.active)
            return;
    }
    LogMain(QStringLiteral("END: Application loop."));
    {
        std::lock_guard lock(g_diagMutex);
        // The default record has active false, so a second call returns at the check above and
        // logs no second footer.
        State().info = StartupDiagnosticsInfo();
        State().chrono.reset();
    }
    LogMain(QStringLiteral("-------end debug-----"));
    LogMain(QStringLiteral("-------End Application--------"));
}

StartupDiagnosticsInfo StartupDiagnostics()
{
    std::lock_guard lock(g_diagMutex);
    return State().info;
}

TKTConfig *ChronoStore()
{
    std::lock_guard lock(g_diagMutex);
    // The pointer is borrowed and the lock covers only fetching it: the store dies at the end
    // step, or when a new begin replaces it.
    return State().chrono.get();
}

} // namespace tolmar
