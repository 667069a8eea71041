/*
 * Completes the ENT and FAC rows of a migrated company in two passes started by Processa(). Both
 * passes page through their table in ascending Serie: NextBatch() reads a batch in full, the rows
 * are updated inside one transaction, and the last key read is where the next batch starts.
 * Documents() selects nothing that Entities() writes. Exceptions are not caught here, so a failure
 * in either pass goes straight to the caller and skips the steps after it.
 */
#include "migrate2.h"

#include "empresa.h"
#include "ktlog2.h"
#include "ktnumbers.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "td.h"

#include <QFile>

#include <limits>

namespace tolmar {

namespace {

// The ENT.CodPais value that counts as Portugal: it gives exemption 0 and leaves the country line
// out of a document's client address.
const QString kPortugal = QStringLiteral("054400");
const QString kLog = QStringLiteral("migration");

// One batch of rows after the key `after`, in key order: the key is the first column.
QList<QVariantList> NextBatch(SqlConnection &db, const QString &columns, const QString &table, qint64 after)
{
    // Paging by key instead of by offset stays correct while the rows are being updated, because
    // no update here touches Serie. With batches of 75, a table of 160 rows is read as 75, 75 and
    // 10, and a fourth, empty read ends the loop.
    return db.Select(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + table
                         + QStringLiteral(" WHERE Serie > ? ORDER BY Serie LIMIT ") + QString::number(Migrate2Process::kBatch),
                     {after});
}

} // namespace

const QString Migrate2Process::kMarkerFile = QStringLiteral("migrated.ini");

Migrate2Process::Migrate2Process(TD &td)
    : m_td(td)
{
}

void Migrate2Process::Processa()
{
    LogNamed(kLog, QStringLiteral("TMigrate2Form.processa...."));
    Entities();
    Documents();
    // Reached only when neither pass threw. Folder and name are joined as they are, so Folder()
    // has to end with its separator.
    QFile::remove(m_td.Company().Folder() + kMarkerFile);
    LogNamed(kLog, QStringLiteral("TMigrate2Form.processa.: OK"));
}

void Migrate2Process::Progress(const QString &what, int i, int n)
{
    // The callback is optional; without one the work runs silently.
    if (onProgress)
        onProgress(QStringLiteral("A processar ") + what + QLatin1Char(' ') + QString::number(i) + QStringLiteral(" de ")
                   + QString::number(n) + QStringLiteral("..."));
}

void Migrate2Process::Entities()
{
    SqlConnection &db = m_td.Company().Database();
    // The count only feeds the progress text; the loop ends on an empty batch, not on this number.
    const int n = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM ENT")).toInt();
    int i = 0;
    // The query asks for keys greater than this, so starting at the lowest value lets zero and
    // negative keys in as well.
    qint64 last = std::numeric_limits<qint64>::min();
    for (;;) {
        const QList<QVariantList> rows = NextBatch(db, QStringLiteral("Serie, CodPais"), QStringLiteral("ENT"), last);
        if (rows.isEmpty())
            break;
        SqlTransaction batch(db);
        for (const QVariantList &row : rows) {
            last = row.at(0).toLongLong();
            const QString country = row.at(1).toString();
            // 0 is for Portugal, 1 for a country whose PAI row has CEE set, and 2 for the others.
            // Portugal is tested first, so its CEE flag is never looked up.
            int exemption = 2;
            if (country == kPortugal)
                exemption = 0;
            else if (BoolFromSql(db.SelectValue(QStringLiteral("SELECT CEE FROM PAI WHERE Serie = ?"), {country})))
                exemption = 1;
            db.Run(QStringLiteral("UPDATE ENT SET IVAISE = ? WHERE Serie = ?"), {exemption, last});
            // Reports on each 75th row: 160 rows give lines at 75 and 150, and fewer than 75 give
            // none. The call comes before Commit(), so the callback runs while the batch's
            // transaction is still open.
            if (++i % kBatch == 0)
                Progress(QStringLiteral("entidade"), i, n);
        }
        batch.Commit();
    }
}

void Migrate2Process::Documents()
{
    SqlConnection &db = m_td.Company().Database();
    const int n = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM FAC")).toInt();
    int i = 0;
    qint64 last = std::numeric_limits<qint64>::min();
    for (;;) {
        const QList<QVariantList> rows =
            NextBatch(db,
                      QStringLiteral("Serie, FACSERIE, Data, template, SUFIXO, Tipo, Tipo2, Entidade, IvaPerc, Numero,"
                                     " CLINOME, CLIMORADA, CLINIF, TIPOIVA, IVAISE"),
                      QStringLiteral("FAC"), last);
        if (rows.isEmpty())
            break;
        SqlTransaction batch(db);
        for (const QVariantList &row : rows) {
            last = row.at(0).toLongLong();
            int facSerie = row.at(1).toInt();
            const QDate data = DateFromSql(row.at(2));
            const QString tipo = row.at(5).toString();
            const QString tipo2 = row.at(6).toString();
            const QVariant entity = row.at(7);
            const Currency rate = CurrencyFromSql(row.at(8));
            const QString numero = row.at(9).toString();
            // These start with the stored values, so whatever the steps below leave alone is
            // written back unchanged by the UPDATE.
            QVariant cliNome = row.at(10), cliMorada = row.at(11), cliNif = row.at(12);
            QVariant tipoIva = row.at(13), ivaIse = row.at(14);

            // Only a document without a series gets one, worked out from its type, suffix,
            // template and the year of its date. A series that is already set is kept, also on a
            // second run.
            if (facSerie == 0)
                facSerie = m_td.getDocSerie(tipo, row.at(4).toString(), row.at(3).toInt(), false, data.year());

            // The LEFT JOIN still finds an entity whose country has no PAI row; the country name
            // is then null and reads as an empty text.
            const QList<QVariantList> ent = db.Select(
                QStringLiteral("SELECT ENT.Nome, ENT.Morada, ENT.Zipcode, ENT.CodPais, ENT.Contrib, PAI.Nome"
                               " FROM ENT LEFT JOIN PAI ON PAI.Serie = ENT.CodPais WHERE ENT.Serie = ?"),
                {entity});
            // A missing entity does not stop the run: it is logged, and the document keeps its
            // stored client fields but still gets its series, posted flag and VAT kind.
            if (ent.isEmpty()) {
                Beep();
                LogNamed(kLog, QStringLiteral("Entidade ") + entity.toString() + QStringLiteral(" não encontrada! doc ")
                                   + QString::number(facSerie));
            } else {
                const QVariantList &e = ent.first();
                // The same snapshot posting takes: lines broken by CR, the country outside Portugal.
                QString morada = e.at(1).toString() + QLatin1Char('\r') + e.at(2).toString();
                // Address "A", postal line "B" and country "Espanha" become A, B and ESPANHA on
                // three lines; for Portugal only A and B are written.
                if (e.at(3).toString() != kPortugal)
                    morada += QLatin1Char('\r') + e.at(5).toString().toUpper();
                cliNome = e.at(0).toString();
                cliMorada = morada;
                cliNif = e.at(4).toString().trimmed();
            }

            QString logLine = tipo + QLatin1Char(' ') + numero;
            // For a type with VAT the rate decides: any rate but zero gives NOR with exemption 0,
            // while a zero rate gives ISE with 1 when Tipo2 is "com" and 2 otherwise. A type
            // without VAT keeps its stored TIPOIVA and IVAISE.
            if (TD::DocTypeHasVat(tipo)) {
                if (rate != Currency()) {
                    tipoIva = QStringLiteral("NOR");
                    ivaIse = 0;
                    logLine += QStringLiteral(" NOR");
                } else {
                    tipoIva = QStringLiteral("ISE");
                    ivaIse = tipo2 == QLatin1String("com") ? 1 : 2;
                    logLine += QStringLiteral(" ISE(") + ivaIse.toString() + QStringLiteral(") [") + tipo2
                        + QStringLiteral("], isenção ") + ivaIse.toString();
                }
            } else {
                logLine += QStringLiteral(" SEMIVA ") + FormatPercent(rate);
            }
            LogMain(logLine);

            // The values are bound by position, so their order must follow the column list, with
            // the key last. Lancado is set on every document, whatever it held before.
            db.Run(QStringLiteral("UPDATE FAC SET FACSERIE = ?, Lancado = 1, CLINOME = ?, CLIMORADA = ?, CLINIF = ?,"
                                  " TIPOIVA = ?, IVAISE = ? WHERE Serie = ?"),
                   {facSerie, cliNome, cliMorada, cliNif, tipoIva, ivaIse, last});
            if (++i % kBatch == 0)
                Progress(QStringLiteral("documento"), i, n);
        }
        batch.Commit();
    }
}

} // namespace tolmar
