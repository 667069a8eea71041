#pragma once

#include "ktflexclass.h"

#include <QLineEdit>
#include <QPointer>

class QColor;

namespace tolmar {

// The "EDIT" editor class: a one-line text box. The box belongs to the editor and dies with it,
// even while the row is its parent.
class TKTFlexEDIT : public TKTFlexClass
{
public:
    explicit TKTFlexEDIT(TKTFlexField *owner);
    ~TKTFlexEDIT() override;

    QString className() const override { return QStringLiteral("TKTFlexEDIT"); }

    QLineEdit *Box() const { return m_box; }

    // The text's leading digits as a number, 0 when there are none.
    int32_t GetAsInteger() override;
    QString GetAsString() override;
    QVariant GetAsVariant() override;
    QWidget *GetControl() override;
    void LoadFromCFG(const QString &key, TKTConfig &settings) override;
    void LoadFromTField(TField &field) override;
    void SaveToCFG(const QString &key, TKTConfig &settings) override;
    void SaveToTField(TField &field) override;
    void SetAsString(const QString &value) override;
    void SetCharset(int charset) override;
    // "MAXLENGTH" (any case) with a number above 0 limits the text's length.
    void SetSetting(const QString &name, const QString &value) override;
    // Read-only: a lighter button-face background, and out of the tab order.
    void SetReadOnly(bool readOnly) override;

private:
    QPointer<QLineEdit> m_box;
    QPointer<QObject> m_watcher;
};

// The read-only background of flex editors: the button face lightened by 5.
QColor FlexReadOnlyColour();

// Registers the program's editor classes ("EDIT"). Called once at start-up; later calls do nothing.
void RegisterStandardFlexClasses();

} // namespace tolmar
