#pragma once

#include "saftwsrequest.h"

#include <QString>
#include <QStringList>

namespace tolmar {

// What the authority's SOAP answer said.
struct SaftWsResponse
{
    bool ok = false;         // ResponseStatus returned code "0"
    QString documentNumber;  // the DocumentNumber it names
    QString code;            // ATDocCodeID
    QStringList errors;      // "Erro n: \"...\"", "FaultCode: ...", "FaultString: ..."
};

// A file written outside the program: UTF-8 when it is valid UTF-8, else Windows-1252; "" when it
// cannot be read.
QString ReadOutsideText(const QString &fileName);

// Reads the answer; names are compared without their prefix. Never raises: an unreadable answer
// is one without success.
SaftWsResponse ParseWsResponse(const QString &xml, const SaftWsLog &log = {});

enum class SaftWsStage { Default, Send, Error, Ok };

// What the dialog does with an answer: the stage it ends in, the result text and whether the code
// is written into the document.
struct SaftWsVerdict
{
    SaftWsStage stage = SaftWsStage::Error;
    QString text;
    bool writeCode = false;
};

// Judges an answer against the number that was sent and the code the document holds.
SaftWsVerdict JudgeWsResponse(const SaftWsResponse &response, const QString &sentNumber, const QString &storedCode);

} // namespace tolmar
