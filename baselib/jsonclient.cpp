#include "jsonclient.h"

#include "commatext.h"
#include "ktdates.h"
#include "ktlog2.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QMap>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>

namespace tolmar {

namespace {

std::atomic<int> g_timeoutMs{kJSONClientTimeoutMs};
std::atomic<qint64> g_replyLimit{kJSONClientMaxReplyBytes};

// How much of a reply Qt may hold before it is read.
constexpr qint64 kReadBlockBytes = 64 * 1024;

QMutex g_endpointsLock;
QMap<QString, QString> &Endpoints()
{
    static QMap<QString, QString> endpoints;
    return endpoints;
}

const QString kNotConnected =
    QStringLiteral("Ocorreu um erro ao ligar ao serviço QorPriceAgent ou ao serviço QorServer.");

// The request body as the debug line shows it: the login's password form works as the password
// itself, so it never reaches a log.
QString BodyForLog(const QJsonObject &params)
{
    QJsonObject shown = params;
    if (shown.contains(QStringLiteral("pw")))
        shown.insert(QStringLiteral("pw"), QStringLiteral("*****"));
    return QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
}

[[noreturn]] void RaiseErrorReply(QNetworkReply &reply, int status, const QByteArray &body)
{
    if (status == 500 && reply.rawHeader("jsonerror") == "true") {
        const QJsonValue detail = QJsonDocument::fromJson(body).object().value(QStringLiteral("ExceptionDetail"));
        if (detail.isObject())
            throw EServerSideException(detail.toObject().value(QStringLiteral("Message")).toString());
        throw EServerSideException(
            QStringLiteral("Erro (não é possível apresentar mensagem, formato de erro desconhecido)"));
    }
    const QString statusText = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    throw EServerSideException(QStringLiteral("Erro de comunicação com o servidor (") + QString::number(status)
                               + QStringLiteral(": ") + statusText + QLatin1Char(')'));
}

QString HeadersText(const QNetworkReply &reply)
{
    QStringList lines;
    for (const auto &[name, value] : reply.rawHeaderPairs())
        lines << QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value);
    return ToCommaText(lines);
}

QString CookiesText(const QNetworkReply &reply)
{
    QStringList cookies;
    const auto list = reply.header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    for (const QNetworkCookie &cookie : list)
        cookies << QString::fromUtf8(cookie.name()) + QLatin1Char('=') + QString::fromUtf8(cookie.value());
    return ToCommaText(cookies);
}

} // namespace

void SetJSONClientTimeout(int ms)
{
    g_timeoutMs = ms > 0 ? ms : kJSONClientTimeoutMs;
}

void SetJSONClientReplyLimit(qint64 bytes)
{
    g_replyLimit = bytes > 0 ? bytes : kJSONClientMaxReplyBytes;
}

void SetEndpointByName(const QString &name, const QString &address)
{
    QMutexLocker lock(&g_endpointsLock);
    Endpoints().insert(name, address);
}

QString GetEndpointByName(const QString &name)
{
    QMutexLocker lock(&g_endpointsLock);
    return Endpoints().value(name);
}

TJSONClient::TJSONClient(const QString &endpoint, const QString &className)
    : m_className(className)
    , m_endpoint(endpoint.isEmpty() ? GetEndpointByName(className) : endpoint)
{
    if (m_endpoint.isEmpty())
        throw Exception(QStringLiteral("Endpoint não definido, serviço ") + className);
    m_http = std::make_unique<QNetworkAccessManager>();
}

TJSONClient::~TJSONClient()
{
    m_debug = false;
}

QJsonObject TJSONClient::Call(const QString &method, const QJsonObject &params)
{
    const QByteArray body = QJsonDocument(params).toJson(QJsonDocument::Compact);
    QNetworkRequest request(QUrl(m_endpoint + method));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("QorClient"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    // A redirect is the server's answer, not a new place to send the parameters to.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (m_debug)
        LogObject(this, QStringLiteral("[send] ") + BodyForLog(params));

    std::unique_ptr<QNetworkReply> reply(m_http->post(request, body));
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The announced length stops a large reply before its body comes. Qt keeps no more than a
    // block of what arrives, and the reply is read here as it comes and counted, so one that
    // announces nothing (sent in chunks) or lies is stopped at the limit too, in memory as on the
    // wire.
    const qint64 limit = g_replyLimit.load();
    bool tooLarge = false;
    QByteArray answer;
    const auto stopTooLarge = [&] {
        if (tooLarge)
            return;
        tooLarge = true;
        answer.clear();
        reply->abort();
    };
    const auto drain = [&] {
        if (tooLarge || !reply->isOpen())
            return;
        answer += reply->read(std::min(reply->bytesAvailable(), limit + 1 - answer.size()));
        if (answer.size() > limit)
            stopTooLarge();
    };
    // Qt hands the size to its network thread only once the request has started there, which for
    // a request with a body is after post() returns: it is set again from the event loop, right
    // after that start and before any of the answer can have come.
    reply->setReadBufferSize(kReadBlockBytes);
    QTimer::singleShot(0, reply.get(), [r = reply.get()] { r->setReadBufferSize(kReadBlockBytes); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            stopTooLarge();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
    deadline.start(g_timeoutMs.load());
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    drain();

    if (tooLarge)
        throw EServerSideException(QStringLiteral("Resposta do servidor demasiado grande (mais de %1 bytes)").arg(limit));
    // Qt reports an HTTP error status as a reply error too: the call completed when a status came.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut || !status.isValid())
        throw Exception(kNotConnected);
    if (status.toInt() != 200)
        RaiseErrorReply(*reply, status.toInt(), answer);

    if (m_debug) {
        LogObject(this, QStringLiteral("[recv:headers] ") + HeadersText(*reply));
        LogObject(this, QStringLiteral("[recv:cookies] ") + CookiesText(*reply));
        LogObject(this, QStringLiteral("[recv] ") + QString::fromUtf8(answer));
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (!document.isObject())
        throw EServerSideException(QStringLiteral("Resposta do servidor em formato desconhecido (")
                                   + (error.error != QJsonParseError::NoError ? error.errorString()
                                                                              : QStringLiteral("não é um objeto"))
                                   + QLatin1Char(')'));
    return document.object();
}

void TJSONData::SetField(const QString &, const QJsonValue &)
{
}

void TJSONData::LoadFromJSON(const QJsonObject &)
{
}

QDateTime TJSONData::JsonAsDateTime(const QJsonValue &value)
{
    return JsonDateToDateTime(value.toString());
}

} // namespace tolmar
