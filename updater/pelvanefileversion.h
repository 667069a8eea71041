#pragma once

#include <QString>

namespace tolmar {

// The four-part file version of an executable, read from the file without running it: our
// executables carry "\1TOLMAR-FILEVERSION\2" followed by their version and a NUL, embedded at build
// time (cmake/fileversionmarker.cpp.in). "0.0.0.0" when the file cannot be read or has no marker.
QString PelvaneFileVersion(const QString &fileName);

} // namespace tolmar
