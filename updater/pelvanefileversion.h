#pragma once

#include <QString>

namespace tolmar {

// The four-part file version of an executable, read from the file without running it: our
// executables carry "\1TOLMAR-FILEVERSION\2" followed by their version and a NUL, embedded at build
// time (cmake/fileversionmarker.cpp.in). "0.0.0.0" when the file cannot be read or has no marker.
QString PelvaneFileVersion(const QString &fileName);

// Orders two versions part by part as numbers ("1.10.0.0" is newer than "1.9.0.0"): negative when
// `a` is older than `b`, 0 when equal, positive when newer. A version that is not dots between
// numbers orders before every proper one, so it is never taken for a newer release.
int CompareVersions(const QString &a, const QString &b);

} // namespace tolmar
