/*
 * Checks flex editors one at a time, bare or inside a single row: how they take settings, convert
 * their text, report changes and are found by class name. Tests that read the main log share a
 * fixture that sets the log paths before each test and shuts the logs down afterwards. The class
 * registry outlasts a test, so tests that add to it use a guard or a fresh name.
 */
#include "ktflexclass.h"

#include "ktconfig.h"
#include "ktexception.h"
#include "ktflexedit.h"
#include "ktflexfield.h"
#include "ktflexform.h"
#include "ktlog2.h"
#include "sandbox.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxProgramDir;

namespace {

// Records what reaches the base's Misc slots.
class MiscRecorder : public TKTFlexClass
{
public:
    using TKTFlexClass::TKTFlexClass;
    QString className() const override { return QStringLiteral("TMiscRecorder"); }
    void SetMisc1(const QString &v) override { seen << "1=" + v; }
    void SetMisc2(const QString &v) override { seen << "2=" + v; }
    void SetMisc3(const QString &v) override { seen << "3=" + v; }
    void SetMisc4(const QString &v) override { seen << "4=" + v; }
    // Holds "slot=value" in order of arrival, so a test can check the order and the empty values
    // too.
    QStringList seen;
};

class FlexLogged : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registering a class writes to the main log, so the paths are set first. The registry
        // keeps its entries between tests, so RegisterStandardFlexClasses has to accept being
        // called again.
        SetupLogPaths(SandboxProgramDir(), "tolmar");
        RegisterStandardFlexClasses();
    }
    void TearDown() override { ShutdownLogs(); }
    QString Log() const { return QString::fromUtf8(ReadFile(MainLogPath())); }
};

// Returns the message of the Exception thrown by step, or a null string when nothing is thrown, so
// a missing exception fails the comparison with the expected text. Exceptions of other types pass
// through to the test framework.
QString ErrorOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Exception &e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(FlexClassSettings, MiscNamesGoToTheSlotsAndAreNeverReadBack)
{
    MiscRecorder editor(nullptr);
    editor.SetSetting("MISC1", "a");
    editor.SetSetting("MISC4", "d");
    // "MISC" plus one more character counts as a slot name. 1 and 4 reach their slots above, while
    // these four are dropped without an error and are not stored either.
    for (const char *ignored : {"MISC5", "MISC9", "MISCX", "MISC0"})
        editor.SetSetting(ignored, "x");
    EXPECT_EQ(editor.seen, (QStringList{"1=a", "4=d"}));
    EXPECT_EQ(editor.GetSetting("MISC1"), "");
    EXPECT_EQ(editor.GetSetting("MISC5"), "");

    // Other names, longer "MISC" names included, live in the settings object.
    editor.SetSetting("COLOUR", "red");
    editor.SetSetting("MISC10", "ten");
    EXPECT_EQ(editor.GetSetting("COLOUR"), "red");
    EXPECT_EQ(editor.GetSetting("MISC10"), "ten");
    // Still the two calls from above: MISC10 did not reach slot 1 although its name begins with
    // MISC1.
    EXPECT_EQ(editor.seen.size(), 2);
}

TEST(FlexClassSettings, RowMiscValuesReachTheEditorAgainWhenItIsMade)
{
    static bool registered = false;
    // Registering a name twice throws, so the guard lets this test run repeatedly in one process.
    if (!registered) {
        RegisterFlexFieldClass("MISCREC", [](TKTFlexField *owner) { return std::make_unique<MiscRecorder>(owner); });
        registered = true;
    }
    TKTFlexField row;
    row.SetMisc2("before");
    row.SetFieldClass("MISCREC");
    auto *editor = dynamic_cast<MiscRecorder *>(row.Editor());
    ASSERT_NE(editor, nullptr);
    // A new editor gets all four slots in order, the unset ones as empty strings, so its setters
    // must cope with empty values.
    EXPECT_EQ(editor->seen, (QStringList{"1=", "2=before", "3=", "4="}));
    row.SetMisc3("after");
    EXPECT_EQ(editor->seen.last(), "3=after");
}

struct MaxLengthCase
{
    const char *name;
    const char *setting;
    const char *value;
    // -1 means that the box keeps the limit it was made with.
    int maxLength;
};

class FlexEditMaxLength : public ::testing::TestWithParam<MaxLengthCase>
{
};

TEST_P(FlexEditMaxLength, LimitsTheBoxOnlyForAPositiveNumber)
{
    const MaxLengthCase &c = GetParam();
    TKTFlexEDIT editor(nullptr);
    const int unlimited = editor.Box()->maxLength();
    editor.SetSetting(c.setting, c.value);
    EXPECT_EQ(editor.Box()->maxLength(), c.maxLength < 0 ? unlimited : c.maxLength);
    // The raw text is stored even when it is no usable limit: "abc" leaves the box alone but still
    // reads back as "abc". Names set as "maxlength" or "MaxLength" are found in capitals too.
    EXPECT_EQ(editor.GetSetting("MAXLENGTH"), c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlexEditMaxLength,
                         ::testing::Values(MaxLengthCase{"lowerCase", "maxlength", "30", 30},
                                           MaxLengthCase{"upperCase", "MAXLENGTH", "12", 12},
                                           MaxLengthCase{"zero", "maxlength", "0", -1},
                                           MaxLengthCase{"text", "maxlength", "abc", -1},
                                           MaxLengthCase{"negative", "MaxLength", "-4", -1}),
                         [](const ::testing::TestParamInfo<MaxLengthCase> &info) { return std::string(info.param.name); });

TEST(FlexEdit, ReadsItsTextAsAWholeNumberFromTheLeadingDigits)
{
    TKTFlexEDIT editor(nullptr);
    // Digits are read up to the first other character, so "12abc" gives 12 and "007x" gives 7. A
    // minus is not a digit, so "-5" has no leading digits and gives 0, just like empty text.
    const std::pair<const char *, int> cases[] = {{"42", 42}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-5", 0}, {"007x", 7}};
    for (const auto &[text, number] : cases) {
        editor.Box()->setText(text);
        EXPECT_EQ(editor.GetAsInteger(), number) << text;
        EXPECT_EQ(editor.GetAsString(), text);
        EXPECT_EQ(editor.GetAsVariant(), QVariant(QString(text)));
    }
}

TEST(FlexEdit, ReadOnlyUsesTheLighterColourAndLeavesTheTabOrder)
{
    TKTFlexEDIT editor(nullptr);
    editor.SetReadOnly(true);
    EXPECT_TRUE(editor.Box()->isReadOnly());
    EXPECT_EQ(editor.Box()->palette().color(QPalette::Base), FlexReadOnlyColour());
    EXPECT_FALSE(editor.Box()->focusPolicy() & Qt::TabFocus);
    editor.SetReadOnly(false);
    EXPECT_FALSE(editor.Box()->isReadOnly());
    EXPECT_NE(editor.Box()->palette().color(QPalette::Base), FlexReadOnlyColour());
    EXPECT_TRUE(editor.Box()->focusPolicy() & Qt::TabFocus);
}

TEST(FlexEdit, TransfersItsTextToSettingsKeys)
{
    TKTFlexEDIT editor(nullptr);
    TKTConfig settings;
    settings.WriteString("saft\\emp_id", "PT500");
    editor.LoadFromCFG("saft\\emp_id", settings);
    EXPECT_EQ(editor.GetAsString(), "PT500");
    // Changed between load and save, to show that the save writes the current text and not the
    // loaded one.
    editor.SetAsString("PT600");
    editor.SaveToCFG("saft\\emp_id", settings);
    EXPECT_EQ(settings.ReadString("saft\\emp_id"), "PT600");
}

TEST(FlexClassBase, TransfersItDoesNotImplementNameTheClassAndOperation)
{
    TKTConfig settings;
    MiscRecorder editor(nullptr);
    EXPECT_EQ(ErrorOf([&] { editor.LoadFromCFG("k", settings); }),
              "Not Implemented or wrongly inhnerited: TMiscRecorder.LoadFromCFG");
    EXPECT_EQ(ErrorOf([&] { editor.SaveToCFG("k", settings); }),
              "Not Implemented or wrongly inhnerited: TMiscRecorder.SaveToCFG");
    TKTFlexClass base(nullptr);
    EXPECT_EQ(ErrorOf([&] { base.LoadFromCFG("k", settings); }),
              "Not Implemented or wrongly inhnerited: TKTFlexClass.LoadFromCFG");
    // These getters do not throw in the base. They return an invalid variant or null, so callers
    // must be ready for an editor without a control.
    EXPECT_EQ(base.GetAsVariant(), QVariant());
    EXPECT_EQ(base.GetValue(), QVariant());
    EXPECT_EQ(base.GetControl(), nullptr);
}

TEST(FlexClassBase, SettersReportAChangeOnlyWhenTheValueDiffers)
{
    TKTFlexField row;
    int changes = 0;
    row.OnChange = [&](TKTFlexField *) { ++changes; };
    TKTFlexClass editor(&row);
    // 0, false, 0.0 and an invalid variant equal what a fresh editor already reports, so none of
    // them counts as a change.
    editor.SetAsInteger(0);
    editor.SetAsBoolean(false);
    editor.SetAsFloat(0);
    editor.SetAsVariant(QVariant());
    EXPECT_EQ(changes, 0);
    editor.SetAsInteger(3);
    editor.SetAsInt64(4);
    editor.SetValue(QString("x"));
    EXPECT_EQ(changes, 3);
    editor.SetAsString(QString()); // always a change
    EXPECT_EQ(changes, 4);
}

TEST_F(FlexLogged, RegistryRefusesDuplicatesWithoutRegardToCase)
{
    const auto factory = [](TKTFlexField *owner) { return std::make_unique<TKTFlexEDIT>(owner); };
    // SetUp has registered EDIT, so "edit" collides. The message repeats the name as the caller
    // wrote it.
    EXPECT_EQ(ErrorOf([&] { RegisterFlexFieldClass("edit", factory); }), "Duplicate FlexHandler: edit");
    static int runs = 0; // the registry lives as long as the program
    // A second run in the same process gets LOGGEDEDIT2 after LOGGEDEDIT1; a constant name would
    // be refused as a duplicate.
    const QString name = QString("LOGGEDEDIT%1").arg(++runs);
    RegisterFlexFieldClass(name, factory);
    EXPECT_TRUE(Log().contains("KTFlexField: Field class \"" + name + "\" registered.\r\n"));
    EXPECT_TRUE(FindFlexFieldClass(name.toLower()));
    EXPECT_EQ(ErrorOf([&] { RegisterFlexFieldClass(name.toLower(), factory); }),
              "Duplicate FlexHandler: " + name.toLower());
}

TEST_F(FlexLogged, UnknownClassLeavesTheRowWithoutEditorAndWithAnError)
{
    TKTFlexForm form("f");
    TKTFlexField *row = form.AddField("x", "NOSUCH", "X");
    // An unknown class does not make AddField throw. The row is still returned and carries the
    // error text, so callers must check Editor() for null.
    EXPECT_EQ(row->Editor(), nullptr);
    EXPECT_EQ(row->ErrorText(), "INTERNAL ERROR: CLASS \"NOSUCH\" NOT REGISTERED.");
    TKTConfig settings;
    settings.WriteString("x", "kept");
    form.LoadFromCFG(settings); // skipped, no failure
    form.SaveToCFG(settings);
    EXPECT_EQ(settings.ReadString("x"), "kept");

    // A registered class later replaces the missing editor.
    row->SetFieldClass("Edit");
    ASSERT_NE(row->Editor(), nullptr);
    EXPECT_EQ(row->Editor()->GetControl()->parentWidget(), row);
}

TEST_F(FlexLogged, SuffixChangeLogsThePreviousSuffix)
{
    TKTFlexField row;
    row.SetFieldClass("EDIT");
    // Both calls log the suffix they replace: first an empty one, then _PT. The field name was
    // never set, so DataFieldName() ends up as the bare suffix.
    row.SetDataFieldSuffix("_PT");
    row.SetDataFieldSuffix("_EN");
    const QString log = Log();
    EXPECT_TRUE(log.contains("] SetDataFieldSuffix:\r\n"));
    EXPECT_TRUE(log.contains("] SetDataFieldSuffix:_PT\r\n"));
    EXPECT_TRUE(log.contains("[TKTFlexEDIT @"));
    EXPECT_EQ(row.DataFieldName(), "_EN");
}

TEST_F(FlexLogged, UnfreedInstancesAreReportedPerKind)
{
    // Other objects in the process may still be alive, so the checks compare with this count and
    // not with absolute numbers.
    const FlexInstanceCounts before = CurrentFlexInstanceCounts();
    {
        TKTFlexForm form("f");
        TKTFlexField row;
        row.SetFieldClass("EDIT");
        const FlexInstanceCounts now = CurrentFlexInstanceCounts();
        EXPECT_EQ(now.classes, before.classes + 1);
        EXPECT_EQ(now.fields, before.fields + 1);
        EXPECT_EQ(now.forms, before.forms + 1);
        ReportUnfreedFlexInstances();
    }
    const QString log = Log();
    EXPECT_TRUE(log.contains(QString("KTFlexField: %1 TKTFlexClass instances unfreed.").arg(before.classes + 1)));
    EXPECT_TRUE(log.contains(QString("KTFlexField: %1 TKTFlexField instances unfreed.").arg(before.fields + 1)));
    EXPECT_TRUE(log.contains(QString("KTFlexField: %1 TKTFlexForm instances unfreed.").arg(before.forms + 1)));

    // Leaving the scope brings all three counters back; the editor is freed along with its row.
    const FlexInstanceCounts after = CurrentFlexInstanceCounts();
    EXPECT_EQ(after.classes, before.classes);
    EXPECT_EQ(after.fields, before.fields);
    EXPECT_EQ(after.forms, before.forms);
    // The silent report can be checked only when every counter is zero, since otherwise the log
    // would rightly grow.
    if (after.classes == 0 && after.fields == 0 && after.forms == 0) {
        const qsizetype size = Log().size();
        ReportUnfreedFlexInstances();
        EXPECT_EQ(Log().size(), size) << "nothing to report when all are freed";
    }
}
