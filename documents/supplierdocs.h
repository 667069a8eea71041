#pragma once

#include <QString>

namespace tolmar {

// The entity whose supplier documents are listed: the link's "ent" read as a whole number, so any
// other text lists entity 0's (none) and never reaches the statement as text.
int SupplierDocumentsEntity(const QString &entParam);

// The condition of the supplier documents list on that entity, its number written in decimal.
QString SupplierDocumentsCondition(int entity);

// The fields the supplier documents list selects from FFO.
QString SupplierDocumentsFields();

// "Fornecedor: " and the display name of the entity.
QString SupplierDocumentsTitle(const QString &entityName);

} // namespace tolmar
