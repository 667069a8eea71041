/*
 * Refuses postings, cancellations and numbers that would break a document's one-way life. The two
 * state checks read the stored flags through ReadDoc and raise with a message naming the reason,
 * while the number check queries for another document. Each returns silently when there is nothing
 * to refuse and writes nothing, so callers run them before they change the document.
 */
#include "postguards.h"

#include "fac.h"
#include "sqlconnection.h"

namespace tolmar {

namespace {

struct StoredDoc
{
    QString tipo;
    int numero = 0;
    QString sufixo;
    bool lancado = false;
    bool anulada = false;
};

// Raises a fault instead of answering an empty StoredDoc, whose false flags would pass for a
// draft.
StoredDoc ReadDoc(SqlConnection &db, qint64 serie)
{
    const QList<QVariantList> rows =
        db.Select(QStringLiteral("SELECT Tipo, Numero, SUFIXO, Lancado, ANULADA FROM FAC WHERE Serie = ?"), {serie});
    if (rows.isEmpty())
        throw EFACPostFault(QStringLiteral("Documento ") + QString::number(serie) + QStringLiteral(" não encontrado"));
    const QVariantList &row = rows.first();
    return {row.value(0).toString(), row.value(1).toInt(), row.value(2).toString(), BoolFromSql(row.value(3)),
            BoolFromSql(row.value(4))};
}

QString NameOf(const StoredDoc &doc)
{
    return DocumentDisplayName(doc.tipo, doc.numero, doc.sufixo);
}

} // namespace

QString DocumentDisplayName(const QString &tipo, int numero, const QString &sufixo)
{
    return tipo + QLatin1Char(' ') + QString::number(numero) + sufixo;
}

void RefusePostingTwice(SqlConnection &db, qint64 serie)
{
    const StoredDoc doc = ReadDoc(db, serie);
    // Tested before the posted flag, so a document with both flags set is reported as cancelled.
    if (doc.anulada)
        throw EFACPostError(QStringLiteral("O documento ") + NameOf(doc) + QStringLiteral(" está anulado e não pode ser lançado."));
    if (doc.lancado)
        throw EFACPostError(QStringLiteral("O documento ") + NameOf(doc) + QStringLiteral(" já está lançado."));
}

void RefuseCancelling(SqlConnection &db, qint64 serie)
{
    const StoredDoc doc = ReadDoc(db, serie);
    // A draft is refused first, so the second test only meets posted documents.
    if (!doc.lancado)
        throw EFACPostError(QStringLiteral("O documento não está lançado: só um documento lançado pode ser anulado."));
    if (doc.anulada)
        throw EFACPostError(QStringLiteral("O documento ") + NameOf(doc) + QStringLiteral(" já está anulado."));
}

void RefuseTakenNumber(SqlConnection &db, qint64 serie, const QString &tipo, int facSerie, int numero, bool perOrigin)
{
    // Only posted documents hold a number: a NULL flag counts as a draft, and drafts may share
    // one. The document's own row is left out so it does not clash with itself. Cancellation is
    // not looked at, so a cancelled document still marked as posted keeps its number taken.
    const QVariant other = db.SelectValue(QStringLiteral("SELECT Serie FROM FAC WHERE Tipo = ? AND FACSERIE = ? AND Numero = ? "
                                                         "AND IFNULL(Lancado, 0) <> 0 AND Serie <> ? LIMIT 1"),
                                          {tipo, facSerie, numero, serie});
    if (!other.isValid())
        return;
    // Names the series and number, as in "FT 3/15.", not the suffix, because the clash is within
    // the series.
    QString message = QStringLiteral("Já existe um documento ") + tipo + QLatin1Char(' ') + QString::number(facSerie)
        + QLatin1Char('/') + QString::number(numero) + QLatin1Char('.');
    if (perOrigin)
        message += QStringLiteral("\rA numeração é separada por origem do cliente com sufixos iguais: atribua a cada "
                                  "origem (nacional, comunitária, exportação) o seu próprio sufixo.");
    throw EFACPostError(message);
}

} // namespace tolmar
