/*
 * Decides whether a document may be posted or cancelled, using selects alone and refusing by
 * exception. ValidateDocument checks the mode and hands over to the check for posting or the one
 * for cancelling, which work on a small copy of the document's key, type and total. RaiseIfRows
 * serves both: its select looks for the documents that stand in the way, so an empty result means
 * consent. The first failure ends the validation, and a normal return means that the mode's checks
 * passed.
 */
#include "facvalid.h"

#include "commatext.h"
#include "field.h"
#include "ktnumbers.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace tolmar {

// Has to run before the mode is acted on, because ValidateDocument treats whatever is not "lancar"
// as a cancellation.
void CheckValidationMode(const QString &mode)
{
    if (mode != QLatin1String(kValidatePost) && mode != QLatin1String(kValidateCancel))
        throw EFACValidationMode(QString::fromUtf8("modo de validação inválido: ") + mode);
}

// The cursor must stand on the document's row; later moves do not affect the copy.
FacValidationDoc ValidationDocOf(const TDataSet &fac)
{
    FacValidationDoc doc;
    doc.serie = fac.FieldByName(QStringLiteral("Serie"))->AsInteger();
    doc.tipo = fac.FieldByName(QStringLiteral("Tipo"))->AsString();
    doc.total = fac.FieldByName(QStringLiteral("Total"))->AsCurrency();
    return doc;
}

void RaiseIfRows(SqlConnection &db, const QString &message, const QString &sql, const QVariantList &params)
{
    QStringList entries;
    {
        QSqlQuery q = db.Exec(sql, params);
        const QSqlRecord rec = q.record();
        // A column the select does not return gives -1, which the lambda below turns into an empty
        // text.
        const int tipo = rec.indexOf(QStringLiteral("TIPO"));
        const int numero = rec.indexOf(QStringLiteral("NUMERO"));
        const int sufixo = rec.indexOf(QStringLiteral("SUFIXO"));
        const auto text = [&q](int column) { return column < 0 ? QString() : q.value(column).toString(); };
        // TIPO "FT", NUMERO 12 and SUFIXO "A" become "FT 12A".
        while (q.next())
            entries << text(tipo) + QLatin1Char(' ') + text(numero) + text(sufixo);
    }
    if (!entries.isEmpty())
        throw EFACValidation(message + QLatin1Char(' ') + ToCommaText(entries));
}

void CheckPostValidation(SqlConnection &db, const FacValidationDoc &doc)
{
    // 1. Referenced documents must not be cancelled: one bound key per referencing line.
    const QList<QVariantList> links = db.Select(
        QStringLiteral("SELECT DocLink FROM faclines WHERE Parent = ? AND IFNULL(DocLink, 0) <> 0 ORDER BY Serie"),
        {doc.serie});
    // Without links the OR list would be empty and the SQL invalid. Two lines naming the same
    // document repeat its term, yet the select returns it once.
    if (!links.isEmpty()) {
        QStringList terms;
        QVariantList keys;
        for (const QVariantList &row : links) {
            terms << QStringLiteral("(SERIE=?)");
            keys << row.value(0);
        }
        RaiseIfRows(db, QString::fromUtf8("Este documento não pode ser lançado, pois referencia documentos anulados:"),
                    QStringLiteral("SELECT SERIE, TIPO, NUMERO, SUFIXO, ANULADA FROM FAC WHERE (IFNULL(ANULADA,0)<>0) AND (")
                        + terms.join(QStringLiteral(" OR ")) + QStringLiteral(") ORDER BY SERIE"),
                    keys);
    }

    // 2. Receipts and sales for cash: the payments settle the total exactly.
    if (doc.tipo != QLatin1String("RC") && doc.tipo != QLatin1String("VD"))
        return;
    const QList<QVariantList> payments =
        db.Select(QStringLiteral("SELECT VALOR FROM FACPAY WHERE PARENT = ?"), {doc.serie});
    // Tested apart from the sum, so a document with no payment rows is refused even when its total
    // is zero.
    if (payments.isEmpty())
        throw EFACValidation(QString::fromUtf8("Especifique o(s) meio(s) de pagamento no separador \"Pagamento(s)\"."));
    Currency s;
    for (const QVariantList &row : payments)
        s += CurrencyFromSql(row.value(0));
    const Currency t = doc.total;
    // Compared without tolerance: for a total of 100, payments of 60 and 30 are refused here as
    // too low, and 60 and 50 below as too high.
    if (t > s)
        throw EFACValidation(QString::fromUtf8("Os pagamentos que especificou (") + FormatAmountUnit(QString(), s, true)
                             + QString::fromUtf8(") totalizam um valor inferior ao total deste documento (")
                             + FormatAmountUnit(QString(), t, true) + QLatin1Char(')'));
    if (t < s)
        throw EFACValidation(QString::fromUtf8("Os pagamentos que especificou (") + FormatAmountUnit(QString(), s, true)
                             + QString::fromUtf8(") têm um total superior ao total deste documento (")
                             + FormatAmountUnit(QString(), t, true) + QLatin1Char(')'));
}

// Drafts and cancelled documents that reference this one do not block it. The join gives a row per
// referencing line, so a document with two such lines is listed twice.
void CheckCancelValidation(SqlConnection &db, const FacValidationDoc &doc)
{
    // New documents leave ANULADA null: null reads as "not cancelled", and as "not posted" for Lancado.
    RaiseIfRows(db,
                QString::fromUtf8("Este documento não pode ser anulado, pois é referenciado nos seguintes documentos: "),
                QStringLiteral("SELECT F.SERIE, F.TIPO, F.NUMERO, F.SUFIXO, F.ANULADA, L.SERIE, L.DOCLINK "
                               "FROM FACLINES L, FAC F WHERE F.SERIE = L.PARENT AND IFNULL(F.ANULADA,0) = 0 "
                               "AND IFNULL(F.LANCADO,0) <> 0 AND L.DOCLINK = ? ORDER BY F.SERIE, L.SERIE"),
                {doc.serie});
}

void ValidateDocument(SqlConnection &db, const FacValidationDoc &doc, const QString &mode)
{
    CheckValidationMode(mode);
    if (mode == QLatin1String(kValidatePost))
        CheckPostValidation(db, doc);
    else
        CheckCancelValidation(db, doc);
}

} // namespace tolmar
