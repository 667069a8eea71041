/*
 * Posts invoice drafts into SQLite with statements prepared once in the constructor. Post reads a
 * draft and its client, then writes the document, account, stock and audit rows in a single
 * transaction. The series, last number and previous signature are carried in memory: LoadSeries
 * fills them at construction and when a draft falls in another year, and Post moves the last two
 * on after its commit. They are not read again in between, so the numbering relies on nobody else
 * posting to that series meanwhile.
 */
#include "bareposter.h"

#include "currency.h"
#include "fiscaldoc.h"
#include "ktsigner.h"
#include "sqlconnection.h"

#include <stdexcept>

namespace tolmar::bench {

// m_db is declared before the statements, so its handle exists when they are prepared and outlives
// them on destruction.
BarePoster::BarePoster(const QString &databasePath, const QString &user, const QString &typeName)
    : m_db(databasePath),
      m_user(user),
      m_typeName(typeName),
      m_signer(std::make_unique<TKTSigner>()),
      m_begin(m_db.Handle(), "BEGIN IMMEDIATE"),
      m_commit(m_db.Handle(), "COMMIT"),
      m_rollback(m_db.Handle(), "ROLLBACK"),
      m_draft(m_db.Handle(), "SELECT Tipo, Tipo2, Data, Entidade, Moeda, Total, Dias, IFNULL(SUFIXO, ''), IFNULL(Cambio, 0), "
                             "Incidencia, Iva "
                             "FROM FAC "
                             "WHERE Serie = ?"),
      m_client(m_db.Handle(), "SELECT Nome, Morada, Zipcode, Contrib, IFNULL(ROLES, '') FROM ENT WHERE Serie = ?"),
      m_lines(m_db.Handle(), "SELECT PRO, Quant, Valor FROM faclines WHERE Parent = ? AND PRO > 0 ORDER BY Serie"),
      m_postDocument(m_db.Handle(),
                     "UPDATE FAC SET ANO = ?, FACSERIE = ?, CLINOME = ?, CLIMORADA = ?, CLINIF = ?, Numero = ?, RIC = 0, "
                     "dt_sys = ?, Lancado = 1, dt_status = ?, usr_status = ?, usr_lanc = ?, HASHID = 1, signature = ?, "
                     "signtext = ?, Expira = ?, Saldo = ?, MOESALDO = ?, TOTALEUR = ? WHERE Serie = ?"),
      m_addRole(m_db.Handle(), "UPDATE ENT SET ROLES = ? WHERE Serie = ?"),
      m_addSeries(m_db.Handle(), "INSERT INTO FACSERIE (SERIE, DOCTYPE, SKEY) VALUES (?, ?, ?)"),
      m_accountBalance(m_db.Handle(),
                       "INSERT INTO CCOSAL (PARENT, TIPO, MOE, SALDO, CATIVO) VALUES (?, 'CL', ?, ?, ?) "
                       "ON CONFLICT (PARENT, TIPO, MOE) DO UPDATE SET SALDO = SALDO + excluded.SALDO, "
                       "CATIVO = CATIVO + excluded.CATIVO RETURNING SALDO"),
      m_accountMovement(m_db.Handle(),
                        "INSERT INTO CCO (PARENT, TIPO, MOE, LINK, DT, DT_VALOR, DESCR, DEBITO, CREDITO, SALDO, DT_INSERT) "
                        "VALUES (?, 'CL', ?, ?, ?, ?, ?, ?, 0, ?, ?)"),
      m_heldAmount(m_db.Handle(),
                   "INSERT INTO CCOCAT (PARENT, TIPO, MOE, _key, DT_VALOR, CATIVO) VALUES (?, 'CL', ?, ?, ?, ?)"),
      m_stockMovement(m_db.Handle(),
                      "INSERT INTO STK (PRO, LINK, DESCR, ENT, DATA, DT_INSERT, ENTRADA, SAIDA, PRECO, PRECUNIT, MOE) "
                      "VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)"),
      m_stockBalance(m_db.Handle(), "INSERT INTO STKSAL (PRO, SALDO) VALUES (?, ?) "
                                    "ON CONFLICT (PRO) DO UPDATE SET SALDO = SALDO + excluded.SALDO"),
      m_audit(m_db.Handle(), "INSERT INTO FACAUDIT (FAC, \"USER\", DT, DESCR) VALUES (?, ?, ?, 'Documento lançado')")
{
    // Found before the first posting, so that no posting pays for it.
    LoadSeries(QDate::currentDate().year());
}

// Defined here because the header only forward-declares TKTSigner, and unique_ptr needs the
// complete type to delete it.
BarePoster::~BarePoster() = default;

// The invoices' series of the year (no suffix, no template, no cash VAT) and where its chain ends.
void BarePoster::LoadSeries(int year)
{
    m_year = year;
    // The year 2025 gives the key "-2025". Post builds the same form when it inserts the series,
    // so a later load finds that row.
    const QString key = QStringLiteral("-") + QString::number(year);
    const QVariant stored =
        m_db.Value(QStringLiteral("SELECT SERIE FROM FACSERIE WHERE DOCTYPE = 'FT' AND SKEY = ? ORDER BY SERIE LIMIT 1"),
                   {key});
    // Without a stored series, the next free one is only picked here (after 4 comes 5); its row is
    // inserted by the first posting that uses it.
    m_seriesStored = stored.isValid();
    m_series = m_seriesStored
        ? stored.toLongLong()
        : m_db.Value(QStringLiteral("SELECT IFNULL(MAX(SERIE), 0) + 1 FROM FACSERIE WHERE DOCTYPE = 'FT'")).toLongLong();
    // A series without invoices gives 0, so its first invoice gets number 1.
    m_lastNumber =
        m_db.Value(QStringLiteral("SELECT IFNULL(MAX(Numero), 0) FROM FAC WHERE Tipo = 'FT' AND FACSERIE = ?"), {m_series})
            .toLongLong();
    m_previousSignature =
        m_db.Value(QStringLiteral("SELECT signature FROM FAC WHERE Tipo = 'FT' AND FACSERIE = ? AND Numero = ?"),
                   {m_series, m_lastNumber})
            .toString();
}

// Must not be called with a transaction already open on this connection, as SQLite does not nest
// BEGIN. Any failure after it rolls everything back and is rethrown; the carried number and
// signature are then unchanged.
void BarePoster::Post(qint64 serie, const QDateTime &now)
{
    // Drops the milliseconds: 10:15:30.456 becomes 10:15:30. The signed message and the document
    // row must carry the same stamp, while the movements and the audit line take the full time.
    const QDateTime stamp(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    // IMMEDIATE takes the write lock before the first read, so the draft cannot change between
    // being read and being posted. It stands outside the try because a failed BEGIN leaves nothing
    // to roll back.
    m_begin.Run();
    try {
        if (!m_draft.Run({serie}))
            throw std::runtime_error("bare poster: no draft " + std::to_string(serie));
        const QString tipo = m_draft.Text(0);
        const QDate date = QDate::fromString(m_draft.Text(2), Qt::ISODate);
        const qint64 entity = m_draft.Int(3);
        const QString currency = m_draft.Text(4);
        const Currency total = CurrencyFromSql(m_draft.Double(5));
        // A draft of 10 March with 30 days is due on 9 April.
        const QDate valueDate = date.addDays(m_draft.Int(6));
        const QString suffix = m_draft.Text(7);
        const double rate = m_draft.Double(8);
        // What the signature covers: the gross total in euros, as the authority reads it.
        const Currency gross = FiscalAmountsOf(tipo, CurrencyFromSql(m_draft.Double(9)), CurrencyFromSql(m_draft.Double(10)),
                                               total, currency, rate)
                                   .gross;
        // The columns can no longer be read after the reset, so everything needed has been copied
        // out above.
        m_draft.Reset();
        // The carried number and signature describe one FT series without suffix; another document
        // would break into the wrong chain.
        if (tipo != QLatin1String("FT") || !suffix.isEmpty())
            throw std::runtime_error("bare poster: only invoices of the plain series");
        // Has to come before the number is taken, since each year has its own series and chain.
        if (date.year() != m_year)
            LoadSeries(date.year());

        if (!m_client.Run({entity}))
            throw std::runtime_error("bare poster: no client");
        const QString name = m_client.Text(0);
        const QString address = m_client.Text(1) + QLatin1Char('\r') + m_client.Text(2);
        const QString nif = m_client.Text(3).trimmed();
        const QString roles = m_client.Text(4);
        m_client.Reset();
        // The brackets are part of the match, so a longer code such as "[CLX]" does not pass for
        // this role.
        if (!roles.contains(QLatin1String("[CL]")))
            m_addRole.Run({roles + QStringLiteral("[CL]"), entity});
        if (!m_seriesStored) {
            m_addSeries.Run({m_series, tipo, QStringLiteral("-") + QString::number(m_year)});
            m_seriesStored = true;
        }

        const qint64 number = m_lastNumber + 1;
        // The number is settled first because the document id inside the message contains it.
        // Including the previous signature chains each invoice to the one before, and the exact
        // text signed is stored beside the signature.
        const QString message = SignedMessage(date, stamp, SignedDocumentId(tipo, m_series, number), gross,
                                              m_previousSignature);
        const QString signature = m_signer->SignText(message);
        // Nothing is paid of a new invoice yet: its balance is its total.
        m_postDocument.Run({QString::number(date.year()), m_series, name, address, nif, number, stamp, stamp, m_user,
                            m_user, signature, message, valueDate, QVariant::fromValue(total), currency,
                            QVariant::fromValue(rate != 0 ? total / static_cast<long double>(rate) : Currency()), serie});

        const QString account = QStringLiteral("ENT") + QString::number(entity);
        const QString link = QStringLiteral("FAC") + QString::number(serie);
        // Compared with the posting day, not the document's date: an amount due on 9 April is held
        // in full when posted on the 8th, and not at all when posted on the 9th.
        const bool held = valueDate > now.date();
        const Currency heldAmount = held ? total : Currency();
        // Inserts the balance or adds to it, and returns the result: 100 plus an invoice of 50
        // gives 150. The movement below records that running balance, so this step must come
        // first.
        m_accountBalance.Run({account, currency, QVariant::fromValue(total), QVariant::fromValue(heldAmount)});
        const double balance = m_accountBalance.Double(0);
        m_accountBalance.Reset();
        m_accountMovement.Run({account, currency, link, date, valueDate,
                               m_typeName + QStringLiteral(" Nº") + QString::number(number) + QLatin1Char(' ') + suffix,
                               QVariant::fromValue(total), balance, now});
        // The held amount is keyed by the row id of the movement just inserted; another insert on
        // this connection in between would replace that id.
        if (held)
            m_heldAmount.Run({account, currency, qint64(sqlite3_last_insert_rowid(m_db.Handle())), valueDate,
                              QVariant::fromValue(heldAmount)});

        const QString stockText = m_typeName + QLatin1Char(' ') + QString::number(number);
        // Run already stands on the first row and Step moves to the next, so an invoice without
        // product lines writes no stock rows.
        for (bool row = m_lines.Run({serie}); row; row = m_lines.Step()) {
            const qint64 product = m_lines.Int(0);
            const Currency quantity(m_lines.Double(1));  // leaves the stock
            const Currency value = CurrencyFromSql(m_lines.Double(2));
            // A value of 30 for a quantity of 4 gives a unit price of 7.5; a zero quantity skips
            // the division.
            const Currency unit = quantity.isZero() ? Currency() : value / quantity;
            m_stockMovement.Run({product, link, stockText, entity, date, now, QVariant::fromValue(quantity),
                                 QVariant::fromValue(value), QVariant::fromValue(unit), currency});
            // The quantity is added negated: selling 4 takes a balance of 10 to 6, and a product
            // without a balance row starts at -4.
            m_stockBalance.Run({product, QVariant::fromValue(-quantity)});
        }
        m_audit.Run({serie, m_user, now});
        m_commit.Run();
        // Moved on only once the commit has succeeded, so a posting that failed leaves its number
        // for the next one.
        m_lastNumber = number;
        m_previousSignature = signature;
    } catch (...) {
        // The exception may have come while one of these was still on a row; they are reset before
        // the rollback so that no read stays open and each can run again.
        m_draft.Reset();
        m_client.Reset();
        m_lines.Reset();
        m_accountBalance.Reset();
        m_rollback.Run();
        throw;
    }
}

} // namespace tolmar::bench
