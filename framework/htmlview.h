#pragma once

#include <QString>
#include <QTextBrowser>

namespace tolmar {

// The "formtitle" meta of a generated page (attributes in any order, names in any case), with its
// entities decoded; empty when the page has none. Rich-text views ignore meta tags, so pages read
// their title here.
QString HtmlFormTitle(const QString &html);

// Whether a click on a generated page may follow the link: links that would run a program or an
// action ("shell:", "event://", "default://") never come from a page's text.
bool IsPageLinkAllowed(const QString &href);

// The viewer of every generated page (home page, object overviews). A click hands on the anchor's
// raw href, exactly as the page wrote it: links such as "!=CCO,dobj=ENT7,account=CL|EUR" or
// "iExpirou a 2024/01/01" are not URLs and must not pass through a URL parser. The text is not
// selectable and the viewer never navigates by itself.
class THtmlView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit THtmlView(QWidget *parent = nullptr);

    // Shows the page; the href of the link under a point of the viewport, empty when none.
    void SetPage(const QString &html);
    QString HrefAt(const QPoint &viewportPos) const { return anchorAt(viewportPos); }

signals:
    // A link was clicked (press and release on the same link); links that are not allowed are
    // dropped here.
    void LinkClicked(const QString &href);

private:
    // The scroll bar a page was given at first goes when the page fits.
    void FitScrollBar();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QString m_pressed;
};

} // namespace tolmar
