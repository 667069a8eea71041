#pragma once

#include "currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace tolmar {

class SqlConnection;

// The document whose signature a new one chains to.
struct PreviousSignature
{
    bool found = false;
    QString tipo;
    qint64 facserie = 0;
    qint64 numero = 0;
    QString signature;  // empty when none was found (the first document of its series)
    QDate data;
};

// The posted document of the same type and series with the greatest number below numero; cancelled
// documents count like any other, drafts (no number yet) never do. When one is found the main log
// gets tipo + " " + numero + " prevhash[" + its type + " " + its number + "]=" + its signature.
PreviousSignature FindPreviousSignature(SqlConnection &db, const QString &tipo, qint64 facserie, qint64 numero);

// What the signature of a posted document covers.
struct ChainDocument
{
    QString tipo;
    qint64 facserie = 0;
    qint64 numero = 0;
    QDate data;
    QDateTime dtSys;
    Currency total;
};

// What a signed document stores: signature, signtext and HASHID.
struct SignedDocument
{
    QString signature;
    QString signtext;
    int hashId = 1;  // version of the signing key
};

// Signs a posted document into its series' chain with the installation's key: a series still 0
// raises "Erro interno: Documento sem Série não atribuída"; signer failures pass through. Writes
// nothing: the caller stores the answer in the document inside its posting transaction.
SignedDocument SignChainDocument(SqlConnection &db, const ChainDocument &document);

} // namespace tolmar
