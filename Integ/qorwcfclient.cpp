/*
 * Sends the login request to the Qor service and turns its JSON answer into a TLoginReply. Login
 * packs the two parameters, posts them through Call and hands the object under "d" to FromJSON,
 * which creates a record and has LoadFromJSON pass each listed name to SetField for conversion.
 */
#include "qorwcfclient.h"

#include "ktlog2.h"

namespace tolmar {

void TLoginReply::SetField(const QString &name, const QJsonValue &value)
{
    TJSONBaseqorWCFClient::SetField(name, value);
    if (name == QLatin1String("loginOK"))
        loginOK = JsonAsBoolean(value);
    else if (name == QLatin1String("fullUsername"))
        fullUsername = JsonAsString(value);
    else if (name == QLatin1String("serverTime"))
        serverTime = JsonAsDateTime(value);
    else if (name == QLatin1String("sessionNumber"))
        sessionNumber = JsonAsInt64(value);
    else if (name == QLatin1String("userid"))
        userid = JsonAsInt64(value);
    else if (name == QLatin1String("userOUN"))
        userOUN = JsonAsInt64(value);
    else if (name == QLatin1String("isRoot"))
        isRoot = JsonAsBoolean(value);
    else if (name == QLatin1String("Perms"))
        Perms = JsonAsString(value);
}

void TLoginReply::LoadFromJSON(const QJsonObject &object)
{
    TJSONBaseqorWCFClient::LoadFromJSON(object);
    // A name the object lacks is not skipped: QJsonObject::value gives an undefined value for it,
    // and SetField converts that and assigns the result over the member's default.
    for (const char *name : {"loginOK", "fullUsername", "serverTime", "sessionNumber", "userid", "userOUN", "isRoot",
                             "Perms"})
        SetField(QLatin1String(name), object.value(QLatin1String(name)));
}

std::unique_ptr<TLoginReply> TLoginReply::FromJSON(const QJsonObject &object)
{
    auto reply = std::make_unique<TLoginReply>();
    reply->LoadFromJSON(object);
    return reply;
}

std::unique_ptr<TLoginReply> TILegacySession::Login(const QString &user, const QString &passwordForm)
{
    LogObject(this, QStringLiteral("encoding params"));
    QJsonObject params;
    params.insert(QStringLiteral("un"), TJSONData::NewJsonString(user));
    params.insert(QStringLiteral("pw"), TJSONData::NewJsonString(passwordForm));
    LogObject(this, QStringLiteral("Login..."));
    const QJsonObject reply = Call(QStringLiteral("Login"), params);
    // If "d" is absent or no object, toObject() gives an empty one and the record is built from
    // undefined values.
    return TLoginReply::FromJSON(reply.value(QStringLiteral("d")).toObject());
}

} // namespace tolmar
