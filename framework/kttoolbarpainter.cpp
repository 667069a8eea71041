/*
 * Paints a toolbar and its tool buttons in place of Qt's own drawing. Attach() installs the
 * painter as event filter on the bar and its direct button children; eventFilter() then turns
 * their paint events into PaintBackground() or PaintButton() and keeps them from the widget.
 * Buttons added later are picked up through the bar's child events. The free functions do the
 * geometry and colour sums for both. m_toolbar may be used only while its guard m_alive is set.
 */
#include "kttoolbarpainter.h"

#include "ktgraphics.h"
#include "ktlog2.h"
#include "prompter.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QToolBar>
#include <QToolButton>

namespace tolmar {

// Each size is halved before subtracting, which can differ from halving the difference: a button
// 24 wide and a picture 17 wide give 12 - 8 = 4, not 7 / 2 = 3. A picture larger than the button
// gets a negative offset and starts outside it.
QPoint ToolbarImagePos(const QRect &button, const QSize &image)
{
    // C++ division truncates toward zero, as the halves must.
    return {button.left() + (button.width() / 2 - image.width() / 2),
            button.top() + (button.height() / 2 - image.height() / 2)};
}

// A 23 x 22 button at (0, 0) gives top 1 and bottom 20, so height 19: rows 1 to 19 are covered,
// with one row free above and two below.
QRect ToolbarButtonFrame(const QRect &button)
{
    const int left = button.left();
    const int top = button.top() + 1;
    const int right = button.left() + button.width();     // excluded
    const int bottom = button.top() + button.height() - 2; // excluded
    return {left, top, right - left, bottom - top};
}

ToolbarButtonLook ToolbarButtonColours(const ToolbarButtonState &state, int32_t borderColour, int32_t fillColour)
{
    ToolbarButtonLook look;
    look.pen = clBlack;
    look.brush = ColorToRGB(clBtnFace);
    if (state.hot) {
        look.pen = borderColour;
        look.brush = fillColour;
    }
    if (state.selected) {
        look.pen = borderColour;
        look.brush = Darken(fillColour, 20);
    }
    if (state.focused)
        look.pen = clRed;
    look.framed = state.hot || state.selected || state.focused;
    return look;
}

ToolbarBands ToolbarBackgroundBands()
{
    return {Lighten(clBtnFace, 20), Darken(clBtnFace, 10)};
}

TKTToolbarPainter::TKTToolbarPainter(QObject *parent)
    : QObject(parent)
{
}

TKTToolbarPainter::~TKTToolbarPainter()
{
    LogObject(this, QStringLiteral("Destroy:..."));
    // The filter goes with this object. The bar is not touched: the painter may be its child and
    // be freed while the bar itself is half destroyed.
    m_picture = QPixmap();
    LogObject(this, QStringLiteral("Destroy: OK"));
}

// m_toolbar keeps its old value when the bar dies; the guard turns that into null here.
QToolBar *TKTToolbarPainter::Toolbar() const
{
    return m_alive ? m_toolbar : nullptr;
}

void TKTToolbarPainter::Attach(QToolBar *toolbar)
{
    // A bar that has died needs no release, as Toolbar() answers null for it. Attaching the same
    // bar again releases it first and then installs everything afresh.
    if (QToolBar *previous = Toolbar()) {
        LogObject(previous, QStringLiteral("<-releasing events"));
        previous->removeEventFilter(this);
        for (QToolButton *button : previous->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
            button->removeEventFilter(this);
            button->update();
        }
        previous->update();
    }
    m_toolbar = toolbar;
    m_alive = toolbar;
    if (!toolbar)
        return;
    toolbar->installEventFilter(this);
    for (QToolButton *button : toolbar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        Watch(button);
    toolbar->update();
}

void TKTToolbarPainter::Watch(QObject *child)
{
    // A button is announced (ChildAdded) before it is fully built; it is caught again when polished.
    if (auto *button = qobject_cast<QToolButton *>(child)) {
        // A button can come here several times, when attached, added and polished; it still ends
        // up with one registration.
        button->removeEventFilter(this);
        button->installEventFilter(this);
        button->update();
    }
}

bool TKTToolbarPainter::eventFilter(QObject *watched, QEvent *event)
{
    try {
        // Compared as QObject: the bar may be half destroyed when its last events arrive.
        const QObject *bar = m_alive.data();
        if (!bar)
            return false;
        if (watched == bar) {
            switch (event->type()) {
            case QEvent::Paint:
                PaintBackground(m_toolbar);
                return true;
            case QEvent::Resize:
                // The bands and the picture at the right end depend on the whole width, so a newly
                // exposed strip alone would not be enough.
                m_toolbar->update();
                break;
            case QEvent::ChildAdded:
            case QEvent::ChildPolished:
                // Qt delivers both event types as QChildEvent, so the cast holds.
                Watch(static_cast<QChildEvent *>(event)->child());
                break;
            default:
                break;
            }
            return false;
        }
        // A button moved to another parent still carries the filter; the parent test leaves its
        // painting to the button itself.
        if (event->type() == QEvent::Paint && watched->parent() == bar) {
            if (auto *button = qobject_cast<QToolButton *>(watched)) {
                PaintButton(button);
                return true;
            }
        }
    } catch (const std::exception &e) {
        // No exception may pass back through Qt's event dispatch. After a failure the answer is
        // false, so the widget handles the event itself.
        HandleApplicationError(e);
    }
    return false;
}

void TKTToolbarPainter::PaintBackground(QToolBar *toolbar)
{
    QPainter painter(toolbar);
    const QRect area = toolbar->rect();
    if (m_flat) {
        painter.setPen(Qt::black);
        painter.setBrush(ColorNumberToQColor(clBtnFace));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    } else {
        const ToolbarBands bands = ToolbarBackgroundBands();
        GradientFill(painter, area, bands.from, 0, kToolbarBandCount, 0, bands.to);
    }
    // right() is the last pixel inside, hence the + 1: in an area of 200 starting at 0, a picture
    // 16 wide begins at 199 + 1 - 16 = 184.
    if (!m_picture.isNull())
        painter.drawPixmap(area.right() + 1 - m_picture.width(), area.top(), m_picture);

    // The handle is the one part of the bar's own drawing that is kept.
    if (toolbar->isMovable()) {
        QStyleOptionToolBar option;
        option.initFrom(toolbar);
        option.features = QStyleOptionToolBar::Movable;
        option.state |= toolbar->orientation() == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None;
        option.rect = toolbar->style()->subElementRect(QStyle::SE_ToolBarHandle, &option, toolbar);
        if (option.rect.isValid())
            toolbar->style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &option, &painter, toolbar);
    }
}

void TKTToolbarPainter::PaintButton(QToolButton *button)
{
    QPainter painter(button);
    const QRect area = button->rect();
    ToolbarButtonState state;
    state.hot = button->underMouse();
    state.selected = button->isDown() || button->isChecked();
    state.focused = button->hasFocus();
    const ToolbarButtonLook look = ToolbarButtonColours(state, m_borderColour, m_fillColour);
    if (look.framed) {
        painter.setPen(ColorNumberToQColor(look.pen));
        painter.setBrush(ColorNumberToQColor(look.brush));
        // Qt's outline covers one pixel more to the right and below than the rectangle's size.
        painter.drawRoundedRect(ToolbarButtonFrame(area).adjusted(0, 0, -1, -1), 2, 2);
    }
    const QSize imageSize = m_toolbar->iconSize(); // called only while the bar lives
    const QPixmap image =
        button->icon().pixmap(imageSize, button->isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (!image.isNull()) {
        // The icon may supply a smaller picture than asked for, or one with more device pixels.
        // Centring needs its logical size: 48 pixels at ratio 2 count as 24.
        const QSize drawn = image.deviceIndependentSize().toSize();
        painter.drawPixmap(ToolbarImagePos(area, drawn), image);
    }
}

} // namespace tolmar
