/*
 * Follows a parameter from its description to its stored text. MakeParamField turns a type word
 * and a comma text into a ParamField, from which the radio choices and the number format are read.
 * LayoutParamRow places the row, and LoadParamValue and StoreParamValue move the value between a
 * TKTConfig line and an editor. Loading must leave the settings untouched, so several tests
 * compare the lines before and after.
 */
#include "paramfields.h"

#include "ktconfig.h"
#include "sandbox.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tolmar;

namespace {

// Money is written with the system's separator, so expected texts are built with it to pass under
// any locale.
QString Point()
{
    return QLocale::system().decimalPoint();
}

} // namespace

// --- descriptions -----------------------------------------------------------------------------------

TEST(ParamFields, TypeNamesAreTheCallersExactWords)
{
    // Matching is exact, capitals included: Date is not date. An unknown word gives None.
    const struct
    {
        const char *name;
        ParamType type;
    } cases[] = {
        {"edit", ParamType::Edit},         {"date", ParamType::Date},     {"number", ParamType::Number},
        {"currency", ParamType::Currency}, {"check", ParamType::Check},   {"rgroup", ParamType::RGroup},
        {"rxlookup", ParamType::RXLookup}, {"memo", ParamType::None},     {"", ParamType::None},
        {"Date", ParamType::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParamTypeOf(QString::fromLatin1(c.name)), c.type) << c.name;
}

// Choices with blanks are quoted inside the quoted pair, as comma texts nest.
TEST(ParamFields, ParametersAreACommaTextOfPairs)
{
    const ParamField f = MakeParamField("tipo", "Tipo", "rgroup", R"("items=Todos,""Só clientes"",""Só fornecedores""",x=1,x=2,semigual)",
                                        "Escolha");
    EXPECT_EQ(f.name, "tipo");
    EXPECT_EQ(f.caption, "Tipo");
    EXPECT_EQ(f.help, "Escolha");
    EXPECT_EQ(RadioChoicesOf(f), (QStringList{"Todos", "Só clientes", "Só fornecedores"}));
    // The first of a name counts; a word without "=" names nothing.
    EXPECT_EQ(f.Param("x"), "1");
    // The two that remain are items and x=1.
    EXPECT_EQ(f.params.size(), 2);
    EXPECT_TRUE(MakeParamField("a", "A", "edit", "", "").params.isEmpty());
}

TEST(ParamFields, MoneyWithoutDecimalsIsDescribedWithTwo)
{
    // Currency without decimals gets 2 written into its parameters; a number is left alone and
    // shows none. The limit of four works on the format alone: decimals=6 stays 6 in the
    // description while the format has 4. The moe text follows a blank in both the positive and
    // the negative half.
    const struct
    {
        const char *type;
        const char *params;
        const char *decimalsParam; // as the description holds it afterwards
        int decimals;
        const char *displayFormat;
    } cases[] = {
        {"currency", "", "2", 2, ",0.00;-,0.00"},
        {"currency", "moe=€", "2", 2, ",0.00 €;-,0.00 €"},
        {"currency", "decimals=0", "0", 0, ",0;-,0"},
        {"currency", "decimals=3,moe=kg", "3", 3, ",0.000 kg;-,0.000 kg"},
        {"number", "", "", 0, ",0;-,0"},
        {"number", "decimals=1", "1", 1, ",0.0;-,0.0"},
        // Money keeps four decimals: more would show digits that are never kept.
        {"number", "decimals=6", "6", 4, ",0.0000;-,0.0000"},
    };
    for (const auto &c : cases) {
        const ParamField f = MakeParamField("v", "Valor", c.type, QString::fromUtf8(c.params), "");
        EXPECT_EQ(f.Param("decimals"), c.decimalsParam) << c.type << " " << c.params;
        const ParamNumberFormat format = NumberFormatOf(f);
        EXPECT_EQ(format.decimals, c.decimals) << c.type << " " << c.params;
        EXPECT_EQ(format.displayFormat, QString::fromUtf8(c.displayFormat)) << c.type << " " << c.params;
    }
}

// --- layout ---------------------------------------------------------------------------------------------

TEST(ParamFields, RowLayout)
{
    // The editor gets what 400 leaves after 27 at the right, the caption's 100 and a gap of 4:
    // 269. A date keeps the 87 passed in. Radio groups grow by 15 a choice from 20, so 4 choices
    // give 20 + 60 = 80.
    const struct
    {
        ParamType type;
        int choices;
        int height;
        int editorTop;
        int editorWidth;
    } cases[] = {
        {ParamType::Edit, 0, 30, 3, 400 - 27 - 100 - 4},
        {ParamType::Currency, 0, 30, 3, 269},
        {ParamType::Date, 0, 30, 3, 87}, // its natural width
        {ParamType::RGroup, 4, 80, -3, 269},
        {ParamType::RGroup, 1, 35, -3, 269},
        {ParamType::RGroup, 0, 20, -3, 269},
    };
    for (const auto &c : cases) {
        const ParamRowGeometry g = LayoutParamRow(c.type, 400, c.choices, 87);
        EXPECT_EQ(g.height, c.height) << int(c.type) << " " << c.choices;
        EXPECT_EQ(g.editorTop, c.editorTop) << int(c.type);
        EXPECT_EQ(g.editorWidth, c.editorWidth) << int(c.type);
        EXPECT_EQ(g.editorLeft, 104);
        EXPECT_EQ(g.separatorLeft, 100);
        EXPECT_EQ(g.captionWidth, 100);
        EXPECT_EQ(g.helpLeft, 375);
        EXPECT_EQ(g.helpTop, 2);
    }
}

// --- values ---------------------------------------------------------------------------------------------

TEST(ParamFields, EachTypeIsReadAndWrittenBack)
{
    const QString p = Point();
    // Dates are stored as day counts where 1899-12-31 is 1, so 45292 is 2024-01-01 and 45351, 59
    // days later, is 2024-02-29; the .75 of a day is dropped on loading. A small t does not count
    // as checked. Money is read with a comma or a point, even as 1E3, but written with the
    // system's separator.
    const struct
    {
        ParamType type;
        QString stored;
        QVariant loaded;
        QVariant written;
        QString storedAfter; // empty: the line is gone
    } cases[] = {
        {ParamType::Edit, "Lisboa", QString("Lisboa"), QString("Porto"), "Porto"},
        {ParamType::Edit, "", QString(), QString(""), ""},
        {ParamType::RXLookup, "C02", QString("C02"), QString("C07"), "C07"},
        {ParamType::Date, "45292", QDate(2024, 1, 1), QDate(2024, 2, 29), "45351"},
        {ParamType::Date, "45292.75", QDate(2024, 1, 1), QDate(1899, 12, 31), "1"},
        {ParamType::RGroup, "2", 2, 3, "3"},
        {ParamType::RGroup, "", 0, -1, "-1"},
        {ParamType::Check, "T", true, false, "F"},
        {ParamType::Check, "F", false, true, "T"},
        {ParamType::Check, "t", false, true, "T"},
        {ParamType::Number, "1234,5", QVariant::fromValue(Currency::fromString("1234.5")),
         QVariant::fromValue(Currency::fromString("0.3")), "0" + p + "3"},
        {ParamType::Currency, "0.1", QVariant::fromValue(Currency::fromString("0.1")),
         QVariant::fromValue(Currency::fromString("-98765432109.99")), "-98765432109" + p + "99"},
        {ParamType::Currency, "1E3", QVariant::fromValue(Currency(1000)), QVariant::fromValue(Currency(7)), "7"},
        {ParamType::Currency, "", QVariant::fromValue(Currency()), QVariant::fromValue(Currency()), "0"},
    };
    for (const auto &c : cases) {
        TKTConfig values;
        values.WriteString("mapa\\v", c.stored);
        const QStringList before = values.Items();
        EXPECT_EQ(LoadParamValue(values, "mapa\\v", c.type), c.loaded) << int(c.type) << " " << c.stored.toStdString();
        EXPECT_EQ(values.Items(), before) << "loading wrote " << c.stored.toStdString();
        StoreParamValue(values, "mapa\\v", c.type, c.written);
        EXPECT_EQ(values.ReadString("mapa\\v"), c.storedAfter) << int(c.type) << " " << c.stored.toStdString();
    }
}

// Day 0 stands for no date, and 0.4 falls to day 0 once its fraction is cut. Storing the invalid
// date back leaves the line as it was, so loading and saving a blank date does not rewrite 0.4.
TEST(ParamFields, DateZeroIsNoDateAndNoDateWritesNothing)
{
    for (const QString stored : {"0", "", "0.4"}) {
        TKTConfig values;
        values.WriteString("mes", stored);
        const QStringList before = values.Items();
        const QVariant loaded = LoadParamValue(values, "mes", ParamType::Date);
        EXPECT_FALSE(loaded.toDate().isValid()) << stored.toStdString();
        StoreParamValue(values, "mes", ParamType::Date, loaded);
        EXPECT_EQ(values.Items(), before) << stored.toStdString();
    }
}

// The stored text must survive a type that has no editor, so zzz is not written over abc.
TEST(ParamFields, TypesWithoutEditorReadAndWriteNothing)
{
    TKTConfig values;
    values.WriteString("x", "abc");
    EXPECT_FALSE(LoadParamValue(values, "x", ParamType::None).isValid());
    StoreParamValue(values, "x", ParamType::None, QString("zzz"));
    EXPECT_EQ(values.Items(), QStringList{"x=abc"});
}

TEST(ParamFields, MoneyTextIsExactWithTheUsersSeparator)
{
    // No trailing zeros or thousands separators are written. 922337203685477.5807 has 19 digits,
    // more than a double holds exactly, so passing through one would change it.
    const struct
    {
        const char *money;
        const char *point;
        const char *text;
    } cases[] = {
        {"1234.5", ",", "1234,5"},   {"1234.5", ".", "1234.5"},  {"0", ",", "0"},
        {"100", ",", "100"},         {"-0.0001", ",", "-0,0001"}, {"922337203685477.5807", ".", "922337203685477.5807"},
        {"0.1", ".", "0.1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MoneySettingText(Currency::fromString(c.money), c.point), c.text) << c.money;

    TKTConfig values;
    values.WriteString("a", "12abc"); // not a plain number: read as a real leniently is
    EXPECT_EQ(ReadMoneySetting(values, "a"), Currency(12));
    // Blanks around the number do not count.
    values.WriteString("b", " 0,07 ");
    EXPECT_EQ(ReadMoneySetting(values, "b"), Currency::fromString("0.07"));
}
