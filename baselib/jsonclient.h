#pragma once

#include "ktexception.h"
#include "ktobject.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace tolmar {

// What the server (or the HTTP layer between) reported about a call.
TOLMAR_DECLARE_EXCEPTION(EServerSideException, Exception)

// How long a call may take before it counts as not completed.
inline constexpr int kJSONClientTimeoutMs = 30000;
// Tests shorten the wait; 0 or less restores the default.
void SetJSONClientTimeout(int ms);

// The largest reply a call reads: the service answers small objects, and a peer that sends more is
// refused before it can fill the memory.
inline constexpr qint64 kJSONClientMaxReplyBytes = 16 * 1024 * 1024;
// Tests lower the limit; 0 or less restores the default.
void SetJSONClientReplyLimit(qint64 bytes);

// The endpoint registry: a service address per client class name. Addresses end in "/" because the
// method name is appended to them as it is. A later registration of a name replaces the earlier.
void SetEndpointByName(const QString &name, const QString &address);
// "" for a name never registered.
QString GetEndpointByName(const QString &name);
template <typename Client>
void RegisterEndpoint(const QString &address)
{
    SetEndpointByName(Client::kClassName, address);
}

// One remote call to a JSON-over-HTTP service: posts the parameters to the endpoint followed by the
// method name and answers the reply's JSON object. The call waits for its answer on a local event
// loop that takes no user input, and follows no redirect.
class TJSONClient : public KTObject
{
public:
    static inline const QString kClassName = QStringLiteral("TJSONClient");

    // An empty endpoint is looked up in the registry under the client's class name.
    explicit TJSONClient(const QString &endpoint = QString()) : TJSONClient(endpoint, kClassName) {}
    ~TJSONClient() override;

    QString className() const override { return m_className; }
    const QString &Endpoint() const { return m_endpoint; }

    // Throws Exception when the call does not complete, EServerSideException for an error reply or
    // one larger than the reply limit.
    QJsonObject Call(const QString &method, const QJsonObject &params);
    void SetDebug(bool on) { m_debug = on; }
    bool Debug() const { return m_debug; }

protected:
    // Subclasses name themselves, so that the registry is asked under their own class name.
    TJSONClient(const QString &endpoint, const QString &className);

private:
    QString m_className;
    QString m_endpoint;
    bool m_debug = false;
    std::unique_ptr<QNetworkAccessManager> m_http;
};

// Base of the reply records that fill themselves from a JSON object.
class TJSONData
{
public:
    virtual ~TJSONData() = default;

    virtual void SetField(const QString &name, const QJsonValue &value);
    virtual void LoadFromJSON(const QJsonObject &object);

    static bool JsonAsBoolean(const QJsonValue &value) { return value.toBool(); }
    static qint64 JsonAsInt64(const QJsonValue &value) { return value.toInteger(); }
    static QString JsonAsString(const QJsonValue &value) { return value.toString(); }
    // "/Date(<seconds>...)/" as local time.
    static QDateTime JsonAsDateTime(const QJsonValue &value);
    static QJsonValue NewJsonString(const QString &text) { return QJsonValue(text); }
};

} // namespace tolmar
