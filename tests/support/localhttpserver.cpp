/*
 * Serves canned HTTP replies to tests on a loopback port picked by the system. Bytes gather in a
 * buffer per socket until a whole request is there; Read then parses and records it and picks the
 * reply, and Answer writes it and closes the connection, so a connection carries one request.
 * Everything runs on signals and timers, so the thread that owns the server needs a running event
 * loop. ParseMultipart stands apart and splits a multipart body for tests that inspect uploads.
 */
#include "localhttpserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace tolmar::test {

namespace {

QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// "name: value" lines up to an empty line, names in lower case.
QMap<QByteArray, QByteArray> ParseHeaders(const QList<QByteArray> &lines)
{
    QMap<QByteArray, QByteArray> headers;
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return headers;
}

// A parameter of a header value such as `form-data; name="x"` or `multipart/form-data; boundary=y`.
QByteArray HeaderParameter(const QByteArray &value, const QByteArray &parameter)
{
    for (QByteArray item : value.split(';')) {
        item = item.trimmed();
        const qsizetype eq = item.indexOf('=');
        // The leading item, such as form-data, has no '=' and is passed over here.
        if (eq <= 0 || item.left(eq).trimmed().toLower() != parameter.toLower())
            continue;
        QByteArray text = item.mid(eq + 1).trimmed();
        // The size check keeps a single quote character from counting as both the opening and the
        // closing one.
        if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
            text = text.mid(1, text.size() - 2);
        return text;
    }
    return {};
}

} // namespace

QByteArray MultipartPart::DispositionParameter(const QByteArray &parameter) const
{
    // The key is in lower case because ParseHeaders stores names that way.
    return HeaderParameter(headers.value("content-disposition"), parameter);
}

// Gives all parts or none: a missing boundary, header end or closing delimiter returns an empty
// list, even after good parts. Text before the first delimiter is ignored.
QList<MultipartPart> ParseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    const QByteArray boundary = HeaderParameter(contentType, "boundary");
    if (boundary.isEmpty() || !contentType.trimmed().toLower().startsWith("multipart/"))
        return {};
    const QByteArray delimiter = "--" + boundary;
    QList<MultipartPart> parts;
    qsizetype at = body.indexOf(delimiter);
    if (at < 0)
        return {};
    // At the top of each round, at stands on the first dash of a delimiter. With boundary b and
    // body "--b\r\nA: 1\r\n\r\nhi\r\n--b--", at goes from 0 to 3 to 5, next is 15, the part's body
    // is "hi", and at becomes 17, where the closing delimiter starts.
    for (;;) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--")
            return parts; // the closing delimiter
        if (body.mid(at, 2) != "\r\n")
            return {};
        at += 2;
        // The line break before a delimiter belongs to the delimiter, so it stays out of the
        // part's body.
        const qsizetype next = body.indexOf("\r\n" + delimiter, at);
        if (next < 0)
            return {};
        const QByteArray whole = body.mid(at, next - at);
        const qsizetype headerEnd = whole.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return {};
        MultipartPart part;
        part.headers = ParseHeaders(whole.left(headerEnd).split('\n'));
        part.body = whole.mid(headerEnd + 4);
        parts << part;
        at = next + 2;
    }
}

LocalHttpServer::LocalHttpServer()
    : m_server(new QTcpServer(this))
{
    // Port 0 lets the system choose a free port, so servers running at once do not collide.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("the local HTTP server cannot listen: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            // An entry in m_buffers means that the socket's request is still being read; Read
            // drops it once the request is taken.
            m_buffers.insert(socket, {});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                m_waiting.remove(socket);
                // Deleted later, because the socket is still emitting this signal.
                socket->deleteLater();
            });
        }
    });
}

LocalHttpServer::~LocalHttpServer() = default;

quint16 LocalHttpServer::Port() const
{
    return m_server->serverPort();
}

QString LocalHttpServer::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(Port());
}

void LocalHttpServer::SetReply(const HttpReply &reply)
{
    m_reply = reply;
}

// A replier that is set wins over the reply from SetReply; an empty function brings that reply
// back.
void LocalHttpServer::SetReplier(std::function<HttpReply(const HttpRequest &)> replier)
{
    m_replier = std::move(replier);
}

// Runs for each arrival of data and returns early until the request is whole, leaving what came so
// far in the buffer.
void LocalHttpServer::Read(QTcpSocket *socket)
{
    auto buffer = m_buffers.find(socket);
    if (buffer == m_buffers.end())
        return; // the request is complete already
    buffer.value() += socket->readAll();
    const QByteArray &data = buffer.value();
    // A peer that does not speak HTTP (a TLS client's hello) gets the plain answer at once, as a
    // plain server gives it, instead of a wait for a request line that never comes.
    if (!data.isEmpty() && !(data.front() >= 'A' && data.front() <= 'Z')) {
        // Erased first, so that more bytes from this peer do not cause a second answer.
        m_buffers.erase(buffer);
        Answer(socket, m_reply);
        return;
    }
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    QList<QByteArray> lines = data.left(headerEnd).split('\n');
    for (QByteArray &line : lines)
        line = line.trimmed();
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    HttpRequest request;
    request.headers = ParseHeaders(lines);
    // Without a Content-Length the body counts as empty.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // With the head ending at 60 and a length of 10, 74 bytes are needed: 4 are for the empty
    // line.
    if (data.size() < headerEnd + 4 + length)
        return;
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    // "/a?b=1" gives the path "/a" and the query "b=1".
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    request.body = data.mid(headerEnd + 4, length);
    // data refers to the buffer being erased, so this comes after its last use.
    m_buffers.erase(buffer);
    m_requests << request;
    m_waiting.insert(socket);
    // Counts this request too: a second one that arrives while the first waits for its delay makes
    // 2.
    m_mostPending = std::max(m_mostPending, int(m_waiting.size()));

    const HttpReply reply = m_replier ? m_replier(request) : m_reply;
    switch (reply.kind) {
    case HttpReply::Kind::NeverAnswer:
        // The socket stays open and counted as waiting until the client disconnects.
        return;
    case HttpReply::Kind::CloseWithoutAnswer:
        m_waiting.remove(socket);
        socket->abort();
        return;
    case HttpReply::Kind::Answer:
        break;
    }
    // The client may leave during the delay and the socket be deleted; the guard is then null and
    // no answer is written.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
        if (guard)
            Answer(guard, reply);
    });
}

// Writes the whole reply in one go. Lines in extraHeaders come without their line break, which is
// added here.
void LocalHttpServer::Answer(QTcpSocket *socket, const HttpReply &reply)
{
    m_waiting.remove(socket);
    QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + ReasonPhrase(reply.status) + "\r\n";
    text += "Content-Type: " + reply.contentType + "\r\n";
    text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const QByteArray &line : reply.extraHeaders)
        text += line + "\r\n";
    text += "Connection: close\r\n\r\n";
    text += reply.body;
    socket->write(text);
    // Closes after the pending bytes are written, unlike abort, which would drop them.
    socket->disconnectFromHost();
}

// Listens for a moment to learn a free port, then closes it, so that connecting there finds no
// listener. Nothing holds the port afterwards.
QString UnusedLocalUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace tolmar::test
