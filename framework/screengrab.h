#pragma once

#include "ktexception.h"

#include <QImage>

#include <functional>

namespace tolmar {

// Raised when the desktop cannot be captured (no screen, or a platform that lets no program read
// it, as Wayland and the offscreen platform do).
TOLMAR_DECLARE_EXCEPTION(EScreenGrab, Exception)

// A picture of the whole virtual desktop. Tests and platforms without a way to read the screen put
// their own service; an empty function restores the desktop's.
using ScreenGrabber = std::function<QImage()>;
void SetScreenGrabber(ScreenGrabber grabber);

// The whole virtual desktop as the current service captures it; raises EScreenGrab (or whatever
// the service raises) when it gives no picture.
QImage GrabDesktop();

} // namespace tolmar
