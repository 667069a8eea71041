#pragma once

#include "ktobject.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace tolmar {

class TField;
class TKTConfig;
class TKTFlexClass;
class TKTFlexField;

// Makes a new editor for the row that will hold it.
using TKTFlexFieldFactory = std::function<std::unique_ptr<TKTFlexClass>(TKTFlexField *owner)>;

// Adds an editor class under a name (compared without regard to case). A name already there
// raises "Duplicate FlexHandler: <name>".
void RegisterFlexFieldClass(const QString &name, TKTFlexFieldFactory factory);
// The factory of a name, or an empty function when none is registered.
TKTFlexFieldFactory FindFlexFieldClass(const QString &name);

// The editors, rows and builders alive now; the program's end reports any left.
struct FlexInstanceCounts
{
    int classes = 0;
    int fields = 0;
    int forms = 0;
};
FlexInstanceCounts CurrentFlexInstanceCounts();
// Writes one main-log line for each kind of object still alive. Called when the program ends.
void ReportUnfreedFlexInstances();

namespace flexdetail {
void CountField(int delta);
void CountForm(int delta);
} // namespace flexdetail

// The editor a flex row shows: a typed value, free-form settings, and the transfer of the value to
// and from settings and data set fields. The base does nothing with values; editor classes override
// what they support. Construction stands for Create: it makes the settings object.
class TKTFlexClass : public KTObject
{
public:
    explicit TKTFlexClass(TKTFlexField *owner);
    ~TKTFlexClass() override;
    TKTFlexClass(const TKTFlexClass &) = delete;
    TKTFlexClass &operator=(const TKTFlexClass &) = delete;

    QString className() const override { return QStringLiteral("TKTFlexClass"); }

    TKTFlexField *Owner() const { return m_owner; }
    const QString &DataFieldSuffix() const { return m_dataFieldSuffix; }
    TKTConfig &Settings() const { return *m_settings; }

    virtual bool GetAsBoolean();
    virtual int64_t GetAsInt64();
    virtual double GetAsFloat();
    // A null date-time stands for the zero date.
    virtual QDateTime GetAsDateTime();
    virtual int32_t GetAsInteger();
    virtual QString GetAsString();
    // Unassigned: an invalid QVariant.
    virtual QVariant GetAsVariant();
    virtual QVariant GetValue();
    virtual void SetAsBoolean(bool value);
    virtual void SetAsInt64(int64_t value);
    virtual void SetAsFloat(double value);
    virtual void SetAsDateTime(const QDateTime &value);
    virtual void SetAsInteger(int32_t value);
    virtual void SetAsString(const QString &value);
    virtual void SetAsVariant(const QVariant &value);
    virtual void SetValue(const QVariant &value);
    virtual void SetMisc1(const QString &value);
    virtual void SetMisc2(const QString &value);
    virtual void SetMisc3(const QString &value);
    virtual void SetMisc4(const QString &value);
    // The control placed in the row, or none.
    virtual QWidget *GetControl();
    virtual void SetReadOnly(bool readOnly);
    virtual void SetCharset(int charset);
    virtual void LoadFromCFG(const QString &key, TKTConfig &settings);
    virtual void SaveToCFG(const QString &key, TKTConfig &settings);
    virtual void LoadFromTField(TField &field);
    virtual void SaveToTField(TField &field);
    // Runs once the control is placed in its row.
    virtual void AfterCreate();
    virtual void SetDataFieldSuffix(const QString &suffix);
    virtual QString GetSetting(const QString &name);
    virtual void SetSetting(const QString &name, const QString &value);

    // Tells the owning row that the value changed.
    void Changed();

protected:
    // The control got or lost the focus: the row hears of it.
    void ControlEntered();
    void ControlLeft();

private:
    [[noreturn]] void NotImplemented(const char *operation) const;

    TKTFlexField *m_owner;
    QString m_dataFieldSuffix;
    std::unique_ptr<TKTConfig> m_settings;
};

} // namespace tolmar
