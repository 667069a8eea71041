#pragma once

#include "currencybook.h"
#include "parentlistreport.h"
#include "statementbuilder.h"

namespace tolmar {

class TD;

// The statement of one entity's account: the rows of the period with their running balance, the
// period line and headings on every page (on the first too unless the letter layout is chosen),
// and the running debit and credit totals in every page footer, so the last page shows the
// statement's totals. The letter layout opens with the company's header, the entity's address,
// its number and tax number.
class TExtractosReport : public TParentListReport
{
public:
    TExtractosReport(TD &td, const StatementEntity &entity, const QString &typeName, const QDate &from,
                     const QDate &to, bool letter, QList<StatementRow> rows);
    ~TExtractosReport() override;

    Currency DebitTotal() const { return m_debit; }
    Currency CreditTotal() const { return m_credit; }

protected:
    void BeforePrint() override;
    bool NextRow() override;
    bool PrintRow(rpt::Band &detail) override;
    void RowPrinted() override;
    void PrintFooter(rpt::Band &footer, const rpt::PageContext &context) override;

private:
    void BuildLetterTitle(const StatementEntity &entity);

    TD &m_td;
    // The currencies' rows read once for the statement, not once per amount printed.
    CurrencyBook::CacheScope m_currencies;
    QList<StatementRow> m_rows;
    qsizetype m_current = -1;
    Currency m_debit;
    Currency m_credit;
    QString m_currency;
    QString m_period;
};

// "Extracto de 2026/01/01 a 2026/12/31".
QString StatementPeriodLine(const QDate &from, const QDate &to);

} // namespace tolmar
