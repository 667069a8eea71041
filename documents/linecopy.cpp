/*
 * Copies chosen lines from one commercial document into the one current in the data module.
 * CopySourceFilter limits which documents can be a source, and CopyMarkedLines then does the
 * copying, passing each marked line to CopyOneLine inside one transaction. The target is whatever
 * record the FAC table stands on, so it must not move during the copy. Description and price may
 * be adjusted on the way, by two rules kept as separate functions without database access.
 */
#include "linecopy.h"

#include "dataset.h"
#include "empresa.h"
#include "fac.h"
#include "productprice.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

namespace tolmar {

// The values are bound to the question marks by position, so their order must follow the text. A
// null Lancado counts as 0 and leaves the document out, and the last condition stops a document
// from being its own source.
FacFilter CopySourceFilter(const QString &currency, qint64 entity, qint64 document)
{
    return {QStringLiteral("Tipo IN ('FT', 'VD', 'GR', 'FP', 'GT') AND COALESCE(Lancado, 0) = 1 AND Moeda = ? "
                           "AND Entidade = ? AND Serie <> ?"),
            {currency, entity, document}};
}

// For types GR and GT the origin is added: "Mesa" from GT 15 with suffix A becomes "Mesa (GT 15
// A)". Lines of other types keep their description unchanged.
QString CopiedLineDescription(const QString &description, const QString &sourceType, const QString &sourceNumber,
                              const QString &sourceSuffix)
{
    if (sourceType != QLatin1String("GR") && sourceType != QLatin1String("GT"))
        return description;
    QString origin = sourceType + QLatin1Char(' ') + sourceNumber;
    if (!sourceSuffix.isEmpty())
        origin += QLatin1Char(' ') + sourceSuffix;
    return description + QStringLiteral(" (") + origin + QLatin1Char(')');
}

// All four conditions must hold, so a price already on the source line is never replaced.
bool CopiedLineTakesProductPrice(const QString &targetType, const QString &sourceType, qint64 product,
                                 Currency precunit)
{
    return targetType != QLatin1String("GT") && sourceType == QLatin1String("GT") && product != 0
        && precunit == Currency();
}

namespace {

// Columns copied as they are, in the order of the select below (after the line's key).
const QStringList &CopiedColumns()
{
    static const QStringList columns{
        QStringLiteral("Vols"),     QStringLiteral("Quant"),    QStringLiteral("Prod"),        QStringLiteral("ProdNum"),
        QStringLiteral("Descricao"), QStringLiteral("UN"),      QStringLiteral("Med1"),        QStringLiteral("Med2"),
        QStringLiteral("Med3"),     QStringLiteral("TotalMed"), QStringLiteral("Precunit"),    QStringLiteral("DescontoPerc"),
        QStringLiteral("Valor"),    QStringLiteral("PRO")};
    return columns;
}

void CopyOneLine(TD &td, TFAC &fac, const QVariantList &source, const QString &sourceType, const QString &sourceNumber,
                 const QString &sourceSuffix)
{
    SqlConnection &db = td.Company().Database();
    TSqlTable &doc = td.FACTable();
    TSqlTable &lines = td.FacLinesTable();
    const QStringList &columns = CopiedColumns();

    lines.Append();
    lines.FieldByName(QStringLiteral("Parent"))->SetValue(doc.FieldByName(QStringLiteral("Serie"))->Value());
    // The select puts the line's own key at position 0, so column i is found at i + 1. The select
    // is built from this same list, which keeps the two in step when a column is added.
    for (int i = 0; i < columns.size(); ++i)
        lines.FieldByName(columns.at(i))->SetValue(source.at(i + 1));
    TField *description = lines.FieldByName(QStringLiteral("Descricao"));
    description->SetAsString(CopiedLineDescription(description->AsString(), sourceType, sourceNumber, sourceSuffix));

    const QString targetType = doc.FieldByName(QStringLiteral("Tipo"))->AsString();
    const qint64 product = lines.FieldByName(QStringLiteral("PRO"))->AsLargeInt();
    TField *precunit = lines.FieldByName(QStringLiteral("Precunit"));
    if (CopiedLineTakesProductPrice(targetType, sourceType, product, precunit->AsCurrency())) {
        const std::optional<int> table =
            EntityPriceTable(db, doc.FieldByName(QStringLiteral("Entidade"))->AsLargeInt());
        // Leaves the new line unposted; CopyMarkedLines cancels it. A product without a price is
        // no error: the copied price simply stays.
        if (!table)
            throw ELineCopyError(QStringLiteral("Erro interno: a entidade actual não corresponde com a do documento"));
        if (const std::optional<Currency> price =
                ProductPrice(db, product, *table, doc.FieldByName(QStringLiteral("Moeda"))->AsString()))
            precunit->SetAsCurrency(*price);
    }
    // Has to come after the price is settled and before Post, so that the line is calculated with
    // its final price and stored that way.
    fac.CalcLine();
    lines.Post();
}

} // namespace

int CopyMarkedLines(TD &td, TFAC &fac, qint64 sourceDocument, const QSet<qint64> &markedLines)
{
    SqlConnection &db = td.Company().Database();
    const QList<QVariantList> header =
        db.Select(QStringLiteral("SELECT Tipo, Numero, SUFIXO FROM FAC WHERE Serie = ?"), {sourceDocument});
    if (header.isEmpty())
        return 0;
    const QString sourceType = header.first().at(0).toString();
    const QString sourceNumber = header.first().at(1).toString();
    const QString sourceSuffix = header.first().at(2).toString();
    const QList<QVariantList> sourceLines =
        db.Select(QStringLiteral("SELECT Serie, ") + CopiedColumns().join(QStringLiteral(", "))
                      + QStringLiteral(" FROM faclines WHERE Parent = ? ORDER BY Serie"),
                  {sourceDocument});

    TSqlTable &lines = td.FacLinesTable();
    int copied = 0;
    db.StartTransaction();
    try {
        for (const QVariantList &line : sourceLines) {
            if (!markedLines.contains(line.at(0).toLongLong()))
                continue;
            CopyOneLine(td, fac, line, sourceType, sourceNumber, sourceSuffix);
            ++copied;
        }
        db.Commit();
    } catch (...) {
        // The failure may have come between Append and Post, so the half-filled line is dropped
        // first, then the lines already posted are rolled back. The exception goes on to the
        // caller.
        if (IsEditing(lines))
            lines.Cancel();
        db.Rollback();
        throw;
    }
    return copied;
}

} // namespace tolmar
