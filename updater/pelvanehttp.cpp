/*
 * Fetches one URL and returns only once the request has ended, by running a local event loop
 * around Qt's asynchronous reply. Signals from the reply and an idle timer move the data on, or
 * abort the reply when a limit is broken. The lambdas share timedOut, tooLarge and sinkError, from
 * which the result is built at the end.
 */
#include "pelvanehttp.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace tolmar {

namespace {
// Read once per request, so a change affects later requests only.
std::atomic<int> g_idleTimeoutMs{kPelvaneIdleTimeoutMs};
} // namespace

void SetPelvaneIdleTimeout(int ms)
{
    g_idleTimeoutMs = ms > 0 ? ms : kPelvaneIdleTimeoutMs;
}

PelvaneHttpResult PelvaneGet(const QUrl &url, const QByteArray &userAgent, QIODevice *sink,
                             const std::function<void(qint64 block)> &onBlock, qint64 limit)
{
    PelvaneHttpResult result;
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    QNetworkReply *reply = network.get(request); // owned by `network`

    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(g_idleTimeoutMs.load());
    bool timedOut = false;
    bool tooLarge = false;
    qint64 received = 0;
    QString sinkError;
    // Each readyRead restarts the timer, so it measures a gap in the data, not the whole transfer.
    // abort() makes the reply finish, which quits the loop.
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    const auto drain = [&] {
        if (!reply->isOpen())
            return;
        // Read even when the data is then dropped, as a full read buffer would stall the reply.
        const QByteArray block = reply->readAll();
        if (block.isEmpty())
            return;
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 || !sinkError.isEmpty()
            || tooLarge)
            return; // an error page is not the answer
        received += block.size();
        // Checked before storing: with a limit of 65536 and 60000 bytes received, a block of 10000
        // is dropped whole, while earlier blocks stay in the sink.
        if (received > limit) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (sink) {
            if (sink->write(block) != block.size()) {
                sinkError = sink->errorString();
                reply->abort();
                return;
            }
        } else {
            result.body += block;
        }
        if (onBlock)
            onBlock(block.size());
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        idle.start();
        drain();
    });
    // An answer that announces more than it may have is stopped before its body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Without an announced length the header is invalid, and only the count in drain applies.
        if (length.isValid() && length.toLongLong() > limit && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    // Qt keeps what arrived until it is read: read it as it comes, so the limit holds in memory too.
    reply->setReadBufferSize(256 * 1024);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start();
    // If the reply had already finished, no signal would be left to quit the loop.
    if (!reply->isFinished())
        loop.exec();
    idle.stop();
    // Takes what arrived after the last readyRead, so onBlock may still be called here.
    drain();

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // Our own causes come first, since after abort() the reply itself reports only a cancelled
    // operation.
    if (timedOut)
        result.statusText = QStringLiteral("no data for %1 s").arg(idle.interval() / 1000.0);
    else if (tooLarge)
        result.statusText = QStringLiteral("the answer is larger than %1 bytes").arg(limit);
    else if (!sinkError.isEmpty())
        result.statusText = sinkError;
    else if (result.status == 0)
        result.statusText = reply->errorString();
    result.ok = !timedOut && !tooLarge && sinkError.isEmpty() && reply->error() == QNetworkReply::NoError && result.status == 200;
    return result;
}

} // namespace tolmar
