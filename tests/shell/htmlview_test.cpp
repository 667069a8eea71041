/*
 * Tests the HTML viewer, the link filter, the title reader and the overview page that shows an
 * object's HTML. The viewer tests work on shown widgets, since clicks and scroll bars depend on
 * real geometry. OverviewPageTest starts a command core and registers a handler for class ENT that
 * answers with `page` or throws when `fail` is set, noting each request in `asked`. Open puts a
 * link into the history and activates the form, which then asks that handler for the page.
 */
#include "artifacts.h"
#include "htmlclick.h"
#include "htmlview.h"
#include "ktcore.h"
#include "kthistory.h"
#include "ktlog2.h"
#include "oviewform.h"
#include "prompter.h"
#include "sandbox.h"

#include <QAbstractTextDocumentLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

TEST(HtmlView, HandsOnTheRawHrefOfAClick)
{
    // The targets hold blanks, a bar and a "%20", which decoding or encoding as a URL would
    // change; the view has to hand them on character for character.
    const QStringList hrefs = {"!=CCO,dobj=ENT7,account=CL|EUR", "iExpirou a 2024/01/01", "eFAC12", "dial:+351 21 000",
                               "mailto:a b@c.pt", "http://x.pt/a%20b?q=1&r=2"};
    QString html = "<html><body>";
    for (int i = 0; i < hrefs.size(); ++i) {
        QString attr = hrefs[i];
        // The parser turns "&amp;" back into "&", so the expected value is the plain href and not
        // the escaped attribute.
        attr.replace("&", "&amp;");
        html += "<p><a href=\"" + attr + "\">link" + QString::number(i) + "</a></p>";
    }
    THtmlView view;
    view.resize(400, 400);
    view.SetPage(html + "</body></html>");
    view.show();
    // The click position comes from the cursor rectangle in the viewport, so the window must be on
    // screen with its final size first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (int i = 0; i < hrefs.size(); ++i)
        EXPECT_EQ(ClickLinkText(view, "link" + QString::number(i)), QStringList{hrefs[i]});
}

// A long page (the home page of a company with thousands of invoices due), set right after its
// viewer was docked into a shown window, is laid out once, at the width it keeps beside its scroll
// bar; a page that fits shows no bar.
TEST(HtmlView, ALongPageIsLaidOutOnceAndAShortOneHasNoScrollBar)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    window.resize(500, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *view = new THtmlView;
    // The widths the whole page was laid out at (the empty page in between does not count).
    QSet<int> widths;
    // A set keeps each width once: a second layout at the same width adds nothing, while one made
    // before the scroll bar took its space would add a second width.
    QObject::connect(view->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                     [&](const QSizeF &size) {
                         if (size.height() > 1000)
                             widths << qRound(view->document()->textWidth());
                     });
    // The layout gives the view to `window`, which then owns it. The page is set before events are
    // processed, so the view may not have its docked size yet.
    layout->addWidget(view);
    view->show();
    QString rows;
    for (int i = 0; i < 600; ++i) // a table is laid out whole, not a screen at a time
        rows += "<tr><td>" + QString::number(i) + "</td><td>Cliente " + QString::number(i) + "</td></tr>";
    view->SetPage("<html><body><table width=\"100%\">" + rows + "</table></body></html>");
    // The first round handles the waiting resize and layout events, the second what those have
    // posted in turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(widths.size(), 1) << "laid out again at another width";
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    // The viewport's width leaves out the scroll bar, so the text must not reach under it.
    EXPECT_EQ(qRound(view->document()->textWidth()), view->viewport()->width());

    view->SetPage("<html><body><p>Pouco</p></body></html>");
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
}

TEST(HtmlView, RefusesLinksThatRunProgramsOrActions)
{
    struct Case
    {
        QString href;
        bool allowed;
    };
    const Case cases[] = {{"shell:/bin/prog", false}, {"!=shell:/bin/prog", false}, {"SHELL:x", false},
                          {"event://3", false},       {"default://ENT1", false},    {" !=event://1", false},
                          {"!=oview,id=ENT1", true},  {"http://shell:x", true},     {"dial:123", true}};
    for (const Case &c : cases)
        EXPECT_EQ(IsPageLinkAllowed(c.href), c.allowed) << c.href.toStdString();

    THtmlView view;
    view.resize(300, 200);
    view.SetPage("<p><a href=\"shell:/bin/prog\">run</a></p>");
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The mouse does hit the link, but the view sends no LinkClicked, so the spy's list stays
    // empty.
    EXPECT_TRUE(ClickLinkText(view, "run").isEmpty());
}

TEST(HtmlView, ReadsTheFormTitleMeta)
{
    // The title is found with the attributes in either order, in both kinds of quotes or none, in
    // mixed case and after another meta tag; entities are decoded. Without a formtitle meta the
    // result is empty, even if the word stands in the text.
    const std::pair<QString, QString> cases[] = {
        {"<head><meta http-equiv=\"formtitle\" content=\"X\"></head>", "X"},
        {"<META CONTENT='Loja &amp; Filhos &quot;A&quot;' HTTP-EQUIV=FormTitle>", "Loja & Filhos \"A\""},
        {"<meta http-equiv=\"edit\" name=\"Editar ficha\"><meta http-equiv=\"formtitle\" content=\"Y\">", "Y"},
        {"<meta http-equiv=\"edit\" content=\"!=CCO\">", ""},
        {"<p>formtitle</p>", ""},
    };
    for (const auto &[html, title] : cases)
        EXPECT_EQ(HtmlFormTitle(html), title) << html.toStdString();
}

// A fresh command core whose "ENT" class answers the pages the test sets.
class OverviewPageTest : public ::testing::Test
{
protected:
    // The log paths and the core's own state come before the TC object. TearDown goes the other
    // way, with the logs last.
    void SetUp() override
    {
        SetupLogPaths(tolmar::test::SandboxProgramDir(), "tolmar");
        InitKTCore();
        tc = std::make_unique<TC>();
        // Does nothing, because the tests activate the form themselves in Open().
        registerCommandHandler("oview", [](const QString &) {});
        RegisterEditHandler("ENT", [this](const QString &link) { edits << link; });
        RegisterDOBJHandler("ENT", [this](const QString &cls, const QString &key, const QString &field, QString &result) {
            // Noted before the possible throw, so a failed request is recorded too.
            asked << cls + "|" + key + "|" + field;
            if (fail)
                throw EKTCoreException("sem página");
            result = page;
        });
    }
    void TearDown() override
    {
        tc.reset();
        DoneKTCore();
        ShutdownLogs();
    }
    void Open(const QString &link)
    {
        // Activate() takes no argument, so the object to show has to be in the history by then.
        History().Navigate(link);
        form.Activate();
    }

    std::unique_ptr<TC> tc;
    QString page;
    bool fail = false;
    QStringList asked, edits;
    TOviewForm form;
};

TEST_F(OverviewPageTest, ShowsTheObjectsPageWithItsTitle)
{
    page = "<html><head><meta http-equiv=\"formtitle\" content=\"Cliente Um\"></head><body><p>Ficha do cliente</p></body></html>";
    Open("!=oview,id=ENT7");
    // The id is split into class and key: "ENT7" becomes ENT and 7, asked for the field "oview".
    EXPECT_EQ(asked, QStringList{"ENT|7|oview"});
    EXPECT_EQ(form.GetCaption(), "Cliente Um");
    EXPECT_EQ(form.View()->toPlainText(), "Ficha do cliente");

    form.ContentPanel()->resize(600, 300);
    form.ContentPanel()->grab().save(tolmar::test::ArtifactPath("oviewform.png"));

    // Its links go to the core as written.
    emit form.View()->LinkClicked("!=CCO,dobj=ENT7,account=CL|EUR");
    EXPECT_EQ(tc->PendingLink(), "!=CCO,dobj=ENT7,account=CL|EUR");
}

TEST_F(OverviewPageTest, ErrorsEmptyPagesAndUnknownClassesAreShownInThePage)
{
    fail = true;
    Open("!=oview,id=ENT7");
    EXPECT_EQ(form.GetCaption(), "ERROR");
    // The exception does not leave RenderOverview; its class name and its message become the last
    // two lines of the page.
    EXPECT_EQ(RenderOverview("ENT7").html,
              "<html><body><font color=\"#FF0000\">\nERROR ON PAGE:</font><br>\nEKTCoreException\nsem página");

    fail = false;
    page.clear();
    Open("!=oview,id=ENT7");
    EXPECT_EQ(form.GetCaption(), "empty page");
    EXPECT_EQ(form.View()->toPlainText(), "empty page.");

    // No handler for FAC is registered here. The answer is a page text, not an exception.
    const OverviewPage other = RenderOverview("FAC12");
    EXPECT_EQ(other.html, "<DOBJString not for class FAC>");
}

TEST_F(OverviewPageTest, EditarFichaQueuesTheEditorAndRendersAgain)
{
    page = "<p>x</p>";
    Open("!=oview,id=ENT42");
    // Drops the request made by Open(), so that the one found below comes from the click.
    asked.clear();
    QTest::mouseClick(form.EditButton(), Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{"ENT|42|oview"});
    // The editor is only queued: "ENT42" became obj=ENT and id=42, and the link waits in the core
    // until its event is delivered.
    EXPECT_EQ(tc->PendingLink(), "!=edit,obj=ENT,id=42");
}

} // namespace
