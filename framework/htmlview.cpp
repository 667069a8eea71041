/*
 * Shows an HTML page in a text browser that reports link clicks instead of following them. SetPage
 * loads the page with the scroll bar forced on, and FitScrollBar gives the bar back once the
 * viewer is visible and the page proves to fit. A click is put together from a press and a release
 * on the same link, filtered by IsPageLinkAllowed, and only then emitted. A separate helper reads
 * the form title from the page's meta tags.
 */
#include "htmlview.h"

#include <QCoreApplication>

#include <QMouseEvent>
#include <QRegularExpression>

namespace tolmar {

namespace {

QString DecodeEntities(QString text)
{
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand goes last so nothing is decoded twice: "&amp;lt;" must end as "&lt;", not as
    // "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

} // namespace

QString HtmlFormTitle(const QString &html)
{
    static const QRegularExpression meta(QStringLiteral("<meta\\b([^>]*)>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attr(QStringLiteral("([\\w-]+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"));
    for (auto tags = meta.globalMatch(html); tags.hasNext();) {
        const QString attrs = tags.next().captured(1);
        QString equiv, content;
        for (auto it = attr.globalMatch(attrs); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Only one of the three value forms can match, and the other captures are empty, so
            // joining them yields the value whichever quoting was used.
            const QString value = m.captured(2) + m.captured(3) + m.captured(4);
            const QString name = m.captured(1).toLower();
            if (name == QLatin1String("http-equiv"))
                equiv = value;
            else if (name == QLatin1String("content"))
                content = value;
        }
        // Decided after all attributes are read, because content may stand before http-equiv. The
        // first matching tag wins.
        if (equiv.compare(QLatin1String("formtitle"), Qt::CaseInsensitive) == 0)
            return DecodeEntities(content);
    }
    return QString();
}

bool IsPageLinkAllowed(const QString &href)
{
    QString target = href.trimmed();
    // The prefix is dropped for the check only, so "!=shell:x" is refused like "shell:x", while
    // LinkClicked still carries the link as written.
    if (target.startsWith(QLatin1String("!=")))
        target = target.mid(2);
    for (const char *refused : {"shell:", "event://", "default://"}) {
        if (target.startsWith(QLatin1String(refused), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

THtmlView::THtmlView(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Turns off the browser's own mouse handling, which leaves links to the overrides below.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events come only while a button is held, and the cursor wouldn't
    // change over a link.
    viewport()->setMouseTracking(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Link, QColor(0x13, 0x44, 0x80));
    p.setColor(QPalette::LinkVisited, QColor(0x13, 0x44, 0x80));
    setPalette(p);
}

void THtmlView::SetPage(const QString &html)
{
    // A press on the old page must not become a click on the new one.
    m_pressed.clear();
    // The page is laid out once, at the width it keeps: a window that just docked the viewer (the
    // main window showing the home page) gives it its size first, and a long page gets its scroll
    // bar before it is laid out, not after the first pass. A page that fits gives the bar back, and
    // only its short layout runs again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHtml(html);
    FitScrollBar();
}

void THtmlView::FitScrollBar()
{
    // Acts at most once per page: after the policy changes, the resize it may cause ends here.
    // While hidden, the size isn't final, so showEvent tries again.
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOn || !isVisible())
        return;
    if (document()->size().height() <= viewport()->height())
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void THtmlView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    FitScrollBar();
}

void THtmlView::showEvent(QShowEvent *event)
{
    QTextBrowser::showEvent(event);
    FitScrollBar();
}

void THtmlView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    event->accept();
}

void THtmlView::mouseReleaseEvent(QMouseEvent *event)
{
    // Copied and cleared first, so no early return leaves a stale press behind. Releasing on
    // another link or on plain text cancels the click.
    const QString pressed = m_pressed;
    m_pressed.clear();
    event->accept();
    if (event->button() != Qt::LeftButton || pressed.isEmpty())
        return;
    if (anchorAt(event->position().toPoint()) != pressed || !IsPageLinkAllowed(pressed))
        return;
    emit LinkClicked(pressed);
}

void THtmlView::mouseMoveEvent(QMouseEvent *event)
{
    viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    event->accept();
}

} // namespace tolmar
