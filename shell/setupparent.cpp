/*
 * Provides a settings dialog whose pages and controls are added through AddPage() and Bind(), and
 * moves values between those controls and a TKTConfig. Each binding joins a control, a key and a
 * kind, and the kind alone selects the cast and the read or write call. LoadControls() has to run
 * after the Bind() calls and before OK is chosen, since OK writes every bound control back, loaded
 * or not. Cancel closes the window without writing. OK and font panel clicks run through
 * Guarded(), which hands their exceptions to the application's error handler.
 */
#include "setupparent.h"

#include "ktconfig.h"
#include "ktgraphics.h"
#include "prompter.h"
#include "setuplogic.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// The panel's font when the setting holds none (the printed lines' own default).
QFont DefaultPanelFont()
{
    return QFont(QStringLiteral("Arial"), 8);
}

} // namespace

// --- font panel ------------------------------------------------------------------------------------

SetupFontPanel::SetupFontPanel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAlignment(Qt::AlignCenter);
    setMinimumHeight(40);
    setCursor(Qt::PointingHandCursor);
    // A label does not paint its own background by default; without this the white set in
    // SetFontAndColour() would not show.
    setAutoFillBackground(true);
    SetFontAndColour(DefaultPanelFont(), 0);
}

void SetupFontPanel::SetFontAndColour(const QFont &font, int32_t colour)
{
    setFont(font);
    // The number is kept beside the palette so that saving writes the same colour number back,
    // with no conversion from QColor.
    m_colour = colour;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColorNumberToQColor(colour));
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void SetupFontPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Acts like a button: releasing the mouse outside the panel cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

// --- radio group -----------------------------------------------------------------------------------

SetupRadioGroup::SetupRadioGroup(const QString &title, const QStringList &items, QWidget *parent)
    : QGroupBox(title, parent), m_buttons(new QButtonGroup(this))
{
    auto *layout = new QVBoxLayout(this);
    // A button's id is its position in the list, and that number is what the setting holds.
    // Reordering the items would change the meaning of settings already stored.
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        m_buttons->addButton(button, i);
        layout->addWidget(button);
    }
    // idClicked comes from a click, not from setChecked(), so SetItemIndex() has to set m_index
    // itself and does not emit Clicked.
    connect(m_buttons, &QButtonGroup::idClicked, this, [this](int id) {
        m_index = id;
        emit Clicked(id);
    });
}

// m_index takes the number even when no button has it: 7 in a group of four items shows nothing
// chosen, yet m_index is 7.
void SetupRadioGroup::SetItemIndex(int index)
{
    m_index = index;
    if (QAbstractButton *button = m_buttons->button(index)) {
        button->setChecked(true);
        return;
    }
    // No item for it: none is shown chosen.
    m_buttons->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is off
    // during this loop and restored after it.
    for (QAbstractButton *b : m_buttons->buttons())
        b->setChecked(false);
    m_buttons->setExclusive(true);
}

QAbstractButton *SetupRadioGroup::Item(int index) const
{
    return m_buttons->button(index);
}

// --- the window ------------------------------------------------------------------------------------

TSetupParent::TSetupParent(TKTConfig &settings, std::function<void()> saveFile, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_saveFile(std::move(saveFile)), m_pages(new QTabWidget(this)),
      m_ok(new QPushButton(QStringLiteral("&Ok"), this)), m_cancel(new QPushButton(QStringLiteral("&Cancelar"), this))
{
    // The font dialog sits behind a replaceable function. Its contract is to change the font only
    // when it returns true; on cancel the font stays as passed in.
    chooseFont = [](QFont &font, QWidget *parentWidget) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, parentWidget);
        if (ok)
            font = chosen;
        return ok;
    };
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image1"));
    // Read once, at construction: a window icon set later does not change this image.
    const QIcon windowIconOrApp = windowIcon().isNull() ? QApplication::windowIcon() : windowIcon();
    icon->setPixmap(windowIconOrApp.pixmap(32, 32));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(icon);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, [this] { Guarded([this] { OkClick(); }); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TSetupParent::~TSetupParent() = default;

// The tab widget owns the page; the caller fills the returned layout with the page's controls.
QVBoxLayout *TSetupParent::AddPage(const QString &caption, const QString &objectName)
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(objectName);
    auto *layout = new QVBoxLayout(page);
    m_pages->addTab(page, caption);
    return layout;
}

// The binding holds a plain pointer and does not own the control, so the control must live for as
// long as values are loaded or saved. Nothing checks the kind against the widget: a control bound
// as Font must really be a SetupFontPanel, because the casts here and in LoadControls() and
// SaveControls() are static.
void TSetupParent::Bind(QWidget *control, const QString &key, SetupKind kind)
{
    m_bindings.push_back({control, key, kind});
    if (kind == SetupKind::Font) {
        auto *panel = static_cast<SetupFontPanel *>(control);
        connect(panel, &SetupFontPanel::Clicked, this, [this, panel] { Guarded([this, panel] { ChooseFont(panel); }); });
    }
}

QWidget *TSetupParent::ControlFor(const QString &key) const
{
    // The first binding wins when a key is bound twice. Loading fills both controls, and saving
    // writes both in binding order, so there the last one decides.
    for (const SetupBinding &b : m_bindings)
        if (b.key == key)
            return b.control;
    return nullptr;
}

void TSetupParent::LoadControls()
{
    for (const SetupBinding &b : m_bindings) {
        switch (b.kind) {
        case SetupKind::Check:
            static_cast<QCheckBox *>(b.control)->setChecked(m_settings.ReadBool(b.key));
            break;
        case SetupKind::Font: {
            auto *panel = static_cast<SetupFontPanel *>(b.control);
            // The panel's present font and colour are the starting values handed to TextToFont().
            QFont font = panel->font();
            int32_t colour = panel->Colour();
            // Any other text leaves the panel's font as it is.
            if (TextToFont(font, colour, m_settings.ReadString(b.key)))
                panel->SetFontAndColour(font, colour);
            break;
        }
        case SetupKind::Edit:
            static_cast<QLineEdit *>(b.control)->setText(m_settings.ReadString(b.key));
            break;
        case SetupKind::Memo:
            static_cast<QPlainTextEdit *>(b.control)
                ->setPlainText(SettingToMemoLines(m_settings.ReadString(b.key)).join(QLatin1Char('\n')));
            break;
        case SetupKind::Radio:
            static_cast<SetupRadioGroup *>(b.control)->SetItemIndex(m_settings.ReadInteger(b.key));
            break;
        }
    }
}

// Writes each bound key in binding order, changed or not. The kinds mirror LoadControls(), so a
// new kind needs a case in both.
void TSetupParent::SaveControls()
{
    for (const SetupBinding &b : m_bindings) {
        switch (b.kind) {
        case SetupKind::Check:
            m_settings.WriteBool(b.key, static_cast<QCheckBox *>(b.control)->isChecked());
            break;
        case SetupKind::Font: {
            const auto *panel = static_cast<SetupFontPanel *>(b.control);
            m_settings.WriteString(b.key, FontToText(panel->font(), panel->Colour()));
            break;
        }
        case SetupKind::Edit:
            m_settings.WriteString(b.key, static_cast<QLineEdit *>(b.control)->text());
            break;
        case SetupKind::Memo:
            // toPlainText() separates lines with a line feed, the same character LoadControls()
            // joins them with, so the lines "a" and "b" come back as the same two lines.
            m_settings.WriteString(b.key, MemoLinesToSetting(static_cast<QPlainTextEdit *>(b.control)->toPlainText()));
            break;
        case SetupKind::Radio:
            m_settings.WriteInteger(b.key, static_cast<SetupRadioGroup *>(b.control)->ItemIndex());
            break;
        }
    }
}

// The order matters: the controls go into the settings first, then the settings are saved, and
// only then does the window close. An exception from either step skips accept(), so the window
// stays open after the error is reported. Without a save function the values only reach the
// settings object.
void TSetupParent::OkClick()
{
    SaveControls();
    if (m_saveFile)
        m_saveFile();
    accept();
}

void TSetupParent::ChooseFont(SetupFontPanel *panel)
{
    // Works on a copy, so a cancelled choice leaves the panel untouched. The chooser deals with
    // the font only, hence the panel's own colour is passed back in.
    QFont font = panel->font();
    if (chooseFont && chooseFont(font, this))
        panel->SetFontAndColour(font, panel->Colour());
}

void TSetupParent::Guarded(const std::function<void()> &handler)
{
    // Exceptions must not leave a slot and pass through Qt's event loop. Only those derived from
    // std::exception are handled here.
    try {
        handler();
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    }
}

} // namespace tolmar
