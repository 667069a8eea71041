#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace tolmar {

// The address of a script on one of the maker's servers: the installation's base address
// ("https://host", "http://host:8080", or a bare host, which means http) followed by the script's
// path and query, already percent-encoded and sent as they are. Invalid when no server is set.
QUrl MakerServerUrl(const QString &server, const QByteArray &encodedPathAndQuery);

} // namespace tolmar
