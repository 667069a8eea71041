#pragma once

#include "currency.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace tolmar {

class TDataSet;

// Field types, in the order the stored texts and the type names follow.
enum class TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
    ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference,
    ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid
};

enum class TFieldKind { Data, Calculated, Lookup };

// Types whose values have a fixed size (their definitions carry size 0).
bool IsFixedSizeType(TFieldType type);
bool IsStringType(TFieldType type);
// A value in the form the record buffer keeps for the type (QString, int, qint64, bool, double,
// Currency, QDate, QTime, QDateTime, QByteArray); null stays null.
QVariant CoerceToFieldType(TFieldType type, const QVariant &value);

struct TFieldDef
{
    QString name;
    TFieldType type = TFieldType::ftString;
    int size = 0;
    bool required = false;
    TFieldKind kind = TFieldKind::Data;
    QVariant defaultValue;      // given to new records
    // Lookup fields: the value of lookupResultField in lookupDataSet where lookupKeyFields equal
    // this dataset's keyFields.
    QStringList keyFields;
    TDataSet *lookupDataSet = nullptr;
    QStringList lookupKeyFields;
    QString lookupResultField;
};

// A text lookup field: `result` of the record of `source` whose `sourceKey` equals `keyField`.
TFieldDef LookupFieldDef(const QString &name, const QString &keyField, TDataSet *source, const QString &sourceKey,
                         const QString &result, int size);

// One column of a dataset's current record.
class TField
{
public:
    TField(TDataSet *dataSet, int index, TFieldDef def);

    const QString &FieldName() const { return m_def.name; }
    TFieldType DataType() const { return m_def.type; }
    TFieldKind FieldKind() const { return m_def.kind; }
    int Size() const { return m_def.size; }
    bool Required() const { return m_def.required; }
    int Index() const { return m_index; }
    const TFieldDef &Def() const { return m_def; }
    TDataSet *DataSet() const { return m_dataSet; }

    QVariant Value() const;
    // The value before the pending edit (the current value outside Edit).
    QVariant OldValue() const;
    bool IsNull() const;
    void SetValue(const QVariant &value);
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;

    void SetAsString(const QString &v) { SetValue(v); }
    void SetAsInteger(int32_t v) { SetValue(v); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsCurrency(Currency v) { SetValue(QVariant::fromValue(v)); }
    void SetAsBoolean(bool v) { SetValue(v); }
    void SetAsDate(const QDate &v) { SetValue(v); }
    void SetAsDateTime(const QDateTime &v) { SetValue(v); }

    // Runs after the field's value was set by code or by a bound control.
    std::function<void(TField &)> OnChange;

private:
    TDataSet *m_dataSet;
    int m_index;
    TFieldDef m_def;
};

} // namespace tolmar
