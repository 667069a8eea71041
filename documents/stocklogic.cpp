/*
 * Holds the rules of the stock page and of manual movements apart from any window. Queries and
 * captions are built from a product key, and link texts are split to find the source document. A
 * new movement goes through NewStockMovementRefusal, then NewStockMovementAmounts, and is written
 * inside a transaction.
 */
#include "stocklogic.h"

#include "dstk.h"
#include "prompter.h"
#include "sqlconnection.h"

namespace tolmar {

StockMovementsSelect StockMovementsQuery(qint64 product)
{
    return {QStringLiteral("DATA,DESCR,LINK,PRECO,MOE,ENTRADA,SAIDA"), QStringLiteral("PRO=?"),
            QStringLiteral("PRO,_key"), {product}};
}

QString StockPageTitle(SqlConnection &db, qint64 product)
{
    const QVariant name = db.SelectValue(QStringLiteral("SELECT NOME FROM PRO WHERE SERIE=?"), {product});
    // With no matching product the value is null and its text is empty, leaving just the prefix.
    return QStringLiteral("Stocks: ") + name.toString();
}

QString StockProductCaption(SqlConnection &db, qint64 product)
{
    const QList<QVariantList> rows = db.Select(QStringLiteral("SELECT CODE,NOME FROM PRO WHERE SERIE=?"), {product});
    if (rows.isEmpty())
        return QString();
    return rows.first().value(0).toString() + QStringLiteral(": ") + rows.first().value(1).toString();
}

StockLinkTarget SplitStockLink(const QString &link)
{
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty())
        return {};
    // "ABC       123" gives object "ABC" and id "123": the ten characters after the code are cut
    // out first, then stripped of padding.
    return {trimmed.left(3), trimmed.mid(3, 10).trimmed()};
}

QString StockMovementDeleteRefusal(bool listed, const std::optional<QString> &chosenLink)
{
    if (!listed)
        return QStringLiteral("Não há movimentos para apagar.");
    // No chosen row must be ruled out first, because the next test dereferences the link.
    if (!chosenLink)
        return QStringLiteral("Os movimentos de stock não se apagam.");
    if (!SplitStockLink(*chosenLink).IsEmpty())
        return QStringLiteral("Os movimentos de stock não se apagam. Este movimento vem de um documento: anule o "
                              "documento para repor o stock.");
    return QStringLiteral("Os movimentos de stock não se apagam. Para corrigir este movimento, lance um movimento "
                          "em sentido contrário.");
}

StockMovementAmounts NewStockMovementAmounts(const NewStockMovement &movement)
{
    const Currency value = movement.quantity * movement.unitPrice;
    // An exit of 3 at 2.50 gives quantity -3 and value 7.50; without a price the value is 0.
    return {movement.exit ? -movement.quantity : movement.quantity, value};
}

QString NewStockMovementRefusal(const NewStockMovement &movement)
{
    if (movement.quantity <= Currency())
        return QStringLiteral("Erro: A quantidade tem de ser maior que zero.");
    return QString();
}

QString PostNewStockMovement(SqlConnection &db, TDSTK &stock, const NewStockMovement &movement)
{
    const QString refusal = NewStockMovementRefusal(movement);
    if (!refusal.isEmpty())
        return refusal;
    const StockMovementAmounts amounts = NewStockMovementAmounts(movement);
    SqlTransaction transaction(db);
    // AddMovement is not told the product, so it has to be selected beforehand.
    stock.SelectProduct(movement.product);
    stock.AddMovement(QString(), movement.description, QStringLiteral("EUR"), amounts.value, amounts.quantity, 0,
                      movement.date);
    transaction.Commit();
    return QString();
}

} // namespace tolmar
