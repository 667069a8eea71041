#pragma once

#include "currency.h"
#include "ktexception.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tolmar {

class TD;

// A payment line that cannot be accepted (a date in the future, no payment method).
TOLMAR_DECLARE_EXCEPTION(EFACPay, EKTRefusal)

// A payment method of DICFACPAY: its SAF-T code and its name.
struct PaymentMethod
{
    QString id;
    QString nome;
};

// Every payment method, in the order of their codes.
QList<PaymentMethod> PaymentMethods(TD &td);

// The checks of a payment line before it is accepted: a date after now, then an empty method,
// are refused with their messages.
void CheckPayment(const QDate &date, const QString &method, const QDateTime &now);

// The exact sum of the payment lines (FACPAY) of a document.
Currency PaymentsTotal(TD &td, int document);

} // namespace tolmar
