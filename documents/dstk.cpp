#include "dstk.h"

#include "sqlconnection.h"
#include "sqltable.h"

namespace tolmar {

TDSTK::TDSTK(SqlConnection &db, LedgerClock clock, QObject *parent)
    : QObject(parent),
      m_db(db),
      m_clock(std::move(clock)),
      m_stksal(std::make_unique<TSqlTable>(db, QStringLiteral("STKSAL"))),
      m_stk(std::make_unique<TSqlTable>(db, QStringLiteral("STK")))
{
    m_stk->SetMasterSource(m_stksal.get(), {QStringLiteral("PRO")}, {QStringLiteral("PRO")});
    m_stksal->Open();
    m_stk->Open();
    SelectProduct(0);
}

TDSTK::~TDSTK() = default;

void TDSTK::SelectProduct(qint64 product)
{
    m_product = product;
    m_stksal->Refresh();
    // Finding the balance row is also what tells that it is missing.
    if (!m_stksal->Locate(QStringLiteral("PRO"), product)) {
        m_db.Run(QStringLiteral("INSERT INTO STKSAL (PRO, SALDO) VALUES (?, ?)"),
                  {product, QVariant::fromValue(Currency())});
        m_stksal->Refresh();
        m_stksal->Locate(QStringLiteral("PRO"), product);
    }
    m_stk->Refresh();
}

void TDSTK::AddMovement(const QString &link, const QString &description, const QString &currency, Currency value,
                        Currency quantity, qint64 entity, const QDate &date)
{
    const Currency zero;
    const Currency in = quantity > zero ? quantity : zero;
    const Currency out = quantity > zero ? zero : -quantity;
    const Currency moved = in + out;
    const Currency unitValue = moved.isZero() ? zero : value / moved;  // four decimals

    m_db.Run(QStringLiteral("INSERT INTO STK (PRO, LINK, DESCR, ENT, DATA, DT_INSERT, ENTRADA, SAIDA, PRECO, "
                             "PRECUNIT, MOE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {m_product, link, description, entity, date, m_clock.now(), QVariant::fromValue(in),
               QVariant::fromValue(out), QVariant::fromValue(value), QVariant::fromValue(unitValue), currency});
    // The balance row the product was selected on holds the balance as stored, unless the table
    // changed since (then the refresh reads it again). A row deleted behind the module's back is
    // created again rather than losing the quantity.
    m_stksal->Refresh();
    if (!m_stksal->IsEmpty() && m_stksal->FieldByName(QStringLiteral("PRO"))->AsLargeInt() == m_product) {
        m_db.Run(QStringLiteral("UPDATE STKSAL SET SALDO=? WHERE PRO=?"),
                  {QVariant::fromValue(m_stksal->FieldByName(QStringLiteral("SALDO"))->AsCurrency() + quantity),
                   m_product});
    } else {
        m_db.Run(QStringLiteral("INSERT INTO STKSAL (PRO, SALDO) VALUES (?, ?)"), {m_product, QVariant::fromValue(quantity)});
        // The balance row is a new one: the table is put on it again.
        m_stksal->Refresh();
        m_stksal->Locate(QStringLiteral("PRO"), m_product);
    }
    m_stksal->Refresh();
    m_stk->Refresh();
}

} // namespace tolmar
