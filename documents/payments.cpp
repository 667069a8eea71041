// The payment lines of documents: their methods, their checks and their sum.

#include "payments.h"

#include "empresa.h"
#include "sqlconnection.h"
#include "td.h"

namespace tolmar {

QList<PaymentMethod> PaymentMethods(TD &td)
{
    QList<PaymentMethod> out;
    for (const QVariantList &r : td.Company().Database().Select(QStringLiteral("SELECT ID, NOME FROM DICFACPAY ORDER BY ID")))
        out << PaymentMethod{r.at(0).toString(), r.at(1).toString()};
    return out;
}

void CheckPayment(const QDate &date, const QString &method, const QDateTime &now)
{
    // The date is taken at its midnight: today is never after now, tomorrow always is.
    if (QDateTime(date, QTime(0, 0)) > now)
        throw EFACPay(QString::fromUtf8("Data inválida"));
    if (method.isEmpty())
        throw EFACPay(QStringLiteral("Seleccione o meio de pagamento"));
}

Currency PaymentsTotal(TD &td, int document)
{
    Currency sum;
    for (const QVariantList &r :
         td.Company().Database().Select(QStringLiteral("SELECT VALOR FROM FACPAY WHERE PARENT = ? ORDER BY SERIE"), {document}))
        sum += CurrencyFromSql(r.at(0));
    return sum;
}

} // namespace tolmar
