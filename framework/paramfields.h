#pragma once

#include "currency.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tolmar {

class TKTConfig;

// The kinds of value a parameter dialog asks for, by the type names its callers write.
enum class ParamType { Edit, Date, Number, Currency, Check, RGroup, RXLookup, None };

// "edit", "date", "number", "currency", "check", "rgroup", "rxlookup"; any other name has no editor.
ParamType ParamTypeOf(const QString &typeName);

// One field a caller describes: its value lives under the dialog's key prefix + name.
struct ParamField
{
    QString name;
    QString caption;
    QString typeName;
    QString help;
    // The type's parameters in the order given; the first of a name counts.
    QList<QPair<QString, QString>> params;

    ParamType Type() const { return ParamTypeOf(typeName); }
    QString Param(const QString &paramName) const;
    bool HasParam(const QString &paramName) const;
    // Replaces the first parameter of that name, or appends it.
    void SetParam(const QString &paramName, const QString &value);
};

// A description from the caller's words: parameters is a comma text of name=value pairs (maybe
// empty). Money shows two decimals unless told otherwise, and the description says so.
ParamField MakeParamField(const QString &name, const QString &caption, const QString &typeName, const QString &params,
                          const QString &help);

// How "number" and "currency" show their value. Money is kept to four decimals, so more are not
// offered.
struct ParamNumberFormat
{
    int decimals = 0;
    QString unit;          // shown after the number, after a blank
    QString displayFormat; // the grid mask of the same format
};
ParamNumberFormat NumberFormatOf(const ParamField &field);

// The choices of an "rgroup" ("items").
QStringList RadioChoicesOf(const ParamField &field);

// Geometry of the rows, in pixels.
inline constexpr int kParamCaptionWidth = 100;
inline constexpr int kParamRowHeight = 30;
// Rows are this much narrower than the scroll box that holds them.
inline constexpr int kParamRowMargin = 20;
inline constexpr int kParamClientWidth = 420;
inline constexpr int kParamClientHeight = 405;

struct ParamRowGeometry
{
    int height = kParamRowHeight;
    // The row's panel keeps a border of 2 pixels around what it aligns: the caption.
    int captionLeft = 2;
    int captionTop = 2;
    int captionWidth = kParamCaptionWidth;
    int captionHeight = kParamRowHeight - 4;
    int separatorLeft = kParamCaptionWidth;
    int helpLeft = 0;   // the help button's left edge
    int helpTop = 2;
    int editorLeft = 0;
    int editorTop = 3;
    int editorWidth = 0; // for a date: its natural width
};

// Where the parts of a row go in a row `rowWidth` wide; a radio group's row grows with its
// choices, and the group sits above the row's top. The caption column is `captionWidth` wide
// (wider than the usual 100 pixels only when a caption needs it).
ParamRowGeometry LayoutParamRow(ParamType type, int rowWidth, int choiceCount, int naturalDateWidth,
                                int captionWidth = kParamCaptionWidth);

// A field's value in the settings object, as its editor takes it: text ("edit", "rxlookup"), a date
// (null for day 0: no date), a choice index, a Boolean, money. Other types give nothing. Reading
// never writes.
QVariant LoadParamValue(const TKTConfig &values, const QString &key, ParamType type);
// The reverse; a null date writes nothing, as does a type without an editor.
void StoreParamValue(TKTConfig &values, const QString &key, ParamType type, const QVariant &value);

// Money in a settings value: the text exactly when it is a plain number ("12,5" or "12.5"), else the
// settings object's lenient reading of a real.
Currency ReadMoneySetting(const TKTConfig &values, const QString &key);
// Written as the settings object writes reals: the user's decimal separator, no trailing zeros.
QString MoneySettingText(Currency value, const QString &decimalPoint);

} // namespace tolmar
