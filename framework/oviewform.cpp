/*
 * Shows an object's HTML page beside a panel with an edit button. Activate and Refresh both lead
 * to Render, which takes the id from the history, has RenderOverview turn it into a page, and sets
 * the caption and the HTML. Link and button clicks run inside RunGuarded, and the button's handler
 * ends by activating the page again, which renders it anew.
 */
#include "oviewform.h"

#include "htmlview.h"
#include "ktcore.h"
#include "kthistory.h"
#include "ktlog2.h"
#include "parenteditrecord.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolmar {

namespace {

QString ErrorPage(const std::exception &e)
{
    return QStringList{QStringLiteral("<html><body><font color=\"#FF0000\">"), QStringLiteral("ERROR ON PAGE:</font><br>"),
                       ExceptionClassName(e), ExceptionMessage(e)}
        .join(QLatin1Char('\n'));
}

} // namespace

OverviewPage RenderOverview(const QString &typedId)
{
    OverviewPage page;
    // Standard exceptions end here as page text. Render relies on that: it restores the cursor
    // only after this call returns, so an exception passing through would leave the wait cursor
    // on.
    try {
        TC *core = TC::Instance();
        if (!core)
            throw EKTCoreException(QStringLiteral("Command core not created."));
        page.html = core->DOBJString(typedId, QStringLiteral("oview"));
        page.caption = HtmlFormTitle(page.html);
    } catch (const std::exception &e) {
        page.html = ErrorPage(e);
        page.caption = QStringLiteral("ERROR");
    }
    // The error page has text, so a failure keeps its own caption and does not end up as an empty
    // page.
    if (page.html.isEmpty()) {
        page.html = QStringLiteral("empty page.");
        page.caption = QStringLiteral("empty page");
    }
    return page;
}

TOviewForm::TOviewForm(QWidget *parent) : TKTParent(parent), m_view(new THtmlView), m_edit(new QPushButton)
{
    setObjectName(QStringLiteral("OviewForm"));
    m_view->setObjectName(QStringLiteral("HTML"));
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(8);
    m_view->document()->setDefaultFont(font);

    auto *options = new QWidget;
    options->setObjectName(QStringLiteral("OptionsPanel"));
    options->setAutoFillBackground(true);
    QPalette grey = options->palette();
    grey.setColor(QPalette::Window, QColor(0xE4, 0xE4, 0xE4));
    options->setPalette(grey);
    auto *side = new QVBoxLayout(options);
    side->addWidget(new QLabel(QStringLiteral("Opções")));
    m_edit->setObjectName(QStringLiteral("EditarFicha"));
    m_edit->setText(QStringLiteral("Editar ficha"));
    side->addWidget(m_edit);
    side->addStretch();

    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Only the view has a stretch factor, so it takes the spare width and the options panel keeps
    // its own.
    row->addWidget(m_view, 1);
    row->addWidget(options);
    ContentPanel()->layout()->addWidget(body);

    connect(m_view, &THtmlView::LinkClicked, this, [](const QString &href) {
        RunGuarded([&href] {
            if (TC *core = TC::Instance())
                core->Link(href);
        });
    });
    connect(m_edit, &QPushButton::clicked, this, [this] { RunGuarded([this] { EditClick(); }); });
}

void TOviewForm::Activate()
{
    TKTParent::Activate();
    Render();
}

void TOviewForm::Render()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_id = History().GetParam(QStringLiteral("id"));
    const OverviewPage page = RenderOverview(m_id);
    QApplication::restoreOverrideCursor();
    // A page without a title leaves the caption that is already there.
    if (!page.caption.isEmpty())
        SetCaption(page.caption);
    m_view->SetPage(page.html);
}

void TOviewForm::EditClick()
{
    // Drops the three-character type prefix and keeps up to 100 characters of the rest: ENT7 gives
    // 7. The id is the one stored by the last Render, so the button edits the object on show.
    if (TC *core = TC::Instance())
        core->EditLink(QStringLiteral("ENT"), m_id.mid(3, 100));
    Activate();
}

} // namespace tolmar
