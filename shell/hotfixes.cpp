/*
 * Runs one named diagnostic on a company's database. Run makes a short-lived THOTFIXES and
 * Dispatch chooses the export or the self-test. The export settles its destination first, then
 * turns the signed FAC rows into lines and writes them as one file; the self-test signs a fixed
 * text and passes the result to toClipboard. Failures leave as exceptions, so the closing message
 * appears only after the steps before it went through.
 */
#include "hotfixes.h"

#include "currency.h"
#include "installation.h"
#include "ktnumbers.h"
#include "ktprogress.h"
#include "ktsigner.h"
#include "programfolder.h"
#include "prompter.h"
#include "safefiles.h"
#include "signaturechain.h"
#include "sqlconnection.h"
#include "textcodec.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace tolmar {

// Keeps a reference to the connection, so db must outlive this object.
THOTFIXES::THOTFIXES(SqlConnection &db)
    : toClipboard([](const QString &text) { QGuiApplication::clipboard()->setText(text); })
    , m_db(db)
{
}

void THOTFIXES::Run(SqlConnection &db, const QString &id)
{
    THOTFIXES hotfixes(db);
    hotfixes.Dispatch(id);
}

// The comparison is case-sensitive: "core" is refused as unknown, so callers pass the identifier
// already normalised.
void THOTFIXES::Dispatch(const QString &id)
{
    if (id == QLatin1String("CORE"))
        ExportSignatureChain();
    else if (id == QLatin1String("BRENQUISTA"))
        SignSelfTest();
    else
        throw EHotfixError(QStringLiteral("Identificador de Hotfix desconhecido [") + id + QLatin1Char(']'));
}

QStringList THOTFIXES::SignatureChainLines(SqlConnection &db)
{
    // Shared by the count and the listing, so the progress total and the rows follow the same
    // condition.
    const QString signedDocs = QStringLiteral(" FROM FAC WHERE signature IS NOT NULL AND signature <> ''");
    const int count = db.SelectValue(QStringLiteral("SELECT COUNT(*)") + signedDocs).toInt();
    ProgressScope progress(QStringLiteral("A exportar conteúdos"), count, true);
    QStringList lines{QStringLiteral("docno|date|dtsys|value|prevhash|signature|signtext")};
    QSqlQuery docs = db.Exec(QStringLiteral("SELECT Tipo, FACSERIE, Numero, Data, dt_sys, Total, signature, signtext")
                             + signedDocs + QStringLiteral(" ORDER BY Serie"));
    int i = 0;
    while (docs.next()) {
        const QString tipo = docs.value(0).toString();
        const qint64 facSerie = docs.value(1).toLongLong();
        const qint64 numero = docs.value(2).toLongLong();
        const PreviousSignature previous = FindPreviousSignature(db, tipo, facSerie, numero);
        // One field per line, in the header's order. Type FT, series 3, number 12 starts with "FT
        // 3/12"; the total 5 is written with two decimals, and the previous signature comes before
        // the document's own.
        lines << tipo + QLatin1Char(' ') + QString::number(facSerie) + QLatin1Char('/') + QString::number(numero)
              << DateFromSql(docs.value(3)).toString(QStringLiteral("yyyy/MM/dd"))
              << DateTimeFromSql(docs.value(4)).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
              << FloatToFixed(2, CurrencyFromSql(docs.value(5)).toLongDouble()) << previous.signature
              << docs.value(6).toString() << docs.value(7).toString();
        // With 45 documents the progress moves at 20 and 40.
        if (++i % 20 == 0)
            progress.Update(tipo + QLatin1Char(' ') + QString::number(numero), i);
    }
    // next() answers false at the end and on an error alike; without this check a broken read
    // would pass as a shorter chain.
    if (docs.lastError().isValid())
        throw EDatabaseError(docs.lastError().text());
    return lines;
}

void THOTFIXES::ExportSignatureChain()
{
    QString path = Installation::Current().HotfixCoreExportFile();
    if (path.isEmpty())
        throw EHotfixError(QStringLiteral("A exportação CORE precisa do ficheiro de destino: defina HotfixCoreExportFile "
                                          "em installation.ini"));
    if (QDir::isRelativePath(path))
        path = ProgramFolder() + QLatin1Char('/') + path;
    // Everything is read before the file is touched, so a failed read leaves an earlier export as
    // it was.
    const QStringList lines = SignatureChainLines(m_db);
    QString error;
    if (!MakeOwnerOnlyFolder(QFileInfo(path).absolutePath(), &error)
        || !ReplaceFileDurably(path, EncodeLegacyText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")), &error))
        throw EHotfixError(QStringLiteral("Não foi possível gravar ") + path + QStringLiteral(": ") + error);
    ShowMessage(QStringLiteral("Terminado"));
}

void THOTFIXES::SignSelfTest()
{
    TKTSigner signer;
    toClipboard(signer.SignText(QStringLiteral("brenquista")));
    ShowMessage(QStringLiteral("signed \"brenquista\" is now on the clipboard"));
}

} // namespace tolmar
