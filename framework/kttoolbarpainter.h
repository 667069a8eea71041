#pragma once

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <cstdint>

class QToolBar;
class QToolButton;
class QPainter;

namespace tolmar {

// --- The sums behind the drawing (kept apart so they can be checked without painting) ---------

// Where a button's picture goes: centred, each half rounded toward zero.
QPoint ToolbarImagePos(const QRect &button, const QSize &image);

// The outline of a highlighted button: from (left, top + 1) to (left + width, top + height - 2),
// the end excluded, as the pixels it covers.
QRect ToolbarButtonFrame(const QRect &button);

// The state of a button when it is drawn.
struct ToolbarButtonState
{
    bool hot = false;      // under the mouse
    bool selected = false; // pressed
    bool focused = false;
};

// Pen and brush of a highlighted button. Hot sets border pen and fill brush, pressed the border pen
// and the fill darkened by 20, focus a red pen; the later rule wins for what it sets. No frame is
// drawn when none applies; a brush that no rule sets stays the button face.
struct ToolbarButtonLook
{
    bool framed = false;
    int32_t pen = 0;
    int32_t brush = 0;
};
ToolbarButtonLook ToolbarButtonColours(const ToolbarButtonState &state, int32_t borderColour, int32_t fillColour);

// The two ends of the banded background: button face lightened by 20 to button face darkened by 10.
struct ToolbarBands
{
    int32_t from = 0;
    int32_t to = 0;
};
ToolbarBands ToolbarBackgroundBands();
inline constexpr int kToolbarBandCount = 20;

// --- The painter ---------------------------------------------------------------------------------

// Draws one toolbar at a time: a banded background and its buttons as centred pictures with a
// rounded frame while hot, pressed or focused. It watches the bar and its buttons through an event
// filter and replaces their own painting.
class TKTToolbarPainter : public QObject
{
    Q_OBJECT
public:
    static constexpr int32_t kDefaultBorderColour = 0x6A240A; // #0A246A
    static constexpr int32_t kDefaultFillColour = 0xD2BDB6;   // #B6BDD2

    explicit TKTToolbarPainter(QObject *parent = nullptr);
    ~TKTToolbarPainter() override;

    // Leaves the previous bar to its own painting, then paints the given one (none: paints nothing).
    void Attach(QToolBar *toolbar);
    QToolBar *Toolbar() const;

    int32_t BorderColour() const { return m_borderColour; }
    void SetBorderColour(int32_t colour) { m_borderColour = colour; }
    int32_t FillColour() const { return m_fillColour; }
    void SetFillColour(int32_t colour) { m_fillColour = colour; }
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat) { m_flat = flat; }
    // Drawn at the right end of the background.
    const QPixmap &Picture() const { return m_picture; }
    void SetPicture(const QPixmap &picture) { m_picture = picture; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Watch(QObject *child);
    void PaintBackground(QToolBar *toolbar);
    void PaintButton(QToolButton *button);

    // The bar, and a guard that tells whether it still lives (kept as QObject: events reach the
    // filter while the bar is being destroyed, when it is no longer a QToolBar).
    QToolBar *m_toolbar = nullptr;
    QPointer<QObject> m_alive;
    int32_t m_borderColour = kDefaultBorderColour;
    int32_t m_fillColour = kDefaultFillColour;
    bool m_flat = false;
    QPixmap m_picture;
};

} // namespace tolmar
