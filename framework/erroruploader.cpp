/*
 * Sends the waiting report files to the server one after another, in the background. Start lists
 * the files once and creates an uploader; SendNext posts one file and returns, and the reply's
 * finished signal leads through Sent back to SendNext until the list is empty. A file is deleted
 * only after the server has answered, so an undelivered one is found again by a later Start. The
 * object belongs to the application and deletes itself when done.
 */
#include "erroruploader.h"

#include "errorreporter.h"
#include "installation.h"
#include "makerserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tolmar {

namespace {

// Set while an uploader exists; touched only on the user-interface thread.
bool g_running = false;

} // namespace

void TKTErrorUploader::Start() noexcept
{
    try {
        if (g_running)
            return;
        const QString server = Installation::Current().ErrorReportServer();
        if (server.isEmpty())
            return;
        // A fixed list: reports written during the run are left for a later one.
        QStringList files;
        const QDir folder(ErrorReportsFolder());
        const QStringList names =
            folder.entryList({QLatin1Char('*') + kErrorReportSuffix}, QDir::Files, QDir::Name);
        for (const QString &name : names)
            files << folder.filePath(name);
        if (files.isEmpty())
            return;
        (new TKTErrorUploader(server, std::move(files)))->SendNext();
    } catch (...) {
        // The reports stay where they are for the next start.
    }
}

bool TKTErrorUploader::Running()
{
    return g_running;
}

TKTErrorUploader::TKTErrorUploader(const QString &server, QStringList files)
    : QObject(QCoreApplication::instance())
    , m_server(server)
    , m_files(std::move(files))
    , m_network(new QNetworkAccessManager(this))
{
    // Set before the first send, so a Start arriving while a reply is awaited returns at once.
    g_running = true;
}

TKTErrorUploader::~TKTErrorUploader()
{
    g_running = false;
}

void TKTErrorUploader::SendNext()
{
    try {
        while (!m_files.isEmpty()) {
            // Taken off the list before it is tried, so a file that fails is not retried in this
            // run and can't hold it up forever.
            const QString path = m_files.takeFirst();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue; // gone since the list was made (another program sent it)
            const QFileInfo info(path);
            // Strips only the last suffix. The id has dots itself, and baseName() would cut it at
            // the first one.
            const QString id = info.completeBaseName();
            const QUrl url = MakerServerUrl(
                m_server, QByteArrayLiteral("/errorreport.php?id=") + QUrl::toPercentEncoding(id));
            // The server is the same for each file, so the run ends here instead of trying the
            // others.
            if (!url.isValid())
                break;

            auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"ERRORFILE\"; filename=\"%1\"").arg(info.fileName()));
            part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("Application/octet-string"));
            part.setBody(file.readAll());
            multiPart->append(part);

            QNetworkRequest request(url);
            // Lets a stalled transfer end in finished as well; without it the run could wait on
            // one reply indefinitely.
            request.setTransferTimeout(kTransferTimeoutMs);
            QNetworkReply *reply = m_network->post(request, multiPart);
            // The body is read while the request is being sent, so the multipart has to live as
            // long as the reply and is deleted with it.
            multiPart->setParent(reply);
            connect(reply, &QNetworkReply::finished, this, [this, reply, path] { Sent(reply, path); });
            return;
        }
    } catch (...) {
    }
    // Done: the next report may start a new run at once.
    g_running = false;
    deleteLater();
}

// finished also comes after a network error. With no status line the file is kept, and the run
// goes on to the next one.
void TKTErrorUploader::Sent(QNetworkReply *reply, const QString &file)
{
    try {
        // A status line means the server had the report; its verdict on it does not matter.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            QFile::remove(file);
        // Deferred, because the reply is still emitting the signal that led here.
        reply->deleteLater();
    } catch (...) {
    }
    SendNext();
}

} // namespace tolmar
