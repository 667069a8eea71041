/*
 * Converts between field values and the text a user sees or types, both ways steered by the
 * field's type. Going out, the raw value is first coerced to the field's type and then formatted
 * by kind. Coming in, the text is checked against the notation for its kind before any conversion,
 * and the result is handed back through a reference next to a success flag. Both directions use
 * the short date format and the decimal comma, so a change to one notation has to be made on both
 * sides.
 */
#include "fieldtext.h"

#include "ktdates.h"
#include "ktnumbers.h"

#include <QRegularExpression>

#include <climits>

namespace tolmar {

namespace {

// The short date format in Qt's letters, for reading typed dates back.
QString QtDateFormat(const QString &format)
{
    // Walks the format in runs of equal letters, ignoring case. "m" becomes "M" because Qt reads a
    // small m as minutes, so "dd/mm/yyyy" gives "dd/MM/yyyy".
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i).toLower();
        if (c == QLatin1Char('y') || c == QLatin1Char('m') || c == QLatin1Char('d')) {
            qsizetype run = 1;
            while (i + run < format.size() && format.at(i + run).toLower() == c)
                ++run;
            const QChar letter = c == QLatin1Char('m') ? QLatin1Char('M') : c;
            // Year runs become two or four letters, the forms Qt knows: "yyy" gives "yyyy". Month
            // and day runs are cut at four.
            out += QString(c == QLatin1Char('y') ? (run > 2 ? 4 : 2) : qMin<qsizetype>(run, 4), letter);
            i += run;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Without a closing quote, the rest of the format is taken as literal text and the
            // loop ends.
            const qsizetype end = format.indexOf(format.at(i), i + 1);
            const QString quoted = format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            out += QLatin1Char('\'') + quoted + QLatin1Char('\'');
            i = end < 0 ? format.size() : end + 1;
        } else {
            // Other letters are quoted, since Qt would take an "h", for example, as the hour.
            out += c.isLetter() ? QLatin1Char('\'') + QString(c) + QLatin1Char('\'') : QString(format.at(i));
            ++i;
        }
    }
    return out;
}

QString RealText(double value)
{
    // Fixed notation with six decimals guarantees a point, so the zero stripping below stops there
    // and can't eat zeros of the whole part: 1200 goes "1200.000000", "1200.", "1200", and 2.5
    // ends as "2,5".
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative such as -0.0000001 rounds to "-0.000000" and would otherwise show as minus
    // zero.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

bool IsNumericFieldType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        return true;
    default:
        return false;
    }
}

bool IsMoneyFieldType(TFieldType type)
{
    return type == TFieldType::ftCurrency || type == TFieldType::ftBCD;
}

QString FieldValueText(TFieldType type, const QVariant &raw)
{
    const QVariant value = CoerceToFieldType(type, raw);
    if (!value.isValid())
        return QString();
    switch (type) {
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD: {
        const Currency money = value.value<Currency>();
        return money.isZero() ? QStringLiteral("0,00") : FormatNumber(2, true, money);
    }
    case TFieldType::ftFloat:
        return RealText(value.toDouble());
    case TFieldType::ftDate:
        return FormatShortDate(value.toDate());
    case TFieldType::ftDateTime:
        return FormatShortDate(value.toDateTime().date()) + QLatin1Char(' ')
            + value.toDateTime().time().toString(QStringLiteral("HH:mm:ss"));
    case TFieldType::ftTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString();
    }
}

bool ParseFieldText(TFieldType type, const QString &typed, QVariant &value)
{
    const QString text = typed.trimmed();
    // Text types come before the empty check, so an empty entry stays an empty string instead of
    // null, and the untrimmed text is kept with its blanks.
    if (IsStringType(type) || type == TFieldType::ftMemo || type == TFieldType::ftFmtMemo) {
        value = typed;
        return true;
    }
    if (text.isEmpty()) {
        value = QVariant();
        return true;
    }
    if (IsNumericFieldType(type)) {
        // Allows one sign in front and one comma at most. It also lets a lone "-" or "," through,
        // which the digit check further down refuses.
        static const QRegularExpression number(QStringLiteral("^[-+]?[0-9.]*(,[0-9]*)?$"));
        if (!number.match(text).hasMatch())
            return false;
        QString plain = text;
        // Points go wherever they stand: "1.234,50" becomes "1234,50", and "1.5" reads as 15.
        plain.remove(QLatin1Char('.'));
        if (!plain.contains(QRegularExpression(QStringLiteral("[0-9]"))))
            return false;
        bool ok = false;
        if (IsMoneyFieldType(type)) {
            // In the money and real branches value is written even if ok ends up false, so callers
            // must look at the result before using it.
            value = QVariant::fromValue(Currency::fromString(plain, &ok));
        } else if (type == TFieldType::ftFloat) {
            value = plain.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        } else {
            if (plain.contains(QLatin1Char(',')))
                return false;
            const qlonglong whole = plain.toLongLong(&ok);
            // Types other than ftLargeint must fit a 32-bit int, so 3000000000 is refused here.
            // Digits too long even for 64 bits make toLongLong give 0 with ok false, which the
            // final return reports.
            if (type != TFieldType::ftLargeint && (whole < INT_MIN || whole > INT_MAX))
                return false;
            value = CoerceToFieldType(type, whole);
        }
        return ok;
    }
    if (type == TFieldType::ftDate || type == TFieldType::ftDateTime) {
        // The date, and for date-times an optional time after a blank.
        const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QDate date = QDate::fromString(parts.value(0), QtDateFormat(ShortDateFormat()));
        if (!date.isValid())
            date = QDate::fromString(parts.value(0), QStringLiteral("yyyy-MM-dd"));
        // A plain date takes no second part, a date-time at most one.
        if (!date.isValid() || parts.size() > 2 || (type == TFieldType::ftDate && parts.size() > 1))
            return false;
        if (type == TFieldType::ftDate) {
            value = date;
            return true;
        }
        // A date-time typed without a time means midnight.
        QTime time(0, 0);
        if (parts.size() == 2) {
            time = QTime::fromString(parts.at(1), QStringLiteral("HH:mm:ss"));
            if (!time.isValid())
                time = QTime::fromString(parts.at(1), QStringLiteral("HH:mm"));
            if (!time.isValid())
                return false;
        }
        value = QDateTime(date, time);
        return true;
    }
    // The remaining types, times among them, rely on the coercion alone: an invalid result counts
    // as unreadable.
    value = CoerceToFieldType(type, text);
    return value.isValid();
}

} // namespace tolmar
