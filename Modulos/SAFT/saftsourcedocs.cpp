#include "saftsourcedocs.h"

#include "saftbuild.h"
#include "saftxmlwriter.h"

namespace tolmar {

// Not yet written: the sections come with the source-document writers.
void AddSalesInvoices(SaftBuild &, SaftXmlWriter &) {}
void AddMovementOfGoods(SaftBuild &, SaftXmlWriter &) {}
void AddPayments(SaftBuild &, SaftXmlWriter &) {}

} // namespace tolmar
