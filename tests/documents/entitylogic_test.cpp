// What the entity windows decide without a window: the list's filter (as a function and as the
// condition its dataset runs, which must agree), roles, role codes, links and document items.
#include "entitylogic.h"

#include "sqlconnection.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tolmar;

namespace {

// The role and search fields make up the filter, the fields from serie to roles make up the
// record, and accepted is the verdict both forms of the filter must give. A null pointer means a
// database NULL, which is not the same row as an empty text.
struct FilterCase
{
    const char *name;
    const char *role;
    const char *search;
    qint64 serie;
    const char *nome;
    const char *contacto;
    const char *contrib;
    const char *roles;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FilterCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const FilterCase &c, std::ostream *os)
{
    *os << c.name;
}

// Rows are filled by position, so a new field in FilterCase shifts them. Blanks are ignored only
// for the tax number, and on both sides: "501 964 843" finds "501964843", and the other way round.
// For the name, "a 1" finds "LOJA 1" but not "LOJA1".
const FilterCase kFilterCases[] = {
    {"NoFilterAcceptsAll", "", "", 7, "Loja", "", "", "", true},
    {"RoleOfTheTab", "CL", "", 7, "Loja", "", "", "[CL][FO]", true},
    {"RoleIsASubstringTest", "CL", "", 7, "Loja", "", "", "[CLX]", true},
    {"OtherRoleRefused", "FO", "", 7, "Loja", "", "", "[CL]", false},
    {"NoRolesRefusedByATab", "CL", "", 7, "Loja", "", "", "", false},
    {"RoleBeforeSearch", "FO", "loja", 7, "Loja", "", "", "[CL]", false},
    {"NumberContainsTheText", "", "12", 112, "Loja", "", "", "", true},
    {"NameContainsTheText", "", "12", 5, "Loja 12", "", "", "", true},
    {"ContactContainsTheText", "", "12", 5, "Loja", "Sala 12", "", "", true},
    {"NothingContainsTheText", "", "12", 5, "Loja", "Ana", "501964843", "", false},
    {"BlanksOnlyAcceptsAll", "", "   ", 5, "Loja", "", "", "", true},
    {"LowerCaseFindsUpper", "", "silva", 5, "ANA SILVA", "", "", "", true},
    {"UpperCaseFindsLower", "", "SILVA", 5, "Ana Silva", "", "", "", true},
    {"AccentedLettersAreNotUpperCased", "", "joão", 5, "JOÃO", "", "", "", false},
    {"AccentedLettersMatchThemselves", "", "joão", 5, "João", "", "", "", true},
    {"AsciiPartOfAnAccentedName", "", "jo", 5, "João", "", "", "", true},
    {"TaxNumberTypedWithBlanks", "", "501 964 843", 5, "Loja", "", "501964843", "", true},
    {"TaxNumberStoredWithBlanks", "", "501964843", 5, "Loja", "", " 501 964 843 ", "", true},
    {"BlanksKeptForTheOtherFields", "", "a 1", 5, "LOJA 1", "", "", "", true},
    {"BlanksNotDroppedFromTheName", "", "a 1", 5, "LOJA1", "", "", "", false},
    {"NullFieldsNeverMatch", "", "x", 5, nullptr, nullptr, nullptr, nullptr, false},
};

class EntityFilterRule : public ::testing::TestWithParam<FilterCase>
{
protected:
    // One real ENT table for every case.
    static void SetUpTestSuite()
    {
        // The connection outlives the single cases, so AcceptedBySql must empty the table before
        // it inserts its own row.
        db = SqlConnection::OpenInMemory("entity-filter");
        db->Exec("CREATE TABLE ENT (Serie INTEGER PRIMARY KEY, Nome VARCHAR(50), Contacto VARCHAR(50), "
                 "Contrib VARCHAR(20), ROLES VARCHAR(100))");
    }
    static void TearDownTestSuite() { db.reset(); }

    // The row in the table, filtered by the condition the list's dataset runs.
    static bool AcceptedBySql(const FilterCase &c)
    {
        // An invalid QVariant is bound as NULL, while "" stays an empty text. The condition has to
        // refuse NullFieldsNeverMatch by SQL's own rules for NULL.
        const auto text = [](const char *value) { return value ? QVariant(QString::fromUtf8(value)) : QVariant(); };
        db->Exec("DELETE FROM ENT");
        db->Exec("INSERT INTO ENT (Serie, Nome, Contacto, Contrib, ROLES) VALUES (?, ?, ?, ?, ?)",
                 {c.serie, text(c.nome), text(c.contacto), text(c.contrib), text(c.roles)});
        const EntityFilterSql sql = EntityFilterCondition({QString::fromUtf8(c.role), QString::fromUtf8(c.search)});
        // With no role and no search the condition is empty, and a bare WHERE would be a syntax
        // error. SQLite takes 1 as true for every row.
        const QString where = sql.where.isEmpty() ? QString("1") : sql.where;
        // The table holds one row, so the count is 1 when the condition accepts it and 0 when it
        // does not.
        return db->SelectValue("SELECT COUNT(*) FROM ENT WHERE " + where, sql.params).toInt() == 1;
    }

    // GoogleTest makes a new fixture object for each case, so only a static member can carry the
    // connection from one to the next.
    static std::unique_ptr<SqlConnection> db;
};

std::unique_ptr<SqlConnection> EntityFilterRule::db;

} // namespace

TEST_P(EntityFilterRule, FunctionAndConditionAgree)
{
    const FilterCase &c = GetParam();
    const EntityFilterRow row{c.serie, QString::fromUtf8(c.nome), QString::fromUtf8(c.contacto),
                              QString::fromUtf8(c.contrib), QString::fromUtf8(c.roles)};
    // Both checks are EXPECT, so when the two forms disagree the report still shows which of them
    // left the expected verdict.
    EXPECT_EQ(EntityAccepted({QString::fromUtf8(c.role), QString::fromUtf8(c.search)}, row), c.accepted);
    EXPECT_EQ(AcceptedBySql(c), c.accepted);
}

// The case names become part of the test names, so they must be unique and made of ASCII letters
// and digits, without blanks or accents.
INSTANTIATE_TEST_SUITE_P(Cases, EntityFilterRule, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase> &info) { return std::string(info.param.name); });

// Here codes of two or three characters become the role filter. The star, the single letter and
// the four-letter code give an empty role, which filters nothing.
TEST(EntityFilterTabs, OnlyRoleTabsFilter)
{
    EXPECT_EQ(RoleFilterOfTab("*"), "");
    EXPECT_EQ(RoleFilterOfTab("C"), "");
    EXPECT_EQ(RoleFilterOfTab("CL"), "CL");
    EXPECT_EQ(RoleFilterOfTab("XYZ"), "XYZ");
    EXPECT_EQ(RoleFilterOfTab("ABCD"), "");
}

// This is stricter than the list's filter: "[CLX]" passes a search for role CL there, but does not
// tick the client box here.
TEST(EntityRoles, CheckBoxesReadWholeBracketedCodes)
{
    const EntityRoleFlags flags = ReadRoleFlags("[CLX][FO]");
    EXPECT_FALSE(flags.client);
    EXPECT_TRUE(flags.supplier);
    EXPECT_FALSE(flags.bank);
}

// The flags stand in the order client, supplier, bank. Codes the editor shows are rebuilt from the
// flags and put first; the others follow in their old order, once each, and empty brackets are
// dropped. So "[EM][XYZ][EM]" with only bank set becomes "[BA][EM][XYZ]".
TEST(EntityRoles, SavingKeepsTheRolesTheEditorDoesNotShow)
{
    struct Case
    {
        const char *current;
        EntityRoleFlags flags;
        const char *expected;
    };
    const Case cases[] = {
        {"", {true, false, false}, "[CL]"},
        {"[BA][CL]", {true, false, true}, "[CL][BA]"},
        {"[CL][EM]", {true, true, false}, "[CL][FO][EM]"},
        {"[FO][CLX]", {false, false, false}, "[CLX]"},
        {"[EM][XYZ][EM]", {false, false, true}, "[BA][EM][XYZ]"},
        {"[CL][]", {false, false, false}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComposeRoles(c.current, c.flags), c.expected) << c.current;
}

// An empty result means refused. Three characters are not enough: "ábc" has three, but only ASCII
// letters and digits count.
TEST(RoleCodes, NormalisedOrRefused)
{
    const std::pair<const char *, const char *> cases[] = {
        {"abc", "ABC"}, {"A1z", "A1Z"}, {"123", "123"}, {"XYZ", "XYZ"},
        {"", ""},       {"AB", ""},     {"ABCD", ""},   {"A-B", ""},
        {"a c", ""},    {"ábc", ""},    {"ÁBC", ""},
    };
    for (const auto &[typed, stored] : cases)
        EXPECT_EQ(NormalizeRoleCode(QString::fromUtf8(typed)), stored) << typed;
}

// Lower case is no error, since "xyz" passes. Both messages are filled in one call, so the second
// does not wait until the first is corrected.
TEST(RoleCodes, DialogFieldsReportTheirOwnErrors)
{
    EXPECT_FALSE(ValidateRoleFields("xyz", "Tipo X").Any());
    const RoleFieldErrors both = ValidateRoleFields("x-", "");
    EXPECT_EQ(both.code, "O Código tem de ter 3 caracteres e têm de ser letras ou números");
    EXPECT_EQ(both.name, "A descrição não pode estar vazia");
    EXPECT_EQ(RoleSaveFailureText("ESqlError", "UNIQUE constraint failed"),
              "Ocorreu um erro ao gravar. Certifique-se que o código não está duplicado.\rESqlError\r"
              "UNIQUE constraint failed");
}

TEST(EntityLinks, ItemsAreQuotedCommaText)
{
    EXPECT_EQ(EntityCurrentAccountLink(12), "\"!=CCO\",\"dobj=ENT12\"");
    EXPECT_EQ(EntityDocumentsLink(12), "\"!=FAC\",\"ENT=12\"");
    EXPECT_EQ(EntitySupplierDocumentsLink(12), "\"!=FFO\",\"ent=12\"");
    EXPECT_EQ(EntityOverviewLink(12), "!=oview,id=ENT12");
}

// The separators list names the first item of each group after the first, which gives FT, RC, VD,
// ND to NC, GR to PL, and FP. Moving an item can therefore move a separator too.
TEST(EntityDocumentMenu, AUserWithoutValuesOnlyCreatesTransportNotes)
{
    QStringList all;
    QStringList restricted;
    QStringList separated;
    for (const EntityDocumentItem &item : EntityDocumentItems()) {
        all << item.type;
        if (DocumentItemVisible(item, false))
            restricted << item.type;
        if (item.separatorBefore)
            separated << item.type;
    }
    EXPECT_EQ(all, (QStringList{"FT", "RC", "VD", "ND", "NC", "GR", "GT", "PL", "FP"}));
    EXPECT_EQ(restricted, QStringList{"GT"});
    EXPECT_EQ(separated, (QStringList{"RC", "VD", "ND", "GR", "FP"}));
}
