#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace tolmar {

// A frame of eight grips laid over one widget of the same parent: dragging a grip resizes the
// widget, dragging inside the frame moves it. It can be attached to one widget at a time.
class ResizeHandleFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGrip = 6;      // grip size in pixels
    static constexpr int kMinimumSize = 4;

    explicit ResizeHandleFrame(QWidget *parent);

    void Attach(QWidget *target);
    void Detach();
    QWidget *Target() const { return m_target; }

signals:
    // The attached widget was moved or resized by the user.
    void TargetChanged(QWidget *target);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum Edge { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, Move = 16 };
    // The grips' rectangles in the frame's own coordinates, with the edges each one drags.
    QList<QPair<QRect, int>> Grips() const;
    int EdgesAt(const QPoint &pos) const;
    void FollowTarget();

    QPointer<QWidget> m_target;
    int m_dragEdges = None;
    QPoint m_pressPos;     // in the parent's coordinates
    QRect m_pressGeometry; // the target's, at the press
};

} // namespace tolmar
