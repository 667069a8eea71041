#include "bulkhttpserver.h"

#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <vector>

namespace tolmar::test {

namespace {

// What one block of the body holds, and how much may wait in the socket's own buffer: the server
// keeps no more than that in memory whatever the body's size.
constexpr qint64 kBlock = 64 * 1024;
constexpr qint64 kQueued = 4 * kBlock;

using Answer = BulkHttpServer::Answer;

// One connection: reads the request's head, then sends the answer as the system takes it.
class Connection
{
public:
    Connection(QTcpSocket *socket, const Answer &answer, std::shared_ptr<BulkHttpServer::State> state)
        : m_socket(socket), m_answer(answer), m_state(std::move(state)), m_headLeft(answer.head),
          m_remaining(answer.size)
    {
        // Owned here rather than by the server, so that it goes before the server does.
        socket->setParent(nullptr);
        ++m_state->open;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { Read(); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this](qint64 bytes) {
            m_state->sent += bytes;
            Pump();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { End(); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this] { End(); });
    }

    ~Connection()
    {
        // No slot of this object may run while the socket goes.
        QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
        m_socket->abort();
    }

private:
    void Read()
    {
        if (m_answering) {
            m_socket->readAll();
            return;
        }
        m_request += m_socket->readAll();
        if (!m_request.contains("\r\n\r\n"))
            return;
        // The head is enough: the answer does not depend on the request's body.
        m_answering = true;
        ++m_state->requests;
        QByteArray text = "HTTP/1.1 " + QByteArray::number(m_answer.status)
                          + (m_answer.status == 200 ? " OK\r\n" : " Status\r\n");
        text += "Content-Type: text/plain\r\n";
        if (m_answer.framing == BulkHttpServer::Framing::Chunked)
            text += "Transfer-Encoding: chunked\r\n";
        else
            text += "Content-Length: " + QByteArray::number(m_answer.size) + "\r\n";
        text += m_answer.extraHeaders;
        text += "Connection: close\r\n\r\n";
        m_socket->write(text);
        Pump();
    }

    void Pump()
    {
        if (!m_answering || m_ended)
            return;
        while (m_remaining > 0 && m_socket->bytesToWrite() < kQueued) {
            const qint64 size = std::min(kBlock, m_remaining);
            QByteArray block = m_headLeft.left(size);
            m_headLeft.remove(0, block.size());
            // The tail ends the body: it takes the last bytes, whatever block they fall in.
            const qint64 tailFrom = m_answer.size - m_answer.tail.size();
            const qint64 at = m_answer.size - m_remaining;
            const qint64 fillerEnd = std::min(size, tailFrom - at);
            if (fillerEnd > block.size())
                block.append(fillerEnd - block.size(), 'x');
            while (block.size() < size)
                block.append(m_answer.tail.at(at + block.size() - tailFrom));
            m_remaining -= size;
            if (m_answer.framing == BulkHttpServer::Framing::Chunked)
                m_socket->write(QByteArray::number(size, 16) + "\r\n" + block + "\r\n");
            else
                m_socket->write(block);
        }
        if (m_remaining == 0 && !m_closing) {
            m_closing = true;
            if (m_answer.framing == BulkHttpServer::Framing::Chunked)
                m_socket->write("0\r\n\r\n");
            m_socket->disconnectFromHost();
        }
    }

    void End()
    {
        if (m_ended)
            return;
        m_ended = true;
        --m_state->open;
        m_socket->abort();
    }

    std::unique_ptr<QTcpSocket> m_socket;
    const Answer m_answer;
    std::shared_ptr<BulkHttpServer::State> m_state;
    QByteArray m_request;
    QByteArray m_headLeft;
    qint64 m_remaining;
    bool m_answering = false;
    bool m_closing = false;
    bool m_ended = false;
};

class ServerThread : public QThread
{
public:
    ServerThread(Answer answer, std::shared_ptr<BulkHttpServer::State> state)
        : m_answer(std::move(answer)), m_state(std::move(state))
    {
    }

    void StartListening()
    {
        start();
        m_ready.acquire();
        if (m_state->port == 0)
            qFatal("the bulk HTTP server cannot listen");
    }

protected:
    void run() override
    {
        QTcpServer server;
        // Ended connections stay until the server stops: a test makes only a few.
        std::vector<std::unique_ptr<Connection>> connections;
        if (server.listen(QHostAddress::LocalHost, 0))
            m_state->port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                connections.push_back(std::make_unique<Connection>(socket, m_answer, m_state));
        });
        m_ready.release();
        if (m_state->port != 0)
            exec();
        connections.clear();
    }

private:
    const Answer m_answer;
    std::shared_ptr<BulkHttpServer::State> m_state;
    QSemaphore m_ready;
};

} // namespace

BulkHttpServer::BulkHttpServer(Answer answer)
    : m_state(std::make_shared<State>())
{
    answer.size = std::max<qint64>(answer.size, answer.head.size() + answer.tail.size());
    auto thread = std::make_unique<ServerThread>(std::move(answer), m_state);
    thread->StartListening();
    m_thread = std::move(thread);
}

BulkHttpServer::~BulkHttpServer()
{
    m_thread->quit();
    m_thread->wait();
}

QString BulkHttpServer::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_state->port);
}

} // namespace tolmar::test
