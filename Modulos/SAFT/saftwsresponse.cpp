/*
 * Turns the text of a SOAP answer into a result and then a verdict. ReadOutsideText decodes the
 * file, ParseWsResponse walks to the Body and hands its first child to ReadResponseElement, and
 * JudgeWsResponse weighs the filled SaftWsResponse against the number sent and the code already
 * held. The parsing functions share one QXmlStreamReader, so each must leave it at the end of the
 * element it was given, or its caller's loop loses its place. Nothing is stored here; the verdict
 * only tells the caller whether to write the code.
 */
#include "saftwsresponse.h"

#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace tolmar {

namespace {

// The text of the element the reader stands on; its child elements are skipped.
QString ElementText(QXmlStreamReader &r)
{
    return r.readElementText(QXmlStreamReader::SkipChildElements);
}

void Log(const SaftWsLog &log, const QString &line)
{
    if (log)
        log(line);
}

// ResponseStatus: its first child is the return code, the second its message.
void ReadStatus(QXmlStreamReader &r, SaftWsResponse &out, const SaftWsLog &log)
{
    QStringList values;
    QString firstName;
    // Children are taken by position, whatever their names. Those after the second are read too,
    // so the reader ends on the closing tag of ResponseStatus.
    while (r.readNextStartElement()) {
        if (values.isEmpty())
            firstName = r.name().toString();
        values << ElementText(r);
    }
    // An empty status leaves ok false and adds no error, which JudgeWsResponse reports as "Erro
    // desconhecido".
    if (values.isEmpty())
        return;
    Log(log, QStringLiteral(" -> -> ") + firstName + QLatin1Char('=') + values.first());
    // Compared as text, so "00" would count as an error.
    if (values.first() == QLatin1String("0")) {
        out.ok = true;
        Log(log, QStringLiteral(" -> -> -> IS OK!"));
    } else {
        // value(1) gives "" when no message came; code 5 with message X becomes: Erro 5: "X".
        out.errors << QStringLiteral("Erro ") + values.first() + QStringLiteral(": \"") + values.value(1)
                          + QLatin1Char('"');
    }
}

void ReadResponseElement(QXmlStreamReader &r, SaftWsResponse &out, const SaftWsLog &log)
{
    Log(log, QStringLiteral("Parsing response xml - item ") + r.name().toString());
    out.ok = false;
    // A SOAP fault takes the same path as a normal answer, as faultcode and faultstring are looked
    // for among the same children.
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        Log(log, QStringLiteral(" -> ") + name);
        if (name == QLatin1String("ResponseStatus")) {
            ReadStatus(r, out, log);
        } else if (name == QLatin1String("DocumentNumber")) {
            out.documentNumber = ElementText(r);
        } else if (name == QLatin1String("ATDocCodeID")) {
            out.code = ElementText(r);
        } else if (name == QLatin1String("faultcode")) {
            const QString value = ElementText(r);
            out.errors << QStringLiteral("FaultCode: ") + value;
            Log(log, QStringLiteral("  *FaultCode is ") + value);
        } else if (name == QLatin1String("faultstring")) {
            const QString value = ElementText(r);
            out.errors << QStringLiteral("FaultString: ") + value;
            Log(log, QStringLiteral("  *FaultString is ") + value);
        } else {
            Log(log, QStringLiteral("UKNOWN ELEMENT! <") + name + QLatin1Char('>'));
            // Without the skip, the loop would step into the unknown element and take its children
            // for fields of the answer.
            r.skipCurrentElement();
        }
    }
}

} // namespace

QString ReadOutsideText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder converts lazily, so storing into a QString must come before hasError is asked.
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // A lone byte 0xE7 followed by a plain letter is invalid UTF-8, for example, and ends up here
    // as "ç".
    QStringDecoder cp1252("windows-1252");
    return cp1252(bytes);
}

SaftWsResponse ParseWsResponse(const QString &xml, const SaftWsLog &log)
{
    SaftWsResponse out;
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement())
        return out;
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("Body")) {
            Log(log, QStringLiteral("Ignored root response element: ") + r.name().toString());
            r.skipCurrentElement();
            continue;
        }
        // Only the Body's first child is the answer.
        if (r.readNextStartElement()) {
            ReadResponseElement(r, out, log);
            // Moves past the remaining children to the end of the Body, so that the outer loop
            // goes on with the Body's siblings.
            while (r.readNextStartElement())
                r.skipCurrentElement();
        }
    }
    if (r.hasError())
        Log(log, QStringLiteral("Response xml error: ") + r.errorString());
    return out;
}

SaftWsVerdict JudgeWsResponse(const SaftWsResponse &response, const QString &sentNumber, const QString &storedCode)
{
    SaftWsVerdict v;
    // The verdict starts in stage Error, so the early returns set only the text.
    if (!response.ok) {
        v.text = response.errors.isEmpty()
                     ? QStringLiteral("Erro desconhecido")
                     : QStringLiteral("O servidor retornou o(s) seguinte(s) erro(s):\r") + response.errors.join(QLatin1Char('\r'));
        return v;
    }
    if (response.code.isEmpty()) {
        v.text = QStringLiteral("O servidor não retornou o código AT do documento");
        return v;
    }
    // An exact comparison: a code that answers for another number must not reach this document.
    if (response.documentNumber != sentNumber) {
        v.text = QStringLiteral("O servidor da AT retornou o código [") + response.code
                 + QStringLiteral("], mas o número de documento não corresponde ao enviado (enviado:[") + sentNumber
                 + QStringLiteral("], recebido:[") + response.documentNumber
                 + QStringLiteral("]).\rO documento não foi actualizado");
        return v;
    }
    v.stage = SaftWsStage::Ok;
    v.text = QStringLiteral("Código de documento: ") + response.code + QLatin1Char('\r');
    // An equal code is still a success, but spares the document a needless edit.
    v.writeCode = storedCode != response.code;
    v.text += v.writeCode ? QStringLiteral("(o código foi inserido no documento)")
                          : QStringLiteral("(o documento não foi actualizado, o código AT já estava introduzido)");
    return v;
}

} // namespace tolmar
