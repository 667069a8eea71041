/*
 * Lays out one entity's statement and prints its rows with running totals. The constructor builds
 * the columns, the footer and, for the letter layout, the title band. During printing, BeforePrint
 * resets the row position and sums, NextRow moves on, PrintRow fills the columns, RowPrinted adds
 * the amounts and PrintFooter writes the sums reached so far. The labels are found again by name,
 * so the names given while building must match those used while printing.
 */
#include "statementreport.h"

#include "accountlistingreports.h"
#include "cabecalho.h"
#include "empresa.h"
#include "faclistreport.h"
#include "ktdates.h"
#include "td.h"

namespace tolmar {

namespace {

// Each column starts 4 after the end of the one before: 0 + 62 + 4 = 66, 66 + 300 + 4 = 370, and
// so on to 588. The names are also the keys PrintRow uses, and the footer totals borrow the
// position and width of columns 2 and 3.
constexpr ListColumn kColumns[] = {
    {"Data", "Data", 0, 62, Qt::AlignLeft},
    {"Nome", "Descrição", 66, 300, Qt::AlignLeft},
    {"_Debito", "Débito", 370, 105, Qt::AlignRight},
    {"_Credito", "Crédito", 479, 105, Qt::AlignRight},
    {"_Saldo", "Saldo", 588, 111, Qt::AlignRight},
};
constexpr qreal kColumnHeaderHeight = 32;
constexpr qreal kFooterHeight = 38;
constexpr qreal kTitleHeight = 330;
constexpr qreal kCompanyHeaderHeight = 130;

// Returns the new label so the caller can set its text and alignment.
rpt::Label &Text(rpt::Band &band, const QString &name, const QRectF &rect, qreal points, bool bold = false)
{
    rpt::Label &label = band.Add<rpt::Label>(name, rect);
    label.font = rpt::ReportFont(QStringLiteral("Arial"), points, bold);
    return label;
}

} // namespace

QString StatementPeriodLine(const QDate &from, const QDate &to)
{
    return QStringLiteral("Extracto de ") + FormatShortDate(from) + QStringLiteral(" a ") + FormatShortDate(to);
}

TExtractosReport::TExtractosReport(TD &td, const StatementEntity &entity, const QString &typeName,
                                   const QDate &from, const QDate &to, bool letter, QList<StatementRow> rows)
    : m_td(td), m_currencies(td.CacheCurrencies()), m_rows(std::move(rows)), m_currency(entity.moeda), m_period(StatementPeriodLine(from, to))
{
    title = QString::number(entity.serie) + QStringLiteral(" - ") + entity.nome + QStringLiteral(" - ") + typeName;
    StampCompany(*this, m_td);
    pageFooterOnLastPage = true;

    // The period line takes the top 12 of this height.
    SetColumnHeaderHeight(kColumnHeaderHeight);
    Text(ColumnHeaderBand(), QStringLiteral("Periodo"), QRectF(0, 0, BandWidth(), 12), kHeadingPt).text = m_period;
    AddListColumns(*this, kColumns);

    rpt::Band &footer = PageFooterBand();
    footer.height = kFooterHeight;
    // Moves the two standing items down by 38 - 20 = 18, which clears the totals line above them
    // (top 4, height 14, so it ends at 18). Both must already be in the footer here.
    for (rpt::Item *item : {footer.Find(QStringLiteral("Processado")), footer.Find(QStringLiteral("Pagina"))})
        item->rect.moveTop(item->rect.top() + kFooterHeight - 20);
    Text(footer, QStringLiteral("TotaisCaption"), QRectF(kColumns[1].left, 4, 200, 14), kDetailPt, true).text =
        QStringLiteral("Totais débito/crédito");
    // Columns 2 and 3 are debit and credit, giving the labels "Total_Debito" and "Total_Credito"
    // that PrintFooter looks up; renaming a column means changing it there too.
    for (int i : {2, 3}) {
        rpt::Label &total = Text(footer, QLatin1String("Total") + QLatin1String(kColumns[i].name),
                                 QRectF(kColumns[i].left, 4, kColumns[i].width, 14), kDetailPt, true);
        total.alignment = Qt::AlignRight | Qt::AlignVCenter;
    }

    // The title band opens the first page of a letter, so the ordinary page header is left off
    // that page.
    if (letter) {
        pageHeaderOnFirstPage = false;
        BuildLetterTitle(entity);
    }
}

TExtractosReport::~TExtractosReport() = default;

void TExtractosReport::BuildLetterTitle(const StatementEntity &entity)
{
    rpt::Band &band = AddBand(rpt::BandKind::Title, kTitleHeight);
    // The company's own header, as designed for its documents.
    TCabecalhoForm header(m_td.Company());
    header.LoadFromFile(m_td.Company().Folder() + QStringLiteral("config.cbc"));
    header.RenderHeader(band, *this);

    const qreal width = BandWidth();
    // Positions run down from below the company header: heading at 130, address at 160 with height
    // 90, facts at 260, 276 and 292. The last ends at 306, inside the title's 330; a further fact
    // or a taller address has to fit that height.
    qreal y = kCompanyHeaderHeight;
    rpt::Label &heading = Text(band, QStringLiteral("Extracto"), QRectF(0, y, width, 22), 12, true);
    heading.text = QStringLiteral("EXTRACTO DE CONTA CORRENTE");
    heading.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    y += 30;
    rpt::Label &address = Text(band, QStringLiteral("Morada"), QRectF(width / 2, y, width / 2, 90), 10);
    address.text = StatementAddress(entity.nome, entity.morada, entity.zipcode, entity.codPais, entity.nomePais)
                       .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    address.wordWrap = true;
    const QString today = FormatShortDate(m_td.Now().date());
    const QList<QPair<QString, QString>> facts{
        {QStringLiteral("Data"), today},
        {QStringLiteral("Entidade nº"), QString::number(entity.serie)},
        {QStringLiteral("Código e Nº de IVA (N.I.F.)"), entity.contrib},
    };
    qreal factY = y + 100;
    for (const auto &[caption, value] : facts) {
        // The caption serves as the label's name as well, and the value's label adds "Valor" to
        // it, so captions must differ from one another.
        Text(band, caption, QRectF(0, factY, 170, 14), 8).text = caption;
        Text(band, caption + QStringLiteral("Valor"), QRectF(175, factY, 250, 14), 8, true).text = value;
        factY += 16;
    }
}

void TExtractosReport::BeforePrint()
{
    TParentListReport::BeforePrint();
    // Printing the same report again must start from zero, or the totals would add up twice.
    m_debit = Currency();
    m_credit = Currency();
    m_current = -1;
}

bool TExtractosReport::NextRow()
{
    // Steps before testing, hence the start at -1: with two rows it gives 0 and 1, then 2 ends the
    // list.
    return ++m_current < m_rows.size();
}

bool TExtractosReport::PrintRow(rpt::Band &)
{
    const StatementRow &row = m_rows.at(m_current);
    Column(QStringLiteral("Data")).text = row.data.isValid() ? FormatShortDate(row.data) : QString();
    Column(QStringLiteral("Nome")).text = row.nome;
    Column(QStringLiteral("_Debito")).text = m_td.FormatAmount(row.moeda, -1, row.debito);
    Column(QStringLiteral("_Credito")).text = m_td.FormatAmount(row.moeda, -1, row.credito);
    // A row without a currency shows "erro:" in place of an amount, and a zero balance is left
    // blank. The currency is tested first, so a zero balance without one still shows "erro:".
    Column(QStringLiteral("_Saldo")).text = row.moeda.isEmpty() ? QStringLiteral("erro:")
                                            : row.saldo.isZero() ? QString()
                                                                 : m_td.FormatAmountWithCode(row.moeda, row.saldo);
    return true;
}

// Summed here and not in PrintRow, so filling in a row leaves the totals alone until it is
// reported as printed.
void TExtractosReport::RowPrinted()
{
    const StatementRow &row = m_rows.at(m_current);
    m_debit += row.debito;
    m_credit += row.credito;
}

// Shows the sums of the rows printed so far, in the entity's currency: after debits of 50 and 30
// the debit total reads 80.
void TExtractosReport::PrintFooter(rpt::Band &footer, const rpt::PageContext &)
{
    footer.FindAs<rpt::Label>(QStringLiteral("Total_Debito"))->text = m_td.FormatAmount(m_currency, -1, m_debit);
    footer.FindAs<rpt::Label>(QStringLiteral("Total_Credito"))->text = m_td.FormatAmount(m_currency, -1, m_credit);
}

} // namespace tolmar
