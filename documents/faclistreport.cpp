/*
 * Prints a list of documents from a prepared query, with totals in one listing currency. The
 * constructor builds the headings, columns and footer labels once from a column table; each layout
 * then clears the totals and runs the query again. For every row PrintRow fills the columns and
 * leaves the converted amounts in two members, RowPrinted adds them to the running totals, and
 * PrintFooter writes the totals reached so far. The currency choice and the entity caption are
 * plain members read during layout, so they have to be set before printing.
 */
#include "faclistreport.h"

#include "empresa.h"
#include "field.h"
#include "ktconfig.h"
#include "ktdates.h"
#include "sqlconnection.h"
#include "td.h"

namespace tolmar {

namespace {

// Columns of the printed width (185 mm, about 699 units).
struct ListColumn
{
    // Key of the column's label in the detail band; the heading label gets the same key with an
    // "H" in front.
    const char *name;
    const char *heading;
    qreal left;
    qreal width;
    Qt::Alignment align;
};
// BuildDesign picks the two total columns by index, 4 and 5, so inserting or reordering entries
// means changing it too. The last column ends at 594 + 105 = 699, the full width.
constexpr ListColumn kColumns[] = {
    {"Data", "Data", 0, 58, Qt::AlignLeft},
    {"Entidade", "Entidade", 62, 220, Qt::AlignLeft},
    {"Numero", "Número", 286, 108, Qt::AlignLeft},
    {"Valor", "Valor", 396, 100, Qt::AlignRight},
    {"Iva", "IVA", 500, 90, Qt::AlignRight},
    {"Convertido", "Valor", 594, 105, Qt::AlignRight},
};
constexpr qreal kColumnHeaderHeight = 32;
constexpr qreal kFooterHeight = 38;

} // namespace

void StampCompany(TParentListReport &report, TD &td)
{
    report.companyName = td.Company().EmpresaStore().ReadString(QStringLiteral("nome"));
    report.printedAt = td.Now();
}

TFacListReport::TFacListReport(TD &td, FacListQuery query, FacListOptions options)
    : m_td(td), m_query(std::move(query)), m_options(std::move(options))
{
    title = m_query.title;
    StampCompany(*this, m_td);
    BuildDesign();
}

TFacListReport::~TFacListReport() = default;

void TFacListReport::BuildDesign()
{
    SetColumnHeaderHeight(kColumnHeaderHeight);
    rpt::Band &headings = ColumnHeaderBand();
    const qreal width = BandWidth();
    const auto addLine = [&headings](const QString &name, const QRectF &rect, Qt::Alignment align) -> rpt::Label & {
        rpt::Label &label = headings.Add<rpt::Label>(name, rect);
        label.font = rpt::ReportFont(QStringLiteral("Arial"), kHeadingPt);
        label.alignment = align | Qt::AlignVCenter;
        return label;
    };
    addLine(QStringLiteral("Periodo"), QRectF(0, 0, 240, 12), Qt::AlignLeft).textFunction = [this] {
        return FacListPeriodText(m_options);
    };
    addLine(QStringLiteral("Tipos"), QRectF(244, 0, width - 244, 12), Qt::AlignRight).text = m_query.typeNames;
    for (const ListColumn &column : kColumns) {
        rpt::Label &heading =
            AddHeading(QString::fromUtf8(column.heading), column.left, column.width, column.align);
        // Renamed so that the currency heading can be found as "HConvertido" below.
        heading.name = QLatin1String("H") + QLatin1String(column.name);
        AddColumn(QLatin1String(column.name), column.left, column.width, column.align);
    }
    // The converted column's heading names the listing's currency.
    ColumnHeaderBand().FindAs<rpt::Label>(QStringLiteral("HConvertido"))->textFunction = [this] {
        // Worked out by a function because euros still has its default value while the constructor
        // runs; a fixed text would ignore the later choice.
        return euros ? QStringLiteral("Euros") : QStringLiteral("Escudos");
    };

    rpt::Band &footer = PageFooterBand();
    footer.height = kFooterHeight;
    // Moves these two labels down by 38 - 20 = 18 units, clear of the totals, which occupy 4 to
    // 18.
    for (rpt::Item *item : {footer.Find(QStringLiteral("Processado")), footer.Find(QStringLiteral("Pagina"))})
        item->rect.moveTop(item->rect.top() + kFooterHeight - 20);
    for (const char *name : {"Iva", "Convertido"}) {
        // The first letter tells the two names apart, and each total stands under the column it
        // belongs to.
        const ListColumn &column = name[0] == 'I' ? kColumns[4] : kColumns[5];
        rpt::Label &label = footer.Add<rpt::Label>(QLatin1String("Total") + QLatin1String(name),
                                                   QRectF(column.left, 4, column.width, 14));
        label.font = rpt::ReportFont(QStringLiteral("Arial"), kDetailPt, true);
        label.alignment = Qt::AlignRight | Qt::AlignVCenter;
    }
}

QString TFacListReport::ListingCurrency() const
{
    return euros ? QStringLiteral("EUR") : QStringLiteral("PTE");
}

void TFacListReport::BeforePrint()
{
    TParentListReport::BeforePrint();
    // Cleared at each layout; otherwise a second layout would add its rows to the sums of the
    // first.
    m_total = Currency();
    m_vat = Currency();
    if (!entityCaption.isEmpty())
        title = QStringLiteral("Documentos de ") + entityCaption;
    OpenRows(m_td.Company().Database(), m_query.sql, m_query.params);
}

Currency TFacListReport::Amount(const char *field) const
{
    return CoerceToFieldType(TFieldType::ftCurrency, RowValue(QLatin1String(field))).value<Currency>();
}

bool TFacListReport::PrintRow(rpt::Band &)
{
    const auto text = [this](const char *field) { return RowText(field); };
    const QString currency = text("Moeda");
    const QString listing = ListingCurrency();
    const Currency total = Amount("Total");
    const Currency vat = Amount("Iva");
    // Converted row by row, since documents may differ in currency and only amounts in one
    // currency can be summed.
    m_rowTotal = m_td.ConvertCurrency(currency, listing, true, total);
    m_rowVat = m_td.ConvertCurrency(currency, listing, true, vat);

    Column(QStringLiteral("Data")).text = FormatShortDate(QDate::fromString(text("Data"), Qt::ISODate));
    Column(QStringLiteral("Entidade")).text = text("Nome");
    Column(QStringLiteral("Numero")).text = text("Tipo") + QLatin1Char(' ') + text("Numero") + QLatin1Char(' ') + text("Sufixo");
    Column(QStringLiteral("Valor")).text = m_td.FormatAmountWithCode(currency, total);
    // Stays in the document's currency, while the footer total below it is in the listing's, so
    // the printed figures need not add up to it.
    Column(QStringLiteral("Iva")).text = m_td.FormatAmountWithCode(currency, vat);
    Column(QStringLiteral("Convertido")).text = m_td.FormatAmountWithCode(listing, m_rowTotal);
    return true;
}

// Relies on PrintRow having just set the two row amounts.
void TFacListReport::RowPrinted()
{
    m_total += m_rowTotal;
    m_vat += m_rowVat;
}

void TFacListReport::PrintFooter(rpt::Band &footer, const rpt::PageContext &)
{
    footer.FindAs<rpt::Label>(QStringLiteral("TotalConvertido"))->text = m_td.FormatAmountWithCode(ListingCurrency(), m_total);
    footer.FindAs<rpt::Label>(QStringLiteral("TotalIva"))->text = m_td.FormatAmountWithCode(ListingCurrency(), m_vat);
}

} // namespace tolmar
