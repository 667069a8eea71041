#pragma once

#include <QByteArray>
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

#include <ostream>

QT_BEGIN_NAMESPACE
// Failing comparisons of texts print them readably.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}
QT_END_NAMESPACE
