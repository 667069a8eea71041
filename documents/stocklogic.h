#pragma once

#include "currency.h"

#include <QDate>
#include <QString>
#include <QVariantList>

#include <optional>

namespace tolmar {

class SqlConnection;
class TDSTK;

// The parts of the stock page's select of STK: a product's movements, oldest first (key order),
// the product bound to the condition's mark.
struct StockMovementsSelect
{
    QString fields;
    QString condition;
    QString order;
    QVariantList params;
};
StockMovementsSelect StockMovementsQuery(qint64 product);

// "Stocks: " and the product's name (nothing after it for a product that does not exist).
QString StockPageTitle(SqlConnection &db, qint64 product);
// The product as the new movement's dialog shows it: its code, ": " and its name.
QString StockProductCaption(SqlConnection &db, qint64 product);

// The document a movement came from: the object code in LINK's first three characters and its key
// in the next ten. Manual movements have no link and open nothing.
struct StockLinkTarget
{
    QString object;
    QString id;
    bool IsEmpty() const { return object.isEmpty(); }
};
StockLinkTarget SplitStockLink(const QString &link);

// Why a stock movement cannot be deleted, told before anything is asked: stock movements are never
// deleted (a document's are reversed by cancelling the document, a manual one by an opposite
// movement). With no movement listed the user is told there is nothing to delete; the link is the
// chosen movement's (none when no row is chosen).
QString StockMovementDeleteRefusal(bool listed, const std::optional<QString> &chosenLink);

// A manual entry or exit of a product, as typed in the new movement's dialog.
struct NewStockMovement
{
    qint64 product = 0;
    bool exit = false;
    QDate date;
    QString description;
    Currency unitPrice;  // zero when not given
    Currency quantity;
};

// What the ledger is given: the quantity, negative for an exit, and the movement's value
// (quantity times unit price), positive either way.
struct StockMovementAmounts
{
    Currency quantity;
    Currency value;
};
StockMovementAmounts NewStockMovementAmounts(const NewStockMovement &movement);

// Why the movement cannot be posted; empty when it can.
QString NewStockMovementRefusal(const NewStockMovement &movement);

// Posts the movement through the stock ledger (its balance row created when missing, the movement
// written, the balance moved) in one transaction, unless refused: the refusal, or empty once
// posted. A failing write leaves neither the movement nor the balance change.
QString PostNewStockMovement(SqlConnection &db, TDSTK &stock, const NewStockMovement &movement);

} // namespace tolmar
