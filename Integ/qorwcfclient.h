#pragma once

#include "jsonclient.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace tolmar {

// Base of the Qor service's reply records.
class TJSONBaseqorWCFClient : public TJSONData
{
};

// The reply of the Qor service's login call; members carry the service's JSON names.
class TLoginReply : public TJSONBaseqorWCFClient
{
public:
    bool loginOK = false;
    QString fullUsername;
    QDateTime serverTime;
    qint64 sessionNumber = 0;
    qint64 userid = 0;
    qint64 userOUN = 0;
    bool isRoot = false;
    QString Perms; // permission names such as "TRA.INSERT"

    void SetField(const QString &name, const QJsonValue &value) override;
    void LoadFromJSON(const QJsonObject &object) override;

    static std::unique_ptr<TLoginReply> FromJSON(const QJsonObject &object);
};

// The Qor service's session client; its endpoint is registered under its class name.
class TILegacySession : public TJSONClient
{
public:
    static inline const QString kClassName = QStringLiteral("TILegacySession");

    explicit TILegacySession(const QString &endpoint = QString()) : TJSONClient(endpoint, kClassName) {}

    // Posts {"un", "pw"} to the method "Login"; the record is the reply's member "d".
    std::unique_ptr<TLoginReply> Login(const QString &user, const QString &passwordForm);
};

} // namespace tolmar
