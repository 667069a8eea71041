/*
 * Shows the open company's home page in an HTML viewer and acts on its links and two toolbar
 * buttons. Render asks the data function for the company's TD, has HomePage produce the HTML,
 * keeps that text in m_html and hands it to the viewer. A clicked link comes back as a href, which
 * LinkClick parses and routes to a document, a new render, the command core or a message. The
 * toolbar and link handlers all run through RunGuarded.
 */
#include "homeform.h"

#include "globals.h"
#include "homepage.h"
#include "htmlview.h"
#include "ktcore.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "td.h"

#include <QAction>
#include <QLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabBar>
#include <QToolBar>

namespace tolmar {

namespace {

void PrintWithDialog(QTextDocument &document)
{
    QPrinter printer;
    printer.setFromTo(0, 1000);
    QPrintDialog dialog(&printer);
    if (dialog.exec() == QDialog::Accepted)
        document.print(&printer);
}

} // namespace

THomForm::THomForm(QWidget *parent)
    : TParentForm(parent), m_view(new THtmlView(ContentPanel())), m_tabs(new QTabBar(ContentPanel()))
{
    setObjectName(QStringLiteral("HomForm"));
    SetCaption(QStringLiteral("Início"));
    // Looked up again at each call, so a company opened after this form was built is still found.
    data = [] { return Globals().MainData; };
    print = PrintWithDialog;

    m_recalc = ToolBar1()->addAction(QStringLiteral("Recalcular"));
    m_recalc->setObjectName(QStringLiteral("Recalcular"));
    QAction *printAction = ToolBar1()->addAction(QStringLiteral("Imprimir"));
    printAction->setObjectName(QStringLiteral("Imprimir"));
    connect(m_recalc, &QAction::triggered, this, [this] { RunGuarded([this] { Render(); }); });
    connect(printAction, &QAction::triggered, this, [this] { RunGuarded([this] { PrintClick(); }); });

    m_tabs->setObjectName(QStringLiteral("Tabs"));
    m_tabs->addTab(Globals().CompanyName);
    m_view->setObjectName(QStringLiteral("HTML"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    m_view->document()->setDefaultFont(font);
    // QTextDocument applies its default style sheet only to HTML set afterwards, so it has to be
    // in place before the first page.
    m_view->document()->setDefaultStyleSheet(QStringLiteral("a { text-decoration: none; }"));
    ContentPanel()->layout()->addWidget(m_tabs);
    ContentPanel()->layout()->addWidget(m_view);
    connect(m_view, &THtmlView::LinkClicked, this, [this](const QString &href) { RunGuarded([&] { LinkClick(href); }); });
}

void THomForm::Render()
{
    // An unset data function and a null TD are treated alike: the viewer gets an empty page
    // instead of an error.
    TD *td = data ? data() : nullptr;
    m_tabs->setTabText(0, Globals().CompanyName);
    m_html = td ? HomePage(*td, Globals().CompanyName).Render(now())
                : QStringLiteral("<html><head></head><body></body></html>");
    m_view->SetPage(m_html);
}

QString THomForm::AccountTotals()
{
    TD *td = data ? data() : nullptr;
    return td ? HomePage(*td, Globals().CompanyName).AccountTotals() : QString();
}

void THomForm::LinkClick(const QString &href)
{
    const HomeLink link = ParseHomeLink(href);
    switch (link.kind) {
    case HomeLink::EditDocument:
        // Without company data the click does nothing.
        if (TD *td = data ? data() : nullptr)
            td->EditRecord(QStringLiteral("FAC"), link.value);
        break;
    case HomeLink::Rerender:
        Render();
        break;
    case HomeLink::EntityOverview:
        if (TC *core = TC::Instance())
            core->Link(link.value);
        break;
    case HomeLink::Note:
        ShowMessage(link.value);
        break;
    case HomeLink::None:
        break;
    }
}

void THomForm::PrintClick()
{
    // An unset print function still lets the question appear, but nothing is printed.
    if (AskYesNo(QStringLiteral("Confirma imprimir?")) && print)
        print(*m_view->document());
}

} // namespace tolmar
