/*
 * Supplies the title, fields and filter of a supplier's document list; the entity passes through
 * an int, so the filter can be plain concatenation, as in ENT=12.
 */
#include "supplierdocs.h"

#include "ktstrings.h"

namespace tolmar {

int SupplierDocumentsEntity(const QString &entParam)
{
    return StrToIntLenient(entParam);
}

QString SupplierDocumentsCondition(int entity)
{
    return QStringLiteral("ENT=") + QString::number(entity);
}

QString SupplierDocumentsFields()
{
    return QStringLiteral("SERIE,ENT,DT,DT_VALOR,TIPO,NUMERO,DESCR,LANCADO,TOTAL,MOEDA");
}

QString SupplierDocumentsTitle(const QString &entityName)
{
    return QStringLiteral("Fornecedor: ") + entityName;
}

} // namespace tolmar
