#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace tolmar::test {

// An HTTP/1.1 server on 127.0.0.1, in a thread of its own, that answers every request with one
// large body: its head, filler ('x') and its tail, `size` bytes in all. The body is made as it is sent, a
// block at a time and only as fast as the system takes it, so the server itself holds little and
// a client that stops reading stops it too. It counts the bytes the system accepted from it: a
// client can never have read more than that, which is how tests bound what a client took in
// without measuring its memory.
class BulkHttpServer
{
public:
    enum class Framing { Length, Chunked };

    struct Answer
    {
        qint64 size = 0;
        Framing framing = Framing::Chunked;
        QByteArray head;
        QByteArray tail;
        int status = 200;
        QByteArray extraHeaders; // whole header lines, each ending with "\r\n"
    };

    // An answer of `size` bytes in all.
    static Answer Sized(qint64 size, Framing framing, QByteArray head, QByteArray tail = QByteArray(), int status = 200,
                        QByteArray extraHeaders = QByteArray())
    {
        Answer answer;
        answer.size = size;
        answer.framing = framing;
        answer.head = std::move(head);
        answer.tail = std::move(tail);
        answer.status = status;
        answer.extraHeaders = std::move(extraHeaders);
        return answer;
    }

    explicit BulkHttpServer(Answer answer);
    ~BulkHttpServer();

    // "http://127.0.0.1:<port>"
    QString BaseUrl() const;
    // Everything the system accepted from the server so far, status line and headers included.
    qint64 BytesSent() const { return m_state->sent.load(); }
    int Requests() const { return m_state->requests.load(); }
    // Connections not yet ended (answered whole, or given up by the client).
    int OpenConnections() const { return m_state->open.load(); }

    struct State
    {
        std::atomic<qint64> sent{0};
        std::atomic<int> requests{0};
        std::atomic<int> open{0};
        quint16 port = 0;
    };

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<QThread> m_thread;
};

} // namespace tolmar::test
