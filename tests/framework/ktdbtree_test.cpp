// The family tree: where each row hangs (late parents, orphans, loops), the tokens of the checked
// nodes in a value, and the check boxes bound to a field of another dataset.
#include "dataset.h"
#include "datasource.h"
#include "dbtreelogic.h"
#include "ktdbtree.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <gtest/gtest.h>

using namespace tolmar;

namespace {

// --- where rows hang ---------------------------------------------------------------------------

struct ParentCase
{
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters and digits.
    const char *name;
    // Each row is its key, its parent's key and its text, in the order the rows were read.
    QList<TreeRow> rows;
    // One entry for each row: the index in rows of its parent, or -1 for the root. With key 2
    // under 1 listed first and key 1 second, the result is {1, -1}.
    QList<int> parents;
};

class ResolveTreeParentsTest : public ::testing::TestWithParam<ParentCase>
{
};

TEST_P(ResolveTreeParentsTest, EachRowHangsUnderItsParentOrTheRoot)
{
    EXPECT_EQ(ResolveTreeParents(GetParam().rows), GetParam().parents);
}

// A parent key with no row, such as "0", "9" or an empty one, puts the row under the root. In the
// loop case keys 1 and 2 name each other and both go to the root, since neither could otherwise be
// reached from it. Key 3 only points into the loop, so it keeps its parent at index 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveTreeParentsTest,
    ::testing::Values(
        ParentCase{"ParentListedAfterItsChild", {{"2", "1", "b"}, {"1", "0", "a"}}, {1, -1}},
        ParentCase{"MissingParentHangsUnderRoot", {{"1", "", "a"}, {"2", "9", "b"}}, {-1, -1}},
        ParentCase{"KeysMatchWithoutCase", {{"ab", "", "a"}, {"c", "AB", "c"}}, {-1, 0}},
        ParentCase{"OwnParent", {{"1", "1", "a"}}, {-1}},
        ParentCase{"LoopOfTwoBothUnderRootTheirChildStays",
                   {{"1", "2", "a"}, {"2", "1", "b"}, {"3", "1", "c"}},
                   {-1, -1, 0}},
        ParentCase{"DeepChain", {{"3", "2", "c"}, {"2", "1", "b"}, {"1", "0", "a"}}, {1, 2, -1}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- tokens ----------------------------------------------------------------------------------

TEST(TreeTokens, AddedOnceRemovedEverywhereAndNeverMatchedInsideALongerKey)
{
    // The brackets belong to the token, which is what keeps [1] from matching inside [11]. Adding
    // a token already there changes nothing, while removing one takes out each copy.
    EXPECT_EQ(AddTreeToken("[3]", "[12]"), "[3][12]");
    EXPECT_EQ(AddTreeToken("[3][12]", "[12]"), "[3][12]");
    EXPECT_EQ(RemoveTreeToken("[12][3][12]", "[12]"), "[3]");
    EXPECT_FALSE(HasTreeToken("[11]", "[1]"));
    EXPECT_TRUE(HasTreeToken("[11][1]", "[1]"));
    // An empty token needs its own answer, because a plain substring search finds the empty string
    // in any text.
    EXPECT_FALSE(HasTreeToken("[11]", ""));
}

// --- the tree over a table -------------------------------------------------------------------------

class KTDBTreeTest : public ::testing::Test
{
protected:
    // The connection comes first so that it outlives the queries and tables made on it, and the
    // tree last so that it goes before the sources it was given.
    std::unique_ptr<SqlConnection> db = SqlConnection::OpenInMemory("ktdbtree-test");
    std::unique_ptr<TSqlQuery> families;
    std::unique_ptr<TDataSource> familySource;
    std::unique_ptr<TSqlTable> products;
    std::unique_ptr<TDataSource> productSource;
    TKTDBTree tree;

    void SetUp() override
    {
        // Families 1 and 3 are at the top, with 11 under 1 and 12 under 3. Keys 1, 11 and 12 share
        // digits on purpose, so a careless match on part of a key would show. FAM holds a
        // product's families as tokens written one after another.
        db->ExecScript("CREATE TABLE PROFAM (SERIE INTEGER PRIMARY KEY, PARENT INTEGER, SORTER INTEGER, NOME TEXT);"
                       "INSERT INTO PROFAM VALUES (11, 1, 0, 'Parafusos'), (1, 0, 0, 'Ferragens'),"
                       " (3, 0, 1, 'Tintas'), (12, 3, 0, 'Esmaltes');"
                       "CREATE TABLE PRO (SERIE INTEGER PRIMARY KEY, NOME TEXT, FAM TEXT);"
                       "INSERT INTO PRO VALUES (1, 'Parafuso M6', '[11]'), (2, 'Esmalte', '[3][12]');");
        families = std::make_unique<TSqlQuery>(*db);
        families->SetSQL("SELECT SERIE, PARENT, NOME FROM PROFAM");
        families->Open();
        familySource = std::make_unique<TDataSource>(families.get());
        tree.SetTreeDataSource(familySource.get());
        tree.Caption = "Famílias";
    }

    // The nodes are built, with their check boxes, before the field is bound, so that the record's
    // value has nodes to check.
    void Bind()
    {
        products = std::make_unique<TSqlTable>(*db, "PRO");
        products->Open();
        productSource = std::make_unique<TDataSource>(products.get());
        tree.SetCheckBoxes(true);
        tree.PopulateTree();
        tree.SetDataSource(productSource.get(), "FAM");
    }

    // The keys of the checked nodes, in tree order.
    QStringList Checked() const
    {
        QStringList keys;
        // The iterator only takes a non-const tree; nothing is changed through it. It visits a
        // parent before its children, so 3 is listed ahead of 12.
        for (QTreeWidgetItemIterator it(const_cast<TKTDBTree *>(&tree)); *it; ++it)
            if ((*it)->checkState(0) == Qt::Checked)
                keys << tree.GetNodeKey(*it);
        return keys;
    }
    // Flips the node's state as a user's click does, so the tree has to notice the change by
    // itself. A failed ASSERT leaves only this helper, not the test that called it.
    void Click(const QString &key)
    {
        QTreeWidgetItem *node = tree.NodeOfKey(key);
        ASSERT_NE(node, nullptr) << key.toStdString();
        node->setCheckState(0, node->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

TEST_F(KTDBTreeTest, RowsHangUnderTheirParentsWhateverTheirOrder)
{
    tree.PopulateTree();
    // The one top-level item is the root made from Caption; the families begin a level below it.
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree.Root();
    EXPECT_EQ(root->text(0), "Famílias");
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "Ferragens");
    EXPECT_EQ(root->child(0)->child(0)->text(0), "Parafusos");
    EXPECT_EQ(root->child(1)->child(0)->text(0), "Esmaltes");
    // The list's tree only chooses: no check boxes anywhere.
    EXPECT_FALSE(root->child(0)->flags() & Qt::ItemIsUserCheckable);
}

TEST_F(KTDBTreeTest, TheSelectedKeyIsEmptyForTheRootOrNoSelection)
{
    tree.PopulateTree();
    EXPECT_EQ(tree.GetSelectedKey(), "");
    tree.setCurrentItem(tree.Root());
    EXPECT_EQ(tree.GetSelectedKey(), "");
    tree.setCurrentItem(tree.NodeOfKey("12"));
    EXPECT_EQ(tree.GetSelectedKey(), "12");
}

TEST_F(KTDBTreeTest, AValueChecksExactlyTheNodesOfItsTokens)
{
    tree.SetCheckBoxes(true);
    tree.PopulateTree();
    // No dataset is bound here, so the value goes straight to the nodes. Node 1 must stay
    // unchecked although its key is part of 11.
    tree.SetValue("[11]");
    EXPECT_EQ(Checked(), QStringList{"11"});
    tree.SetValue("[3][12]");
    EXPECT_EQ(Checked(), (QStringList{"3", "12"}));
    tree.SetValue("");
    EXPECT_EQ(Checked(), QStringList{});
    EXPECT_FALSE(tree.Root()->flags() & Qt::ItemIsUserCheckable);
}

struct ClickCase
{
    const char *name;
    // The text put in FAM before the clicks.
    const char *start;
    // Keys of the nodes to click, in this order; a key listed twice is checked and then unchecked.
    QStringList clicks;
    const char *value;
};

class KTDBTreeClickTest : public KTDBTreeTest, public ::testing::WithParamInterface<ClickCase>
{
};

// A click toggles its node alone, and the bound field always says what the tree shows.
TEST_P(KTDBTreeClickTest, ClicksToggleTheirNodeAndWriteTheField)
{
    Bind();
    products->Locate("SERIE", 2);
    products->Edit();
    // Replaces the stored [3][12] while the record is in edit mode, so each case starts from its
    // own value and the tree has to follow the field before the first click.
    products->FieldByName("FAM")->SetAsString(GetParam().start);
    for (const QString &key : GetParam().clicks)
        Click(key);
    EXPECT_TRUE(IsEditing(*products));
    EXPECT_EQ(products->FieldByName("FAM")->AsString(), GetParam().value);
    EXPECT_EQ(tree.Value(), GetParam().value);
    products->Post();
    // Reads the table by a separate statement, so the value is known to have reached the database
    // and not just the dataset's buffer.
    EXPECT_EQ(db->SelectValue("SELECT FAM FROM PRO WHERE SERIE = 2").toString(), GetParam().value);
    // Read back, the tree shows the same checks.
    const QString shown = Checked().join(',');
    tree.SetValue(products->FieldByName("FAM")->AsString());
    EXPECT_EQ(Checked().join(','), shown);
}

// New tokens go at the end: clicking 12 and then 1 gives [12][1], although 1 comes first in the
// tree. Unchecking 3 in [3][12] leaves [12], as a parent does not take its children along.
// Unchecking 1 in [11][1] leaves [11].
INSTANTIATE_TEST_SUITE_P(
    Cases, KTDBTreeClickTest,
    ::testing::Values(ClickCase{"CheckOne", "", {"1"}, "[1]"},
                      ClickCase{"CheckAndUncheck", "", {"1", "1"}, ""},
                      ClickCase{"SiblingsStayIndependent", "", {"1", "3"}, "[1][3]"},
                      ClickCase{"InTheOrderChecked", "", {"12", "1"}, "[12][1]"},
                      ClickCase{"UncheckKeepsTheOthers", "[3][12]", {"3"}, "[12]"},
                      ClickCase{"UncheckDoesNotTouchALongerKey", "[11][1]", {"1"}, "[11]"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(KTDBTreeTest, MovingToAnotherRecordShowsItsFamilies)
{
    Bind();
    products->Locate("SERIE", 1);
    EXPECT_EQ(Checked(), QStringList{"11"});
    products->Locate("SERIE", 2);
    EXPECT_EQ(Checked(), (QStringList{"3", "12"}));
    // Showing a record sets check boxes from code. If those changes were written back like clicks,
    // merely moving through the table would put it in edit mode.
    EXPECT_FALSE(IsEditing(*products));
}

} // namespace
