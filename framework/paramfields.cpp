/*
 * Turns a caller's text description of a dialog parameter into a ParamField, lays out its row and
 * moves its value between the editor and the settings store. MakeParamField parses the description
 * once; number format, radio choices and layout are then worked out from it on request.
 * LoadParamValue and StoreParamValue switch on the same ParamType, so a type's two branches must
 * agree on the kind of QVariant and the stored form.
 */
#include "paramfields.h"

#include "commatext.h"
#include "ktconfig.h"
#include "ktdates.h"
#include "ktnumbers.h"

#include <QLocale>

#include <algorithm>

namespace tolmar {

namespace {

const QString kDecimals = QStringLiteral("decimals");

// Names match without regard to case and the scan stops at the first hit, so with duplicates the
// earliest entry is the one read and replaced.
int ParamIndex(const QList<QPair<QString, QString>> &params, const QString &name)
{
    for (int i = 0; i < params.size(); ++i) {
        if (params.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

ParamType ParamTypeOf(const QString &typeName)
{
    static const QList<QPair<QString, ParamType>> kTypes{
        {QStringLiteral("edit"), ParamType::Edit},         {QStringLiteral("date"), ParamType::Date},
        {QStringLiteral("number"), ParamType::Number},     {QStringLiteral("currency"), ParamType::Currency},
        {QStringLiteral("check"), ParamType::Check},       {QStringLiteral("rgroup"), ParamType::RGroup},
        {QStringLiteral("rxlookup"), ParamType::RXLookup},
    };
    // The comparison is case-sensitive, unlike parameter names: "Date" gives None.
    for (const auto &[name, type] : kTypes) {
        if (name == typeName)
            return type;
    }
    return ParamType::None;
}

QString ParamField::Param(const QString &paramName) const
{
    const int i = ParamIndex(params, paramName);
    return i < 0 ? QString() : params.at(i).second;
}

bool ParamField::HasParam(const QString &paramName) const
{
    return ParamIndex(params, paramName) >= 0;
}

void ParamField::SetParam(const QString &paramName, const QString &value)
{
    const int i = ParamIndex(params, paramName);
    if (i < 0)
        params.append({paramName, value});
    else
        params[i].second = value;
}

ParamField MakeParamField(const QString &name, const QString &caption, const QString &typeName, const QString &params,
                          const QString &help)
{
    ParamField field{name, caption, typeName, help, {}};
    for (const QString &pair : FromCommaText(params)) {
        // Only the first "=" splits the pair, so "items=a=b" gives the name "items" and the value
        // "a=b". A pair that starts with "=" is skipped too.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // A pair without "=" names nothing, as a settings line without "=" does.
        if (eq <= 0)
            continue;
        const QString paramName = pair.left(eq);
        if (!field.HasParam(paramName))
            field.params.append({paramName, pair.mid(eq + 1)});
    }
    // Param gives an empty text both for a missing entry and for "decimals=", so either one
    // becomes 2. Writing the default into the description lets NumberFormatOf work without knowing
    // the type.
    if (field.Type() == ParamType::Currency && field.Param(kDecimals).isEmpty())
        field.SetParam(kDecimals, QStringLiteral("2"));
    return field;
}

ParamNumberFormat NumberFormatOf(const ParamField &field)
{
    ParamNumberFormat format;
    // Text that is no whole number converts to 0, so a plain number field without the parameter
    // shows no decimals; "7" is cut to 4 and "-1" raised to 0.
    format.decimals = std::clamp(field.Param(kDecimals).trimmed().toInt(), 0, 4);
    format.unit = field.Param(QStringLiteral("moe"));
    format.displayFormat = MakeDisplayFormat(format.decimals, format.unit);
    return format;
}

QStringList RadioChoicesOf(const ParamField &field)
{
    return FromCommaText(field.Param(QStringLiteral("items")));
}

ParamRowGeometry LayoutParamRow(ParamType type, int rowWidth, int choiceCount, int naturalDateWidth,
                                int captionWidth)
{
    ParamRowGeometry g;
    g.captionWidth = captionWidth;
    g.separatorLeft = captionWidth;
    g.helpLeft = rowWidth - 25;
    g.editorLeft = g.separatorLeft + 4;
    // With a row 400 wide and a caption of 100, the help button starts at 375 and the editor at
    // 104 with a width of 269. It ends at 373, two pixels short of the button.
    g.editorWidth = rowWidth - 27 - g.separatorLeft - 4;
    if (type == ParamType::Date)
        g.editorWidth = naturalDateWidth;
    if (type == ParamType::RGroup) {
        // Each choice adds 15 pixels: three choices give a row 65 high and a caption 61 high.
        g.height = 15 * choiceCount + 20;
        g.editorTop = -3;
        g.captionHeight = g.height - 4;
    }
    return g;
}

QVariant LoadParamValue(const TKTConfig &values, const QString &key, ParamType type)
{
    switch (type) {
    case ParamType::Edit:
    case ParamType::RXLookup:
        return values.ReadString(key);
    case ParamType::Date: {
        const int day = values.ReadInteger(key);
        // Day 0 stands for no date, so it is caught before the conversion.
        return day == 0 ? QDate() : DayNumberToDate(day);
    }
    case ParamType::RGroup:
        return values.ReadInteger(key);
    case ParamType::Check:
        // As ReadBool answers, without writing "F" for a missing value: loading writes nothing.
        return values.ReadString(key) == QLatin1String("T");
    case ParamType::Number:
    case ParamType::Currency:
        return QVariant::fromValue(ReadMoneySetting(values, key));
    case ParamType::None:
        break;
    }
    return {};
}

void StoreParamValue(TKTConfig &values, const QString &key, ParamType type, const QVariant &value)
{
    switch (type) {
    case ParamType::Edit:
    case ParamType::RXLookup:
        values.WriteString(key, value.toString());
        break;
    case ParamType::Date:
        // A null or invalid date skips the write, so what the key held before stays.
        if (value.toDate().isValid())
            values.WriteDate(key, value.toDate());
        break;
    case ParamType::RGroup:
        values.WriteInteger(key, value.toInt());
        break;
    case ParamType::Check:
        values.WriteBool(key, value.toBool());
        break;
    case ParamType::Number:
    case ParamType::Currency:
        values.WriteString(key, MoneySettingText(value.value<Currency>(), QLocale::system().decimalPoint()));
        break;
    case ParamType::None:
        break;
    }
}

Currency ReadMoneySetting(const TKTConfig &values, const QString &key)
{
    bool ok = false;
    // The exact reading comes first so that plain amounts do not pass through a floating-point
    // value; ReadFloat is only the fallback.
    const Currency exact = Currency::fromString(values.ReadString(key), &ok);
    return ok ? exact : Currency(values.ReadFloat(key));
}

QString MoneySettingText(Currency value, const QString &decimalPoint)
{
    QString text = value.toString(); // four decimals and "."
    // The loop stops at the point, so zeros of the whole part survive: "12.5000" becomes "12.5",
    // and "100.0000" becomes "100." and then "100". The point is replaced last because both
    // trimming steps look for ".".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.replace(QLatin1Char('.'), decimalPoint);
}

} // namespace tolmar
