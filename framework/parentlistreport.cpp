/*
 * Lays out the bands of a printed listing once, in the constructor, and connects the report's
 * callbacks to the virtual steps a listing overrides. In a layout run, BeforePrint resets the
 * shading and is where a listing can open its rows, and NextRow moves the query on. The detail
 * band then sets its shade and asks PrintRow whether the row stays, and RowPrinted answers the
 * band's afterPrint. The flag m_shaded and the query in m_rows are the state carried from row to
 * row.
 */
#include "parentlistreport.h"

#include "ktdates.h"
#include "sqlconnection.h"

#include <QSqlQuery>

namespace tolmar {

namespace {

constexpr qreal kHeaderHeight = 40;
constexpr qreal kColumnHeaderHeight = 16;
constexpr qreal kFooterHeight = 20;

rpt::Label &AddText(rpt::Band &band, const QString &name, const QRectF &rect, qreal points,
                    Qt::Alignment align = Qt::AlignLeft)
{
    rpt::Label &label = band.Add<rpt::Label>(name, rect);
    label.font = rpt::ReportFont(QStringLiteral("Arial"), points);
    // The vertical flag is added here, so callers pass only the horizontal one.
    label.alignment = align | Qt::AlignVCenter;
    return label;
}

// A thin line across the band at the height.
rpt::Shape &AddRule(rpt::Band &band, const QString &name, qreal y, qreal width)
{
    // The rectangle has no height and only its top frame is on, so the line falls exactly at y.
    rpt::Shape &line = band.Add<rpt::Shape>(name, QRectF(0, y, width, 0));
    line.frame = rpt::FrameTop;
    line.frameWidth = 0.5;
    return line;
}

} // namespace

const QColor TParentListReport::kShade = QColor(240, 240, 240);

TParentListReport::TParentListReport()
{
    marginsMm.setRight(kRightMarginMm);
    // Read after the right margin is changed and used for the items below; a later change of
    // margins does not move them.
    const qreal width = BandWidth();

    m_pageHeader = &AddBand(rpt::BandKind::PageHeader, kHeaderHeight);
    rpt::Label &titleLabel = AddText(*m_pageHeader, QStringLiteral("Title"), QRectF(0, 0, width, 20), 11,
                                     Qt::AlignHCenter);
    // The texts are functions because title, companyName and printedAt are set after construction.
    // They capture this, so the report must stay at its address.
    titleLabel.textFunction = [this] { return title; };
    rpt::Label &company = AddText(*m_pageHeader, QStringLiteral("Company"), QRectF(0, 22, width / 2, 14), 9);
    company.textFunction = [this] { return companyName; };
    rpt::Label &printed = AddText(*m_pageHeader, QStringLiteral("PrintedAt"), QRectF(width / 2, 22, width / 2, 14),
                                  9, Qt::AlignRight);
    printed.textFunction = [this] {
        return FormatShortDate(printedAt.date()) + QLatin1Char(' ') + printedAt.time().toString(QStringLiteral("HH:mm"));
    };

    m_columnHeader = &AddBand(rpt::BandKind::ColumnHeader, kColumnHeaderHeight);
    m_headingRule = &AddRule(*m_columnHeader, QStringLiteral("HeadingRule"), kColumnHeaderHeight - 1, width);

    m_detail = &AddBand(rpt::BandKind::Detail, kRowHeight);
    m_shade = &m_detail->Add<rpt::Shape>(QStringLiteral("Shade"), QRectF(0, 0, width, kRowHeight));
    m_shade->fill = kShade;
    m_shade->stretchToBandBottom = true;
    // With rows A, B and C where PrintRow refuses B: A flips the flag to grey, B flips it to white
    // and back to grey, and C flips it to white.
    m_detail->beforePrint = [this](rpt::Band &band, rpt::PageContext &) {
        m_shaded = !m_shaded;
        m_shade->visible = m_shaded;
        // Listings may design taller rows than one line: the shade covers the row as designed.
        m_shade->rect.setHeight(band.height);
        // Called after the flip, so Shaded() already answers for this row.
        if (PrintRow(band))
            return true;
        // A row left out gives its shade back, so the printed rows keep alternating.
        m_shaded = !m_shaded;
        return false;
    };
    m_detail->afterPrint = [this](rpt::Band &, const rpt::PageContext &) { RowPrinted(); };

    m_pageFooter = &AddBand(rpt::BandKind::PageFooter, kFooterHeight);
    AddRule(*m_pageFooter, QStringLiteral("FooterRule"), 1, width);
    AddText(*m_pageFooter, QStringLiteral("Processado"), QRectF(0, 4, width / 2, 14), 6).text =
        QStringLiteral("PROCESSADO POR COMPUTADOR");
    AddText(*m_pageFooter, QStringLiteral("Pagina"), QRectF(width / 2, 4, width / 2, 14), 9, Qt::AlignRight);
    // The page number is written through the label's name, which must therefore stay "Pagina".
    // PrintFooter comes after it and can still change that text.
    m_pageFooter->beforePrint = [this](rpt::Band &band, rpt::PageContext &context) {
        band.FindAs<rpt::Label>(QStringLiteral("Pagina"))->text = QStringLiteral("Página ") + QString::number(context.page);
        PrintFooter(band, context);
        return true;
    };

    // Wrapped in lambdas so that the virtual calls happen at layout time, when they reach the
    // listing's overrides.
    beforePrint = [this] { BeforePrint(); };
    needData = [this] { return NextRow(); };
}

// Defined here, where QSqlQuery is a complete type, as the unique_ptr member needs.
TParentListReport::~TParentListReport() = default;

// Headings already added keep their place, so this comes before AddHeading. A height of 30 puts
// the rule at 29 and the next heading at 16.
void TParentListReport::SetColumnHeaderHeight(qreal height)
{
    m_columnHeader->height = height;
    m_headingRule->rect.moveTop(height - 1);
}

rpt::Label &TParentListReport::AddHeading(const QString &text, qreal left, qreal width, Qt::Alignment align)
{
    // In the default height of 16 the heading spans 2 to 14, just above the rule at 15.
    rpt::Label &label =
        AddText(*m_columnHeader, QString(), QRectF(left, m_columnHeader->height - 14, width, 12), kHeadingPt, align);
    label.text = text;
    return label;
}

rpt::Label &TParentListReport::AddColumn(const QString &name, qreal left, qreal width, Qt::Alignment align)
{
    return AddText(*m_detail, name, QRectF(left, 0, width, kRowHeight), kDetailPt, align);
}

rpt::Label &TParentListReport::Column(const QString &name) const
{
    // The name must belong to a label of the detail band; the assert checks this only in builds
    // that keep asserts.
    rpt::Label *label = m_detail->FindAs<rpt::Label>(name);
    Q_ASSERT(label);
    return *label;
}

void TParentListReport::BeforePrint()
{
    // The first row of every layout is grey: the flag flips before each row.
    m_shaded = false;
}

bool TParentListReport::NextRow()
{
    if (m_rows && m_rows->next())
        return true;
    // After the last row the query is gone: further calls return false and RowValue gives an
    // invalid value.
    m_rows.reset();
    return false;
}

void TParentListReport::OpenRows(SqlConnection &db, const QString &sql, const QVariantList &params)
{
    // Lets go of the old query before the new one runs; the assignment alone would keep it open
    // until Exec had returned.
    m_rows.reset();
    m_rows = std::make_unique<QSqlQuery>(db.Exec(sql, params));
}

QVariant TParentListReport::RowValue(const QString &column) const
{
    return m_rows ? m_rows->value(column) : QVariant();
}

QString TParentListReport::RowText(const char *column) const
{
    return RowValue(QLatin1String(column)).toString();
}

bool TParentListReport::PrintRow(rpt::Band &)
{
    return true;
}

void TParentListReport::PrintFooter(rpt::Band &, const rpt::PageContext &) {}

} // namespace tolmar
