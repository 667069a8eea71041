#pragma once

namespace tolmar {

class SaftBuild;
class SaftXmlWriter;

// The sections of SourceDocuments, written in this order by the audit-file builder. Each writes
// its element (SalesInvoices, MovementOfGoods, Payments) with the counts and totals first, or
// nothing when the period or the selection has no such document. Errors raise ESaftError (or
// another Exception) with the build's stage and item already set.
void AddSalesInvoices(SaftBuild &build, SaftXmlWriter &out);
void AddMovementOfGoods(SaftBuild &build, SaftXmlWriter &out);
void AddPayments(SaftBuild &build, SaftXmlWriter &out);

} // namespace tolmar
