#pragma once

#include "currency.h"
#include "faclistlogic.h"
#include "parentlistreport.h"

namespace tolmar {

class TD;

// Gives a listing the open company's name and the company's clock for its header.
void StampCompany(TParentListReport &report, TD &td);

// The printed list of documents the documents listing dialog chooses: date, entity, number, the
// total and VAT in the document's currency and the total converted to the listing's currency,
// with the running totals of the converted totals and VAT in every page footer (so each page shows
// the totals of the rows printed so far).
class TFacListReport : public TParentListReport
{
public:
    // The query is run at every layout on the company's connection.
    TFacListReport(TD &td, FacListQuery query, FacListOptions options);
    ~TFacListReport() override;

    // --- inputs, read from the dialog ------------------------------------------------------------
    bool euros = true;     // "Totais em": euros, else escudos
    QString entityCaption; // "Só": the entity's caption; empty for every entity

    // The listing's currency: "EUR" or "PTE".
    QString ListingCurrency() const;
    // The sums of the converted totals and VAT of the rows printed in the last layout.
    Currency TotalSum() const { return m_total; }
    Currency VatSum() const { return m_vat; }

protected:
    void BeforePrint() override;
    bool PrintRow(rpt::Band &detail) override;
    void RowPrinted() override;
    void PrintFooter(rpt::Band &footer, const rpt::PageContext &context) override;

private:
    void BuildDesign();
    Currency Amount(const char *field) const;

    TD &m_td;
    FacListQuery m_query;
    FacListOptions m_options;
    Currency m_total;
    Currency m_vat;
    Currency m_rowTotal; // the converted amounts of the row being printed
    Currency m_rowVat;
};

} // namespace tolmar
