/*
 * Lays out the three account listings and fills their detail lines. Constructors set the title,
 * the company stamp and the columns; during printing PrintRow puts one row's values into the
 * detail labels, which it finds by the names given in the column tables, so a table and its
 * PrintRow have to change together. The balances report opens its query in BeforePrint and adds up
 * euros along the way, whereas the other two walk through rows computed beforehand and do no
 * arithmetic.
 */
#include "accountlistingreports.h"

#include "empresa.h"
#include "faclistreport.h"
#include "field.h"
#include "ktdates.h"
#include "ktnumbers.h"
#include "sqlconnection.h"
#include "td.h"

namespace tolmar {

namespace {

// A line of text above the headings (the period, the listing's name).
void AddHeadingLine(TParentListReport &report, const QString &text)
{
    // The band is made 32 high; this line takes the top 12 and spans the full width.
    report.SetColumnHeaderHeight(32);
    rpt::Label &label = report.ColumnHeaderBand().Add<rpt::Label>(QStringLiteral("Linha"),
                                                                  QRectF(0, 0, report.BandWidth(), 12));
    label.font = rpt::ReportFont(QStringLiteral("Arial"), TParentListReport::kHeadingPt);
    label.text = text;
}

QString Amount(Currency value)
{
    return FormatNumber(2, true, value);
}

} // namespace

// --- balances list -----------------------------------------------------------------------------

TListSaldosReport::TListSaldosReport(TD &td, const QString &type, const QString &typeName, const QDate &day,
                                     bool byNumber)
    : m_td(td), m_query(BalancesListQuery(type, day, byNumber))
{
    title = BalancesListTitle(typeName, day);
    StampCompany(*this, m_td);
    // The widths leave a gap of 4 to 8 between columns: Nome spans 58 to 388 and Saldo starts at
    // 392.
    static constexpr ListColumn kColumns[] = {
        {"Numero", "Nº", 0, 50, Qt::AlignRight},
        {"Nome", "Nome", 58, 330, Qt::AlignLeft},
        {"Saldo", "Saldo", 392, 150, Qt::AlignRight},
        {"Euros", "Euros €", 546, 153, Qt::AlignRight},
    };
    AddListColumns(*this, kColumns);
    // Uses the left edge and width of the Euros column, so the total lines up with the amounts it
    // sums.
    rpt::Label &total = PageFooterBand().Add<rpt::Label>(QStringLiteral("Total"), QRectF(546, 4, 153, 14));
    total.font = rpt::ReportFont(QStringLiteral("Arial"), kDetailPt, true);
    total.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // Gives the total a line of its own: the footer grows by 16 and the two labels move down by as
    // much. Both names have to exist in the footer, as Find's result is dereferenced at once.
    PageFooterBand().height += 16;
    for (const char *name : {"Processado", "Pagina"})
        PageFooterBand().Find(QLatin1String(name))->rect.translate(0, 16);
}

TListSaldosReport::~TListSaldosReport() = default;

void TListSaldosReport::BeforePrint()
{
    TParentListReport::BeforePrint();
    // Cleared per run, or printing the same report again would carry the earlier total on.
    m_total = Currency();
    OpenRows(m_td.Company().Database(), m_query.sql, m_query.params);
}

bool TListSaldosReport::PrintRow(rpt::Band &)
{
    const Currency saldo = CoerceToFieldType(TFieldType::ftCurrency, RowValue(QStringLiteral("xsaldo"))).value<Currency>();
    if (saldo.isZero())
        return false;
    const QString parent = RowText("parent");
    const QString currency = RowText("moe");
    // Kept for RowPrinted, which adds it to the total in a separate step. With rows of 100 and -30
    // euros, the total reads 100 and then 70.
    m_rowEuros = m_td.ToEuro(currency, saldo);
    Column(QStringLiteral("Numero")).text = QString::number(AccountEntity(parent));
    Column(QStringLiteral("Nome")).text = m_td.DObjName(parent);
    Column(QStringLiteral("Saldo")).text = m_td.FormatAmountWithCode(currency, saldo);
    Column(QStringLiteral("Euros")).text = m_td.FormatAmountWithCode(QStringLiteral("EUR"), m_rowEuros);
    return true;
}

void TListSaldosReport::RowPrinted()
{
    m_total += m_rowEuros;
}

void TListSaldosReport::PrintFooter(rpt::Band &footer, const rpt::PageContext &)
{
    footer.FindAs<rpt::Label>(QStringLiteral("Total"))->text = m_td.FormatAmountWithCode(QStringLiteral("EUR"), m_total);
}

// --- recapitulative balances ---------------------------------------------------------------------

TRecapReport::TRecapReport(TD &td, QList<RecapRow> rows, const QString &typeName, const QDate &from, const QDate &to)
    : RowsListReport(std::move(rows))
{
    title = QStringLiteral("Saldos Recapitulativos - ") + typeName;
    StampCompany(*this, td);
    AddHeadingLine(*this, QStringLiteral("Entre ") + FormatShortDate(from) + QStringLiteral(" e ") + FormatShortDate(to));
    static constexpr ListColumn kColumns[] = {
        {"Serie", "Entidade", 0, 60, Qt::AlignRight},
        {"Nome", "Nome", 68, 380, Qt::AlignLeft},
        {"Debito", "Total Débito", 452, 120, Qt::AlignRight},
        {"Credito", "Total crédito", 576, 123, Qt::AlignRight},
    };
    AddListColumns(*this, kColumns);
}

bool TRecapReport::PrintRow(rpt::Band &)
{
    // Current() is valid only after NextRow has returned true, as the index starts at -1. The
    // row's saldo has no column here.
    const RecapRow &row = Current();
    Column(QStringLiteral("Serie")).text = QString::number(row.serie);
    Column(QStringLiteral("Nome")).text = row.nome;
    Column(QStringLiteral("Debito")).text = Amount(row.debito);
    Column(QStringLiteral("Credito")).text = Amount(row.credito);
    return true;
}

// --- movements list ------------------------------------------------------------------------------

TListMovsRep::TListMovsRep(TD &td, QList<MovementRow> rows, const QString &heading) : RowsListReport(std::move(rows))
{
    title = heading;
    StampCompany(*this, td);
    AddHeadingLine(*this, QStringLiteral("Movimentos de conta corrente"));
    static constexpr ListColumn kColumns[] = {
        {"Conta", "Conta", 0, 80, Qt::AlignLeft},
        {"Data", "Data", 84, 62, Qt::AlignLeft},
        {"Descr", "Descrição", 150, 230, Qt::AlignLeft},
        {"Debito", "Débito", 384, 100, Qt::AlignRight},
        {"Credito", "Crédito", 488, 100, Qt::AlignRight},
        {"Saldo", "Saldo", 592, 107, Qt::AlignRight},
    };
    AddListColumns(*this, kColumns);
}

bool TListMovsRep::PrintRow(rpt::Band &)
{
    // The balance was accumulated when the rows were built, so they have to be printed in the
    // order given.
    const MovementRow &row = Current();
    Column(QStringLiteral("Conta")).text = row.conta;
    Column(QStringLiteral("Data")).text = DateToYMDSlash(row.dt);
    Column(QStringLiteral("Descr")).text = row.descr;
    Column(QStringLiteral("Debito")).text = Amount(row.debito);
    Column(QStringLiteral("Credito")).text = Amount(row.credito);
    Column(QStringLiteral("Saldo")).text = Amount(row.saldo);
    return true;
}

} // namespace tolmar
