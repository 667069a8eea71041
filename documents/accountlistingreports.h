#pragma once

#include "accountlistings.h"
#include "parentlistreport.h"

namespace tolmar {

class TD;

// A column of a listing: its detail label's name, its heading and where it stands.
struct ListColumn
{
    const char *name;
    const char *heading;
    qreal left;
    qreal width;
    Qt::Alignment align;
};

// The headings and the detail labels of the columns.
template <size_t N> void AddListColumns(TParentListReport &report, const ListColumn (&columns)[N])
{
    for (const ListColumn &column : columns) {
        report.AddHeading(QString::fromUtf8(column.heading), column.left, column.width, column.align);
        report.AddColumn(QLatin1String(column.name), column.left, column.width, column.align);
    }
}

// "Listagem de Saldos": every account of a type with its balance up to a day, in its currency and
// in euros, the euros' running total in each page footer. Accounts that net to zero are left out
// without breaking the shading.
class TListSaldosReport : public TParentListReport
{
public:
    TListSaldosReport(TD &td, const QString &type, const QString &typeName, const QDate &day, bool byNumber);
    ~TListSaldosReport() override;

    Currency EuroTotal() const { return m_total; }

protected:
    void BeforePrint() override;
    bool PrintRow(rpt::Band &detail) override;
    void RowPrinted() override;
    void PrintFooter(rpt::Band &footer, const rpt::PageContext &context) override;

private:
    TD &m_td;
    ListingQuery m_query;
    Currency m_total;
    Currency m_rowEuros;
};

// A listing whose rows are worked out before it prints.
template <class Row> class RowsListReport : public TParentListReport
{
protected:
    explicit RowsListReport(QList<Row> rows) : m_rows(std::move(rows)) {}
    void BeforePrint() override
    {
        TParentListReport::BeforePrint();
        m_current = -1;
    }
    bool NextRow() override { return ++m_current < m_rows.size(); }
    const Row &Current() const { return m_rows.at(m_current); }

private:
    QList<Row> m_rows;
    qsizetype m_current = -1;
};

// "Saldos Recapitulativos - <type>": the debits and credits of each entity in a period.
class TRecapReport : public RowsListReport<RecapRow>
{
public:
    TRecapReport(TD &td, QList<RecapRow> rows, const QString &typeName, const QDate &from, const QDate &to);

protected:
    bool PrintRow(rpt::Band &detail) override;
};

// "Movimentos de conta corrente": the movements list's rows with their running balance.
class TListMovsRep : public RowsListReport<MovementRow>
{
public:
    TListMovsRep(TD &td, QList<MovementRow> rows, const QString &heading);

protected:
    bool PrintRow(rpt::Band &detail) override;
};

} // namespace tolmar
