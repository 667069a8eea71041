#pragma once

#include <QHash>
#include <QString>

namespace tolmar {

class TD;
class TKTXLS;

// The full paths of the product families ("Bebidas\Vinhos") reachable from the roots (PARENT 0),
// by family key; `ignored` receives the keys of families that have sub-families.
QHash<int, QString> FamilyPaths(TD &td, QHash<int, bool> *ignored);

// The entities' e-mail addresses, one line each (name, address, entity, entity name), into a new
// workbook.
void WriteEntityEmails(TD &td, TKTXLS &book);
// The product catalogue (code, brand, name, unit, families, one column per price table with the
// euro prices) into a new workbook.
void WriteProductCatalogue(TD &td, TKTXLS &book);

// "Emails de entidades (excel)" and "Listagem de completa de Produtos (Excel)": the save dialog,
// the workbook written under a wait panel, and the offer to open it.
void ExportEntityEmailsToExcel(TD &td);
void ExportProductsToExcel(TD &td);

} // namespace tolmar
