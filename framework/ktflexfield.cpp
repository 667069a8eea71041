/*
 * Shows one form row: captions, help and error buttons made on demand, and an editor built by the
 * factory registered under the row's class name. With a data source, DataChange loads the bound
 * field into the editor, while EditorChanged and EditorLeft write the editor's value back. Two
 * flags, m_loadingFromField and m_savingToField, stop each direction from setting off the other.
 * Setters that affect sizes or buttons end in Relayout, which takes every position from
 * LayoutFlexRow.
 */
#include "ktflexfield.h"

#include "datasource.h"
#include "ktconfig.h"
#include "ktflexform.h"
#include "prompter.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QToolTip>

namespace tolmar {

namespace {

constexpr int kBalloonMs = 5000;

// A label that answers clicks; the click is a UI entry point, so errors stop here.
class ClickLabel : public QLabel
{
public:
    explicit ClickLabel(QWidget *parent, std::function<void()> clicked)
        : QLabel(parent)
        , m_clicked(std::move(clicked))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLabel::mouseReleaseEvent(event);
        // Only a left button released inside the label counts, so the user can still cancel a
        // click by dragging away.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        try {
            m_clicked();
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        }
    }

private:
    std::function<void()> m_clicked;
};

// The buttons' 13-pixel pictures: a blue "?" for help, a red "!" for an error.
QIcon RowButtonIcon(bool help)
{
    QPixmap pixmap(11, 11);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(help ? QColor(0, 90, 200) : QColor(200, 20, 20));
    painter.drawEllipse(QRectF(0.5, 0.5, 10, 10));
    QFont font = painter.font();
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 11, 11), Qt::AlignCenter, help ? QStringLiteral("?") : QStringLiteral("!"));
    return QIcon(pixmap);
}

void Guarded(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    }
}

} // namespace

TKTFlexField::TKTFlexField(QWidget *parent)
    : QWidget(parent)
    , m_captionLabel(new ClickLabel(this, [this] { CaptionClicked(); }))
    , m_captionRightLabel(new ClickLabel(this, [this] {
        // Tested at the moment of the click, so the handler may be set or cleared after the row is
        // built.
        if (OnCaptionRightClick)
            OnCaptionRightClick(this);
    }))
{
    flexdetail::CountField(+1);
    resize(150, 25);
    m_captionLabel->setObjectName(QStringLiteral("caption"));
    m_captionLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_captionRightLabel->setObjectName(QStringLiteral("captionRight"));
    m_captionRightLabel->setAlignment(m_captionRightAlign);
    m_captionRightLabel->hide();
    Relayout();
}

TKTFlexField::~TKTFlexField()
{
    // The editor frees its control before the row's children go.
    m_editor.reset();
    flexdetail::CountField(-1);
}

void TKTFlexField::SetCaption(const QString &caption)
{
    m_caption = caption;
    m_captionLabel->setText(caption);
}

void TKTFlexField::SetCaptionRight(const QString &caption)
{
    m_captionRight = caption;
    m_captionRightLabel->setText(caption);
}

void TKTFlexField::SetCaptionRightWidth(int width)
{
    m_captionRightWidth = width;
    Relayout();
}

void TKTFlexField::SetCaptionRightAlign(Qt::Alignment align)
{
    m_captionRightAlign = align;
    m_captionRightLabel->setAlignment(align);
}

void TKTFlexField::SetCaptionWidth(int width)
{
    m_captionWidth = width;
    Relayout();
}

void TKTFlexField::SetHelpText(const QString &text)
{
    m_helpText = text;
    // The button is made with the first text that isn't empty. Once it exists, an empty text must
    // still get through to clear the old tooltip; Relayout then decides whether the button shows.
    if (!text.isEmpty() || m_helpButton)
        Button(m_helpButton, true)->setToolTip(text);
    Relayout();
}

void TKTFlexField::SetErrorText(const QString &text)
{
    m_errorText = text;
    if (!text.isEmpty() || m_errorButton)
        Button(m_errorButton, false)->setToolTip(text);
    Relayout();
}

void TKTFlexField::SetFieldClass(const QString &name)
{
    // Setting the same class again keeps the editor and what it holds. The comparison minds case
    // although the registry does not, so "edit" after "EDIT" builds a new editor.
    if (name == m_fieldClass)
        return;
    m_fieldClass = name;
    // The old editor goes before the lookup, so an unknown name leaves the row without one. That
    // is why the other methods test m_editor.
    m_editor.reset();
    const TKTFlexFieldFactory factory = FindFlexFieldClass(name);
    if (!factory) {
        // The problem is shown on the row instead of thrown, so the rest of the form can still be
        // built.
        SetErrorText(QStringLiteral("INTERNAL ERROR: CLASS \"") + name + QStringLiteral("\" NOT REGISTERED."));
        return;
    }
    m_editor = factory(this);
    if (QWidget *control = m_editor->GetControl()) {
        // setParent hides a widget, so show has to follow it.
        control->setParent(this);
        control->show();
    }
    // Hands over the values stored so far, so SetMisc may be called before the class is chosen.
    // They arrive before AfterCreate runs.
    for (int n = 1; n <= 4; ++n)
        SetMisc(n, m_misc.at(std::size_t(n - 1)));
    m_editor->AfterCreate();
    Relayout();
}

void TKTFlexField::SetFieldName(const QString &name)
{
    m_fieldName = name;
    setObjectName(name);
    DataChange();
}

void TKTFlexField::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (m_editor)
        m_editor->SetReadOnly(readOnly);
}

void TKTFlexField::SetControlMaxWidth(int width)
{
    m_controlMaxWidth = width;
    Relayout();
}

void TKTFlexField::SetLayoutType(TKTFlexLayoutType type)
{
    m_layoutType = type;
    Relayout();
}

void TKTFlexField::SetHasURL(bool hasURL)
{
    m_hasURL = hasURL;
    QFont font = m_captionLabel->font();
    font.setUnderline(hasURL);
    m_captionLabel->setFont(font);
    QPalette palette = m_captionLabel->palette();
    // Without a link the colour comes from the application's palette, which undoes an earlier
    // blue.
    palette.setColor(QPalette::WindowText, hasURL ? QColor(Qt::blue) : QApplication::palette().color(QPalette::WindowText));
    m_captionLabel->setPalette(palette);
    if (hasURL)
        m_captionLabel->setCursor(Qt::PointingHandCursor);
    else
        m_captionLabel->unsetCursor();
}

void TKTFlexField::SetDataSource(TDataSource *source)
{
    // Connections to the former source must go, or its signals would keep reloading this row from
    // the new one.
    for (const auto &c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    m_dataSource = source;
    if (source) {
        m_sourceConnections << connect(source, &TDataSource::DataChanged, this, [this](TField *field) {
            // A null field is taken as a change of the whole record and reloads the row; a change
            // to some other field is ignored.
            if (!field || field == BoundField())
                DataChange();
        });
        m_sourceConnections << connect(source, &TDataSource::StateChanged, this, [this] { DataChange(); });
    }
    DataChange();
}

void TKTFlexField::SetDataFieldSuffix(const QString &suffix)
{
    m_dataFieldSuffix = suffix;
    if (m_editor)
        m_editor->SetDataFieldSuffix(suffix);
    DataChange();
}

void TKTFlexField::SetMisc(int n, const QString &value)
{
    // Other numbers are ignored, which also means that the default case below can only be 4.
    if (n < 1 || n > 4)
        return;
    // Stored even without an editor, so that SetFieldClass can pass it on later.
    m_misc.at(std::size_t(n - 1)) = value;
    if (!m_editor)
        return;
    switch (n) {
    case 1: m_editor->SetMisc1(value); break;
    case 2: m_editor->SetMisc2(value); break;
    case 3: m_editor->SetMisc3(value); break;
    default: m_editor->SetMisc4(value); break;
    }
}

void TKTFlexField::SetCharset(int charset)
{
    m_charset = charset;
    if (m_editor)
        m_editor->SetCharset(charset);
}

TField *TKTFlexField::BoundField() const
{
    // Looked up on each call and not cached, so a new name, suffix or source takes effect at once.
    // Callers must expect null.
    return m_dataSource ? m_dataSource->FindField(DataFieldName()) : nullptr;
}

void TKTFlexField::LoadFromCFG(const QString &prefix, TKTConfig &settings)
{
    // The prefix is joined as it stands, so it must bring its own separator: "opts\" and a field
    // named "Name" give the key "opts\Name". A row without an editor is skipped.
    if (m_editor)
        m_editor->LoadFromCFG(prefix + m_fieldName, settings);
}

void TKTFlexField::SaveToCFG(const QString &prefix, TKTConfig &settings)
{
    if (m_editor)
        m_editor->SaveToCFG(prefix + m_fieldName, settings);
}

void TKTFlexField::EditorChanged()
{
    // The handler and the builder are told before the loading test, so they also hear of changes
    // that come from the data set.
    if (OnChange)
        OnChange(this);
    if (m_builder)
        m_builder->FieldChanged(m_fieldName, this);
    // Without the loading test, merely showing a record would put the data set into edit mode.
    if (m_loadingFromField || !m_editor)
        return;
    if (!BoundField())
        return;
    // Starting the edit announces the record again: the box must keep what is being typed.
    QScopedValueRollback<bool> saving(m_savingToField, true);
    // When the edit is refused, the typed text stays in the box and is not written to the field.
    // After a successful Edit the field is looked up again, not carried over from before.
    if (!m_dataSource->Edit())
        return;
    // The record holds the typed value at once, so a Post from anywhere finds it.
    if (TField *field = BoundField())
        m_editor->SaveToTField(*field);
}

void TKTFlexField::EditorEntered() {}

void TKTFlexField::EditorLeft()
{
    TField *field = BoundField();
    // Leaving the row writes only during an edit, so moving through the rows does not start one. A
    // bound field implies a data source, so m_dataSource needs no test of its own.
    if (!field || !m_editor || !m_dataSource->IsEditing())
        return;
    // The field may announce its new value while it is written; the flag makes DataChange ignore
    // that. The rollback restores the flag even when the save throws.
    QScopedValueRollback<bool> saving(m_savingToField, true);
    m_editor->SaveToTField(*field);
}

void TKTFlexField::DataChange()
{
    // Reloading during a save would set the box's text under the user's cursor.
    if (m_loadingFromField || m_savingToField || !m_editor)
        return;
    TField *field = BoundField();
    // Without a bound field the editor keeps its present content and is not cleared.
    if (!field)
        return;
    // The load may change the box, which runs Changed and then EditorChanged; there this flag ends
    // the chain before Edit is called.
    QScopedValueRollback<bool> loading(m_loadingFromField, true);
    m_editor->LoadFromTField(*field);
}

void TKTFlexField::ShowHelp()
{
    // Inside a form the text appears as a balloon at the button; a row used alone shows a message
    // box.
    if (m_builder)
        ShowBalloon(m_helpButton, m_helpText);
    else
        ShowMessage(m_helpText);
}

void TKTFlexField::ShowError()
{
    if (m_builder)
        ShowBalloon(m_errorButton, m_errorText);
    else
        ShowWarning(m_errorText);
}

void TKTFlexField::ShowBalloon(QToolButton *button, const QString &text)
{
    // The button doesn't exist until a text has been set.
    if (!button)
        return;
    // The balloon hangs from the middle of the button's lower edge: for a button of 13 by 13 that
    // is the point (6, 13), turned into screen coordinates.
    QToolTip::showText(button->mapToGlobal(QPoint(button->width() / 2, button->height())), text, button, QRect(),
                       kBalloonMs);
}

void TKTFlexField::CaptionClicked()
{
    if (m_hasURL && m_builder)
        m_builder->CaptionLinkClicked(m_fieldName);
}

// The pointer comes by reference, so the new button is stored in the caller's member and the next
// call finds it there.
QToolButton *TKTFlexField::Button(QPointer<QToolButton> &button, bool help)
{
    if (button)
        return button;
    button = new QToolButton(this);
    button->setObjectName(help ? QStringLiteral("helpButton") : QStringLiteral("errorButton"));
    button->setAutoRaise(true);
    // A click must not take the focus from the editor, as that would run EditorLeft.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(RowButtonIcon(help));
    button->setIconSize(QSize(11, 11));
    button->resize(13, 13);
    connect(button, &QToolButton::clicked, this, [this, help] { Guarded([this, help] { help ? ShowHelp() : ShowError(); }); });
    return button;
}

void TKTFlexField::Relayout()
{
    FlexRowMetrics metrics;
    metrics.type = m_layoutType;
    metrics.width = width();
    metrics.height = height();
    metrics.captionWidth = m_captionWidth;
    metrics.captionRightWidth = m_captionRightWidth;
    metrics.controlMaxWidth = m_controlMaxWidth;
    metrics.hasHelp = !m_helpText.isEmpty();
    metrics.hasError = !m_errorText.isEmpty();
    // The metrics hold everything the layout depends on, so a new property that affects positions
    // has to be added to them and its setter has to call Relayout.
    const FlexRowGeometry g = LayoutFlexRow(metrics);

    if (m_helpButton) {
        m_helpButton->setGeometry(g.help);
        m_helpButton->setVisible(g.helpVisible);
    }
    if (m_errorButton) {
        m_errorButton->setGeometry(g.error);
        m_errorButton->setVisible(g.errorVisible);
    }
    m_captionLabel->setGeometry(g.caption);
    // The layout type decides the side, so this replaces the alignment set in the constructor.
    m_captionLabel->setAlignment((g.captionLeftAligned ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop);
    m_captionRightLabel->setGeometry(g.captionRight);
    m_captionRightLabel->setVisible(g.captionRightVisible);
    if (m_editor) {
        // An editor class may have no control, and a control can be destroyed early, so it is
        // asked for on each pass.
        if (QWidget *control = m_editor->GetControl())
            control->setGeometry(g.editor);
    }
}

void TKTFlexField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Relayout moves only the row's children, so it does not cause another resize of the row
    // itself.
    Relayout();
}

} // namespace tolmar
