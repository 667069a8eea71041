#pragma once

#include <QString>

namespace tolmar {

class TKTConfig;
class TKTDBParentForm;

// Registers the record editors of the product catalogue with the command core: the product card
// ("SPR"), the family card ("PROFAM") and the editors of the price tables ("PROTBL") and brands
// ("PROMAR"). Each opens modally on the open company; without one a link does nothing.
void RegisterProductEditors();

// The name=value items of a link ("!=edit,obj=PROFAM,id=-1,parent=3") as an editor's parameters.
void ReadLinkParams(const QString &link, TKTConfig &params);

// The page's grid written to the workbook the user names, which is then offered to open.
void ExportGridAndOfferToOpen(TKTDBParentForm &page);

} // namespace tolmar
