/*
 * Keeps the table of factories from which rows get their editors, counts the live editors, rows
 * and builders, and supplies the default behaviour that editor classes inherit. A class must be
 * registered before a row looks it up, as a failed lookup yields an empty function. The default
 * setters store nothing: apart from the string one, they compare the value with the matching
 * getter's answer, and a difference goes through Changed to the owning row. Settings live in a
 * private TKTConfig, except the MISC names, which are routed to the SetMisc methods.
 */
#include "ktflexclass.h"

#include "ktconfig.h"
#include "ktexception.h"
#include "ktflexfield.h"
#include "ktlog2.h"

#include <QList>

#include <atomic>
#include <utility>

namespace tolmar {

namespace {

struct Registration
{
    QString name;
    TKTFlexFieldFactory factory;
};

// The list is built on the first call, so it exists even for a registration made during static
// initialisation.
QList<Registration> &Registry()
{
    static QList<Registration> registry;
    return registry;
}

std::atomic<int> g_classes{0};
std::atomic<int> g_fields{0};
std::atomic<int> g_forms{0};

// The pointer leads into the list itself and an append may invalidate it, so callers use it at
// once and don't keep it.
const Registration *Find(const QString &name)
{
    for (const Registration &r : Registry()) {
        if (r.name.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    }
    return nullptr;
}

// "MISC" and one more character: the slots of the row's Misc1..Misc4 values.
bool IsMiscName(const QString &name)
{
    // The exact size keeps "MISC" and "MISC12" ordinary settings. The test minds case, so "misc1"
    // is an ordinary setting too.
    return name.size() == 5 && name.startsWith(QLatin1String("MISC"));
}

} // namespace

void RegisterFlexFieldClass(const QString &name, TKTFlexFieldFactory factory)
{
    // Tested before the append, so the first registration stays in force. "edit" after "EDIT"
    // counts as a duplicate.
    if (Find(name))
        throw Exception(QStringLiteral("Duplicate FlexHandler: ") + name);
    Registry().append({name, std::move(factory)});
    LogMain(QStringLiteral("KTFlexField: Field class \"") + name + QStringLiteral("\" registered."));
}

TKTFlexFieldFactory FindFlexFieldClass(const QString &name)
{
    const Registration *r = Find(name);
    // Hands out a copy of the function, which stays valid when the list grows later.
    return r ? r->factory : TKTFlexFieldFactory();
}

FlexInstanceCounts CurrentFlexInstanceCounts()
{
    return {g_classes.load(), g_fields.load(), g_forms.load()};
}

void ReportUnfreedFlexInstances()
{
    const FlexInstanceCounts counts = CurrentFlexInstanceCounts();
    const auto report = [](int count, const char *what) {
        if (count != 0)
            LogMain(QStringLiteral("KTFlexField: %1 %2 instances unfreed.").arg(count).arg(QLatin1String(what)));
    };
    report(counts.classes, "TKTFlexClass");
    report(counts.fields, "TKTFlexField");
    report(counts.forms, "TKTFlexForm");
}

namespace flexdetail {
void CountField(int delta)
{
    g_fields += delta;
}
void CountForm(int delta)
{
    g_forms += delta;
}
} // namespace flexdetail

TKTFlexClass::TKTFlexClass(TKTFlexField *owner)
    : m_owner(owner)
    , m_settings(std::make_unique<TKTConfig>())
{
    ++g_classes;
}

TKTFlexClass::~TKTFlexClass()
{
    --g_classes;
}

bool TKTFlexClass::GetAsBoolean()
{
    return false;
}

int64_t TKTFlexClass::GetAsInt64()
{
    return 0;
}

double TKTFlexClass::GetAsFloat()
{
    return 0;
}

QDateTime TKTFlexClass::GetAsDateTime()
{
    return {};
}

int32_t TKTFlexClass::GetAsInteger()
{
    return 0;
}

QString TKTFlexClass::GetAsString()
{
    return {};
}

QVariant TKTFlexClass::GetAsVariant()
{
    return {};
}

QVariant TKTFlexClass::GetValue()
{
    return GetAsVariant();
}

void TKTFlexClass::SetAsBoolean(bool value)
{
    // The getter is virtual, so a derived class is compared with its own value. With the base
    // getter, true reports a change and false does not.
    if (value != GetAsBoolean())
        Changed();
}

void TKTFlexClass::SetAsInt64(int64_t value)
{
    if (value != GetAsInt64())
        Changed();
}

void TKTFlexClass::SetAsFloat(double value)
{
    if (value != GetAsFloat())
        Changed();
}

void TKTFlexClass::SetAsDateTime(const QDateTime &value)
{
    if (value != GetAsDateTime())
        Changed();
}

void TKTFlexClass::SetAsInteger(int32_t value)
{
    if (value != GetAsInteger())
        Changed();
}

void TKTFlexClass::SetAsString(const QString &)
{
    // There is no comparison here: setting the same text again still reports a change.
    Changed();
}

void TKTFlexClass::SetAsVariant(const QVariant &value)
{
    if (value != GetAsVariant())
        Changed();
}

void TKTFlexClass::SetValue(const QVariant &value)
{
    // Goes through the virtual SetAsVariant, so a class that overrides only that one also handles
    // SetValue.
    SetAsVariant(value);
}

void TKTFlexClass::SetMisc1(const QString &) {}
void TKTFlexClass::SetMisc2(const QString &) {}
void TKTFlexClass::SetMisc3(const QString &) {}
void TKTFlexClass::SetMisc4(const QString &) {}

QWidget *TKTFlexClass::GetControl()
{
    return nullptr;
}

void TKTFlexClass::SetReadOnly(bool) {}
void TKTFlexClass::SetCharset(int) {}

void TKTFlexClass::NotImplemented(const char *operation) const
{
    // className is virtual, so the message names the derived class whose override is missing,
    // provided it overrides className as well.
    throw Exception(QStringLiteral("Not Implemented or wrongly inhnerited: ") + className() + QLatin1Char('.')
                    + QLatin1String(operation));
}

void TKTFlexClass::LoadFromCFG(const QString &, TKTConfig &)
{
    NotImplemented("LoadFromCFG");
}

void TKTFlexClass::SaveToCFG(const QString &, TKTConfig &)
{
    NotImplemented("SaveToCFG");
}

void TKTFlexClass::LoadFromTField(TField &)
{
    NotImplemented("LoadFromTField");
}

void TKTFlexClass::SaveToTField(TField &)
{
    NotImplemented("SaveToTField");
}

void TKTFlexClass::AfterCreate() {}

void TKTFlexClass::SetDataFieldSuffix(const QString &suffix)
{
    LogObject(this, QStringLiteral("SetDataFieldSuffix:") + m_dataFieldSuffix);
    m_dataFieldSuffix = suffix;
}

QString TKTFlexClass::GetSetting(const QString &name)
{
    // MISC values are handed to the editor and not kept in m_settings, so there is nothing to read
    // back.
    if (IsMiscName(name))
        return {};
    return m_settings->ReadString(name);
}

void TKTFlexClass::SetSetting(const QString &name, const QString &value)
{
    if (!IsMiscName(name)) {
        m_settings->WriteString(name, value);
        return;
    }
    // IsMiscName has made sure of five characters, so at(4) is in range. "MISC3" gives '3' and
    // calls SetMisc3; "MISC9" is dropped.
    switch (name.at(4).unicode()) {
    case '1': SetMisc1(value); break;
    case '2': SetMisc2(value); break;
    case '3': SetMisc3(value); break;
    case '4': SetMisc4(value); break;
    default: break; // the other MISC names have no slot
    }
}

void TKTFlexClass::Changed()
{
    // An editor made without an owner changes silently.
    if (m_owner)
        m_owner->EditorChanged();
}

void TKTFlexClass::ControlEntered()
{
    if (m_owner)
        m_owner->EditorEntered();
}

void TKTFlexClass::ControlLeft()
{
    if (m_owner)
        m_owner->EditorLeft();
}

} // namespace tolmar
