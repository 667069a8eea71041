/*
 * Captures the desktop through a replaceable function held in one static slot. GrabDesktop calls
 * the function set there, or reads the screen through Qt when the slot is empty, and turns a null
 * picture from either into an exception.
 */
#include "screengrab.h"

#include "ktlog2.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace tolmar {

namespace {

ScreenGrabber &Grabber()
{
    static ScreenGrabber grabber;
    return grabber;
}

QImage GrabVirtualDesktop()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        throw EScreenGrab(QStringLiteral("There is no screen to capture."));
    // The virtual geometry spans all the screens joined to the primary one, so a single grab
    // covers them.
    const QRect desktop = screen->virtualGeometry();
    LogMain(QStringLiteral("[captureScreenRect] width=%1 x height=%2").arg(desktop.width()).arg(desktop.height()));
    LogMain(QStringLiteral("[captureScreenRect] screenDC=") + screen->name());
    const QPixmap picture = screen->grabWindow(0, desktop.x(), desktop.y(), desktop.width(), desktop.height());
    LogMain(QStringLiteral("[captureScreenRect] ScreenDC width=%1 x height=%2").arg(picture.width()).arg(picture.height()));
    // Qt reports a refused capture as a null pixmap, not an error; checking here lets the message
    // name the platform.
    if (picture.isNull())
        throw EScreenGrab(QStringLiteral("The platform \"%1\" does not let the screen be read.")
                              .arg(QGuiApplication::platformName()));
    return picture.toImage();
}

} // namespace

void SetScreenGrabber(ScreenGrabber grabber)
{
    Grabber() = std::move(grabber);
}

QImage GrabDesktop()
{
    const QImage picture = Grabber() ? Grabber()() : GrabVirtualDesktop();
    if (picture.isNull())
        throw EScreenGrab(QStringLiteral("The screen capture gave no picture."));
    return picture;
}

} // namespace tolmar
