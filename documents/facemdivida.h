#pragma once

#include "currency.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tolmar {

class TD;

// One posted, not cancelled document of an entity that still has a balance, with the texts the
// unpaid-invoices list shows for it.
struct UnpaidInvoice
{
    int serie = 0;
    QString tipo;
    QDate data;
    QDate expira;
    Currency total;
    QString moeda;
    Currency saldo;
    QString moeSaldo;

    QString document;   // Tipo + " " + Numero + " " + Sufixo
    QString dataText;
    QString expiraText;
    QString totalText;  // in Moeda, with the currency's decimals
    QString saldoText;  // in MoeSaldo, with its code
};

// The entity's documents that are posted, not cancelled and owe something (Saldo > 0), in the
// order of their key.
QList<UnpaidInvoice> UnpaidInvoices(TD &td, int entity);

// "[" + entity number + "] " + the entity's name.
QString UnpaidInvoicesHeader(TD &td, int entity);

// Said instead of showing an empty list.
QString NoUnpaidInvoicesMessage();

} // namespace tolmar
