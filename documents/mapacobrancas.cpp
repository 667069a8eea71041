/*
 * Lays out and fills a printed listing of collected amounts, one group per month. The constructor
 * builds the bands once, with callbacks that read the current row or the running totals while
 * printing. At print time beforePrint loads the rows, needData steps m_current through them, and
 * each printed detail adds its euro amount to m_month and m_total. The group footer prints and
 * clears the month, while the page footer prints the total reached so far.
 */
#include "mapacobrancas.h"

#include "empresa.h"
#include "ktdates.h"
#include "ktnumbers.h"
#include "td.h"

namespace tolmar {

namespace {

// Answers a reference to the label just added, so callers can chain a fixed text or a textFunction
// that is worked out at print time. Vertical centring is added to whatever horizontal alignment is
// given.
rpt::Label &Text(rpt::Band &band, const QString &name, const QRectF &rect, qreal points, bool bold = false,
                 Qt::Alignment align = Qt::AlignLeft)
{
    rpt::Label &label = band.Add<rpt::Label>(name, rect);
    label.font = rpt::ReportFont(QStringLiteral("Arial"), points, bold);
    label.alignment = align | Qt::AlignVCenter;
    return label;
}

QString Eur(Currency value)
{
    return FormatAmountUnit(QStringLiteral("EUR"), value, true);
}

// Room for the three 14-high text lines of a detail, at tops 0, 14 and 28: they end at 42, which
// leaves 2 before the next row.
constexpr qreal kRowHeight = 44;

} // namespace

TMapaCobrancas::TMapaCobrancas(TD &td, const QDate &from, const QDate &to) : m_td(td), m_from(from), m_to(to)
{
    BuildDesign();
    // Rows are read when printing starts, not when the report is constructed, and the totals
    // restart at zero, so a second run does not add to the first.
    beforePrint = [this] {
        m_rows = BuildCollectionRows(m_td.Company().Database(), m_from, m_to);
        // One before the first row, because needData increments before it compares. With two rows
        // it answers true for 0 and 1, then false at 2.
        m_current = -1;
        m_month = Currency();
        m_total = Currency();
    };
    // After the last row m_current equals the row count, so Row() must not be called from then on.
    // The group and page footers therefore use the accumulated totals, not the row.
    needData = [this] { return ++m_current < m_rows.size(); };
}

TMapaCobrancas::~TMapaCobrancas() = default;

void TMapaCobrancas::BuildDesign()
{
    const qreal width = BandWidth();
    rpt::Band &header = AddBand(rpt::BandKind::PageHeader, 40);
    // companyName and title are read through functions because the design is built in the
    // constructor, before the caller can set companyName.
    Text(header, QStringLiteral("Empresa"), QRectF(0, 0, width / 2, 16), 9).textFunction = [this] {
        return companyName;
    };
    Text(header, QStringLiteral("Titulo"), QRectF(0, 18, width, 20), 12, true, Qt::AlignHCenter).textFunction =
        [this] { return title; };

    // The captions of the amounts on each row's second line.
    rpt::Band &captions = AddBand(rpt::BandKind::ColumnHeader, 16);
    // Positions and widths repeat those of the detail cells at top 14; a column moved here must be
    // moved there too.
    const struct
    {
        const char *text;
        qreal left, width;
    } kCaptions[] = {{"Valor Cobrado", 0, 160},   {"Valor Cobrado EUR", 164, 160}, {"% da FTª", 328, 80},
                     {"Valor Total", 412, 140}, {"Valor Total EUR", 556, 143}};
    for (const auto &caption : kCaptions)
        Text(captions, QString(), QRectF(caption.left, 0, caption.width, 14), 7, true, Qt::AlignRight).text =
            QString::fromUtf8(caption.text);

    rpt::Band &group = AddBand(rpt::BandKind::GroupHeader, 22);
    group.groupExpression = [this] { return QVariant(Row().mes); };
    Text(group, QStringLiteral("Mes"), QRectF(0, 4, width, 16), 10, true).textFunction = [this] {
        const QString mes = Row().mes;
        // The first four characters are the year and the next two the month: "202403" prints as
        // 2024/03.
        return QStringLiteral("Dívidas cobradas relativas ao mês ") + mes.left(4) + QLatin1Char('/') + mes.mid(4, 2);
    };

    rpt::Band &detail = AddBand(rpt::BandKind::Detail, kRowHeight);
    // One printed text of a detail: where it stands and how it is made from a row. Placement comes
    // from the coordinates, so the order in the table does not matter.
    struct Cell
    {
        const char *name;
        qreal left, top, width;
        Qt::Alignment align;
        std::function<QString(const CollectionRow &)> text;
    };
    const std::vector<Cell> cells{
        {"Entidade", 0, 0, 300, Qt::AlignLeft,
         [](const CollectionRow &r) {
             return QStringLiteral("(") + QString::number(r.entidade) + QStringLiteral("): ") + r.entidadeNome;
         }},
        {"Recibo", 304, 0, 190, Qt::AlignLeft,
         [](const CollectionRow &r) {
             return QStringLiteral("Recibo ") + QString::number(r.numero) + QLatin1Char(' ') + r.sufixo;
         }},
        {"Emitido", 498, 0, 200, Qt::AlignLeft,
         [](const CollectionRow &r) { return QStringLiteral("Emitido em ") + FormatShortDate(r.data); }},
        {"ValorCobrado", 0, 14, 160, Qt::AlignRight,
         [](const CollectionRow &r) { return FormatAmountUnit(r.fmoeda, r.valor, true); }},
        {"ValorCobradoEUR", 164, 14, 160, Qt::AlignRight, [](const CollectionRow &r) { return Eur(r.valorEur); }},
        {"Percent", 328, 14, 80, Qt::AlignRight, [](const CollectionRow &r) { return FormatAmountUnit(QString(), r.percent, true); }},
        {"Factura", 0, 28, 300, Qt::AlignLeft,
         [](const CollectionRow &r) {
             return QStringLiteral("Factura ") + r.ftipo + QStringLiteral(" Número ") + QString::number(r.fnumero)
                 + QLatin1Char(' ') + r.fsufixo + QStringLiteral(" Emitida em ") + FormatShortDate(r.fdata)
                 + QStringLiteral(" Expira em ") + FormatShortDate(r.fexpira);
         }},
        {"ValorTotal", 412, 14, 140, Qt::AlignRight,
         [](const CollectionRow &r) { return FormatAmountUnit(r.fmoeda, r.ftotal, true); }},
        {"ValorTotalEUR", 556, 14, 143, Qt::AlignRight, [](const CollectionRow &r) { return Eur(r.ftotalEur); }},
    };
    // The text function is copied into the lambda because cells is local and gone by the time
    // anything prints. Row() is called inside it, so each print sees the row then current.
    for (const Cell &cell : cells)
        Text(detail, QLatin1String(cell.name), QRectF(cell.left, cell.top, cell.width, 14), 8, false, cell.align)
            .textFunction = [this, text = cell.text] { return text(Row()); };
    // Added in euros, since rows may be in different currencies, and only once the row has
    // printed, so a page footer's total covers the rows above it.
    detail.afterPrint = [this](rpt::Band &, const rpt::PageContext &) {
        m_month += Row().valorEur;
        m_total += Row().valorEur;
    };

    rpt::Band &groupFooter = AddBand(rpt::BandKind::GroupFooter, 20);
    Text(groupFooter, QStringLiteral("TotalMes"), QRectF(0, 2, width, 16), 9, true, Qt::AlignRight);
    groupFooter.beforePrint = [this](rpt::Band &band, rpt::PageContext &) {
        // The label is looked up by the name given when it was added; the two must stay equal, as
        // the result is used without a check.
        band.FindAs<rpt::Label>(QStringLiteral("TotalMes"))->text = QStringLiteral("Total do mês ") + Eur(m_month);
        // Cleared only after its text is set, so the next month starts from zero. Rows of 100 and
        // 50 in one month and 30 in the next print 150, then 30, while m_total reaches 180.
        m_month = Currency();
        return true;
    };

    rpt::Band &footer = AddBand(rpt::BandKind::PageFooter, 36);
    Text(footer, QStringLiteral("Total"), QRectF(0, 2, width, 14), 9, true, Qt::AlignRight);
    Text(footer, QStringLiteral("Processado"), QRectF(0, 18, width / 2, 14), 6).text =
        QStringLiteral("PROCESSADO POR COMPUTADOR");
    Text(footer, QStringLiteral("Pagina"), QRectF(width / 2, 18, width / 2, 14), 9, false, Qt::AlignRight);
    footer.beforePrint = [this](rpt::Band &band, rpt::PageContext &context) {
        band.FindAs<rpt::Label>(QStringLiteral("Total"))->text = QStringLiteral("Total ") + Eur(m_total);
        band.FindAs<rpt::Label>(QStringLiteral("Pagina"))->text = QStringLiteral("Página ") + QString::number(context.page);
        return true;
    };
}

} // namespace tolmar
