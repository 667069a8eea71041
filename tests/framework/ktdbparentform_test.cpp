/*
 * Exercises a list page that reaches its table through a data source, so the key and the edit link
 * come from the table's current record. The page's actions send edit links through the command
 * core to the handler registered for ENT. That handler notes each link together with the number of
 * refreshes so far, which lets a test tell whether the editor opened before or after the page
 * refreshed. The core must be running before the handler is registered, and the page lets go of
 * the table before the core is shut down.
 */
#include "dataset.h"
#include "datasource.h"
#include "editorharness.h"
#include "ktcore.h"
#include "ktdbparentform.h"
#include "ktlang.h"
#include "pagefixtures.h"
#include "sandbox.h"
#include "sqltable.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// A page that counts its refreshes, as pages re-read their lists there.
class CountingPage : public TKTDBParentForm
{
public:
    int refreshes = 0;

protected:
    // The base method is not called, so a refresh of this page does nothing but count.
    void Refresh() override { ++refreshes; }
};

// A product-family page over a real table, with the command core running.
class NewerListPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitKTCore();
        core = std::make_unique<TC>();
        // The count is read when the link is handled, not when the handler is registered: "after
        // 0" means the editor opened before any refresh.
        RegisterEditHandler("ENT", [this](const QString &link) { opened << link + " after " + QString::number(page.refreshes); });
        table = std::make_unique<TSqlTable>(*db, "ENT");
        table->Open();
        page.Source()->SetDataSet(table.get());
        page.SetTableName("ENT");
        page.SetKeyField("SERIE");
        page.SetObjectName("ENT");
    }
    void TearDown() override
    {
        page.Source()->SetDataSet(nullptr);
        core.reset();
        DoneKTCore();
    }

    ScriptedUser user;
    std::unique_ptr<SqlConnection> db = EntityDatabase("newer-list-page");
    std::unique_ptr<TSqlTable> table;
    std::unique_ptr<TC> core;
    CountingPage page;
    QStringList opened;
};

} // namespace

TEST_F(NewerListPage, KeyAndEditLinkFollowTheCurrentRow)
{
    table->Locate("ID", 2);
    EXPECT_EQ(page.GetKeyValue(), "12");
    EXPECT_EQ(page.EditLink(), "!=edit,obj=ENT,id=12");

    table->Locate("ID", 4); // series 0: no record to open
    EXPECT_EQ(page.GetKeyValue(), QString());
    // Without a key the link still gets built, with id=0, while GetKeyValue gives an empty string.
    EXPECT_EQ(page.EditLink(), "!=edit,obj=ENT,id=0");

    // A link set by hand replaces the one built from object name and key, whatever the current
    // row.
    page.SetEditLink("!=CCO,dobj=ENT4");
    EXPECT_EQ(page.EditLink(), "!=CCO,dobj=ENT4");

    db->Exec("DELETE FROM ENT");
    table->Refresh();
    EXPECT_EQ(page.GetKeyValue(), QString());
}

TEST_F(NewerListPage, EditOpensTheEditorInsideTheCallThenRefreshes)
{
    table->Locate("ID", 3);
    page.acEdit()->trigger();
    // Handler first, refresh second: the list is re-read once the editor has been dealt with, so
    // it can show what was changed there.
    EXPECT_EQ(opened, QStringList({"!=edit,obj=ENT,id=13 after 0"}));
    EXPECT_EQ(page.refreshes, 1);
}

TEST_F(NewerListPage, EditWithoutAKeyDoesNothing)
{
    table->Locate("ID", 4);
    page.acEdit()->trigger();
    page.Editar1()->trigger(); // the popup's default item is the same action
    // Runs whatever was posted, so that an editor opened late would be caught as well.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(page.refreshes, 0);
}

TEST_F(NewerListPage, InsertIsQueuedSoTheRefreshComesFirst)
{
    page.acInsert()->trigger();
    // Nothing has opened when trigger() returns. The link waits in the event queue, and
    // processEvents() below delivers it after the refresh, with id=-1 in place of a key.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(page.refreshes, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, QStringList({"!=edit,obj=ENT,id=-1 after 1"}));
}

TEST_F(NewerListPage, PopupAndToolbarCarryTheActions)
{
    EXPECT_EQ(page._DefaultPopup()->defaultAction(), page.Editar1());
    EXPECT_EQ(page.Editar1()->text(), page.acEdit()->text());
    EXPECT_EQ(page.Apagar1()->text(), page.acDelete()->text());
    QStringList names;
    for (QAction *action : page.formToolbar()->actions())
        names << action->objectName();
    // The order is checked too, as this is how the buttons stand on the toolbar.
    EXPECT_EQ(names, QStringList({"acRefresh", "acInsert", "acEdit", "acDelete", "acExportExcel"}));
    // The skeleton translates its own keys: no caption is left as a raw key.
    EXPECT_EQ(page.acInsert()->text(), TranslateCaption(":insert"));
    EXPECT_EQ(page.acInsert()->toolTip(), TranslateCaption(":insert_hint"));
    EXPECT_EQ(page.acEdit()->text(), TranslateCaption(":edit"));
    EXPECT_EQ(page.acDelete()->text(), TranslateCaption(":delete"));
    EXPECT_EQ(page.acExportExcel()->text(), TranslateCaption(":xls_export"));
    EXPECT_EQ(page.acRefresh()->text(), TranslateCaption(":refresh"));
    EXPECT_EQ(page.acRefresh()->toolTip(), TranslateCaption(":refresh_hint"));
    // If TranslateCaption gave unknown keys back unchanged, the comparisons above would hold for
    // raw keys too; this one would not.
    EXPECT_NE(page.acInsert()->text(), ":insert");
}

TEST_F(NewerListPage, GridShowsTheSourceAndMovesItsRecord)
{
    ASSERT_EQ(page.grid()->model()->rowCount(), 5);
    // Choosing row 2 in the grid must move the record of the table itself, because GetKeyValue
    // reads the key from there.
    page.grid()->setCurrentIndex(page.grid()->model()->index(2, 0));
    EXPECT_EQ(page.GetKeyValue(), "13");
}

TEST(NewerPageTitle, CaptionIsAnnouncedOnActivation)
{
    // The host has to exist before the page, or the title announced during construction would be
    // missed.
    RecordingHost host;
    TKTDBParentForm page;
    page.SetCaption("Famílias");
    page.Activate();
    // Creation announces the empty caption; setting it and activating announce it again.
    EXPECT_EQ(host.titles, QStringList({"", "Famílias", "Famílias"}));
}
