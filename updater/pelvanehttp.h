#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

class QIODevice;
class QUrl;

namespace tolmar {

// The outcome of one GET of the updater.
struct PelvaneHttpResult
{
    bool ok = false;      // an answer with status 200 arrived whole
    int status = 0;       // the HTTP status (0 when no answer came)
    QString statusText;   // its reason phrase, or what went wrong on the way
    QByteArray body;      // the answer, when no sink took it
};

// The most a small answer (the version, a manifest, its signature) may hold, and the most a
// package may: a package is also held to the length its answer announces.
inline constexpr qint64 kPelvaneSmallAnswerLimit = 64 * 1024;
inline constexpr qint64 kPelvanePackageLimit = qint64(1) << 30;

// A blocking GET on the caller's thread (a local event loop keeps the window painting). The
// answer goes to `sink` when given, else into the result; `onBlock` learns the size of each block
// of a 200 answer as it arrives. TLS errors fail the request; so does any status other than 200,
// a sink that cannot take the data, a wait of the idle timeout without a byte, and an answer that
// announces or brings more than `limit` bytes (stopped as soon as it is seen).
PelvaneHttpResult PelvaneGet(const QUrl &url, const QByteArray &userAgent, QIODevice *sink = nullptr,
                             const std::function<void(qint64 block)> &onBlock = {},
                             qint64 limit = kPelvaneSmallAnswerLimit);

// How long a request waits for data before it gives up.
inline constexpr int kPelvaneIdleTimeoutMs = 60000;
// Tests shorten the wait; 0 or less restores the default.
void SetPelvaneIdleTimeout(int ms);

} // namespace tolmar
