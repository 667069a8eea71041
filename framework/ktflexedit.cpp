/*
 * Implements a one-line text editor on a QLineEdit and registers it as "EDIT". The box's text is
 * the only copy of the value, so getters read it and loads and setters write it. Changes of the
 * text and of the focus are passed on to the owning row, whether they come from typing or from
 * code. The box can be destroyed before the editor, which is why it sits in a QPointer that is
 * tested before its text or properties are touched.
 */
#include "ktflexedit.h"

#include "field.h"
#include "ktconfig.h"
#include "ktgraphics.h"
#include "ktlog2.h"
#include "prompter.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>

namespace tolmar {

namespace {

// Passes a control's focus changes on; a child of the control.
class FocusWatcher : public QObject
{
public:
    FocusWatcher(QWidget *control, std::function<void()> entered, std::function<void()> left)
        : QObject(control)
        , m_entered(std::move(entered))
        , m_left(std::move(left))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            Guarded(m_entered);
        else if (event->type() == QEvent::FocusOut)
            Guarded(m_left);
        // The base answers false, so the control still handles the focus event itself.
        return QObject::eventFilter(watched, event);
    }

private:
    static void Guarded(const std::function<void()> &step)
    {
        // The steps lead into row code that may throw, and an exception must not pass through Qt's
        // event delivery.
        try {
            step();
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        }
    }

    std::function<void()> m_entered;
    std::function<void()> m_left;
};

} // namespace

QColor FlexReadOnlyColour()
{
    // Worked out on the first call and then kept, so that call needs a running QApplication and
    // later palette changes have no effect on it.
    static const QColor colour = ColorNumberToQColor(
        Lighten(QColorToColorNumber(QApplication::palette().color(QPalette::Button)), 5));
    return colour;
}

TKTFlexEDIT::TKTFlexEDIT(TKTFlexField *owner)
    : TKTFlexClass(owner)
    , m_box(new QLineEdit)
{
    m_box->setObjectName(QStringLiteral("flexEdit"));
    // The box is the connection's context object, so the connection ends with the box if that goes
    // first.
    QObject::connect(m_box, &QLineEdit::textChanged, m_box, [this] {
        try {
            LogObject(this, QStringLiteral("Changed"));
            Changed();
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        }
    });
    m_watcher = new FocusWatcher(m_box, [this] { ControlEntered(); }, [this] { ControlLeft(); });
}

TKTFlexEDIT::~TKTFlexEDIT()
{
    // The row may be the box's parent by now; the editor frees it all the same, without hearing
    // of the focus the box loses as it goes.
    if (m_box) {
        m_box->disconnect();
        delete m_watcher.data();
        delete m_box.data();
    }
}

int32_t TKTFlexEDIT::GetAsInteger()
{
    const QString text = GetAsString();
    int digits = 0;
    // isDigit also accepts digits of other scripts, hence the limit to ASCII. "12abc" gives 12,
    // "-5" gives 0 because the minus stops the scan at once, and "99999999999" overflows toInt and
    // gives 0.
    while (digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 128)
        ++digits;
    bool ok = false;
    const int32_t value = text.left(digits).toInt(&ok);
    return ok ? value : 0;
}

QString TKTFlexEDIT::GetAsString()
{
    return m_box ? m_box->text() : QString();
}

QVariant TKTFlexEDIT::GetAsVariant()
{
    return GetAsString();
}

QWidget *TKTFlexEDIT::GetControl()
{
    return m_box;
}

void TKTFlexEDIT::LoadFromCFG(const QString &key, TKTConfig &settings)
{
    if (m_box)
        m_box->setText(settings.ReadString(key));
}

void TKTFlexEDIT::LoadFromTField(TField &field)
{
    // When the text differs, setText fires textChanged and so reaches the row's EditorChanged,
    // which recognises a load from the field by its own flag.
    if (m_box)
        m_box->setText(field.AsString());
}

void TKTFlexEDIT::SaveToCFG(const QString &key, TKTConfig &settings)
{
    settings.WriteString(key, GetAsString());
}

void TKTFlexEDIT::SaveToTField(TField &field)
{
    field.SetAsString(GetAsString());
}

void TKTFlexEDIT::SetAsString(const QString &value)
{
    // The base call reports a change even for equal text. setText reports again when the text
    // differs, and only that second report finds the new value in the box.
    TKTFlexClass::SetAsString(value);
    if (m_box)
        m_box->setText(value);
}

void TKTFlexEDIT::SetCharset(int charset)
{
    TKTFlexClass::SetCharset(charset);
}

void TKTFlexEDIT::SetSetting(const QString &name, const QString &value)
{
    // The base stores the value first, so GetSetting can read it back even when it is no usable
    // length.
    TKTFlexClass::SetSetting(name, value);
    if (name.toUpper() != QLatin1String("MAXLENGTH") || !m_box)
        return;
    bool ok = false;
    const int length = value.toInt(&ok);
    // "0", "-3" and "abc" leave the present limit alone. QLineEdit cuts a text that is longer than
    // the new limit.
    if (ok && length > 0)
        m_box->setMaxLength(length);
}

void TKTFlexEDIT::SetReadOnly(bool readOnly)
{
    TKTFlexClass::SetReadOnly(readOnly);
    if (!m_box)
        return;
    m_box->setReadOnly(readOnly);
    QPalette palette = m_box->palette();
    palette.setColor(QPalette::Base, readOnly ? FlexReadOnlyColour() : QApplication::palette().color(QPalette::Base));
    m_box->setPalette(palette);
    // Out of the tab order, yet a click still selects text to copy.
    m_box->setFocusPolicy(readOnly ? Qt::ClickFocus : Qt::StrongFocus);
}

void RegisterStandardFlexClasses()
{
    // Registering a name twice throws, so this test is what lets later calls pass quietly.
    if (FindFlexFieldClass(QStringLiteral("EDIT")))
        return;
    RegisterFlexFieldClass(QStringLiteral("EDIT"), [](TKTFlexField *owner) -> std::unique_ptr<TKTFlexClass> {
        return std::make_unique<TKTFlexEDIT>(owner);
    });
}

} // namespace tolmar
