#pragma once

#include <QString>

namespace tolmar::test {

// Every test runs in its own temporary folder: HOME and the XDG folders point into it, and the
// program folder ("next to the program") is its "prog" sub-folder. Removed when the test ends.
QString SandboxDir();
QString SandboxProgramDir();

// Writes a file (creating its folder); returns its path.
QString WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);

} // namespace tolmar::test
