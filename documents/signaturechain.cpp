/*
 * Each signature in a series takes in the one before it: the earlier document's signature is
 * looked up in FAC and passed to the signer with the new document's identifier, date, system time
 * and total. The caller gets back the signature and the text that was signed.
 */
#include "signaturechain.h"

#include "ktlog2.h"
#include "ktsigner.h"
#include "sqlconnection.h"

namespace tolmar {

// With 5, 6 and 8 stored, a call for 9 finds 8 and a call for 8 finds 6: gaps are skipped, and the
// strict comparison leaves out the document itself.
PreviousSignature FindPreviousSignature(SqlConnection &db, const QString &tipo, qint64 facserie, qint64 numero)
{
    // Posted numbers start at 1: a number of 0 or none at all is a draft, never part of a chain.
    const QList<QVariantList> rows = db.Select(
        QStringLiteral("SELECT NUMERO, TIPO, FACSERIE, signature, DATA FROM FAC"
                       " WHERE TIPO = ? AND FACSERIE = ? AND NUMERO < ? AND NUMERO > 0"
                       " ORDER BY NUMERO DESC LIMIT 1"),
        {tipo, facserie, numero});
    PreviousSignature previous;
    if (rows.isEmpty())
        return previous;
    const QVariantList &row = rows.first();
    previous.found = true;
    previous.numero = row.at(0).toLongLong();
    previous.tipo = row.at(1).toString();
    previous.facserie = row.at(2).toLongLong();
    previous.signature = row.at(3).toString();
    previous.data = DateFromSql(row.at(4));
    LogMain(tipo + QLatin1Char(' ') + QString::number(numero) + QStringLiteral(" prevhash[") + previous.tipo
            + QLatin1Char(' ') + QString::number(previous.numero) + QStringLiteral("]=") + previous.signature);
    return previous;
}

SignedDocument SignChainDocument(SqlConnection &db, const ChainDocument &document)
{
    if (document.facserie == 0)
        throw EKTSignerError(QStringLiteral("Erro interno: Documento sem Série não atribuída"));
    const PreviousSignature previous = FindPreviousSignature(db, document.tipo, document.facserie, document.numero);
    TKTSigner signer;
    SignedDocument signedDocument;
    signedDocument.signature =
        signer.SignDocument(SignedDocumentId(document.tipo, document.facserie, document.numero), previous.signature,
                            document.data, document.dtSys, document.total);
    // Read from the same signer after SignDocument has run. hashId keeps its default of 1.
    signedDocument.signtext = signer.LastSignedMessage();
    return signedDocument;
}

} // namespace tolmar
