#pragma once

#include "currency.h"
#include "ktobject.h"
#include "ledgerclock.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <memory>

namespace tolmar {

class SqlConnection;
class TSqlTable;

// The stock ledger: per product, the movements in and out with their value (STK) and the quantity
// in stock (STKSAL). Works on the open company's connection and opens no transaction: posting and
// cancelling cover its writes with theirs. Nothing refuses an exit; a balance may go below zero.
class TDSTK : public QObject, public KTObject
{
    Q_OBJECT
public:
    // Opens both tables and selects product 0.
    explicit TDSTK(SqlConnection &db, LedgerClock clock = {}, QObject *parent = nullptr);
    ~TDSTK() override;

    QString className() const override { return QStringLiteral("TDSTK"); }

    // Selects the product, creating its balance row (SALDO 0) when missing.
    void SelectProduct(qint64 product);
    qint64 SelectedProduct() const { return m_product; }

    // One movement of the selected product: a positive quantity enters, a negative one leaves.
    // value is the movement's whole value, positive for entries and exits alike.
    void AddMovement(const QString &link, const QString &description, const QString &currency, Currency value,
                     Currency quantity, qint64 entity, const QDate &date);

    // The balances, on the selected product; the movements of the balance row in view.
    TSqlTable &STKSAL() const { return *m_stksal; }
    TSqlTable &STK() const { return *m_stk; }

private:
    SqlConnection &m_db;
    LedgerClock m_clock;
    qint64 m_product = 0;
    std::unique_ptr<TSqlTable> m_stksal;
    std::unique_ptr<TSqlTable> m_stk;
};

} // namespace tolmar
