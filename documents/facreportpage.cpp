// The printed document's pages: one detail row per grid row, the footer's totals and signatures,
// the page number, the cancelled overlay and the QR code's modules.

#include "facreport.h"

#include "empresa.h"
#include "fac.h"
#include "field.h"
#include "ktlog2.h"
#include "ktnumbers.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QPainter>

namespace tolmar {

namespace {

const QString kCancelled = QStringLiteral("DOCUMENTO ANULADO");
// The bottom of the legal mark: the signatures reach down to it.
constexpr qreal kLegalMarkBottom = 178;

} // namespace

// Steps the cursor before reporting success, and OnDetail then reads the row m_row stands on, so a
// layout has to begin with the cursor one before its first row. With 3 grid rows the last step
// goes from 1 to 2; at 2 the answer is false and m_row stays there.
bool TFACReport::NextRow()
{
    if (m_row < m_fac.GridRowCount() - 1) {
        ++m_row;
        return true;
    }
    LogObjectMsg(QStringLiteral("NeedData, done"), this);
    return false;
}

// The printed cells come from the grid, while the unit, value and measure for the totals are read
// from faclines by the current document and the grid row's key.
bool TFACReport::OnDetail(rpt::Band &band)
{
    // This still logs the description of the row before, as m_lastDescription changes further
    // down.
    LogObjectMsg(QStringLiteral("DetailBand1BeforePrint ") + m_lastDescription, this);
    const QList<QVariantList> line = m_company.Database().Select(
        QStringLiteral("SELECT Descricao, UN, Valor, TotalMed FROM faclines WHERE Parent = ? AND Serie = ?"),
        {m_td.FACTable().FieldByName(QStringLiteral("Serie"))->Value(), m_fac.GridRowKey(m_row)});
    // A row missing from faclines still prints its grid cells but adds nothing to the totals; the
    // row already pending stays pending.
    if (line.isEmpty()) {
        // Unattended work answers through its prompter without stopping the print.
        ShowMessage(QStringLiteral("Erro interno.\rPor favor verifique a impressão do documento"));
    } else {
        const QVariantList &row = line.first();
        m_lastDescription = row.value(0).toString();
        // The row counts once it is on a page: a row that does not fit is prepared before the
        // footer of the page it leaves.
        CountPendingRow();
        // Held back until the next row is prepared or the last footer runs. With rows of 10, 20
        // and 30 where the third does not fit, preparing the third counts the 20, so the footer of
        // the page it leaves shows 30 and not 60.
        m_pending = PendingRow{row.value(1).toString(), Currency(row.value(2).toDouble()), row.value(3).toDouble()};
    }
    for (int column = 1; column <= kReportColumns; ++column)
        band.FindAs<rpt::Label>(QStringLiteral("data.col%1").arg(column))->text = m_fac.GetGridCell(m_row, column);
    return true;
}

// Emptying m_pending after adding it makes a second call harmless, so a row is not counted twice
// when both OnDetail and the last footer ask for it.
void TFACReport::CountPendingRow()
{
    if (!m_pending)
        return;
    AddUnitTotal(m_pending->unit, m_pending->value, m_pending->measure);
    m_runningSum += m_pending->value;
    m_pending.reset();
}

void TFACReport::AddUnitTotal(const QString &unit, Currency value, double measure)
{
    m_units.Add(unit, value, measure);
}

// m_runningSum and m_pending keep their values here.
void TFACReport::ClearTotals()
{
    m_units.Clear();
    m_totals.Clear();
}

void TFACReport::AddTotal(const QString &label, const QString &value)
{
    LogObjectMsg(QStringLiteral("PageFooterBand1BeforePrint,AddTot(") + label + QLatin1Char(',') + value + QLatin1Char(')'),
                 this);
    // Taken before the add, because the number of lines so far is the index of the label pair to
    // fill: the first total goes to total.label0 and total.value0. When m_totals refuses the line,
    // the footer stays as it was.
    const int line = static_cast<int>(m_totals.Lines().size());
    if (!m_totals.Add(label, value))
        return;
    rpt::Band &footer = FooterBand();
    auto *labelItem = footer.FindAs<rpt::Label>(QStringLiteral("total.label%1").arg(line));
    auto *valueItem = footer.FindAs<rpt::Label>(QStringLiteral("total.value%1").arg(line));
    // Compared before translation, so the emphasis does not depend on the language. Weight and
    // size are set in both cases because the same labels may have held another line on an earlier
    // page.
    const bool total = label == QLatin1String("TOTAL");
    labelItem->text = Translate(label) + QStringLiteral("  ");
    valueItem->text = value;
    labelItem->font.setBold(total);
    valueItem->font.setBold(total);
    valueItem->font.setPointSizeF(total ? 9 : 8);
    labelItem->visible = valueItem->visible = true;
    // The box grows with each accepted line to 4 below its value; PlaceSignatures later starts
    // from that bottom edge.
    auto *box = footer.FindAs<rpt::Shape>(QStringLiteral("totals.box"));
    box->rect.setBottom(valueItem->rect.bottom() + 4);
}

// The band is reused from page to page, so what the page before left is cleared first. The
// signatures come last because their room depends on how far the totals box has grown.
bool TFACReport::OnFooter(rpt::Band &band, const rpt::PageContext &ctx)
{
    // On the last page no further detail row comes to push the pending one into the sums, so it is
    // counted here, before the units and totals are read.
    m_page = ctx.page;
    if (ctx.isLastPage)
        CountPendingRow();
    // Collapsed first: a page that adds no total, such as a "GT" page before the last, keeps a box
    // of height 1.
    band.FindAs<rpt::Shape>(QStringLiteral("totals.box"))->rect.setHeight(1);
    m_totals.Clear();
    for (int line = 0; line < TotalsBox::kMaxLines; ++line) {
        band.Find(QStringLiteral("total.label%1").arg(line))->visible = false;
        band.Find(QStringLiteral("total.value%1").arg(line))->visible = false;
    }
    const QString type = Field(QStringLiteral("Tipo"));
    const QString currency = Field(QStringLiteral("Moeda"));

    const std::vector<UnitTotal> &units = m_units.Units();
    const bool showUnits = m_showUnits && !units.empty();
    band.Find(QStringLiteral("units.title"))->visible = showUnits;
    band.FindAs<rpt::Label>(QStringLiteral("units.title"))->text =
        Translate(IsLastPage() ? QStringLiteral("Totais por unidade de medida") : QStringLiteral("Subtotais por unidade de medida"));
    // Row 1 holds the measures, row 2 the units and row 3 the values. Columns count from 1 and the
    // vector from 0, so the size test has to come before units[unit - 1]; with two units, columns
    // 3 and 4 are hidden.
    for (int row = 1; row <= 3; ++row) {
        band.Find(QStringLiteral("units.caption%1").arg(row))->visible = showUnits;
        for (int unit = 1; unit <= 4; ++unit) {
            auto *label = band.FindAs<rpt::Label>(QStringLiteral("units.r%1u%2").arg(row).arg(unit));
            const bool has = showUnits && unit <= static_cast<int>(units.size());
            label->visible = has;
            if (!has)
                continue;
            const UnitTotal &u = units[unit - 1];
            label->text = row == 1 ? FormatFixedComma(1, 3, u.measure) : row == 2 ? u.unit : Money(currency, u.value);
        }
    }

    // The final totals are the amounts stored with the document, not the sums gathered while
    // printing.
    if (IsLastPage()) {
        TSqlTable &doc = m_td.FACTable();
        DocumentTotals totals;
        totals.tipo = type;
        totals.moeda = currency;
        totals.pvp = m_fac.IsPvpCalc();
        totals.cashVat = doc.FieldByName(QStringLiteral("RIC"))->AsBoolean();
        totals.parcial = doc.FieldByName(QStringLiteral("Parcial"))->AsCurrency();
        totals.desconto = doc.FieldByName(QStringLiteral("Desconto"))->AsCurrency();
        totals.descontoPerc = doc.FieldByName(QStringLiteral("DescontoPerc"))->AsFloat();
        totals.incidencia = doc.FieldByName(QStringLiteral("Incidencia"))->AsCurrency();
        totals.iva = doc.FieldByName(QStringLiteral("Iva"))->AsCurrency();
        totals.ivaPerc = doc.FieldByName(QStringLiteral("IvaPerc"))->AsFloat();
        totals.encfin = doc.FieldByName(QStringLiteral("encfin"))->AsCurrency();
        totals.total = doc.FieldByName(QStringLiteral("Total"))->AsCurrency();
        totals.tipoIva = Field(QStringLiteral("TIPOIVA"));
        // exemptionFound tells a missing IVAISE row apart from one whose name is empty.
        if (totals.tipoIva == QLatin1String("ISE")) {
            const QList<QVariantList> exemption = m_company.Database().Select(
                QStringLiteral("SELECT NOME FROM IVAISE WHERE SERIE = ?"), {doc.FieldByName(QStringLiteral("IVAISE"))->Value()});
            totals.exemptionFound = !exemption.isEmpty();
            if (totals.exemptionFound)
                totals.exemptionName = exemption.first().value(0).toString();
        }
        // EUR is left out because its total needs no second figure in euro; euroTotal is filled
        // only when emuCurrency is true.
        totals.emuCurrency = currency != QLatin1String("EUR") && m_td.IsEmuCurrency(currency);
        if (totals.emuCurrency)
            totals.euroTotal = m_td.ToEuro(currency, totals.total);
        for (const TotalLine &line :
             LastPageTotals(totals, [this](const QString &c, Currency amount) { return Money(c, amount); }))
            AddTotal(line.label, line.value);
    } else if (type != QLatin1String("GT")) {
        // Cumulative, not per page: rows of 10 and 20 on page 1 and 5 on page 2 give 30, then 35.
        AddTotal(QStringLiteral("Sub-total"), Money(currency, m_runningSum));
    }
    PlaceSignatures(band);
    return true;
}

// Shares the height between the totals box and kLegalMarkBottom. With the box ending at 74, top is
// 78 and 100 remain: a single signature gets it whole, while with two the first is 45 high and the
// second starts at 128, after a gap of 5.
void TFACReport::PlaceSignatures(rpt::Band &band)
{
    const qreal top = band.Find(QStringLiteral("totals.box"))->rect.bottom() + 4;
    const qreal available = kLegalMarkBottom - top;
    auto *box1 = band.Find(QStringLiteral("sign.box1"));
    auto *text1 = band.FindAs<rpt::Label>(QStringLiteral("sign.text1"));
    auto *box2 = band.Find(QStringLiteral("sign.box2"));
    auto *text2 = band.FindAs<rpt::Label>(QStringLiteral("sign.text2"));
    // Left edge and width stay as laid out. The text is a strip 12 high that ends 1 above the
    // bottom of its box.
    const auto place = [](rpt::Item *box, rpt::Label *text, qreal y, qreal height) {
        box->rect = QRectF(box->rect.left(), y, box->rect.width(), height);
        text->rect = QRectF(text->rect.left(), y + height - 13, text->rect.width(), 12);
    };
    if (m_td.FACTable().FieldByName(QStringLiteral("assinatura"))->AsInteger() == 1) {
        const qreal first = available / 2 - 5;
        place(box1, text1, top, first);
        place(box2, text2, top + first + 5, available / 2 - 10);
        text1->text = Translate(QStringLiteral("O Encarregado"));
        text2->text = Translate(QStringLiteral("O Motorista"));
        box2->visible = text2->visible = true;
    } else {
        place(box1, text1, top, available);
        text1->text = QStringLiteral("'A Gerência");
        box2->visible = text2->visible = false;
    }
}

// The total must be known before the pages are laid out, which is why SettlePageTotal repeats the
// layout. With a total of 1 the item keeps the value it had, and an m_pageItem outside m_infos is
// ignored.
void TFACReport::OnPageStart(rpt::PageContext &ctx)
{
    m_page = ctx.page;
    // By position, not by name: the item's name is translated.
    if (pageTotal != 1 && m_pageItem >= 0 && m_pageItem < static_cast<int>(m_infos.size()))
        m_infos[m_pageItem].value = PageOfText(ctx.page, pageTotal);
}

void TFACReport::OnPageEnd(QPainter &painter, const QSizeF &paper) const
{
    LogObjectMsg(QStringLiteral("EndPage"), this);
    if (!m_td.FACTable().FieldByName(QStringLiteral("ANULADA"))->AsBoolean())
        return;
    const int width = qRound(paper.width());
    const int height = qRound(paper.height());
    LogMain(QStringLiteral("ANULADOPRINT:0x0\r\n%1x%2").arg(width).arg(height));
    LogNamed(QStringLiteral("paper"), QStringLiteral("%1x%2").arg(width).arg(height));
    // Font and pen are put back by the restore below, so the overlay does not affect later
    // drawing.
    painter.save();
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(32);
    painter.setFont(font);
    painter.setPen(QColor(255, 128, 128));
    // The texts step down the page and to the right. On paper of 800x1000 they start at 40,200,
    // then 80,400, down to 200,1000, where the baseline lies on the bottom edge. Multiplying
    // before the integer division keeps rounding errors from adding up.
    for (int n = 1; n <= 5; ++n) {
        const int x = width * n / 20;
        const int y = height * n / 5;
        painter.drawText(QPoint(x, y), kCancelled);
        LogNamed(QStringLiteral("paper"), QStringLiteral("  textout %1,%2 \"%3\"").arg(x).arg(y).arg(kCancelled));
    }
    painter.restore();
}

// Each pixel of m_qr is taken as one module and scaled to the rectangle; a null image paints
// nothing, not even the white ground.
void TFACReport::PaintQr(QPainter &painter, const QRectF &rect) const
{
    if (m_qr.isNull())
        return;
    // One filled rectangle per run of dark modules: sharp edges at any resolution, nothing for a
    // viewer to smooth. No quiet zone: the box around the code stays white.
    painter.save();
    painter.setPen(Qt::NoPen);
    // Only dark modules are drawn below, so the light ones depend on this fill.
    painter.fillRect(rect, Qt::white);
    const qreal mw = rect.width() / m_qr.width();
    const qreal mh = rect.height() / m_qr.height();
    for (int y = 0; y < m_qr.height(); ++y) {
        int x = 0;
        while (x < m_qr.width()) {
            if (qGray(m_qr.pixel(x, y)) >= 128) {
                ++x;
                continue;
            }
            // The inner loop leaves x just past the run. Dark pixels 3 to 5 with mw at 2 give
            // start 3 and x 6: one rectangle 6 wide, 6 from the left edge.
            const int start = x;
            while (x < m_qr.width() && qGray(m_qr.pixel(x, y)) < 128)
                ++x;
            // A hair of overlap with the next row keeps renderers from leaving seams.
            const qreal h = y + 1 < m_qr.height() ? mh * 1.02 : mh;
            // The last row has no overlap, so the code does not run out of the rectangle at the
            // bottom.
            painter.fillRect(QRectF(rect.left() + start * mw, rect.top() + y * mh, (x - start) * mw, h), Qt::black);
        }
    }
    painter.restore();
}

} // namespace tolmar
