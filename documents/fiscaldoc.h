#pragma once

#include <QString>

namespace tolmar {

// What the tax authority reads of a document, the same wherever it reads it: the audit file, the
// QR code and the transport-document service.

// The client's tax number as the authority identifies the client: blanks and points removed, a
// Portuguese number written with its country prefix ("PT 509.442.013") reduced to its nine digits,
// and the final consumer's number 999999990 when nothing is left.
QString CustomerTaxId(const QString &taxNumber);

} // namespace tolmar
