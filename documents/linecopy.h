#pragma once

#include "currency.h"
#include "ktexception.h"

#include <QSet>
#include <QString>
#include <QVariantList>

namespace tolmar {

class TD;
class TFAC;

// Lines could not be copied into the current document; the message says why.
TOLMAR_DECLARE_EXCEPTION(ELineCopyError, Exception)

// A condition on FAC with its bound values.
struct FacFilter
{
    QString where;
    QVariantList params;
};

// The documents whose lines may be copied into a document: posted invoices, sales, delivery and
// transport notes and pro-formas of its client in its currency, the document itself excluded.
FacFilter CopySourceFilter(const QString &currency, qint64 entity, qint64 document);

// The description of a copied line: a delivery or transport note's lines say where they came
// from, " (GR 15 A)" after the text; other sources keep the text.
QString CopiedLineDescription(const QString &description, const QString &sourceType, const QString &sourceNumber,
                              const QString &sourceSuffix);

// Whether a copied line takes its product's price: a line of a transport note (which shows no
// values) with a product and no price, copied into any other type of document.
bool CopiedLineTakesProductPrice(const QString &targetType, const QString &sourceType, qint64 product,
                                 Currency precunit);

// Copies the marked lines of a source document, in its line order, into TD's current document:
// each one appended, valued and stored. All or nothing: a failure leaves the document as it was
// and passes on. Answers how many lines were copied.
int CopyMarkedLines(TD &td, TFAC &fac, qint64 sourceDocument, const QSet<qint64> &markedLines);

} // namespace tolmar
