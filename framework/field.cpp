/*
 * Converts values into the one form kept for each field type, and gives typed access to a column
 * of the dataset's current record. A TField holds no value of its own: reads and writes go to its
 * dataset by column index, so a getter answers for whichever record is current at that moment. The
 * typed getters other than AsString pass the value through CoerceToFieldType, which yields an
 * invalid QVariant for null and for unreadable dates; they then turn that into 0, false, a default
 * Currency or an invalid date.
 */
#include "field.h"

#include "dataset.h"
#include "ktstrings.h"

#include <QTime>

namespace tolmar {

// The two key lists pair up by position, here with one name each. source is kept as a plain
// pointer and is not owned by the definition.
TFieldDef LookupFieldDef(const QString &name, const QString &keyField, TDataSet *source, const QString &sourceKey,
                         const QString &result, int size)
{
    TFieldDef def;
    def.name = name;
    def.type = TFieldType::ftString;
    def.size = size;
    def.kind = TFieldKind::Lookup;
    def.keyFields = {keyField};
    def.lookupDataSet = source;
    def.lookupKeyFields = {sourceKey};
    def.lookupResultField = result;
    return def;
}

bool IsFixedSizeType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftLargeint:
    case TFieldType::ftAutoInc:
        return true;
    default:
        return false;
    }
}

bool IsStringType(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar || type == TFieldType::ftWideString
        || type == TFieldType::ftMemo || type == TFieldType::ftFmtMemo || type == TFieldType::ftGuid;
}

namespace {

Currency ToCurrency(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Currency>())
        return value.value<Currency>();
    // Text is parsed directly instead of going through double, where a decimal such as 0.1 has no
    // exact form.
    if (value.metaType().id() == QMetaType::QString)
        return Currency::fromString(value.toString());
    return Currency(value.toDouble());
}

// The digits of text[from, from + count), or -1 when one of them is not a digit.
int Digits(QStringView text, int from, int count)
{
    // The caller must have checked the length, as text[i] is not range-checked here. "2024" builds
    // up as 2, 20, 202, 2024; signs, spaces and digits of other scripts give -1.
    int n = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// The stored forms 'yyyy-MM-dd' and 'yyyy-MM-dd HH:mm:ss' read without the general parser, which
// costs more than the rest of reading a record; anything else goes through it.
QDate StoredDate(QStringView text)
{
    // Only the first ten characters count, so a text with a time behind the date is read too.
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return QDate();
    const int y = Digits(text, 0, 4), m = Digits(text, 5, 2), d = Digits(text, 8, 2);
    // Digits can be fine and the date still not exist: "2024-02-30" gives an invalid QDate, which
    // callers must test with isValid.
    return y < 0 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
}

QDateTime StoredDateTime(QStringView text)
{
    // The length must be exactly 19, so a text with milliseconds is left to the slower formats in
    // ToDateTime, which keep them.
    if (text.size() != 19 || (text[10] != u' ' && text[10] != u'T') || text[13] != u':' || text[16] != u':')
        return QDateTime();
    const QDate date = StoredDate(text);
    const int h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
    if (!date.isValid() || h < 0 || mi < 0 || s < 0 || !QTime::isValid(h, mi, s))
        return QDateTime();
    return QDateTime(date, QTime(h, mi, s));
}

QDate ToDate(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString();
        if (const QDate stored = StoredDate(text); stored.isValid())
            return stored;
        // left(10) drops a time part before parsing, because fromString must match the whole text:
        // "2024/05/01 10:00" is read as "2024/05/01".
        QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            d = QDate::fromString(text.left(10), QStringLiteral("yyyy/MM/dd"));
        return d;
    }
    return value.toDate();
}

QDateTime ToDateTime(const QVariant &value)
{
    // startOfDay is midnight, or the first moment that exists on a day when a clock change skips
    // midnight.
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().startOfDay();
    if (value.metaType().id() == QMetaType::QString) {
        QString text = value.toString();
        if (const QDateTime stored = StoredDateTime(text); stored.isValid())
            return stored;
        text.replace(QLatin1Char('T'), QLatin1Char(' '));
        // Each format must match the whole text. "2024-05-01T10:20" has become "2024-05-01 10:20"
        // and matches the third; a bare date matches the last and gets midnight; an ending none of
        // them covers, such as "Z", gives an invalid result.
        for (const char *format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
            const QDateTime dt = QDateTime::fromString(text, QLatin1String(format));
            if (dt.isValid())
                return dt;
        }
        return QDateTime();
    }
    return value.toDateTime();
}

} // namespace

QVariant CoerceToFieldType(TFieldType type, const QVariant &value)
{
    // Null leaves before the conversions, which would otherwise turn it into 0, false or an empty
    // text.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftGuid:
        // Currency is a custom metatype, so the cases below that expect it unpack it themselves
        // instead of relying on QVariant's built-in conversions.
        if (value.metaType() == QMetaType::fromType<Currency>())
            return value.value<Currency>().toString();
        return value.toString();
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        if (value.metaType().id() == QMetaType::QString)
            return StrToIntLenient(value.toString());
        // The cast cuts toward zero: 2.75 gives 2 and -2.75 gives -2.
        if (value.metaType() == QMetaType::fromType<Currency>())
            return static_cast<int>(value.value<Currency>().toLongDouble());
        return value.toInt();
    case TFieldType::ftLargeint:
        if (value.metaType().id() == QMetaType::QString)
            return static_cast<qlonglong>(StrToInt64Lenient(value.toString()));
        return value.toLongLong();
    case TFieldType::ftBoolean:
        // Text is true only as "1", "T" or "true" in any case. The text "2" is therefore false,
        // while the number 2 goes to toBool and is true.
        if (value.metaType().id() == QMetaType::QString) {
            const QString t = value.toString();
            return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                || t == QLatin1String("T");
        }
        return value.toBool();
    case TFieldType::ftFloat:
        if (value.metaType() == QMetaType::fromType<Currency>())
            return value.value<Currency>().toDouble();
        return value.toDouble();
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        return QVariant::fromValue(ToCurrency(value));
    case TFieldType::ftDate: {
        // A date that cannot be read becomes null, so no invalid QDate passes for a value.
        // ftDateTime does the same.
        const QDate d = ToDate(value);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case TFieldType::ftTime: {
        if (value.metaType().id() == QMetaType::QString) {
            QTime t = QTime::fromString(value.toString(), QStringLiteral("HH:mm:ss"));
            if (!t.isValid())
                t = QTime::fromString(value.toString(), QStringLiteral("HH:mm"));
            return t.isValid() ? QVariant(t) : QVariant();
        }
        if (value.metaType().id() == QMetaType::QDateTime)
            return value.toDateTime().time();
        return value.toTime();
    }
    case TFieldType::ftDateTime: {
        const QDateTime dt = ToDateTime(value);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
        return value.toByteArray();
    // Types without a case above keep the value exactly as given.
    default:
        return value;
    }
}

TField::TField(TDataSet *dataSet, int index, TFieldDef def)
    : m_dataSet(dataSet)
    , m_index(index)
    , m_def(std::move(def))
{
}

QVariant TField::Value() const
{
    return m_dataSet->FieldValue(m_index);
}

QVariant TField::OldValue() const
{
    return m_dataSet->FieldOldValue(m_index);
}

bool TField::IsNull() const
{
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

// Nothing is converted here; the dataset receives the value as the caller passed it.
void TField::SetValue(const QVariant &value)
{
    m_dataSet->SetFieldValue(m_index, value);
}

// Dates are written in the forms that StoredDate and StoredDateTime read, and "True" and "False"
// are understood by the ftBoolean conversion, so these texts can be set back into a field.
// Milliseconds are not written.
QString TField::AsString() const
{
    const QVariant v = Value();
    if (IsNull())
        return QString();
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toString();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

// Null reads as 0, as it does in AsLargeInt and AsFloat; use IsNull to tell it from a stored 0.
int32_t TField::AsInteger() const
{
    return CoerceToFieldType(TFieldType::ftInteger, Value()).toInt();
}

int64_t TField::AsLargeInt() const
{
    return CoerceToFieldType(TFieldType::ftLargeint, Value()).toLongLong();
}

double TField::AsFloat() const
{
    return CoerceToFieldType(TFieldType::ftFloat, Value()).toDouble();
}

Currency TField::AsCurrency() const
{
    const QVariant v = CoerceToFieldType(TFieldType::ftCurrency, Value());
    // A null field gives a default Currency.
    return v.isValid() ? v.value<Currency>() : Currency();
}

bool TField::AsBoolean() const
{
    return CoerceToFieldType(TFieldType::ftBoolean, Value()).toBool();
}

QDate TField::AsDate() const
{
    return CoerceToFieldType(TFieldType::ftDate, Value()).toDate();
}

QDateTime TField::AsDateTime() const
{
    return CoerceToFieldType(TFieldType::ftDateTime, Value()).toDateTime();
}

} // namespace tolmar
