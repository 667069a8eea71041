/*
 * Draws a frame with grips around a sibling widget and turns mouse drags into changes of that
 * widget's geometry. Attach sets the target and lays the frame over it. A press records the
 * dragged edges, the mouse position and the target's geometry; each move computes the new geometry
 * from those, applies it, realigns the frame and emits TargetChanged. Release or Detach ends the
 * drag.
 */
#include "resizehandleframe.h"

#include <QMouseEvent>
#include <QPainter>

namespace tolmar {

ResizeHandleFrame::ResizeHandleFrame(QWidget *parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is down, and the cursor could not
    // change on hover.
    setMouseTracking(true);
    hide();
}

void ResizeHandleFrame::Attach(QWidget *target)
{
    m_target = target;
    FollowTarget();
    show();
    raise();
}

void ResizeHandleFrame::Detach()
{
    m_target = nullptr;
    m_dragEdges = None;
    hide();
}

void ResizeHandleFrame::FollowTarget()
{
    // The frame extends one grip beyond the target on each side: a target at (20, 20) of 100 x 50
    // gives a frame at (14, 14) of 112 x 62.
    if (m_target)
        setGeometry(m_target->geometry().adjusted(-kGrip, -kGrip, kGrip, kGrip));
}

QList<QPair<QRect, int>> ResizeHandleFrame::Grips() const
{
    const int w = width();
    const int h = height();
    const int midX = (w - kGrip) / 2;
    const int midY = (h - kGrip) / 2;
    const int right = w - kGrip;
    const int bottom = h - kGrip;
    return {
        {QRect(0, 0, kGrip, kGrip), Left | Top},          {QRect(midX, 0, kGrip, kGrip), Top},
        {QRect(right, 0, kGrip, kGrip), Right | Top},     {QRect(right, midY, kGrip, kGrip), Right},
        {QRect(right, bottom, kGrip, kGrip), Right | Bottom}, {QRect(midX, bottom, kGrip, kGrip), Bottom},
        {QRect(0, bottom, kGrip, kGrip), Left | Bottom},  {QRect(0, midY, kGrip, kGrip), Left},
    };
}

int ResizeHandleFrame::EdgesAt(const QPoint &pos) const
{
    // On a very small target the grips can overlap, and then the first match in the list wins.
    for (const auto &grip : Grips())
        if (grip.first.contains(pos))
            return grip.second;
    // The inner area equals the target's own area. The border strip between two grips belongs to
    // neither and yields None.
    return rect().adjusted(kGrip, kGrip, -kGrip, -kGrip).contains(pos) ? int(Move) : int(None);
}

void ResizeHandleFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(Qt::darkGray, 1, Qt::DotLine));
    p.drawRect(rect().adjusted(kGrip / 2, kGrip / 2, -kGrip / 2 - 1, -kGrip / 2 - 1));
    p.setPen(Qt::black);
    for (const auto &grip : Grips())
        p.fillRect(grip.first, Qt::black);
}

void ResizeHandleFrame::mousePressEvent(QMouseEvent *event)
{
    if (!m_target || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragEdges = EdgesAt(event->position().toPoint());
    // Parent coordinates are needed because the frame itself moves during the drag, which shifts
    // its local coordinates under a still mouse.
    m_pressPos = mapToParent(event->position().toPoint());
    m_pressGeometry = m_target->geometry();
}

void ResizeHandleFrame::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!m_target || m_dragEdges == None) {
        const int edges = EdgesAt(pos);
        if (edges == Move)
            setCursor(Qt::SizeAllCursor);
        else if (edges == (Left | Top) || edges == (Right | Bottom))
            setCursor(Qt::SizeFDiagCursor);
        else if (edges == (Right | Top) || edges == (Left | Bottom))
            setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Left | Right))
            setCursor(Qt::SizeHorCursor);
        else if (edges & (Top | Bottom))
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        return;
    }
    // The offset is measured from the press, not from the previous event, so clamped steps do not
    // add up to a drift.
    const QPoint delta = mapToParent(pos) - m_pressPos;
    QRect g = m_pressGeometry;
    if (m_dragEdges == Move) {
        g.translate(delta);
    } else {
        // The opposite edge stays fixed and limits the dragged one. With left 20 and right 119, a
        // drag of 200 to the right stops at left 115 instead of turning the rectangle inside out.
        if (m_dragEdges & Left)
            g.setLeft(std::min(g.left() + delta.x(), g.right() - kMinimumSize));
        if (m_dragEdges & Right)
            g.setRight(std::max(g.right() + delta.x(), g.left() + kMinimumSize));
        if (m_dragEdges & Top)
            g.setTop(std::min(g.top() + delta.y(), g.bottom() - kMinimumSize));
        if (m_dragEdges & Bottom)
            g.setBottom(std::max(g.bottom() + delta.y(), g.top() + kMinimumSize));
    }
    m_target->setGeometry(g);
    // This reads the geometry back from the target, so the frame also fits when the widget's own
    // size limits changed the request.
    FollowTarget();
    emit TargetChanged(m_target);
}

void ResizeHandleFrame::mouseReleaseEvent(QMouseEvent *)
{
    m_dragEdges = None;
}

} // namespace tolmar
