#pragma once

#include "accountlistings.h"
#include "parentreport.h"

namespace tolmar {

class TD;

// "Mapa de cobranças": what the receipts of a month collected, grouped by the month of the
// document each line settled, with the month's total in euros under each group and the total so
// far in every page footer.
class TMapaCobrancas : public TParentReport
{
public:
    TMapaCobrancas(TD &td, const QDate &from, const QDate &to);
    ~TMapaCobrancas() override;

    // Set by the main window: the company's name and "Mapa de cobranças, YYYY/MM".
    QString companyName;

    Currency ReportTotal() const { return m_total; }

private:
    void BuildDesign();
    const CollectionRow &Row() const { return m_rows.at(m_current); }

    TD &m_td;
    QDate m_from;
    QDate m_to;
    QList<CollectionRow> m_rows;
    qsizetype m_current = -1;
    Currency m_month;
    Currency m_total;
};

} // namespace tolmar
