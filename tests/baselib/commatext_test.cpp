// Lists written as comma text and read back.
#include "commatext.h"

#include "sandbox.h"

#include <gtest/gtest.h>

using namespace tolmar;

namespace {

// Lists and their comma text; each reads back as the same list.
const struct
{
    // A single empty item needs the quotes, since empty text already means the empty list. From
    // two items on, the commas alone show the empty ones.
    QStringList items;
    const char *text;
} kLists[] = {
    {{"a b", "x\"y", ""}, R"("a b","x""y",)"},
    {{"", "a"}, ",a"},
    {{"a", "", "b"}, "a,,b"},
    {{"", ""}, ","},
    {{""}, R"("")"},
    {{}, ""},
    {{"!=FAC", "ENT=12"}, "!=FAC,ENT=12"},
    {{"tab\there", "comma,here", "\"quoted\""}, "\"tab\there\",\"comma,here\",\"\"\"quoted\"\"\""},
};

} // namespace

TEST(CommaText, EmptyItemsStayEmptyBothWays)
{
    for (const auto &l : kLists) {
        EXPECT_EQ(ToCommaText(l.items), QString::fromUtf8(l.text)) << l.text;
        EXPECT_EQ(FromCommaText(QString::fromUtf8(l.text)), l.items) << l.text;
    }
}

TEST(CommaText, ReadsQuotedAndBareFormsAlike)
{
    // Read in one direction only, as ToCommaText would write these lists differently. An unquoted
    // blank separates items just as a comma does, and blanks around a comma add no empty item.
    const struct
    {
        const char *text;
        QStringList items;
    } cases[] = {
        {R"("!=FAC","ENT=12")", {"!=FAC", "ENT=12"}},
        {" a , b ", {"a", "b"}},
        {"http://host/a b", {"http://host/a", "b"}},
        {R"(a,"",b)", {"a", "", "b"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FromCommaText(QString::fromUtf8(c.text)), c.items) << c.text;
}
