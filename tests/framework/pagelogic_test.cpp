/*
 * Checks the text rules behind the list pages without opening a page or a database. Conditions
 * become a SELECT, a class and a key become an edit link, a tab gives the title its ending, and
 * the last sort order goes into a TKTConfig and comes back. A lone "0" counts as no value both for
 * a record key and for a saved sort order.
 */
#include "ktconfig.h"
#include "pagelogic.h"
#include "sandbox.h"

#include <gtest/gtest.h>

using namespace tolmar;

namespace {

struct SelectCase
{
    const char *fields;
    QStringList conditions;
    const char *order;
    const char *expected;
};

// Empty because the cases arrive through GetParam.
class SelectBuilding : public ::testing::TestWithParam<SelectCase>
{
};

} // namespace

TEST_P(SelectBuilding, JoinsTheConditionsInBracketsAndSkipsEmptyOnes)
{
    const SelectCase &c = GetParam();
    PageSqlText sql;
    sql.AddWhere("left over"); // a statement built before is forgotten
    sql.BuildSelect("ENT", c.fields, c.conditions, c.order);
    EXPECT_EQ(sql.text, QString(c.expected));
}

// The last case shows why each condition gets brackets: AND binds tighter than OR, so A=1 OR B=2
// AND C=3 would let rows with A=1 through whatever C is. The first skips its empty middle
// condition without leaving a stray AND.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectBuilding,
    ::testing::Values(
        SelectCase{"SERIE,NOME", {"A=1", "", "B=2"}, "NOME", "SELECT SERIE,NOME FROM ENT WHERE (A=1) AND (B=2) ORDER BY NOME"},
        SelectCase{"*", {""}, "", "SELECT * FROM ENT"},
        SelectCase{"*", {}, "", "SELECT * FROM ENT"},
        SelectCase{"*", {"", "", "X IS NULL"}, "", "SELECT * FROM ENT WHERE (X IS NULL)"},
        SelectCase{"NOME", {"A=1 OR B=2", "C=3"}, "NOME DESC, ID",
                   "SELECT NOME FROM ENT WHERE (A=1 OR B=2) AND (C=3) ORDER BY NOME DESC, ID"}));

// The count decides the joining word: at 0 AddWhere writes WHERE, above 0 it writes AND. Clear has
// to reset it together with the text, or C=3 would be joined with AND to an empty statement.
TEST(PageSql, AddWhereCountsItsConditionsFromAClearedStatement)
{
    PageSqlText sql;
    sql.BuildSelect("PRO", "*", {"A=1"}, "");
    EXPECT_EQ(sql.conditions, 1);
    sql.AddWhere("B=2");
    EXPECT_EQ(sql.text, "SELECT * FROM PRO WHERE (A=1) AND (B=2)");
    EXPECT_EQ(sql.conditions, 2);
    sql.Clear();
    EXPECT_EQ(sql.text, QString());
    sql.AddWhere("C=3");
    EXPECT_EQ(sql.text, " WHERE (C=3)");
}

TEST(PageLinks, DefaultsAndOverrides)
{
    struct Case
    {
        QString actual;
        const char *expected;
    };
    // A link supplied by the page is returned as it stands: in the last case neither PRO nor key
    // 12 gets in.
    const Case cases[] = {
        {PageInsertLink("", "PROFAM"), "!=edit,obj=PROFAM,id=-1"},
        {PageInsertLink("!=edit,obj=FFO,id=-1,tipo=FC", "PROFAM"), "!=edit,obj=FFO,id=-1,tipo=FC"},
        {PageEditLink("", "PRO", "A-12"), "!=edit,obj=PRO,id=A-12"},
        {PageEditLink("", "PRO", ""), "!=edit,obj=PRO,id="},
        {PageEditLink("!=CCO,dobj=ENT7", "PRO", "12"), "!=CCO,dobj=ENT7"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, QString(c.expected));
}

// Zero is recognised by its exact text: 0 gives no key, while 00 survives as a real one.
TEST(PageLinks, KeyTextIsEmptyWithoutRowsOrForZero)
{
    EXPECT_EQ(PageKeyText(false, 12), QString());
    EXPECT_EQ(PageKeyText(true, 0), QString());
    EXPECT_EQ(PageKeyText(true, "0"), QString());
    EXPECT_EQ(PageKeyText(true, QVariant()), QString());
    EXPECT_EQ(PageKeyText(true, 12), "12");
    EXPECT_EQ(PageKeyText(true, "00"), "00");
}

TEST(PageTabs, FirstTabFiltersNothingAndTheTitleKeepsItsBlank)
{
    // The blank is joined on whatever the filter is, so an empty filter leaves it at the end.
    EXPECT_EQ(PageTabTitle("Entidades", PageTabFilter(0, "Tudo")), "Entidades ");
    EXPECT_EQ(PageTabTitle("Entidades", PageTabFilter(2, "Fornecedores")), "Entidades Fornecedores");
}

TEST(SortMemory, KeysAreKeptUnderThePageName)
{
    TKTConfig store("TOLMAR");
    SaveSortOrder(store, "entform", "NOME", true, "Carla");
    EXPECT_EQ(store.ReadString("forms\\entform\\IndexFieldNames"), "NOME");
    EXPECT_EQ(store.ReadString("forms\\entform\\IndexKey"), "Carla");

    // A two-field order keeps its names and leaves the key alone.
    SaveSortOrder(store, "FACForm", "NOME;DATA", false, "ignored");
    EXPECT_EQ(store.ReadString("forms\\FACForm\\IndexFieldNames"), "NOME;DATA");
    // IndexOfName shows that no line exists at all, not just that its value is empty.
    EXPECT_EQ(store.IndexOfName("forms\\FACForm\\IndexKey"), -1);
}

TEST(SortMemory, ZeroAndEmptyAreNothingToRestore)
{
    TKTConfig store("TOLMAR");
    store.WriteString("forms\\a\\IndexFieldNames", "0");
    store.WriteString("forms\\a\\IndexKey", "0");
    store.WriteString("forms\\b\\IndexFieldNames", "NOME");
    store.WriteString("forms\\b\\IndexKey", "00");
    const SavedSortOrder a = ReadSortOrder(store, "a");
    EXPECT_EQ(a.indexFieldNames, QString());
    EXPECT_EQ(a.key, QString());
    const SavedSortOrder b = ReadSortOrder(store, "b");
    EXPECT_EQ(b.indexFieldNames, "NOME");
    EXPECT_EQ(b.key, "00");
    // Nothing was stored for page c, and that reads as empty too.
    const SavedSortOrder none = ReadSortOrder(store, "c");
    EXPECT_TRUE(none.indexFieldNames.isEmpty() && none.key.isEmpty());
}
