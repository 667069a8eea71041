/*
 * Turns what the template and currency windows show into what is stored, and back. The
 * hidden-columns memo is read into a hash by one function and written from it by another, which
 * walks the fixed column list, so the result does not depend on the lines or order of the memo
 * that was read. The remaining functions filter typed series letters and format a conversion made
 * by TD.
 */
#include "tablewindowslogic.h"

#include "currency.h"
#include "empresa.h"
#include "sqlconnection.h"
#include "td.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolmar {

const QList<std::pair<QString, QString>> &TemplateColumns()
{
    static const QList<std::pair<QString, QString>> columns{
        {QStringLiteral("col1"), QStringLiteral("Número/Referência")},
        {QStringLiteral("col2"), QStringLiteral("Volumes")},
        {QStringLiteral("col3"), QStringLiteral("Quantidade")},
        {QStringLiteral("col5"), QStringLiteral("Medidas")},
        {QStringLiteral("col6"), QStringLiteral("Total Medidas")},
        {QStringLiteral("col7"), QStringLiteral("Unidades")},
        {QStringLiteral("col8"), QStringLiteral("Preço Unitário")},
        {QStringLiteral("col9"), QStringLiteral("Valor Total")},
    };
    return columns;
}

QHash<QString, bool> ParseHiddenColumns(const QString &memo)
{
    QHash<QString, bool> hidden;
    for (const QString &line : memo.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=" (-1) or with nothing before it (0) names no column and is skipped.
        if (eq <= 0)
            continue;
        // "COL3 = T" hides "col3", spelled as in TemplateColumns(). A value other than a capital T
        // means shown, and the last line of a repeated key wins.
        hidden.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed() == QLatin1String("T"));
    }
    return hidden;
}

QString HiddenColumnsText(const QHash<QString, bool> &hidden)
{
    QStringList lines;
    for (const auto &[key, name] : TemplateColumns())
        lines << key + (hidden.value(key) ? QStringLiteral("=T") : QStringLiteral("=F"));
    return lines.join(QStringLiteral("\r\n"));
}

QString FilterSeriesText(const QString &typed)
{
    QString kept;
    for (const QChar c : typed) {
        // Characters that are dropped do not count towards the three: "a1bcd" gives "ABC".
        if (kept.size() == 3)
            break;
        if (c.isLetter())
            kept += c.toUpper();
    }
    return kept;
}

QString ConvertedAmountText(TD &td, const QString &amount, const QString &from, const QString &to)
{
    bool ok = false;
    const double value = amount.trimmed().toDouble(&ok);
    if (!ok || from.isEmpty() || to.isEmpty())
        return {};
    const Currency converted = td.ConvertCurrency(from, to, true, Currency(value));
    const int decimals =
        td.Company().Database().SelectValue(QStringLiteral("SELECT Decimais FROM MOE WHERE Serie = ?"), {to}).toInt();
    // At most four places are written: with 2 decimals 12.5 becomes "12.50", and 6 is held to 4.
    return QString::number(converted.toDouble(), 'f', qBound(0, decimals, 4));
}

} // namespace tolmar
