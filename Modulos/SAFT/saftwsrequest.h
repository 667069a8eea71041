#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace tolmar {

class TD;

// Where the request's steps are logged (the dialog's object log); empty: not logged.
using SaftWsLog = std::function<void(const QString &line)>;

// An element of the transport-document request: a value or child elements.
struct SaftWsElement
{
    QString name;
    QString value;
    QList<SaftWsElement> children;
};

// The request of one transport document, ready to be written.
struct SaftWsRequest
{
    QList<SaftWsElement> elements; // the children of the request element, in their order
    QString documentNumber;        // "GT 1/15": what the answer must name
};

// The authority's transport-document namespace: the installation setting "TransportWsNamespace",
// by default the published address.
QString SaftWsNamespace();

// A value as the request file carries it: transliterated to plain letters (control characters
// become blanks), then the five XML escapes, then every character above 127 as "&#x..;" in lower
// case with at least two digits. Logs "ENCODEVALUE [transliterated]=>[encoded]".
void EncodeValue(QString &value, const SaftWsLog &log = {});

// The request of the document with this key (a posted GR or GT): the elements under
// envioDocumentoTransporteRequestElem, amounts in euros. Raises "Cliente #n não encontrado" for a
// document whose client is gone.
SaftWsRequest BuildRequest(TD &td, qint64 serie);

// The SOAP file: the template (an empty security header that the Java program fills) with the
// elements written without prefix, each value after EncodeValue and written as it stands, so an
// escape is never escaped twice. Plain ASCII.
QByteArray WriteRequestXml(const SaftWsRequest &request, const QString &ns, const SaftWsLog &log = {});

} // namespace tolmar
