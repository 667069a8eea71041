/*
 * Turns text links into calls of registered handlers. A link given to TC::Link waits in one slot
 * until a posted event hands it to the history, whose callback leads to Dispatch. There the scheme
 * prefixes are tried first, then popups, edit objects, modules and plain commands; a link that
 * nothing takes raises EKTCoreNoHandler. The registries and the history share one CoreState, while
 * the current TC is reached through a separate pointer. Typed object ids such as "ENT:12" go
 * straight to the handler of their class.
 */
#include "ktcore.h"

#include "commatext.h"
#include "ktfiles.h"
#include "kthistory.h"
#include "ktlog2.h"
#include "ktstrings.h"
#include "prompter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPair>
#include <QProcess>

#include <vector>

namespace tolmar {

namespace {

// An unsorted list looked up by name without regard to case; registering a name again replaces
// its handler where it stands.
template <typename Handler>
class Registry
{
public:
    void Put(const QString &name, Handler handler)
    {
        // A replaced handler keeps its position, which matters for schemes, where Dispatch takes
        // the first prefix that matches.
        for (auto &entry : m_entries) {
            if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
                entry.second = std::move(handler);
                return;
            }
        }
        m_entries.emplace_back(name, std::move(handler));
    }
    // The pointer leads into the vector, so it holds only until a Put adds another name; null
    // means the name is unknown.
    const Handler *Find(const QString &name) const
    {
        for (const auto &entry : m_entries) {
            if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
                return &entry.second;
        }
        return nullptr;
    }
    const std::vector<std::pair<QString, Handler>> &Entries() const { return m_entries; }

private:
    std::vector<std::pair<QString, Handler>> m_entries;
};

struct CoreState
{
    Registry<TKTCommandHandler> schemes;
    Registry<TKTCommandHandler> commands;
    Registry<TKTCommandHandler> editObjects;
    Registry<TKTDOBJHandler> dobjClasses;
    Registry<TKTEventCallback> events;
    Registry<TKTCommandHandler> popups;  // nothing registers popups
    Registry<TKTModuleHandler> modules;  // nor modules
    TKTHistory history;
};

std::unique_ptr<CoreState> g_core;
TC *g_tc = nullptr;

CoreState &Core()
{
    // A registration made before InitKTCore still finds a core, but a later explicit InitKTCore
    // starts with empty registries and drops it.
    if (!g_core)
        InitKTCore();
    return *g_core;
}

// The first item with the name wins and its value starts after the first equals sign: "!=edit"
// read as "!" gives "edit", and "a=b=c" read as "a" gives "b=c". A missing name and an empty value
// both come back as empty text.
QString ItemValue(const QStringList &items, const QString &name)
{
    for (const QString &item : items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq >= 0 && item.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return QString();
}

void CallLinkHandler(const TKTCommandHandler &handler, const QString &link)
{
    try {
        handler(link);
    } catch (const EInvalidPointer &) {
        // The handler's object is already gone: nothing to report.
    }
}

QString WithoutBang(const QString &link)
{
    return link.startsWith(QLatin1String("!=")) ? link.mid(2) : link;
}

void KTOpenURL(const QString &link)
{
    ShellOpen(WithoutBang(link), QString());
}

// The target runs as a program with its arguments split as a command line would be, never
// through a shell, so nothing in a link can chain further commands.
void KTOpenShell(const QString &link)
{
    // Dropping "!=" first lets both registered spellings share the cut below: "!=shell:calc a b"
    // becomes program "calc" with arguments "a" and "b". Text past 200 characters is cut before
    // splitting, and a link that names no program does nothing.
    const QString text = WithoutBang(link);
    QStringList parts = QProcess::splitCommand(text.mid(QStringLiteral("shell:").size()).left(200));
    if (parts.isEmpty())
        return;
    const QString program = parts.takeFirst();
    StartDetached(program, parts);
}

void KTDefaultScheme(const QString &link)
{
    TC::Instance()->RunDefaultAction(link.mid(QStringLiteral("default://").size()));
}

void KTEventScheme(const QString &link)
{
    const int number = qMax(0, StrToIntLenient(link.mid(QStringLiteral("event://").size())));
    LogMain(QString::number(number));
    LogMain(QStringLiteral("beforerun"));
    LogMain(QString::number(number));
    if (const TKTEventCallback *callback = Core().events.Find(QString::number(number)))
        (*callback)();
    LogMain(QStringLiteral("afterrun"));
    ShowMessage(link);
}

} // namespace

void InitKTCore()
{
    g_core = std::make_unique<CoreState>();
    // g_tc is looked up at each callback, so the history can be set up before the TC exists;
    // without one, nothing is dispatched.
    g_core->history.SetCallback([] {
        if (g_tc)
            g_tc->Dispatch();
    });
}

void DoneKTCore()
{
    g_core.reset();
}

TKTHistory &History()
{
    return Core().history;
}

void registerCommandHandler(const QString &name, TKTCommandHandler handler)
{
    Core().commands.Put(name, std::move(handler));
}

void RegisterEditHandler(const QString &objectCode, TKTCommandHandler handler)
{
    Core().editObjects.Put(objectCode, std::move(handler));
}

void RegisterDOBJHandler(const QString &classCode, TKTDOBJHandler handler)
{
    Core().dobjClasses.Put(classCode, std::move(handler));
}

void RegisterSchemeHandler(const QString &prefix, TKTCommandHandler handler)
{
    Core().schemes.Put(prefix, std::move(handler));
}

void RegisterEventCallback(int number, TKTEventCallback callback)
{
    Core().events.Put(QString::number(number), std::move(callback));
}

bool HasCommandHandler(const QString &name)
{
    return Core().commands.Find(name) != nullptr;
}

bool HasEditHandler(const QString &objectCode)
{
    return Core().editObjects.Find(objectCode) != nullptr;
}

void SplitDOBJ(const QString &typedId, QString &cls, QString &key)
{
    // "ENT:12" and "ENT12" both give "ENT" and "12". Without a colon the class is the first three
    // characters, so a class of another length needs the colon. Keys are cut at 100 characters.
    const qsizetype colon = typedId.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        cls = typedId.left(colon);
        key = typedId.mid(colon + 1, 100);
    } else {
        cls = typedId.left(3);
        key = typedId.mid(3, 100);
    }
}

TC::TC()
{
    g_tc = this;
    m_pending.clear();
    // Registered by prefix, in this order: the first matching prefix wins.
    RegisterSchemeHandler(QStringLiteral("http://"), KTOpenURL);
    RegisterSchemeHandler(QStringLiteral("mailto:"), KTOpenURL);
    RegisterSchemeHandler(QStringLiteral("shell:"), KTOpenShell);
    RegisterSchemeHandler(QStringLiteral("!=shell:"), KTOpenShell);
    RegisterSchemeHandler(QStringLiteral("ftp://"), KTOpenURL);
    RegisterSchemeHandler(QStringLiteral("gopher://"), KTOpenURL);
    RegisterSchemeHandler(QStringLiteral("default://"), KTDefaultScheme);
    RegisterSchemeHandler(QStringLiteral("event://"), KTEventScheme);
}

TC::~TC()
{
    // A TC created later may have become the current one, and its pointer must survive the end of
    // this one.
    if (g_tc == this)
        g_tc = nullptr;
}

TC *TC::Instance()
{
    return g_tc;
}

void TC::Link(const QString &link)
{
    LogNamed(QStringLiteral("KTCore"), QStringLiteral("c.Link('") + link + QStringLiteral("')"));
    m_pending = link;
    // Each call posts an event, but they share the slot: after two calls in a row the first event
    // handles the second link and the second event finds nothing.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(QEvent::User + kLinkEvent)));
}

void TC::LinkDirect(const QString &link)
{
    LogNamed(QStringLiteral("KTCore"), QStringLiteral("c.LinkDirect('") + link + QStringLiteral("')"));
    History().Navigate(link);
}

void TC::EditLink(const QString &objectCode, const QString &key, const QString &extra)
{
    // The extra text is appended as it is and must bring its own comma: "ENT", "7" and ",parent=3"
    // give "!=edit,obj=ENT,id=7,parent=3".
    Link(QStringLiteral("!=edit,obj=") + objectCode + QStringLiteral(",id=") + key + extra);
}

void TC::customEvent(QEvent *event)
{
    if (event->type() != static_cast<QEvent::Type>(QEvent::User + kLinkEvent))
        return;
    // The slot is emptied before navigating because a handler may call Link meanwhile; clearing it
    // afterwards would lose that new link.
    const QString link = m_pending;
    m_pending.clear();
    if (link.isEmpty())
        return;
    // Errors never cross the event loop: they go to the application's handler.
    try {
        History().Navigate(link);
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    }
}

void TC::Dispatch()
{
    CoreState &core = Core();
    TKTHistory &history = core.history;
    const QString link = history.GetCurrentLink();
    const QStringList items = history.CurrentItems();
    const QString command = ItemValue(items, QStringLiteral("!"));

    // Prefixes match with regard to case and are tried before commands. The link leaves the
    // history before its handler runs, as it is no page to go Back to.
    for (const auto &[prefix, handler] : core.schemes.Entries()) {
        if (link.startsWith(prefix)) {
            history.PopAndRestore();
            CallLinkHandler(handler, link);
            return;
        }
    }
    if (command == QLatin1String("popup")) {
        if (const TKTCommandHandler *handler = core.popups.Find(ItemValue(items, QStringLiteral("obj")))) {
            history.PopAndRestore();
            CallLinkHandler(*handler, link);
            return;
        }
    }
    // An edit link whose object has no editor is not refused here: it falls through to a command
    // registered as "edit", if there is one.
    if (command == QLatin1String("edit")) {
        if (const TKTCommandHandler *handler = core.editObjects.Find(ItemValue(items, QStringLiteral("obj")))) {
            history.PopAndRestore();
            CallLinkHandler(*handler, link);
            return;
        }
    }
    if (command == QLatin1String("exec") && core.modules.Find(ItemValue(items, QStringLiteral("mod")))) {
        history.PopAndRestore();
        QString result;
        CallModule(ItemValue(items, QStringLiteral("mod")), ItemValue(items, QStringLiteral("cmd")), result);
        return;
    }
    if (!command.isEmpty()) {
        if (const TKTCommandHandler *handler = core.commands.Find(command)) {
            CallLinkHandler(*handler, link); // command pages stay in the history for Back
            return;
        }
    }
    // Popped before throwing, so that a link without a handler does not stay as the current page.
    history.PopAndRestore();
    throw EKTCoreNoHandler(QLatin1Char('(') + link + QLatin1Char(')'));
}

QString TC::DOBJString(const QString &typedId, const QString &field)
{
    QString cls, key;
    SplitDOBJ(typedId, cls, key);
    // An unknown class gives a marker text, not an exception. A handler that does not fill the
    // result gives empty text, which DefaultAction treats as undefined.
    const TKTDOBJHandler *handler = Core().dobjClasses.Find(cls);
    if (!handler)
        return QStringLiteral("<DOBJString not for class ") + cls + QLatin1Char('>');
    QString result;
    (*handler)(cls, key, field, result);
    return result;
}

QString TC::DOBJName(const QString &typedId)
{
    return DOBJString(typedId, QStringLiteral("name"));
}

QString TC::DefaultAction(const QString &typedId)
{
    const QString action = DOBJString(typedId, QStringLiteral("defaultaction"));
    if (action.isEmpty())
        throw EKTCoreException(QStringLiteral("Default action for \"") + typedId + QStringLiteral("\" not defined."));
    return action;
}

void TC::RunDefaultAction(const QString &typedId)
{
    Link(DefaultAction(typedId));
}

void TC::CallModule(const QString &module, const QString &command, QString &result)
{
    // Cleared first, so that the caller holds no old answer when the module is unknown and this
    // throws.
    result.clear();
    const TKTModuleHandler *handler = Core().modules.Find(module);
    if (!handler)
        throw EKTCoreNoHandler(QStringLiteral("<Module ") + module + QStringLiteral(" not registered>"));
    (*handler)(module, command, result);
}

} // namespace tolmar
