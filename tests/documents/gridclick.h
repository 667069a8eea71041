#pragma once
// A mouse click (or double click) on a row of a list grid, as the user gives it.

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTableView>

namespace tolmar::test {

inline void ClickGridRow(QTableView *grid, int row, bool twice = false)
{
    grid->resize(900, 400);
    const QPoint at = grid->visualRect(grid->model()->index(row, 1)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid->viewport(), &event);
    }
    if (twice) {
        QMouseEvent event(QEvent::MouseButtonDblClick, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid->viewport(), &event);
    }
}

} // namespace tolmar::test
