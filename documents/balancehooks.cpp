/*
 * Points two callbacks of the data module at the balance and unpaid-invoice windows, capturing
 * that module by reference.
 */
#include "balancehooks.h"

#include "facemdividaform.h"
#include "facsaldoform.h"
#include "td.h"

namespace tolmar {

void ConnectBalanceHooks(TD &td)
{
    td.RecalcBalances = [&td](const QString &documents) { TFACCalculaSaldo::RecalcBalances(td, documents); };
    td.PickUnpaid = [&td](int entity) { return TFACEmDivida::SelectUnpaidInvoice(td, entity); };
}

} // namespace tolmar
