#include "pelvanefileversion.h"

#include <QByteArrayView>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace tolmar {

namespace {

const QByteArrayView kMarker("\001TOLMAR-FILEVERSION\002");
// A version is four numbers of at most five digits: the longest text worth reading after a marker.
constexpr qsizetype kLongestVersion = 4 * 5 + 3;

// The version after a marker when it is one ("" otherwise: the marker's own text in a reader's
// constants is followed by a NUL, not by a version).
QString VersionAt(QByteArrayView rest)
{
    static const QRegularExpression fourNumbers(QStringLiteral("^\\d{1,5}\\.\\d{1,5}\\.\\d{1,5}\\.\\d{1,5}$"));
    const qsizetype end = rest.first(std::min(rest.size(), kLongestVersion + 1)).indexOf('\0');
    if (end <= 0)
        return {};
    const QString text = QString::fromLatin1(rest.first(end));
    return fourNumbers.match(text).hasMatch() ? text : QString();
}

} // namespace

QString PelvaneFileVersion(const QString &fileName)
{
    const QString none = QStringLiteral("0.0.0.0");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return none;
    // Mapped rather than read: a debug build of the main program is large.
    uchar *bytes = file.map(0, file.size());
    if (!bytes)
        return none;
    const QByteArrayView whole(reinterpret_cast<const char *>(bytes), file.size());
    QString version;
    for (qsizetype at = whole.indexOf(kMarker); at >= 0 && version.isEmpty(); at = whole.indexOf(kMarker, at + 1))
        version = VersionAt(whole.sliced(at + kMarker.size()));
    file.unmap(bytes);
    return version.isEmpty() ? none : version;
}

namespace {

// The parts of a version as numbers; empty when it is not dots between numbers.
QList<qulonglong> VersionParts(const QString &version)
{
    QList<qulonglong> parts;
    for (const QString &part : version.trimmed().split(QLatin1Char('.'))) {
        bool ok = false;
        const qulonglong value = part.toULongLong(&ok);
        if (!ok || part.isEmpty() || !part.at(0).isDigit())
            return {};
        parts << value;
    }
    return parts;
}

} // namespace

int CompareVersions(const QString &a, const QString &b)
{
    QList<qulonglong> left = VersionParts(a);
    QList<qulonglong> right = VersionParts(b);
    if (left.isEmpty() || right.isEmpty())
        return int(!left.isEmpty()) - int(!right.isEmpty());
    while (left.size() < right.size())
        left << 0;
    while (right.size() < left.size())
        right << 0;
    for (qsizetype i = 0; i < left.size(); ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

} // namespace tolmar
