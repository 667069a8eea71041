/*
 * Asks a time server over UDP for its time and works out how far the local clock is off. SntpQuery
 * splits the server text, resolves the host, sends one 48-byte request and reads datagrams until
 * one passes the checks or the time runs out. The request's own timestamp ties a reply to it, so
 * the same stamp is sent and later compared.
 */
#include "sntpclient.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>
#include <QtEndian>

namespace tolmar {

namespace {

constexpr int kPacketSize = 48;
constexpr quint64 kNtpToUnixSeconds = 2208988800ULL; // 1900-01-01 to 1970-01-01
constexpr quint16 kNtpPort = 123;

// Does no bounds check: the packet must hold eight bytes from the offset. The last one read, at
// 40, ends exactly at the 48 bytes SntpQuery demands.
quint64 ReadTimestamp(const QByteArray &packet, int offset)
{
    return qFromBigEndian<quint64>(packet.constData() + offset);
}

} // namespace

quint64 ToNtpTimestamp(const QDateTime &time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    const quint64 seconds = quint64(ms / 1000) + kNtpToUnixSeconds;
    // Scales milliseconds to 1/2^32 of a second: 500 ms gives 2147483648, half the range.
    const quint64 fraction = (quint64(ms % 1000) << 32) / 1000;
    return (seconds << 32) | fraction;
}

QDateTime FromNtpTimestamp(quint64 timestamp)
{
    const qint64 seconds = qint64(timestamp >> 32) - qint64(kNtpToUnixSeconds);
    // Both directions round down, so 500 ms comes back as 500, but 1 ms becomes 4294967 and comes
    // back as 0. Compare stamps as raw numbers, not as converted times.
    const qint64 ms = qint64(((timestamp & 0xFFFFFFFFULL) * 1000) >> 32);
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + ms, Qt::UTC);
}

bool SplitServer(const QString &server, QString &host, quint16 &port)
{
    host = server.trimmed();
    port = kNtpPort;
    // "host:port"; a bare IPv6 address has several colons and no port.
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    // The first and last colon are the same only when there is one. "host:1123" gives port 1123,
    // "::1" stays whole with port 123, and "host:" is refused because an empty port is no number.
    if (colon >= 0 && host.indexOf(QLatin1Char(':')) == colon) {
        bool ok = false;
        const uint value = host.mid(colon + 1).toUInt(&ok);
        if (!ok || value == 0 || value > 65535)
            return false;
        port = quint16(value);
        host = host.left(colon);
    }
    return !host.isEmpty();
}

SntpAnswer SntpQuery(const QString &server, int timeoutMs, const std::function<QDateTime()> &now)
{
    SntpAnswer answer;
    QString host;
    quint16 port = 0;
    if (!SplitServer(server, host, port)) {
        answer.error = QStringLiteral("invalid server ") + server;
        return answer;
    }
    QElapsedTimer elapsed;
    elapsed.start();

    QHostAddress address(host);
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(host);
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            answer.error = info.errorString();
            return answer;
        }
        address = info.addresses().first();
    }

    QUdpSocket socket;
    // A connected socket hears the "port unreachable" of a host without a server at once.
    socket.connectToHost(address, port);
    if (!socket.waitForConnected(timeoutMs)) {
        answer.error = socket.errorString();
        return answer;
    }

    QByteArray request(kPacketSize, '\0');
    request[0] = char(0x23); // no leap warning, version 4, mode 3 (client)
    const QDateTime sent = now();
    // Kept for the check below: a server copies these eight bytes from offset 40 of the request to
    // offset 24 of its reply.
    const quint64 sentStamp = ToNtpTimestamp(sent);
    qToBigEndian<quint64>(sentStamp, request.data() + 40);
    if (socket.write(request) != kPacketSize) {
        answer.error = socket.errorString();
        return answer;
    }

    while (true) {
        // Rejected datagrams do not restart the wait: with a timeout of 1000 ms and 300 gone, at
        // most 700 remain.
        const qint64 left = timeoutMs - elapsed.elapsed();
        if (left <= 0 || !socket.waitForReadyRead(int(left))) {
            answer.error = socket.error() == QAbstractSocket::UnknownSocketError ? QStringLiteral("no answer")
                                                                                 : socket.errorString();
            return answer;
        }
        while (socket.hasPendingDatagrams()) {
            // Failed reads report a negative size. It is raised to 0, and the empty reply is then
            // skipped as too short.
            QByteArray reply(int(qMax<qint64>(socket.pendingDatagramSize(), 0)), '\0');
            reply.resize(int(qMax<qint64>(socket.readDatagram(reply.data(), reply.size()), 0)));
            // Taken right after the read, before the checks, so that their time does not enter the
            // offset.
            const QDateTime received = now();
            if (reply.size() < kPacketSize)
                continue;
            const auto first = quint8(reply.at(0));
            const int leap = first >> 6;
            const int mode = first & 7;
            const int stratum = quint8(reply.at(1));
            const quint64 originate = ReadTimestamp(reply, 24);
            const quint64 receive = ReadTimestamp(reply, 32);
            const quint64 transmit = ReadTimestamp(reply, 40);
            // Only a server's reply to this request that claims to be synchronised is believed
            // (stratum 0 is a "kiss-o'-death", leap 3 an unsynchronised clock).
            if ((mode != 4 && mode != 5) || leap == 3 || stratum == 0 || stratum > 15 || originate != sentStamp
                || transmit == 0)
                continue;
            const qint64 t1 = sent.toMSecsSinceEpoch();
            const qint64 t2 = FromNtpTimestamp(receive).toMSecsSinceEpoch();
            const qint64 t3 = FromNtpTimestamp(transmit).toMSecsSinceEpoch();
            const qint64 t4 = received.toMSecsSinceEpoch();
            answer.ok = true;
            answer.serverTime = FromNtpTimestamp(transmit);
            // Averaging cancels the travel time when both ways take equally long. With t1=1000,
            // t2=1600, t3=1610 and t4=1110 the result is (600+500)/2 = 550 ms.
            answer.offsetMs = ((t2 - t1) + (t3 - t4)) / 2;
            return answer;
        }
    }
}

} // namespace tolmar
