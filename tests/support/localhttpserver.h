#pragma once

#include "waitfor.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace tolmar::test {

// One request as the server read it.
struct HttpRequest
{
    QByteArray method;
    QByteArray path;                    // without the query
    QByteArray query;                   // as sent, still percent-encoded, without "?"
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    // The header's value ("" when absent); the name in any case.
    QByteArray Header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

// What the server does with a request.
struct HttpReply
{
    enum class Kind { Answer, NeverAnswer, CloseWithoutAnswer };
    Kind kind = Kind::Answer;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain";
    QList<QByteArray> extraHeaders; // whole header lines, e.g. "Location: /elsewhere"
    int delayMs = 0; // how long an answer waits (to see whether clients overlap)

    static HttpReply Ok(const QByteArray &body, int delayMs = 0) { return Status(200, body, delayMs); }
    static HttpReply Status(int status, const QByteArray &body, int delayMs = 0)
    {
        HttpReply reply;
        reply.status = status;
        reply.body = body;
        reply.delayMs = delayMs;
        return reply;
    }
    static HttpReply Never() { return Of(Kind::NeverAnswer); }
    static HttpReply Close() { return Of(Kind::CloseWithoutAnswer); }

private:
    static HttpReply Of(Kind kind)
    {
        HttpReply reply;
        reply.kind = kind;
        return reply;
    }
};

// One part of a multipart/form-data body.
struct MultipartPart
{
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    // A parameter of the Content-Disposition header ("name", "filename"), unquoted.
    QByteArray DispositionParameter(const QByteArray &parameter) const;
};

// The parts of a multipart body by the boundary its Content-Type header names; empty when the
// body does not follow the format (missing boundary, no closing delimiter).
QList<MultipartPart> ParseMultipart(const QByteArray &contentType, const QByteArray &body);

// An HTTP/1.1 server on 127.0.0.1 for tests of the program's clients: it records every request
// and answers each as the test scripted (by default 200 with an empty body). Every connection is
// closed after its answer. It runs on the test's event loop; tests wait with WaitFor.
class LocalHttpServer : public QObject
{
public:
    LocalHttpServer();
    ~LocalHttpServer() override;

    quint16 Port() const;
    // "http://127.0.0.1:<port>"
    QString BaseUrl() const;

    void SetReply(const HttpReply &reply);
    // Decides per request (overrides SetReply).
    void SetReplier(std::function<HttpReply(const HttpRequest &)> replier);

    const QList<HttpRequest> &Requests() const { return m_requests; }
    // The most requests that were waiting for their answers at one time.
    int MostPending() const { return m_mostPending; }

private:
    void Read(QTcpSocket *socket);
    void Answer(QTcpSocket *socket, const HttpReply &reply);

    QTcpServer *m_server = nullptr;
    HttpReply m_reply;
    std::function<HttpReply(const HttpRequest &)> m_replier;
    QList<HttpRequest> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_waiting; // complete requests not answered yet
    int m_mostPending = 0;
};

// An address on this machine where nothing listens (a port just released).
QString UnusedLocalUrl();

} // namespace tolmar::test
