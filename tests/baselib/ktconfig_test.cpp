/*
 * Checks a list of "name=value" lines that is searched by name without regard to case, with typed
 * readers and writers on top of the text. Writes change only the list in memory; Save and Load
 * move it to and from a per-user store file, and SaveToFile and LoadFromFile use a plain text
 * file. The store tests write through one instance and usually read back through Load, often in a
 * second instance. They share the folder under XDG_CONFIG_HOME and reuse the store name TOLMAR, so
 * they depend on starting without files left by another test.
 */
#include "ktconfig.h"

#include "sandbox.h"
#include "userkeystore.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace tolmar;

namespace {

// The company folder is spelled out here instead of being taken from KTConfigCompany(), so a
// changed default shows up as a missing file. The name is used with the case given, which matters
// on case-sensitive file systems.
QString StoreFile(const QString &name)
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Brenquista/") + name + QStringLiteral(".reg");
}

} // namespace

// ---- in-memory dictionary ----

TEST(TKTConfig, CompanyIsBrenquista)
{
    EXPECT_EQ(KTConfigCompany(), QStringLiteral("Brenquista"));
}

// A write under a known name replaces the whole line where it stands, spelling of the name
// included, so "Globals\Current" becomes "GLOBALS\current" and stays first. An unknown name goes
// to the end.
TEST(TKTConfig, WriteStringAppendsReplacesAndRemoves)
{
    TKTConfig config(QStringLiteral("mem"));
    EXPECT_EQ(config.Name(), QStringLiteral("mem"));
    config.WriteString(QStringLiteral("Globals\\Current"), QStringLiteral("Empresa A"));
    config.WriteString(QStringLiteral("second"), QStringLiteral("2"));
    config.WriteString(QStringLiteral("GLOBALS\\current"), QStringLiteral("Empresa B"));
    // Only the first "=" separates name from value, so the value "a=b=c" needs no escaping.
    config.WriteString(QStringLiteral("formula"), QStringLiteral("a=b=c"));

    EXPECT_EQ(config.Items(), (QStringList{"GLOBALS\\current=Empresa B", "second=2", "formula=a=b=c"}));
    EXPECT_EQ(config.ReadString(QStringLiteral("globals\\CURRENT")), QStringLiteral("Empresa B"));
    EXPECT_EQ(config.ReadString(QStringLiteral("Formula")), QStringLiteral("a=b=c"));
    EXPECT_EQ(config.ReadString(QStringLiteral("absent")), QString());

    // A null text removes the line, and for a name that is not there it must not add an empty one.
    config.WriteString(QStringLiteral("SECOND"), QString());
    config.WriteString(QStringLiteral("absent"), QString());
    EXPECT_EQ(config.Items(), (QStringList{"GLOBALS\\current=Empresa B", "formula=a=b=c"}));
    // The removal moved this line from index 2 to 1, so the lookup has to follow the shift.
    EXPECT_EQ(config.ReadString(QStringLiteral("formula")), QStringLiteral("a=b=c"));
    EXPECT_EQ(config.IndexOfName(QStringLiteral("second")), -1);
}

// SetItems keeps lines exactly as given, even those WriteString would not produce. The rules for
// names therefore have to hold at lookup time.
TEST(TKTConfig, LinesOwnedByTheCallerFollowTheNameRules)
{
    TKTConfig config;
    config.SetItems({"no equals sign", "dup=first", "DUP=second", "empty=", "=nameless"});
    // A line without "=" has no name and cannot be found, yet it keeps its place in the list.
    EXPECT_EQ(config.ReadString(QStringLiteral("no equals sign")), QString());
    EXPECT_EQ(config.ReadString(QStringLiteral("dup")), QStringLiteral("first"));
    // Positions count from zero over all lines: the bare line is 0, the two "dup" lines are 1 and
    // 2.
    EXPECT_EQ(config.IndexOfName(QStringLiteral("empty")), 3);
    // A null name matches the line whose part before "=" is empty.
    EXPECT_EQ(config.ReadString(QString()), QStringLiteral("nameless"));

    config.WriteString(QStringLiteral("dup"), QString()); // the first goes, the second shows
    EXPECT_EQ(config.ReadString(QStringLiteral("dup")), QStringLiteral("second"));
    // The bare line is no match for this name, so the write appends a new line and leaves the old
    // one first.
    config.WriteString(QStringLiteral("no equals sign"), QStringLiteral("x"));
    EXPECT_EQ(config.Items().last(), QStringLiteral("no equals sign=x"));
    EXPECT_EQ(config.Items().first(), QStringLiteral("no equals sign"));

    // A name never holds "=": such a line is found under the part before its first "=".
    config.WriteString(QStringLiteral("k=v"), QStringLiteral("1"));
    // Neither write finds an earlier line, because "k=v=1" is named "k". Both append, which leaves
    // "k=v=1" followed by "k=v=2".
    config.WriteString(QStringLiteral("k=v"), QStringLiteral("2"));
    EXPECT_EQ(config.ReadString(QStringLiteral("k=v")), QString());
    EXPECT_EQ(config.ReadString(QStringLiteral("K")), QStringLiteral("v=1"));
    // Removal takes just the first match, so the second line becomes visible under the same name.
    config.WriteString(QStringLiteral("k"), QString());
    EXPECT_EQ(config.ReadString(QStringLiteral("k")), QStringLiteral("v=2"));
}

// Each removal shifts the lines behind it. If lookup by name fell out of step with the positions,
// a name would return a neighbour's value or nothing; the upper, lower and mixed case spellings
// also have to meet on one line.
TEST(TKTConfig, BigStoresStayConsistentThroughRemovals)
{
    TKTConfig config(QStringLiteral("data"));
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        config.WriteString(QStringLiteral("Text%1").arg(i), QStringLiteral("v%1").arg(i));
    // Removes 0, 3, 6 and so on up to 19998, which is 6667 lines, starting with the very first.
    for (int i = 0; i < n; i += 3)
        config.WriteString(QStringLiteral("TEXT%1").arg(i), QString());
    // 19999 leaves remainder 1 when divided by 3, so the loop above kept it and this removal
    // really hits the end of the list.
    config.WriteString(QStringLiteral("text%1").arg(n - 1), QString()); // the last line
    config.WriteString(QStringLiteral("text1"), QStringLiteral("changed"));
    config.WriteString(QStringLiteral("text0"), QStringLiteral("back"));

    for (int i = 0; i < n; ++i) {
        // The order of the cases matters: 0 is divisible by 3 but was written back, so it must be
        // caught before the rule for removed lines.
        const QString expected = i == 0 ? QStringLiteral("back")
                                 : i == 1 ? QStringLiteral("changed")
                                 : (i % 3 == 0 || i == n - 1) ? QString()
                                                              : QStringLiteral("v%1").arg(i);
        ASSERT_EQ(config.ReadString(QStringLiteral("text%1").arg(i)), expected) << i;
    }
    EXPECT_EQ(config.Items().last(), QStringLiteral("text0=back"));
}

TEST(TKTConfig, ReadIntegerIsLenient)
{
    // "$1F" and "0x10" are hexadecimal: 1*16+15 is 31 and 1*16+0 is 16. A sign survives in a clean
    // number such as " -7", while "-12x" is expected to give its digits alone, 12. "2147483648" is
    // one above the 32-bit maximum and is expected to yield its first nine digits.
    const struct { const char *text; int32_t expected; } cases[] = {
        {"12abc", 12}, {"abc", 0}, {"$1F", 31}, {"0x10", 16}, {" -7", -7}, {"-12x", 12}, {"2147483648", 214748364},
    };
    TKTConfig config;
    for (const auto &c : cases) {
        config.WriteString(QStringLiteral("n"), QString::fromLatin1(c.text));
        EXPECT_EQ(config.ReadInteger(QStringLiteral("n")), c.expected) << c.text;
    }
    EXPECT_EQ(config.ReadInteger(QStringLiteral("absent")), 0);
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an
    // int, so negating that literal would not have type int.
    config.WriteInteger(QStringLiteral("m"), -2147483647 - 1);
    EXPECT_EQ(config.ReadString(QStringLiteral("m")), QStringLiteral("-2147483648"));
    EXPECT_EQ(config.ReadInteger(QStringLiteral("m")), -2147483647 - 1);
}

// Reading is not free of side effects here: a missing name gets an "F" line, so the list grows by
// a read.
TEST(TKTConfig, ReadBoolWritesFalseWhenMissingAndOnlyUpperTIsTrue)
{
    TKTConfig config;
    EXPECT_FALSE(config.ReadBool(QStringLiteral("Flag")));
    EXPECT_EQ(config.Items(), QStringList{QStringLiteral("Flag=F")});

    const struct { const char *text; bool expected; } cases[] = {
        {"T", true}, {"t", false}, {"TRUE", false}, {"1", false}, {"F", false},
    };
    for (const auto &c : cases) {
        // The first pass replaces the line "Flag=F" made by the read above, which is why the final
        // list shows the name as "flag".
        config.WriteString(QStringLiteral("flag"), QString::fromLatin1(c.text));
        EXPECT_EQ(config.ReadBool(QStringLiteral("FLAG")), c.expected) << c.text;
    }
    config.WriteBool(QStringLiteral("other"), true);
    // False is stored as the text "F" and does not remove the line, unlike a null text in
    // WriteString.
    config.WriteBool(QStringLiteral("flag"), false);
    EXPECT_EQ(config.Items(), (QStringList{"flag=F", "other=T"}));
}

TEST(TKTConfig, ReadFloatReadsTheLongestNumberAtTheStart)
{
    // A comma or a point may be the decimal separator, but only the first one counts: "1,234.5"
    // stops at the point and gives 1.234. An exponent without digits is dropped, so "5e+" is 5.
    // Text without a leading number gives 0.
    const struct { const char *text; double expected; } cases[] = {
        {"3,5", 3.5},       {"3.5", 3.5},     {"junk", 0.0},     {"", 0.0},         {"  -2.5e3xyz", -2500.0},
        {"1E-5", 1e-5},     {"5e", 5.0},      {"5e+", 5.0},      {".5", 0.5},       {"7.", 7.0},
        {"+7", 7.0},        {"1,234.5", 1.234}, {"12abc", 12.0}, {"-", 0.0},        {".", 0.0},
        {"1e-999", 0.0},    {"0.0000e999", 0.0},
    };
    TKTConfig config;
    for (const auto &c : cases) {
        // SetItems places the line as it is, so the empty case is tested as a present line "x="
        // without going through WriteString, where a null text means removal.
        config.SetItems({QStringLiteral("x=") + QString::fromLatin1(c.text)});
        EXPECT_DOUBLE_EQ(config.ReadFloat(QStringLiteral("x")), c.expected) << c.text;
    }
    EXPECT_EQ(TKTConfig::TextToFloat(QStringLiteral("1e999")), std::numeric_limits<double>::infinity());
    EXPECT_EQ(TKTConfig::TextToFloat(QStringLiteral("-1e999")), -std::numeric_limits<double>::infinity());
    // The size of the whole number decides, not the exponent alone: 0.001e400 is 1e397, still
    // beyond the range of a double. In the table, "0.0000e999" stays 0 because its digits are all
    // zero.
    EXPECT_EQ(TKTConfig::TextToFloat(QStringLiteral("0.001e400")), std::numeric_limits<double>::infinity());
}

// Text has at most 15 significant digits, so 0.1 + 0.2 becomes "0.3" instead of showing its binary
// remainder. Exponent form starts at 1E15 and below 0.0001, with no plus sign or padding, and
// negative zero loses its sign.
TEST(TKTConfig, FloatTextIsShortestGeneralFormWithTheLocaleSeparator)
{
    const struct { double value; const char *dot; const char *comma; } cases[] = {
        {3.5, "3.5", "3,5"},
        {-2.5, "-2.5", "-2,5"},
        {0.1 + 0.2, "0.3", "0,3"},
        {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
        {100.0, "100", "100"},
        {1e14, "100000000000000", "100000000000000"},
        {1e15, "1E15", "1E15"},
        {123456789012345678.0, "1.23456789012346E17", "1,23456789012346E17"},
        {0.0001, "0.0001", "0,0001"},
        {0.00001, "1E-5", "1E-5"},
        {-1.5e-7, "-1.5E-7", "-1,5E-7"},
        {0.0, "0", "0"},
        {-0.0, "0", "0"},
    };
    // The read-back is compared with the written text, not with the starting value, because 15
    // digits can lose more than EXPECT_DOUBLE_EQ tolerates: one third does not come back as the
    // same double.
    for (const auto &c : cases) {
        EXPECT_EQ(TKTConfig::FloatToText(c.value, QStringLiteral(".")), QString::fromLatin1(c.dot)) << c.value;
        EXPECT_EQ(TKTConfig::FloatToText(c.value, QStringLiteral(",")), QString::fromLatin1(c.comma)) << c.value;
        // What was written reads back, whichever separator was used.
        EXPECT_DOUBLE_EQ(TKTConfig::TextToFloat(QString::fromLatin1(c.comma)), std::stod(c.dot)) << c.value;
    }
    TKTConfig config;
    config.WriteFloat(QStringLiteral("f"), 1234.5); // the tests run in the C locale
    EXPECT_EQ(config.ReadString(QStringLiteral("f")), QStringLiteral("1234.5"));
    EXPECT_DOUBLE_EQ(config.ReadFloat(QStringLiteral("f")), 1234.5);
}

// The time of day is cut off, not rounded: 18:30 on 2011-05-04 still gives 40667, not 40668.
TEST(TKTConfig, DatesAreWholeDaysSince18991230)
{
    TKTConfig config;
    config.WriteDate(QStringLiteral("d"), QDateTime(QDate(2011, 5, 4), QTime(18, 30)));
    EXPECT_EQ(config.ReadString(QStringLiteral("d")), QStringLiteral("40667"));
    EXPECT_EQ(config.ReadDate(QStringLiteral("d")), QDate(2011, 5, 4));

    config.WriteDate(QStringLiteral("old"), QDate(1899, 12, 29));
    EXPECT_EQ(config.ReadString(QStringLiteral("old")), QStringLiteral("-1"));
    // A missing name reads as day 0, so it cannot be told apart from a stored 1899-12-30.
    EXPECT_EQ(config.ReadDate(QStringLiteral("absent")), QDate(1899, 12, 30));
}

TEST(TKTConfig, ObjectHandlesKeepAll64Bits)
{
    TKTConfig config;
    // The first value would shrink to 0x12345678 in 32 bits, and the second has its top bit set,
    // which a signed conversion could spoil.
    const quintptr handles[] = {quintptr(0x00007FFF12345678ULL), quintptr(0xFFFF800000001234ULL), 0};
    for (const quintptr h : handles) {
        config.WriteObject(QStringLiteral("h"), h);
        EXPECT_EQ(config.ReadObject(QStringLiteral("h")), h);
    }
    // The list is given a bare address, and the unique_ptr remains the owner that frees the string
    // when the test ends.
    auto object = std::make_unique<QString>(QStringLiteral("control"));
    config.WriteObject(QStringLiteral("Control"), object.get());
    EXPECT_EQ(config.ReadObjectAs<QString>(QStringLiteral("control")), object.get());
    config.WriteObject(QStringLiteral("control"), nullptr);
    EXPECT_EQ(config.ReadObjectAs<QString>(QStringLiteral("control")), nullptr);
    EXPECT_EQ(config.ReadObject(QStringLiteral("absent")), quintptr(0));
}

// ---- per-user store ----

TEST(TKTConfig, MissingBooleanReadThenSavedLeavesF)
{
    TKTConfig config(QStringLiteral("TOLMAR"));
    EXPECT_FALSE(config.ReadBool(QStringLiteral("options\\ShowTips")));
    config.Save();

    // The file is read through UserKeyStore instead of a second TKTConfig, to show how a name is
    // split: "options\ShowTips" is the value "ShowTips" in the key "options".
    KeyTree tree;
    ASSERT_TRUE(UserKeyStore::Load(QStringLiteral("TOLMAR"), tree));
    EXPECT_EQ(tree.Value(QStringLiteral("options"), QStringLiteral("ShowTips")), QStringLiteral("F"));
    EXPECT_TRUE(QFileInfo::exists(StoreFile(QStringLiteral("TOLMAR"))));
}

// Values keep the order in which they were written, so Top2 precedes Top1, and a key's values come
// before its subkeys, so Beta\w precedes Beta\Deep\v. Keys are sorted as if in upper case: "_"
// comes after "B" but before "b", so sorting in lower case would put "_x" first.
TEST(TKTConfig, LoadGivesValuesBeforeSubKeysInRegistryOrder)
{
    TKTConfig config(QStringLiteral("TOLMAR"));
    config.WriteString(QStringLiteral("_x\\v"), QStringLiteral("5"));
    config.WriteString(QStringLiteral("Beta\\Deep\\v"), QStringLiteral("4"));
    config.WriteString(QStringLiteral("Top2"), QStringLiteral("2"));
    config.WriteString(QStringLiteral("alpha\\v"), QStringLiteral("3"));
    config.WriteString(QStringLiteral("Beta\\w"), QStringLiteral("6"));
    config.WriteString(QStringLiteral("Top1"), QStringLiteral("1"));
    // A name ending in a backslash leaves no value name, so Save skips the line and it is absent
    // after Load.
    config.WriteString(QStringLiteral("Only\\Key\\"), QStringLiteral("ignored"));
    config.Save();

    TKTConfig loaded(QStringLiteral("TOLMAR"));
    loaded.WriteString(QStringLiteral("stale"), QStringLiteral("cleared by Load"));
    loaded.Load();
    EXPECT_EQ(loaded.Items(), (QStringList{"Top2=2", "Top1=1", "alpha\\v=3", "Beta\\w=6", "Beta\\Deep\\v=4", "_x\\v=5"}));
    EXPECT_EQ(loaded.ReadString(QStringLiteral("top1")), QStringLiteral("1"));
}

// Save writes the lines that are present and deletes nothing from the store. A removal therefore
// lasts only until the next Load.
TEST(TKTConfig, RemovedLineComesBackFromTheStore)
{
    TKTConfig config(QStringLiteral("TOLMAR"));
    config.WriteString(QStringLiteral("a\\b"), QStringLiteral("old"));
    config.WriteString(QStringLiteral("keep"), QStringLiteral("1"));
    config.Save();
    config.WriteString(QStringLiteral("a\\b"), QString());
    EXPECT_EQ(config.ReadString(QStringLiteral("a\\b")), QString());
    config.Save();
    config.Load();
    EXPECT_EQ(config.ReadString(QStringLiteral("a\\b")), QStringLiteral("old"));
}

// The spelling stored first wins for file, keys and value name; later saves in another case change
// only the value. Here "FORMS\clientes\INDEXKEY" updates the existing entry to 2.
TEST(TKTConfig, DifferentlyCasedNamesLandOnOneValue)
{
    {
        TKTConfig config(QStringLiteral("TOLMAR"));
        config.WriteString(QStringLiteral("Forms\\Clientes\\IndexKey"), QStringLiteral("1"));
        config.Save();
    }
    {
        TKTConfig config(QStringLiteral("tolmar"));
        config.WriteString(QStringLiteral("FORMS\\clientes\\INDEXKEY"), QStringLiteral("2"));
        config.Save();
    }
    TKTConfig config(QStringLiteral("Tolmar"));
    config.Load();
    EXPECT_EQ(config.Items(), QStringList{QStringLiteral("Forms\\Clientes\\IndexKey=2")});
    EXPECT_EQ(QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Brenquista").entryList({"*.reg"}, QDir::Files),
              QStringList{QStringLiteral("TOLMAR.reg")});
}

TEST(TKTConfig, AwkwardValuesRoundTripThroughTheStore)
{
    // The percent text must come back undecoded, the spaces untrimmed, and the lone carriage
    // return distinct from the other line ends.
    const QStringList values = {
        QStringLiteral("line1\r\nline2\nline3\rend"), QStringLiteral("x=y=z"), QStringLiteral("C:\\pdf\\"),
        QStringLiteral("%0D%25 literal"), QStringLiteral("João €"), QStringLiteral("  padded  "),
    };
    TKTConfig config(QStringLiteral("Support"));
    for (int i = 0; i < values.size(); ++i)
        config.WriteString(QStringLiteral("v\\n%1").arg(i), values.at(i));
    config.Save();

    TKTConfig loaded(QStringLiteral("Support"));
    loaded.Load();
    // A value broken up at its line ends would raise the count, so this stops the test before the
    // single values are compared.
    ASSERT_EQ(loaded.Count(), values.size());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(loaded.ReadString(QStringLiteral("V\\N%1").arg(i)), values.at(i)) << i;
}

// Both instances exist before either saves, so the second Save has to merge into the file. The
// order shows it: "user" comes first because the first Save put it there, while overwriting with
// the second list would put "url" first. For the shared name the last Save wins.
TEST(TKTConfig, TwoStoresSavingIntoOneFileBothSurvive)
{
    TKTConfig first(QStringLiteral("TOLMAR_INTEG_001"));
    TKTConfig second(QStringLiteral("TOLMAR_INTEG_001"));
    first.WriteString(QStringLiteral("integ\\user"), QStringLiteral("ana"));
    second.WriteString(QStringLiteral("integ\\url"), QStringLiteral("http://127.0.0.1/"));
    second.WriteString(QStringLiteral("integ\\user"), QStringLiteral("rui"));
    first.Save();
    second.Save();

    TKTConfig loaded(QStringLiteral("TOLMAR_INTEG_001"));
    loaded.Load();
    EXPECT_EQ(loaded.Items(), (QStringList{"integ\\user=rui", "integ\\url=http://127.0.0.1/"}));
}

TEST(TKTConfig, NoStoreFileWithoutSomethingToStore)
{
    {
        TKTConfig config(QStringLiteral("TOLMAR"));
        config.WriteString(QStringLiteral("a"), QStringLiteral("1")); // dropped: destruction never saves
    }
    TKTConfig config(QStringLiteral("TOLMAR"));
    config.Save();
    // Neither line can be stored: one has no "=", the other has an empty value name after its last
    // backslash.
    config.SetItems({"no value line", "key\\only\\=x"});
    config.Save();
    EXPECT_FALSE(QFileInfo::exists(StoreFile(QStringLiteral("TOLMAR"))));
    // Loading a store without a file empties the list, dropping the two lines set above.
    config.Load();
    EXPECT_EQ(config.Count(), 0);
}

TEST(TKTConfig, SaveFailureNamesTheValue)
{
    // A plain file takes the place of the company folder, so the folder cannot be created and Save
    // has to fail.
    test::WriteFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Brenquista"), "in the way");
    TKTConfig config(QStringLiteral("TOLMAR"));
    // This line is skipped when saving, so the error must come from the next one. The message has
    // its value name alone, without the key path.
    config.WriteString(QStringLiteral("key\\only\\"), QStringLiteral("x"));
    config.WriteString(QStringLiteral("forms\\Clientes\\IndexKey"), QStringLiteral("1"));
    config.WriteString(QStringLiteral("other"), QStringLiteral("2"));
    try {
        config.Save();
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.className(), QStringLiteral("ERegistryException"));
        EXPECT_EQ(e.message(), QStringLiteral("Failed to set data for 'IndexKey'"));
    }
    // A failed Save leaves the list in memory as it was.
    EXPECT_EQ(config.Count(), 3);
}

TEST(TKTConfig, CompanyNamesTheFolder)
{
    const QString saved = KTConfigCompany();
    // KTConfigCompany() returns a reference to a shared setting, so assigning to it affects later
    // stores too. It has to be put back, since StoreFile expects the usual folder.
    KTConfigCompany() = QStringLiteral("Other");
    TKTConfig config(QStringLiteral("TOLMAR"));
    config.WriteString(QStringLiteral("x"), QStringLiteral("1"));
    config.Save();
    KTConfigCompany() = saved;
    EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Other/TOLMAR.reg")));
}

// ---- text-file form ----

TEST(TKTConfig, TextFileRoundTripAsUtf8WithCrLf)
{
    const QString path = test::SandboxDir() + QStringLiteral("/config.def");
    TKTConfig config;
    config.WriteString(QStringLiteral("Empresa"), QStringLiteral("João & Filhos"));
    config.WriteString(QStringLiteral("Serie"), QStringLiteral("A=1"));
    ASSERT_TRUE(config.SaveToFile(path));
    // The last line also ends in CR LF, and reading must not turn that into an extra empty item.
    // The escape \xa3 ends before "o" because that is no hexadecimal digit.
    EXPECT_EQ(test::ReadFile(path), QByteArray("Empresa=Jo\xc3\xa3o & Filhos\r\nSerie=A=1\r\n"));

    TKTConfig loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_EQ(loaded.Items(), config.Items());
    EXPECT_EQ(loaded.ReadString(QStringLiteral("serie")), QStringLiteral("A=1"));
}

// The byte E3 followed by "o" is not valid UTF-8, so the text has to be read as Windows-1252. The
// byte 80 tells that code page from Latin-1, where it is a control character and not the euro
// sign.
TEST(TKTConfig, TextFileFromAnOlderInstallationReadsAsWindows1252)
{
    const QString path = test::WriteFile(test::SandboxDir() + QStringLiteral("/config.def"),
                                         QByteArray("Empresa=Jo\xe3o\r\nMoeda=\x80\r\n\r\nLast=1"));
    TKTConfig config;
    ASSERT_TRUE(config.LoadFromFile(path));
    // The blank line is kept as an empty item, and the last line counts although no line end
    // follows it.
    EXPECT_EQ(config.Items(), (QStringList{QStringLiteral("Empresa=João"), QStringLiteral("Moeda=€"), QString(),
                                           QStringLiteral("Last=1")}));
    EXPECT_EQ(config.ReadString(QStringLiteral("empresa")), QStringLiteral("João"));
}

TEST(TKTConfig, MissingTextFileLeavesTheListAlone)
{
    TKTConfig config;
    config.WriteString(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_FALSE(config.LoadFromFile(test::SandboxDir() + QStringLiteral("/none.def")));
    EXPECT_EQ(config.Items(), QStringList{QStringLiteral("a=1")});
    // Parent folders are not created on the way; saving reports failure through its result.
    EXPECT_FALSE(config.SaveToFile(test::SandboxDir() + QStringLiteral("/no/such/folder/x.def")));
}
