#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace tolmar {

// What one SNTP query (RFC 4330) found out.
struct SntpAnswer
{
    bool ok = false;
    QDateTime serverTime;   // the server's transmit time (UTC)
    qint64 offsetMs = 0;    // how far the local clock is behind the server (negative: ahead)
    QString error;          // why there is no answer
};

// Asks a time server "host" or "host:port" (port 123 by default) for the time, waiting at most
// timeoutMs for a valid answer. `now` is the local clock the offset is measured against.
SntpAnswer SntpQuery(const QString &server, int timeoutMs, const std::function<QDateTime()> &now);

// The host and port of "host[:port]"; false when the text holds no usable host or port.
bool SplitServer(const QString &server, QString &host, quint16 &port);

// NTP's 64-bit timestamp (seconds since 1900 and a binary fraction) and back.
quint64 ToNtpTimestamp(const QDateTime &time);
QDateTime FromNtpTimestamp(quint64 timestamp);

} // namespace tolmar
