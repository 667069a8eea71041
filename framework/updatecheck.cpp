#include "updatecheck.h"

#include "commatext.h"
#include "ktfiles.h"
#include "installation.h"
#include "ktappdata.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "makerserver.h"
#include "programfolder.h"
#include "systemfacts.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace tolmar {

TOLMAR_DECLARE_EXCEPTION(EKTUpdateCheck, Exception)
TOLMAR_DECLARE_EXCEPTION(EKTHttpError, Exception)

namespace {

const QString kLogName = QStringLiteral("wup");

std::atomic<int> g_timeoutMs{kUpdateCheckTimeoutMs};

// The most of the reply's lines the log keeps: a version reply is a few short lines, and whatever
// the server sends must not fill the log.
constexpr qsizetype kLoggedReplyChars = 1000;

QString LoggedReply(const QStringList &lines)
{
    const QString text = ToCommaText(lines);
    if (text.size() <= kLoggedReplyChars)
        return text;
    return text.left(kLoggedReplyChars) + QStringLiteral("... (%1 characters in all)").arg(text.size());
}

QString FailureText(const std::exception &e, const QString &separator)
{
    return ExceptionClassName(e) + separator + ExceptionMessage(e);
}

// One check: lives on the thread that started it, owns its network access and its copies of the
// inputs, delivers once and deletes itself.
class UpdateCheckJob : public QObject
{
public:
    UpdateCheckJob(QObject *context, TKTUpdateCallback callback, QString userText)
        : QObject(QCoreApplication::instance())
        , m_context(context)
        , m_hasContext(context != nullptr)
        , m_callback(std::move(callback))
        , m_userText(std::move(userText))
    {
    }

    void Start()
    {
        QUrl url;
        try {
            const QString server = Installation::Current().UpdateServer();
            if (server.isEmpty())
                throw EKTUpdateCheck(QStringLiteral("no update server is set (UpdateServer in installation.ini)"));
            const QByteArray query = BuildUpdateQuery(BootTickCount(), CollectUpdateRequestFields(m_userText));
            url = MakerServerUrl(server, QByteArrayLiteral("/pelvane.php3?") + query);
            if (!url.isValid())
                throw EKTUpdateCheck(QStringLiteral("invalid update server address: ") + server);
        } catch (const std::exception &e) {
            LogNamed(kLogName, QStringLiteral("erro de pelvane: ") + FailureText(e, QStringLiteral(": ")));
            // Delivered from the event loop all the same: callers expect the answer later, never
            // inside their own call.
            QTimer::singleShot(0, this, [this] { Deliver(); });
            return;
        }

        m_network = new QNetworkAccessManager(this);
        m_reply = m_network->get(QNetworkRequest(url));
        // The reply is read as it comes and Qt holds no more than a block of it: an answer larger
        // than any version reply is stopped as soon as it is seen, whatever it announced.
        m_reply->setReadBufferSize(kVersionReplyLimit);
        // Qt hands the size to its network thread only once the request has started there: set
        // again from the event loop, it holds whenever that start happens.
        QTimer::singleShot(0, m_reply, [reply = m_reply] { reply->setReadBufferSize(kVersionReplyLimit); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { Drain(); });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > kVersionReplyLimit)
                StopTooLarge();
        });
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            if (m_reply)
                m_reply->abort();
        });
        m_timer->start(g_timeoutMs.load());
        connect(m_reply, &QNetworkReply::finished, this, [this] { Finished(); });
    }

private:
    void Drain()
    {
        if (m_tooLarge || !m_reply || !m_reply->isOpen())
            return;
        // An error page counts as much as an answer: nothing larger than a version reply is read.
        m_body += m_reply->read(std::min(m_reply->bytesAvailable(), kVersionReplyLimit + 1 - m_body.size()));
        if (m_body.size() > kVersionReplyLimit)
            StopTooLarge();
    }

    void StopTooLarge()
    {
        if (m_tooLarge)
            return;
        m_tooLarge = true;
        m_body.clear();
        m_reply->abort();
    }

    void Finished()
    {
        m_timer->stop();
        Drain();
        try {
            if (m_timedOut)
                throw EKTHttpError(QStringLiteral("no answer within %1 ms").arg(m_timer->interval()));
            if (m_tooLarge)
                throw EKTHttpError(QStringLiteral("the answer is larger than %1 bytes").arg(kVersionReplyLimit));
            if (m_reply->error() != QNetworkReply::NoError)
                throw EKTHttpError(m_reply->errorString());
            const QStringList lines = VersionReplyLines(m_body);
            LogNamed(kLogName, QStringLiteral("VersionResult: ") + LoggedReply(lines));
            m_result = ParseVersionReply(lines);
        } catch (const std::exception &e) {
            LogNamed(kLogName, QStringLiteral("ERROR ") + FailureText(e, QStringLiteral(" ")));
            m_result = kUnknownVersion;
        }
        m_reply->deleteLater();
        m_reply = nullptr;
        Deliver();
    }

    void Deliver()
    {
        try {
            if (m_callback && (!m_hasContext || m_context))
                m_callback(m_result);
        } catch (...) {
            // The caller's failure is not the check's business, and must not reach the event loop.
        }
        m_callback = nullptr;
        deleteLater();
    }

    QPointer<QObject> m_context;
    const bool m_hasContext;
    TKTUpdateCallback m_callback;
    const QString m_userText;
    QString m_result = kUnknownVersion;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_timer = nullptr;
    bool m_timedOut = false;
    QByteArray m_body;
    bool m_tooLarge = false;
};

} // namespace

void TKTPelvane1Thread::Create(QObject *context, const TKTUpdateCallback &callback, const QString &userText)
{
    try {
        (new UpdateCheckJob(context, callback, userText))->Start();
    } catch (...) {
        // Not even the job could be made (no memory): no answer is the only honest outcome.
    }
}

UpdateRequestFields CollectUpdateRequestFields(const QString &userText)
{
    UpdateRequestFields fields;
    fields.sys = OsDescription();
    fields.cname = HostName();
    fields.un = userText.isEmpty() ? LogonUserName() : userText;
    fields.hds = RootVolumeId();
    fields.exe = ExeFileName().toLower();
    fields.id = AppInfo().ws1id;
    fields.appver = AppInfo().version;
    return fields;
}

void SetUpdateCheckTimeout(int ms)
{
    g_timeoutMs = ms > 0 ? ms : kUpdateCheckTimeoutMs;
}

bool StartUpdater()
{
    // In its own folder, whose files it replaces; through the replaceable starter, so the start
    // form's tests can see the call.
    const QString folder = ProgramFolder();
    return StartDetached(folder + QStringLiteral("/pelvane"), QStringList(), folder);
}

} // namespace tolmar
