/*
 * Tests the command core from end to end: links go in through TC, are brought to one written form,
 * recorded in the history and passed to the handler registered for their name. Link queues for the
 * event loop, while LinkDirect runs at once. Handlers, opened addresses and messages are recorded
 * in lists instead of reaching the desktop. The registries and services are shared by the process,
 * so the fixture sets them up and takes them down around each test. TKTHistory is also tested
 * alone with its own callback.
 */
#include "ktcore.h"
#include "logclock.h"
#include "ktfiles.h"
#include "kthistory.h"
#include "ktlog2.h"
#include "prompter.h"
#include "sandbox.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::FixedLogClock;
using tolmar::test::SandboxProgramDir;

namespace {

// A fresh core for each test: registries, history and the TC object.
class Core : public ::testing::Test
{
protected:
    // The daily logs read are the ones written, whatever the hour.
    const FixedLogClock logClock;
    void SetUp() override
    {
        // The log paths come first so that whatever the core writes lands in the sandbox, and the
        // core is initialised before the TC object that works on its registries.
        SetupLogPaths(SandboxProgramDir(), "tolmar");
        InitKTCore();
        tc = std::make_unique<TC>();
        Prompter p;
        p.message = [this](const QString &text) { messages << text; };
        SetPrompter(p);
        previousOpener = SetOpenUrlService([this](const QUrl &url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        // The services installed in SetUp capture this fixture, so they are replaced before it is
        // destroyed. TC goes before the core, and the logs close last.
        SetOpenUrlService(previousOpener);
        SetPrompter(Prompter::Desktop());
        tc.reset();
        DoneKTCore();
        ShutdownLogs();
    }
    // Each call adds the handler's name, a blank and the link as it was received, so a test sees
    // both which handler ran and how the link was rewritten.
    TKTCommandHandler Record(const QString &name)
    {
        return [this, name](const QString &link) { calls << name + " " + link; };
    }

    std::unique_ptr<TC> tc;
    QStringList calls, messages, opened;
    OpenUrlService previousOpener;
};

} // namespace

TEST_F(Core, OnlyTheLastQueuedLinkIsDispatchedOnce)
{
    registerCommandHandler("HOM", Record("HOM"));
    registerCommandHandler("FAC", Record("FAC"));
    tc->Link("HOM");
    tc->Link("FAC");
    // Each Link replaces the one waiting, so a single dispatch remains even though three were
    // asked for, and two of them name the same command.
    tc->Link("!=FAC,ENT=3");
    EXPECT_TRUE(calls.isEmpty()); // queued: nothing runs before the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList{"FAC !=FAC,ENT=3"});
    // The pending link is cleared by the dispatch; otherwise the next turn of the event loop could
    // run it again.
    EXPECT_EQ(tc->PendingLink(), "");
    const QString log = QString::fromUtf8(ReadFile(NamedLogPath("KTCore", LogToday())));
    EXPECT_TRUE(log.contains("c.Link('!=FAC,ENT=3')"));
}

TEST_F(Core, TheThreeFormsOfACommandAreOneLink)
{
    registerCommandHandler("HOM", Record("HOM"));
    // A bare name gets the "!=" prefix and surrounding quotes are removed, so handlers and history
    // see one form. Repeating the same link still adds an entry each time.
    for (const QString &link : {QString("HOM"), QString("!=HOM"), QString("\"!=HOM\"")})
        tc->LinkDirect(link);
    EXPECT_EQ(calls, (QStringList{"HOM !=HOM", "HOM !=HOM", "HOM !=HOM"}));
    EXPECT_EQ(History().Stack(), (QStringList{"!=HOM", "!=HOM", "!=HOM"}));
    EXPECT_EQ(History().GetParam("!"), "HOM");
}

TEST_F(Core, RegisteringANameAgainReplacesItsHandler)
{
    registerCommandHandler("FAC", Record("first"));
    // Names are matched without regard to case, so "fac" takes the place of "FAC" instead of
    // becoming a second command.
    registerCommandHandler("fac", Record("second"));
    tc->LinkDirect("FAC");
    EXPECT_EQ(calls, QStringList{"second !=FAC"});
}

TEST_F(Core, EditLinksPopAndUnknownLinksFail)
{
    registerCommandHandler("ENT", Record("ENT"));
    RegisterEditHandler("ENT", Record("edit"));
    tc->LinkDirect("ENT");
    // An edit link is sent to the edit handler registered for its obj value, ENT here, and not to
    // a command named "edit".
    tc->LinkDirect("!=edit,obj=ENT,id=-1");
    EXPECT_EQ(calls.last(), "edit !=edit,obj=ENT,id=-1");
    EXPECT_EQ(History().Stack(), QStringList{"!=ENT"}); // the edit entry was popped
    // Popping the edit entry also brings back the parameters of the page below it, so the current
    // command is ENT again.
    EXPECT_EQ(History().GetParam("!"), "ENT");

    try {
        tc->LinkDirect("!=edit,obj=PRO,id=5");
        FAIL() << "no error";
    } catch (const EKTCoreNoHandler &e) {
        EXPECT_EQ(e.message(), "(!=edit,obj=PRO,id=5)");
        EXPECT_EQ(e.className(), "EKTCoreNoHandler");
    }
    // The failed edit link leaves no entry behind either, so the user is still on the ENT page.
    EXPECT_EQ(History().Stack(), QStringList{"!=ENT"});
    EXPECT_THROW(tc->LinkDirect("dial:+351 210 000 000"), EKTCoreNoHandler);
}

TEST_F(Core, ErrorsOfQueuedLinksGoToTheApplicationsHandler)
{
    QStringList handled;
    // The handler holds a reference to a local list, so it has to be removed before this test
    // returns.
    SetApplicationErrorHandler([&handled](const std::exception &e) { handled << QString::fromUtf8(e.what()); });
    tc->Link("NOWHERE");
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, QStringList{"(!=NOWHERE)"});
    SetApplicationErrorHandler({});
}

TEST_F(Core, SchemesOpenThroughTheDesktopAndEvents)
{
    tc->LinkDirect("http://example.invalid/a b");
    EXPECT_EQ(opened, QStringList{"http://example.invalid/a,b"}); // split at blanks, joined with commas
    EXPECT_TRUE(History().Stack().isEmpty());

    QStringList started;
    const StartDetachedService previous = SetStartDetachedService([&started](const QString &program, const QStringList &args) {
        // The bar stands between program and arguments, so text that ends in it means an empty
        // argument list.
        started << program + "|" + args.join("|");
        return true;
    });
    tc->LinkDirect("shell:report;rm");
    // A program with an argument list: the ";" reaches it as text, no shell ever sees it.
    EXPECT_EQ(started, QStringList{"report;rm|"});
    // A command with blanks is put in quotes by the link rules and no longer starts with the scheme.
    EXPECT_THROW(tc->LinkDirect("shell:notepad readme.txt"), EKTCoreNoHandler);
    SetStartDetachedService(previous);
    EXPECT_EQ(started.size(), 1);

    int ran = 0;
    // The callback is registered under 0, and that number is what the main log shows before
    // "beforerun" and "afterrun".
    RegisterEventCallback(0, [&ran] { ++ran; });
    tc->LinkDirect("event://abc");
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(messages, QStringList{"event://abc"});
    const QString log = QString::fromUtf8(ReadFile(MainLogPath()));
    EXPECT_TRUE(log.contains("0\r\nbeforerun\r\n0\r\nafterrun\r\n"));
}

TEST_F(Core, TypedIdsAndDefaultActions)
{
    // One handler answers several questions about a record, told apart by the field name. A field
    // it does not know leaves the result as it was.
    RegisterDOBJHandler("ENT", [](const QString &cls, const QString &key, const QString &field, QString &result) {
        if (field == "name")
            result = cls + " #" + key;
        if (field == "defaultaction")
            result = key == "7" ? "!=ENT,ENT=7" : "";
    });
    EXPECT_EQ(tc->DOBJName("ENT:1234"), "ENT #1234");
    // Without a colon the split comes where the digits begin, so "ENT12" is class ENT with key 12.
    // A class without a handler gives a marker text, not an exception.
    EXPECT_EQ(tc->DOBJName("ENT12"), "ENT #12");
    EXPECT_EQ(tc->DOBJString("FAC12", "name"), "<DOBJString not for class FAC>");
    try {
        // Key 9 has a handler but gets an empty action, which counts as not defined and raises an
        // error.
        tc->DefaultAction("ENT9");
        FAIL() << "no error";
    } catch (const EKTCoreException &e) {
        EXPECT_EQ(e.message(), "Default action for \"ENT9\" not defined.");
    }
    registerCommandHandler("ENT", Record("ENT"));
    // The default action is looked up at once, but the resulting link is queued, so its handler
    // runs during processEvents.
    tc->LinkDirect("default://ENT7");
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList{"ENT !=ENT,ENT=7"});
    QString result = "old";
    EXPECT_THROW(tc->CallModule("STK", "x", result), EKTCoreNoHandler);
    // The result is emptied before the handler is looked up, so a caller cannot mistake its old
    // text for an answer.
    EXPECT_EQ(result, "");
}

TEST(SplitDOBJ, Forms)
{
    QString cls, key;
    SplitDOBJ("ENT:1234", cls, key);
    EXPECT_EQ(cls, "ENT");
    EXPECT_EQ(key, "1234");
    SplitDOBJ("FAC12", cls, key);
    EXPECT_EQ(cls, "FAC");
    EXPECT_EQ(key, "12");
    // A key longer than 100 characters is cut to 100, here from 150.
    SplitDOBJ("X:" + QString(150, 'k'), cls, key);
    EXPECT_EQ(key.size(), 100);
}

// --- the history ----------------------------------------------------------------------------------

TEST(TKTHistory, BackReturnsToThePreviousPage)
{
    QStringList dispatched;
    TKTHistory history;
    history.SetCallback([&] { dispatched << history.GetCurrentLink(); });
    history.Navigate("!=FAC,ENT=3");
    history.Navigate("!=CCO,dobj=ENT3");
    // Back drops the current entry and dispatches the one below it again, so the callback runs a
    // third time and the parameters are those of the FAC page.
    history.Back();
    EXPECT_EQ(history.Stack(), QStringList{"!=FAC,ENT=3"});
    EXPECT_EQ(dispatched.last(), "!=FAC,ENT=3");
    EXPECT_EQ(history.GetParam("ent"), "3");
    history.Back(); // one entry: nothing happens
    EXPECT_EQ(history.Stack().size(), 1);
}

TEST(TKTHistory, ParametersAreWrittenBackToTheStack)
{
    TKTHistory history;
    EXPECT_EQ(history.GetParam("!"), "");
    history.SetParam("x", "1"); // nothing current: nothing changes
    EXPECT_TRUE(history.Stack().isEmpty());
    history.Navigate("!=CCO,dobj=ENT7");
    history.SetParam("account", "FO|EUR");
    EXPECT_EQ(history.Stack().last(), "!=CCO,dobj=ENT7,account=FO|EUR");
    // An existing parameter is replaced in its place, with its first spelling kept: "ACCOUNT"
    // changes the value of "account" and does not add a second one.
    history.SetParam("ACCOUNT", "CL|EUR");
    EXPECT_EQ(history.Stack().last(), "!=CCO,dobj=ENT7,account=CL|EUR");
    history.SetParam("n", "12x");
    // The leading digits count and the rest is ignored, so "12x" reads as 12. Empty and absent
    // parameters both read as 0.
    EXPECT_EQ(history.GetParamInt("n"), 12);
    history.SetParam("n", "");
    EXPECT_EQ(history.GetParamInt("n"), 0);
    EXPECT_EQ(history.GetParamInt("absent"), 0);
}

TEST(TKTHistory, ACallbackErrorStillLogsTheTime)
{
    SetupLogPaths(SandboxProgramDir(), "tolmar");
    const FixedLogClock clock;
    TKTHistory history([] { throw EKTCoreNoHandler("(x)"); });
    EXPECT_THROW(history.Navigate("HOM"), EKTCoreNoHandler);
    const QString log = QString::fromUtf8(ReadFile(NamedLogPath("BENCH", clock.Today())));
    // The pattern is anchored at both ends, so the log must hold exactly one timed line, written
    // although the callback threw.
    EXPECT_TRUE(log.contains(QRegularExpression("^\\d+:\\d\\d:\\d\\d\\.\\d{3}: HOM\r\n$"))) << log.toStdString();
    ShutdownLogs();
}
