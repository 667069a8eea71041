#pragma once
// Clicks on links of an HTML view as a user does, with the mouse on the link's text.

#include "htmlview.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace tolmar::test {

// Clicks the first link whose text is `text` and returns what the view handed on.
inline QStringList ClickLinkText(THtmlView &view, const QString &text)
{
    QSignalSpy spy(&view, &THtmlView::LinkClicked);
    QTextCursor found = view.document()->find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor inside(view.document());
    inside.setPosition(found.selectionStart() + 1);
    const QPoint at = view.cursorRect(inside).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace tolmar::test
