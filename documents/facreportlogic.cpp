/*
 * Turns plain values into the texts, total lines and rectangles that a printed document shows.
 * LayOutInfo and FitColumns work out positions from text widths that the caller's measurer
 * supplies, and FitColumns reads its cells through a callback; LastPageTotals likewise leaves the
 * formatting of amounts to its caller. The functions share no mutable state. Only the translation
 * list, the totals box and the unit totals hold data between calls, and the two totals stop taking
 * new entries at a fixed size.
 */
#include "facreportlogic.h"

#include "ktdates.h"
#include "ktexception.h"
#include "ktnumbers.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace tolmar {

// --- labels in the client's language --------------------------------------------------------

QString ReportTranslations::FileName(const QString &code)
{
    return QStringLiteral("trad_") + (code.isEmpty() ? QStringLiteral("pt") : code) + QStringLiteral(".ini");
}

bool ReportTranslations::Load(const QString &folder, const QString &code)
{
    // Emptied first so that labels of a language loaded earlier do not stay behind when the new
    // file is missing or holds fewer entries.
    m_list.Clear();
    m_path = QDir(folder).filePath(FileName(code));
    return m_list.LoadFromFile(m_path);
}

QString ReportTranslations::Translate(const QString &text) const
{
    if (text.isEmpty())
        return text;
    const QString translated = m_list.ReadString(text);
    return translated.isEmpty() ? text : translated;
}

// --- the information box --------------------------------------------------------------------

bool InfoValueCounts(const QString &value)
{
    // Works on a copy, since the answer only decides whether the item is shown: " . . " leaves
    // nothing and fails, while "1.5" becomes "15" and counts.
    QString rest = value;
    rest.remove(QLatin1Char('.'));
    return !rest.trimmed().isEmpty();
}

InfoLayout LayOutInfo(const std::vector<InfoItem> &items, bool withQr, qreal bandHeight, const InfoDesign &design,
                      const rpt::TextMeasurer &measurer)
{
    InfoLayout out;
    out.hasQr = withQr;
    out.area = withQr ? 565 : 690;
    out.bandHeight = bandHeight;
    out.boxHeight = design.boxHeight;
    out.boxWidth = design.boxWidth;
    if (!items.empty()) {
        for (const InfoItem &item : items) {
            const QSizeF title =
                measurer.Measure(design.titleFont, QLatin1Char(' ') + item.name + QLatin1Char(' '));
            const QSizeF value = measurer.Measure(design.valueFont, QLatin1Char(' ') + item.value);
            out.titleWidth = std::max(out.titleWidth, title.width());
            out.valueWidth = std::max(out.valueWidth, value.width());
            out.rowHeight = std::max(out.rowHeight, value.height());
        }
        out.itemWidth = out.titleWidth + out.valueWidth;
        // Keeps the division below from running on a zero width when the measurer reports none;
        // the items then go in two columns.
        if (out.itemWidth <= 0)
            out.itemWidth = out.area / 2;
        // Only whole columns count, and an item wider than the area still gets one. Titles of 60
        // and values of 120 make items of 180: 690 / 180 gives 3 columns with a pitch of 230,
        // which leaves 170 for each value. Beside the QR code, 565 / 180 still gives 3, but
        // integer division makes the pitch 188 and the value 128.
        out.columns = std::max(1, static_cast<int>(std::trunc(out.area / out.itemWidth)));
        out.pitch = static_cast<int>(out.area) / out.columns;

        qreal left = design.itemsLeft;
        qreal top = design.itemsTop;
        int column = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            InfoPlacement place;
            place.title = QRectF(left, top, out.titleWidth, out.rowHeight);
            place.value = QRectF(left + out.titleWidth + 1, top, out.pitch - out.titleWidth, out.rowHeight);
            out.places.push_back(place);
            out.bandHeight = std::max(out.bandHeight, top + out.rowHeight);
            left += out.pitch;
            if (++column == out.columns) {
                column = 0;
                left = design.itemsLeft;
                top += out.rowHeight;
            }
        }
        // Taken before the extra 5 is added, so the box ends inside the band. If the band came in
        // lower, two rows of 12 from 260 stretch it to 284, which gives a box of 30 from 256,
        // ending at 286, in a band of 289.
        out.boxHeight = out.bandHeight - design.boxTop + 2;
        out.bandHeight += 5;
    }
    if (withQr) {
        // The code ends at 265 + 105 = 370, so 375 leaves it 5 to spare; the box narrows to 575
        // and the code starts at 590, clear of it.
        out.bandHeight = std::max<qreal>(out.bandHeight, 375);
        out.qr = QRectF(out.area + 25, 265, 105, 105);
        out.boxWidth = out.area + 10;
    }
    return out;
}

// --- the columns of the lines -----------------------------------------------------------------

QString TemplateColumnKey(int column)
{
    switch (column) {
    case 4:
    case 9:
        return QString();
    case 10:
        return QStringLiteral("col9");
    default:
        return column >= 1 && column <= 8 ? QStringLiteral("col%1").arg(column) : QString();
    }
}

const std::array<qreal, kReportColumns> &DesignedColumnWidths()
{
    // The 0 belongs to the description, whose width FitColumns works out from what the others
    // leave: at these widths they take 123 on the left and 390 on the right, so a band of 700
    // leaves it 187.
    static const std::array<qreal, kReportColumns> widths = {61, 29, 33, 0, 85, 41, 21, 77, 69, 97};
    return widths;
}

ColumnPlaces FitColumns(const std::array<bool, kReportColumns> &printed, qreal bandWidth, int rows,
                        const std::function<QString(int, int)> &cell, const QFont &cellFont,
                        const rpt::TextMeasurer &measurer)
{
    ColumnPlaces places;
    for (int i = 0; i < kReportColumns; ++i) {
        ColumnPlace &place = places[i];
        place.printed = printed[i];
        place.captionWidth = DesignedColumnWidths()[i];
        if (i == 3)
            continue;
        bool anyText = false;
        qreal widest = 0;
        for (int row = 0; row < rows; ++row) {
            const QString text = cell(row, i + 1);
            if (text.isEmpty())
                continue;
            anyText = true;
            widest = std::max(widest, measurer.Measure(cellFont, text).width());
        }
        // A grid without rows drops all the measured columns. For column 2, designed at 29, a
        // widest cell of 23 keeps 29, as 23 + 6 is not above it, while one of 24 needs 30 and gets
        // 34.
        if (!anyText)
            place.printed = false;
        else if (place.captionWidth < widest + 6)
            place.captionWidth = widest + 10;
    }

    // Both edges move inwards past printed columns only, so a dropped column leaves no gap and its
    // room goes to the description.
    qreal left = 0;
    qreal right = bandWidth;
    for (int i = 0; i < 3; ++i) {
        ColumnPlace &place = places[i];
        if (!place.printed)
            continue;
        place.captionLeft = left;
        place.dataLeft = left + 1;
        place.dataWidth = place.captionWidth - 2;
        left += place.captionWidth;
    }
    for (int i = kReportColumns - 1; i >= 4; --i) {
        ColumnPlace &place = places[i];
        if (!place.printed)
            continue;
        place.captionLeft = right - place.captionWidth;
        place.dataLeft = place.captionLeft + 1;
        place.dataWidth = place.captionWidth - 2;
        right -= place.captionWidth;
    }
    ColumnPlace &description = places[3];
    description.captionLeft = description.dataLeft = left;
    description.captionWidth = description.dataWidth = right - left;
    return places;
}

// --- totals -----------------------------------------------------------------------------------

bool TotalsBox::Add(const QString &label, const QString &value)
{
    if (m_lines.size() >= kMaxLines)
        return false;
    m_lines.push_back({label, value});
    return true;
}

QString PercentText(double value)
{
    // Fifteen significant digits hide the rounding noise of a double and the "g" form drops
    // trailing zeros, so 6.50 reads "6,5" and 23 reads "23".
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

std::vector<TotalLine> LastPageTotals(const DocumentTotals &doc,
                                      const std::function<QString(const QString &, Currency)> &format)
{
    std::vector<TotalLine> lines;
    const auto money = [&](Currency amount) { return format(doc.moeda, amount); };
    const bool gt = doc.tipo == QLatin1String("GT");
    if (!doc.desconto.isZero() && !doc.pvp && !gt) {
        lines.push_back({QStringLiteral("Sub-total"), money(doc.parcial)});
        lines.push_back({QStringLiteral("Descontos"),
                         doc.descontoPerc != 0
                             ? QLatin1Char('(') + PercentText(doc.descontoPerc) + QStringLiteral("%)   ") + money(doc.desconto)
                             : money(doc.desconto)});
    }
    if (doc.tipo != QLatin1String("RC") && !gt) {
        if (!doc.pvp)
            lines.push_back({QStringLiteral("Incidência"), money(doc.incidencia)});
        QString vat;
        // With VAT included in the prices the line names only the rate, as in "Incluído à taxa de
        // 23%"; otherwise the rate goes in brackets before the amount.
        if (doc.tipoIva != QLatin1String("ISE")) {
            vat = doc.pvp ? QStringLiteral("Incluído à taxa de ") + PercentText(doc.ivaPerc) + QLatin1Char('%')
                          : QLatin1Char('(') + PercentText(doc.ivaPerc) + QStringLiteral("%)   ") + money(doc.iva);
        } else {
            // An exempt document prints a fixed "(0%)", which a non-zero rate would contradict, so
            // the call raises and gives back no lines at all.
            if (doc.ivaPerc != 0)
                throw Exception(QStringLiteral("Erro interno - iva isento, taxa ") + PercentText(doc.ivaPerc));
            if (!doc.exemptionFound)
                vat = QStringLiteral("(0%)");
            else if (doc.exemptionName.size() < 31)
                vat = QStringLiteral("(0%) ") + doc.exemptionName;
            else
                vat = QStringLiteral("(0%) ISENTO");
        }
        lines.push_back({QStringLiteral("IVA"), vat});
    }
    if (doc.cashVat)
        lines.push_back({QString(), QStringLiteral("IVA - Regime de Caixa")});
    if (!doc.encfin.isZero())
        lines.push_back({QStringLiteral("Encargos.Fin."), money(doc.encfin)});
    if (!gt)
        lines.push_back({QStringLiteral("TOTAL"), money(doc.total)});
    if (doc.moeda != QLatin1String("EUR") && doc.emuCurrency)
        lines.push_back({QStringLiteral("Euros"), format(QStringLiteral("EUR"), doc.euroTotal)});
    return lines;
}

// --- per-unit totals ---------------------------------------------------------------------------

void UnitTotals::Add(const QString &unit, Currency value, double measure)
{
    // Units match by exact text, case included. When ten are held, an eleventh is ignored with its
    // value and measure, while the ten go on adding up.
    auto found = std::find_if(m_units.begin(), m_units.end(), [&](const UnitTotal &u) { return u.unit == unit; });
    if (found == m_units.end()) {
        if (m_units.size() >= kMaxUnits)
            return;
        m_units.push_back({unit, 0, Currency()});
        // Appending may move the vector's storage, so the iterator is taken again from the end.
        found = m_units.end() - 1;
    }
    found->measure += measure;
    found->value = found->value + value;
}

// --- texts ---------------------------------------------------------------------------------------

QString ObservationText(const QString &obs, const QString &tipo, const std::vector<PaymentRow> &payments)
{
    QString text = obs;
    if (tipo != QLatin1String("RC") || payments.empty())
        return text;
    if (!obs.isEmpty())
        text += QLatin1Char('\n');
    text += payments.size() == 1 ? QStringLiteral("Meio de Pagamento: ") : QStringLiteral("Meios de Pagamento: ");
    QStringList parts;
    for (const PaymentRow &p : payments)
        parts << p.methodName + QLatin1Char(' ') + FormatAmountUnit(p.currency, p.amount, true) + QStringLiteral(" em ")
                     + p.date.toString(QStringLiteral("yyyy/MM/dd"));
    return text + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString LegalMarkText(const LegalMarkInput &in)
{
    // A draft gets no certificate text, whatever its other fields hold. An imported document does
    // not show signature characters, even when it has some.
    if (!in.posted)
        return QStringLiteral("RASCUNHO");
    QString head;
    if (in.imported) {
        head = QStringLiteral("Cópia do documento original");
    } else if (in.signature.isEmpty()) {
        head = QStringLiteral("----");
    } else {
        // Picks the 1st, 11th, 21st and 31st characters; the size test lets a shorter signature
        // give fewer, so one of 25 characters gives three.
        for (int at : {0, 10, 20, 30})
            if (at < in.signature.size())
                head += in.signature.at(at);
    }
    return head + QStringLiteral(" - Processado por programa certificado nº ") + in.certificateNumber
        + QStringLiteral("/AT\n\n");
}

QString AddressOfPlaceText(const QString &place, const QString &address, const QString &zipcode,
                           const QString &countryCode, const QString &countryName)
{
    if (address.trimmed().isEmpty() && zipcode.trimmed().isEmpty())
        return place;
    QString text = address.trimmed();
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.remove(QLatin1Char('\n'));
    text += QLatin1Char(' ') + zipcode.trimmed();
    if (!countryCode.isEmpty() && countryCode != QLatin1String("054400"))
        text += QLatin1Char(' ') + countryName;
    return text;
}

QString DraftText(const QString &typeName, int entity, const QDateTime &now)
{
    return QStringLiteral("RASCUNHO\n") + typeName + QStringLiteral("\nCliente ") + QString::number(entity)
        + QStringLiteral("\n\n") + FormatShortDate(now.date()) + QLatin1Char(' ')
        + now.time().toString(QStringLiteral("hh:mm:ss"));
}

QString PageOfText(int page, int pageTotal)
{
    return QString::number(page) + QStringLiteral(" de ") + QString::number(pageTotal);
}

bool IsLastPageOf(int page, int pageTotal)
{
    // A total of 0 or 1 makes every page the last one, which is how SettlePageTotal's first layout
    // runs.
    return pageTotal < 2 || page == pageTotal;
}

} // namespace tolmar
