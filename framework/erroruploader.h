#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace tolmar {

// Sends every waiting error report to the error-report server, one after the other, and deletes
// each one the server answered, whatever its status: the report reached the maker, and a server
// that refuses it would refuse it again. A report whose POST got no answer (server unreachable,
// connection closed, time-out) waits for the next run. Only one uploader runs at a time; it works
// on the user-interface thread's event loop, frees itself when done and logs nothing.
class TKTErrorUploader : public QObject
{
public:
    // Starts an uploader over the reports waiting now, unless one is running or no error-report
    // server is set. Must be called on the user-interface thread.
    static void Start() noexcept;
    static bool Running();

    // How long one POST may go without any progress before its report is kept for later.
    static constexpr int kTransferTimeoutMs = 60000;

private:
    TKTErrorUploader(const QString &server, QStringList files);
    ~TKTErrorUploader() override;

    void SendNext();
    void Sent(QNetworkReply *reply, const QString &file);

    const QString m_server;
    QStringList m_files;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace tolmar
