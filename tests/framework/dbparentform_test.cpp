/*
 * Exercises a TDBParentForm list page over the ENT table, from showing and hiding to sorting,
 * searching, tabs, printing and drawing. Activate opens the table and restores the saved order and
 * position; Deactivate saves them to the store in `services` and closes the table. The tests
 * therefore seed the store before Activate or read it after Deactivate. The names and towns
 * expected here depend on the rows that EntityDatabase supplies.
 */
#include "dataset.h"
#include "datasetmodel.h"
#include "dbparentform.h"
#include "artifacts.h"
#include "editorharness.h"
#include "ktcore.h"
#include "ktglyphs.h"
#include "kthistory.h"
#include "pagefixtures.h"
#include "sandbox.h"
#include "sqltable.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// An entity list page over a real table, hosted by a recording host with recording services.
class ListPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table = std::make_unique<TSqlTable>(*db, "ENT");
        page = MakePage();
    }
    void TearDown() override
    {
        // The page holds a raw pointer to the table, so it has to go first.
        page.reset();
        table.reset();
    }
    std::unique_ptr<TDBParentForm> MakePage()
    {
        auto made = std::make_unique<TDBParentForm>();
        // The object name becomes part of the store keys, as in "forms\entform\IndexKey", so pages
        // with the same name share their saved state.
        made->setObjectName("entform");
        made->SetCaption("Entidades");
        made->SetObjectCode("ENT");
        made->SetTable(table.get());
        return made;
    }
    QString CurrentName() const { return table->FieldByName("NOME")->AsString(); }
    QString CurrentTown() const { return table->FieldByName("CIDADE")->AsString(); }

    ScriptedUser user;
    RecordingHost host;
    // Members are built in declaration order and destroyed in reverse: the connection must stand
    // above the services and the table, which both use it.
    std::unique_ptr<SqlConnection> db = EntityDatabase("list-page");
    RecordingServices services{db.get()};
    std::unique_ptr<TSqlTable> table;
    std::unique_ptr<TDBParentForm> page;
};

} // namespace

TEST_F(ListPage, TheTableIsOpenOnlyWhileThePageIsShown)
{
    EXPECT_FALSE(table->Active());
    page->Activate();
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(page->GridModel()->rowCount(), 5);
    page->Deactivate();
    EXPECT_FALSE(table->Active());

    page->SetAutoOpen(false);
    page->Activate();
    EXPECT_FALSE(table->Active());
}

TEST_F(ListPage, SortOrderAndPositionSurviveUntilTheNextShowing)
{
    page->Activate();
    table->SetIndexFieldNames("NOME");
    table->Locate("ID", 4); // Bruno
    page->Deactivate();
    // What is kept is the sort field's value in the current row, "Bruno", and not the row's ID of
    // 4.
    EXPECT_EQ(services.store.ReadString("forms\\entform\\IndexFieldNames"), "NOME");
    EXPECT_EQ(services.store.ReadString("forms\\entform\\IndexKey"), "Bruno");

    // Someone else moved the table while the page was away.
    table->Open();
    // Order and position are both changed here, so the checks after Activate cannot pass on state
    // left over in the table.
    table->SetIndexFieldNames("");
    table->Last();
    table->Close();

    page->Activate();
    EXPECT_EQ(table->IndexFieldNames(), "NOME");
    EXPECT_EQ(CurrentName(), "Bruno");
    // A page made afresh under the same name finds the same order in the store.
    page->Deactivate();
    // Both pages use the one table, so the first is deactivated before this one opens it.
    auto again = MakePage();
    again->Activate();
    EXPECT_EQ(table->IndexFieldNames(), "NOME");
    EXPECT_EQ(CurrentName(), "Bruno");
}

TEST_F(ListPage, ARemovedKeyMovesToTheNearestRow)
{
    services.store.WriteString("forms\\entform\\IndexFieldNames", "NOME");
    // No row has this name. "Bz" sorts after "Bruno" and before "Carla", so the page lands on the
    // first name that is not smaller.
    services.store.WriteString("forms\\entform\\IndexKey", "Bz");
    page->Activate();
    EXPECT_EQ(CurrentName(), "Carla");
}

TEST_F(ListPage, TwoFieldOrderSavesItsNamesButNoKey)
{
    page->Activate();
    table->SetIndexFieldNames("NOME;CIDADE");
    // Moving off the first row makes the later "Ana" meaningful: the order came back but the
    // position did not.
    table->Last();
    page->Deactivate();
    EXPECT_EQ(services.store.ReadString("forms\\entform\\IndexFieldNames"), "NOME;CIDADE");
    EXPECT_EQ(services.store.IndexOfName("forms\\entform\\IndexKey"), -1);

    page->Activate();
    EXPECT_EQ(table->IndexFieldNames(), "NOME;CIDADE");
    EXPECT_EQ(CurrentName(), "Ana");
}

TEST_F(ListPage, SavedZeroOrEmptyIsSkipped)
{
    services.store.WriteString("forms\\entform\\IndexFieldNames", "0");
    services.store.WriteString("forms\\entform\\IndexKey", "0");
    page->Activate();
    EXPECT_EQ(table->IndexFieldNames(), QString());
    EXPECT_EQ(CurrentName(), "Duarte"); // first by number

    page->Deactivate(); // the primary order has no names: nothing is kept
    // The seeded "0" is gone as well, so leaving the page in primary order removes an old entry
    // instead of keeping it.
    EXPECT_EQ(services.store.IndexOfName("forms\\entform\\IndexFieldNames"), -1);
}

TEST_F(ListPage, AnOrderOnAFieldTheTableNoLongerHasIsForgotten)
{
    // One missing field drops the whole order; it is not cut down to NOME. The saved key goes
    // unused too, or the page would stand on Ana.
    services.store.WriteString("forms\\entform\\IndexFieldNames", "NOME;GONE");
    services.store.WriteString("forms\\entform\\IndexKey", "Ana");
    page->Activate();
    EXPECT_EQ(table->IndexFieldNames(), QString());
    EXPECT_EQ(CurrentName(), "Duarte"); // first by number, as without a saved order
}

TEST_F(ListPage, WithoutSaveIndexNothingIsKeptNorRestored)
{
    services.store.WriteString("forms\\entform\\IndexFieldNames", "NOME");
    page->SetSaveIndex(false);
    page->Activate();
    EXPECT_EQ(table->IndexFieldNames(), QString());
    // The order now differs from the stored one, so a save on Deactivate would show up as "CIDADE"
    // in the store.
    table->SetIndexFieldNames("CIDADE");
    page->Deactivate();
    EXPECT_EQ(services.store.ReadString("forms\\entform\\IndexFieldNames"), "NOME");
}

TEST_F(ListPage, SearchMovesToTheFirstRowAtOrAfterTheText)
{
    page->Activate();
    table->SetIndexFieldNames("NOME");
    struct Case
    {
        const char *typed;
        const char *name;
        const char *town;
    };
    // Lower case "c" finds "Carla", so case is ignored. No name follows "zz", yet the search still
    // ends on a row, Duarte, and raises no error.
    const Case cases[] = {{"c", "Carla", "Faro"}, {"b", "Bruno", "Lisboa"}, {"Bz", "Carla", "Faro"}, {"zz", "Duarte", "Porto"}};
    for (const Case &c : cases) {
        // Retype sends one key press per character, so "Bz" passes through "B" on the way; only
        // the final position is checked.
        Retype(page->SearchEdit(), c.typed);
        EXPECT_EQ(CurrentName(), QString(c.name)) << c.typed;
        EXPECT_EQ(CurrentTown(), QString(c.town)) << c.typed;
    }
    EXPECT_TRUE(user.errors.isEmpty());
}

TEST_F(ListPage, TabsShowTheirFilterAfterTheCaption)
{
    page->TabList() << "C=Clientes" << "F=Fornecedores";
    page->RebuildTabs();
    // Two entries give three tabs, because "Tudo" is put in front at index 0. The assertion stops
    // the test before a missing tab is used.
    ASSERT_EQ(page->TabControl1()->count(), 3);
    EXPECT_EQ(page->TabControl1()->tabText(0), "Tudo");
    EXPECT_TRUE(host.titles.isEmpty()); // building the tabs chooses none

    page->TabControl1()->setCurrentIndex(2);
    EXPECT_EQ(page->FilterText(), "Fornecedores");
    page->TabControl1()->setCurrentIndex(0);
    EXPECT_EQ(page->FilterText(), QString());
    // The title is the caption, a space and the filter text, so the unfiltered tab leaves a
    // trailing space.
    EXPECT_EQ(host.titles, QStringList({"Entidades Fornecedores", "Entidades "}));
}

TEST_F(ListPage, IntroduzirAndConsultarOpenTheEditorsOfTheObjectCode)
{
    page->Activate();
    table->Locate("ID", 3);
    page->Introduzir()->trigger();
    page->Consultar()->trigger();
    // For the row with ID 3 the editor receives 13, so the argument is not the ID.
    EXPECT_EQ(services.calls, QStringList({"new ENT", "edit ENT 13"}));

    db->Exec("DELETE FROM ENT");
    // The rows were deleted behind the table's back, so it must reload before the page can find
    // itself empty.
    table->Refresh();
    page->Consultar()->trigger(); // nothing to open
    EXPECT_EQ(services.calls.size(), 2);
}

TEST_F(ListPage, PrintWorksOnlyWithItemsAndRunsTheFirst)
{
    page->Activate();
    EXPECT_FALSE(page->imprimirButton()->isEnabled());
    page->Deactivate();

    QStringList printed;
    // The actions hold `printed` by reference and belong to a page that outlives it, so they may
    // only be triggered within this test.
    page->ImprimirPopup()->addAction("Listagem", [&] { printed << "Listagem"; });
    page->ImprimirPopup()->addAction("Etiquetas", [&] { printed << "Etiquetas"; });
    page->Activate();
    EXPECT_TRUE(page->imprimirButton()->isEnabled());
    page->imprimirButton()->click();
    EXPECT_EQ(printed, QStringList({"Listagem"}));
}

TEST_F(ListPage, ActivationCopiesTheLinkItemsIntoTheFormSettings)
{
    InitKTCore();
    // The link is a list of name=value pairs split by commas. The first pair's name is "!" itself,
    // with the value "ENT"; it is not an inequality.
    History().Navigate("!=ENT,tipo=CL");
    page->Activate();
    EXPECT_EQ(page->FormConfig().ReadString("tipo"), "CL");
    EXPECT_EQ(page->FormConfig().ReadString("!"), "ENT");
    // The checks above are EXPECT and not ASSERT, so a failed one still reaches this call.
    DoneKTCore();
}

TEST_F(ListPage, ActionsAndPopupCarryTheirCaptions)
{
    QStringList captions;
    for (QAction *action : page->PopupMenu()->actions())
        captions << action->text();
    EXPECT_EQ(captions, QStringList({"Introduzir", "Consultar", "Apagar"}));
    EXPECT_EQ(page->_Imprimir()->text(), "Imprimir");
    EXPECT_EQ(page->SearchEdit()->toolTip(), "Procurar");
}

TEST_F(ListPage, RendersOffscreen)
{
    TGR pictures; // the toolbar's pictures, as the program has them
    auto shown = MakePage();
    shown->TabList() << "C=Clientes";
    shown->RebuildTabs();
    shown->ImprimirPopup()->addAction("Listagem");
    shown->Activate();
    shown->ContentPanel()->resize(640, 300);
    shown->ContentPanel()->show();
    // Runs the pending show and layout events before the picture is taken.
    QCoreApplication::processEvents();
    const QImage picture = shown->ContentPanel()->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(ArtifactPath("dbparentform-entities.png")));
}

TEST_F(ListPage, PositionOnADateOrderIsRestored)
{
    // Sorted by DATA or by VALOR the IDs run 2, 3, 1. Row 3 is in the middle both times, so merely
    // opening at the first or last row cannot pass.
    db->ExecScript("CREATE TABLE DOC (ID INTEGER PRIMARY KEY, DATA DATE, VALOR MONEY);"
                   "INSERT INTO DOC VALUES (1, '2026-03-01', 10), (2, '2025-12-31', 2.5), (3, '2026-01-15', 7);");
    TSqlTable docs(*db, "DOC");
    page->SetTable(&docs);
    page->setObjectName("FACForm");
    for (const char *field : {"DATA", "VALOR"}) {
        page->Activate();
        docs.SetIndexFieldNames(field);
        docs.Locate("ID", 3);
        page->Deactivate();
        page->Activate();
        EXPECT_EQ(docs.FieldByName("ID")->AsInteger(), 3) << field;
        page->Deactivate();
    }
    // `docs` dies with this test body while the page lives on until TearDown, so the page must let
    // go of it here.
    page->SetTable(table.get());
}
