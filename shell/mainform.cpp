/*
 * Runs the main window: it builds actions, menus, toolbar and side buttons from tables, hosts one
 * module page at a time and owns the open company's session. A triggered action goes through
 * Guarded to RunAction or RunMenuItem, which open a window, send a link or do the work themselves;
 * links return through the registered handlers to CommandHandler, which makes or reuses a page and
 * docks its panel. The constructor builds only the frame, and the company is opened at the first
 * show. ApplyRestrictions has to follow RefreshAvailability, which may enable again what the
 * former disabled.
 */
#include "mainform.h"

#include "commatext.h"
#include "companysession.h"
#include "dcco.h"
#include "documentwindows.h"
#include "econtrol.h"
#include "empresa.h"
#include "errorreporter.h"
#include "faccommands.h"
#include "globals.h"
#include "integbase.h"
#include "integform.h"
#include "installation.h"
#include "integbase.h"
#include "ktapplication.h"
#include "ktappdata.h"
#include "ktconfig.h"
#include "ktcore.h"
#include "supportform.h"
#include "ktexception.h"
#include "ktglyphs.h"
#include "kthistory.h"
#include "ktlog2.h"
#include "ktparent.h"
#include "kttoolbarpainter.h"
#include "ktwait.h"
#include "mainformlogic.h"
#include "openers.h"
#include "parentform.h"
#include "prompter.h"
#include "td.h"
#include "updatecheck.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace tolmar {

namespace {

// The window the registered link handlers act on, since they hold no window of their own. Set by
// the constructor and cleared by the destructor.
TMainForm *g_mainForm = nullptr;

// The module page's own panel, whichever family it belongs to.
QWidget *ContentPanelOf(QWidget *page)
{
    if (auto *old = qobject_cast<TParentForm *>(page))
        return old->ContentPanel();
    if (auto *skel = qobject_cast<TKTParent *>(page))
        return skel->ContentPanel();
    return nullptr;
}

// The value of "name=" among the link's items.
QString LinkParam(const QString &link, const QString &name)
{
    // Names are compared without regard to case and the first match wins. With the items "obj=FAC"
    // and "id=42", asking for "ID" gives "42". The split is at the first "=", so a value may hold
    // more of them; an absent name and an empty value both come back as an empty string.
    for (const QString &item : FromCommaText(link)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq >= 0 && item.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return QString();
}

// Runs a page's operation when the page has it (later pages add them; the stand-ins may not).
void InvokeIfPresent(QWidget *page, const char *method)
{
    // The meta-object lists methods by signature, so "Render" is looked up as "Render()". It knows
    // only signals, slots and invokable methods: a page that declares the method as a plain member
    // is passed over without an error.
    const QByteArray signature = QByteArray(method) + "()";
    if (page && page->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(page, method, Qt::DirectConnection);
}

const MenuItemSpec *FindMenuItem(const QString &objectName)
{
    for (const MenuSpec &menu : MainMenus())
        for (const MenuItemSpec &item : menu.items)
            if (item.objectName == objectName)
                return &item;
    return nullptr;
}

} // namespace

// splashStatus and freeSplash stay unset here. The window tests each service before calling it, so
// a caller may leave out those it does not need.
MainFormServices MainFormServices::Desktop()
{
    MainFormServices s;
    s.inputBox = [](const QString &title, const QString &prompt, QString &text) {
        bool ok = false;
        // text goes in as the initial value and comes out as the answer. On Cancel getText returns
        // a null string, so the caller's text is overwritten even when the result is false.
        text = QInputDialog::getText(nullptr, title, prompt, QLineEdit::Normal, text, &ok);
        return ok;
    };
    s.errorDialog = [](const std::exception &e) { KTShowErrorDialog(e); };
    s.startUpdateCheck = [](QObject *context, const std::function<void(const QString &)> &callback,
                            const QString &userText) { TKTPelvane1Thread::Create(context, callback, userText); };
    s.supportRequest = [] { KTShowSupportRequest(nullptr); };
    return s;
}

// Call this after the pages have been supplied: HasPage is asked once, here, and a page supplied
// later gets no command from this function. RefreshAvailability in turn asks which handlers exist,
// so a missing registration can show up as a disabled entry.
void RegisterMainFormHandlers()
{
    LogMain(QStringLiteral("_mainform Unit initializing"));
    // A link that arrives when no main window exists finds nothing to do.
    const auto command = [](const QString &link) {
        // The window is looked up when the link arrives, not when the handler is registered, so
        // registration may come before the window is built. Without a window the link ends in
        // EInvalidPointer.
        if (!g_mainForm)
            throw EInvalidPointer(QStringLiteral("TMainForm"));
        g_mainForm->CommandHandler(link);
    };
    for (const char *name : {"ENT", "HOM", "PRO", "FAC", "CLA", "oview"})
        registerCommandHandler(QString::fromLatin1(name), command);
    // The catalogue's windows are offered once their unit has supplied their pages.
    for (const char *name : {"SPR", "PROFAM", "STK", "FFO", "CCO"})
        if (Openers().HasPage(QString::fromLatin1(name)))
            registerCommandHandler(QString::fromLatin1(name), command);
    const auto edit = [](const QString &link) {
        if (!g_mainForm)
            throw EInvalidPointer(QStringLiteral("TMainForm"));
        g_mainForm->EditHandler(link);
    };
    for (const char *name : {"ENT", "FAC"})
        RegisterEditHandler(QString::fromLatin1(name), edit);
}

TMainForm::TMainForm(MainFormServices services, QWidget *parent)
    : QMainWindow(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("[empresa]"));
    // Shown maximised; this is the size it takes when the user restores it (or where no window
    // manager maximises it), instead of the few hundred pixels its contents would ask for.
    resize(1024, 700);
    g_mainForm = this;
    Globals().MainWindowExists = true;
    SetModuleHost(this);
    // The handler captures this window, so the destructor has to withdraw it.
    SetApplicationErrorHandler([this](const std::exception &e) { HandleException(e); });

    // The order matters. BuildMenus looks up the actions of BuildActions, the toolbar and side
    // buttons look up both, and RefreshAvailability and ApplyRestrictions use the lookups without
    // a null test, so all the maps must be filled by then.
    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildCentre();
    BuildStatusBar();

    // Created stopped. The last step of the first show starts it, so no check runs from the timer
    // while the company is still being opened.
    m_wuTimer = new QTimer(this);
    m_wuTimer->setObjectName(QStringLiteral("wuTimer"));
    m_wuTimer->setInterval(kUpdateCheckIntervalMs);
    connect(m_wuTimer, &QTimer::timeout, this, [this] { Guarded([this] { StartUpdateCheck(); }); });

    RefreshAvailability();
    // Before any step that can fail: an error later must not leave a restricted user every menu.
    ApplyRestrictions();
    // Installed on the application rather than on this window, so that F8 is also seen while
    // another window or a dialog has the focus.
    qApp->installEventFilter(this);
}

// The event filter goes first, so no key event enters a window being taken apart. The pages and
// the session are then released while the members and the host area still exist; the base class
// would delete the child widgets only after the members are gone.
TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    CloseModulesAndCompany();
    if (ModuleHost() == this)
        SetModuleHost(nullptr);
    // Cleared only while this is still the registered window, so the handler of a window built
    // later would stay in place.
    if (g_mainForm == this) {
        SetApplicationErrorHandler(nullptr);
        g_mainForm = nullptr;
    }
    Globals().MainWindowExists = false;
}

TMainForm *TMainForm::Instance()
{
    return g_mainForm;
}

// --- Building ----------------------------------------------------------------------------------

void TMainForm::BuildActions()
{
    for (const ActionSpec &row : MainActions()) {
        auto *action = new QAction(row.caption, this);
        action->setObjectName(row.name);
        action->setStatusTip(row.hint);
        action->setToolTip(row.hint.isEmpty() ? row.caption : row.hint);
        if (!row.shortcut.isEmpty())
            action->setShortcut(QKeySequence(row.shortcut));
        // The action is bound by its name, which is both its key in m_actions and what RunAction
        // uses to find its table row again.
        const QString name = row.name;
        connect(action, &QAction::triggered, this, [this, name] { Guarded([this, name] { RunAction(name); }); });
        addAction(action); // its shortcut works wherever the action is shown
        m_actions.insert(name, action);
    }
}

// Makes a second action that stands for shared under its own name and caption. Enabled state and
// icon follow shared through its changed signal, and a click is forwarded to shared, whose own
// handler does the work. Visibility, caption and hints are not followed, so the proxy can be
// hidden or reworded while shared stays as it is elsewhere.
QAction *TMainForm::MakeProxy(QAction *shared, const QString &objectName, const QString &caption)
{
    auto *proxy = new QAction(caption, this);
    proxy->setObjectName(objectName);
    proxy->setStatusTip(shared->statusTip());
    proxy->setToolTip(shared->toolTip());
    proxy->setEnabled(shared->isEnabled());
    connect(shared, &QAction::changed, proxy, [proxy, shared] {
        proxy->setEnabled(shared->isEnabled());
        proxy->setIcon(shared->icon());
    });
    connect(proxy, &QAction::triggered, shared, &QAction::trigger);
    m_actions.insert(objectName, proxy);
    return proxy;
}

void TMainForm::BuildMenus()
{
    for (const MenuSpec &row : MainMenus()) {
        QMenu *menu = menuBar()->addMenu(row.title);
        menu->setObjectName(row.objectName);
        menu->menuAction()->setObjectName(row.objectName);
        m_menus.insert(row.objectName, menu);
        for (const MenuItemSpec &item : row.items) {
            if (!item.action.isEmpty()) {
                // The table must name a row of MainActions: an unknown name gives null here, and
                // both branches below need a real action.
                QAction *shared = m_actions.value(item.action);
                // Entries that differ from their action (caption or who may see them) are their own.
                if (item.caption.isEmpty() && !item.tag1 && !item.hiddenWhenRestricted)
                    menu->addAction(shared);
                else
                    menu->addAction(MakeProxy(shared, item.objectName, item.caption.isEmpty() ? shared->text() : item.caption));
                continue;
            }
            auto *action = new QAction(item.caption, this);
            action->setObjectName(item.objectName);
            const QString name = item.objectName;
            connect(action, &QAction::triggered, this, [this, name] { Guarded([this, name] { RunMenuItem(name); }); });
            menu->addAction(action);
            // Only entries without a shared action get here. They are stored under their object
            // name, the same name RunMenuItem receives.
            m_actions.insert(name, action);
        }
    }
    // Shown only when the company has an integration set up.
    m_actions.value(QStringLiteral("xInteg"))->setVisible(false);
}

void TMainForm::BuildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("ToolBar1"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->addAction(Action(QStringLiteral("Inicio")));
    m_toolBar->addAction(Action(QStringLiteral("GoBack")));
    m_toolBar->addSeparator();
    m_toolBar->addAction(Action(QStringLiteral("Moedas")));
    m_toolBar->addSeparator();

    QAction *configurar = MakeProxy(Action(QStringLiteral("SetupProgram")), QStringLiteral("ToolButton7"),
                                    QStringLiteral("Configurar"));
    // Replaces the hint MakeProxy copied from SetupProgram. It lasts, because later changes of the
    // shared action bring over only the enabled state and the icon.
    configurar->setStatusTip(QStringLiteral("Configurações do Programa"));
    configurar->setToolTip(configurar->statusTip());
    m_toolBar->addAction(configurar);
    m_toolBar->widgetForAction(configurar)->setObjectName(QStringLiteral("ToolButton7"));

    auto *util = new QAction(QStringLiteral("Útil"), this);
    util->setObjectName(QStringLiteral("ToolButton11"));
    util->setStatusTip(QStringLiteral("Útil"));
    auto *utilMenu = new QMenu(this);
    utilMenu->setObjectName(QStringLiteral("UtilDropDown"));
    utilMenu->addAction(Action(QStringLiteral("RecalculaSaldos")));
    utilMenu->addAction(Action(QStringLiteral("RecalcFac")));
    util->setMenu(utilMenu);
    m_actions.insert(util->objectName(), util);
    m_toolBar->addAction(util);
    if (auto *button = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(util))) {
        button->setObjectName(QStringLiteral("ToolButton11"));
        // Nothing is connected to util itself, so a click has to open the menu at once; in the
        // default mode it would only trigger an action without a handler.
        button->setPopupMode(QToolButton::InstantPopup);
    }
    m_toolBar->addSeparator();
    m_toolBar->addAction(Action(QStringLiteral("Sair")));
}

void TMainForm::BuildCentre()
{
    auto *centre = new QWidget(this);
    auto *row = new QHBoxLayout(centre);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *left = new QWidget(centre);
    left->setObjectName(QStringLiteral("LeftPanel"));
    left->setFixedWidth(96);
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(4, 4, 4, 4);
    m_datePanel = new QLabel(left);
    m_datePanel->setObjectName(QStringLiteral("datePanel"));
    m_datePanel->setAlignment(Qt::AlignCenter);
    m_datePanel->setFrameShape(QFrame::Panel);
    m_datePanel->setFrameShadow(QFrame::Sunken);
    QFont bold = m_datePanel->font();
    bold.setBold(true);
    m_datePanel->setFont(bold);
    column->addWidget(m_datePanel);

    // A proxy because the side button has a caption of its own. It still greys out with CCorr and
    // takes over the icon CCorr is given at the first show.
    QAction *cCorrButton = MakeProxy(Action(QStringLiteral("CCorr")), QStringLiteral("CCorrButton"), QStringLiteral("C/Correntes"));
    const std::pair<const char *, QAction *> buttons[] = {
        {"btnEntidades", Action(QStringLiteral("Entidades"))},
        {"btnFacturacao", Action(QStringLiteral("Facturacao"))},
        {"btnCCorr", cCorrButton},
        {"btnProdutos", Action(QStringLiteral("acSPR"))},
    };
    for (const auto &[name, action] : buttons) {
        auto *button = new QToolButton(left);
        button->setObjectName(QString::fromLatin1(name));
        // The default action supplies the button's text, icon and enabled state, so enabling or
        // disabling the action is enough to update the button as well.
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setFixedSize(88, 64);
        button->setAutoRaise(true);
        column->addWidget(button);
    }
    column->addStretch(1);
    row->addWidget(left);

    auto *right = new QWidget(centre);
    auto *stack = new QVBoxLayout(right);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_titleLabel = new QLabel(right);
    m_titleLabel->setObjectName(QStringLiteral("TitleLabel"));
    QFont title = m_titleLabel->font();
    title.setBold(true);
    // Scaled from the inherited size: 9 points become 13.5.
    title.setPointSizeF(title.pointSizeF() * 1.5);
    m_titleLabel->setFont(title);
    m_titleLabel->setMargin(6);
    m_titleLabel->setAutoFillBackground(true);
    m_titleLabel->setBackgroundRole(QPalette::Mid);
    stack->addWidget(m_titleLabel);
    m_xPanel = new QWidget(right);
    m_xPanel->setObjectName(QStringLiteral("XPanel"));
    auto *host = new QVBoxLayout(m_xPanel);
    host->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_xPanel, 1);
    row->addWidget(right, 1);

    setCentralWidget(centre);
}

void TMainForm::BuildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("Status"));
    // These are minimum widths. Only the third panel has a stretch factor, so it takes the room
    // left over; it is the one event() writes the hints into, and they vary in length.
    const int widths[3] = {400, 50, 50};
    for (int i = 0; i < 3; ++i) {
        m_statusPanels[i] = new QLabel(bar);
        m_statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_statusPanels[i]->setFrameShape(QFrame::Panel);
        m_statusPanels[i]->setFrameShadow(QFrame::Sunken);
        m_statusPanels[i]->setMinimumWidth(widths[i]);
        bar->addWidget(m_statusPanels[i], i == 2 ? 1 : 0);
    }
    m_statusPanels[0]->setText(kStatusStartText);
    m_statusPanels[2]->setAlignment(Qt::AlignCenter);
}

// The pictures come from the shared list, which the program makes after the main window.
static void ApplyMainIcons(const QMap<QString, QAction *> &actions)
{
    // Without a list the actions simply keep no picture. Names absent from m_actions are skipped
    // too, so a row of the table below may name an action that does not exist.
    const TKTImageList *list = KTGlyphsImageList();
    if (!list)
        return;
    const std::pair<const char *, KTGlyph::Index> icons[] = {
        {"Inicio", KTGlyph::Inicio},         {"GoBack", KTGlyph::GoBack},
        {"Moedas", KTGlyph::Moedas},         {"ToolButton7", KTGlyph::Configurar},
        {"ToolButton11", KTGlyph::Util},     {"Sair", KTGlyph::Sair},
        {"Entidades", KTGlyph::Entidades},   {"Facturacao", KTGlyph::Facturacao},
        {"CCorr", KTGlyph::CCorr},           {"acSPR", KTGlyph::Produtos},
        {"RecalculaSaldos", KTGlyph::Recalcular}, {"RecalcFac", KTGlyph::Recalcular},
        {"mnuAcertarRelogio", KTGlyph::Relogio},
    };
    for (const auto &[name, index] : icons)
        if (QAction *action = actions.value(QString::fromLatin1(name)))
            action->setIcon(list->Icon(index));
}

// --- Enabling and restrictions -------------------------------------------------------------------

bool TMainForm::SeesValues() const
{
    // No control database counts as not seeing values, so a window built before there is one
    // starts out restricted.
    const TEControl *control = Globals().ControlDB.get();
    return control && control->SeesValues();
}

// Sets each action's enabled state from what is registered at this moment, so it has to be
// repeated after registrations change. As it writes every row of MainActions, it can turn on again
// what ApplyRestrictions turned off; in both places where it is called, ApplyRestrictions follows.
void TMainForm::RefreshAvailability()
{
    Availability available;
    available.opener = [](const QString &name) { return Openers().HasOpener(name); };
    available.command = [](const QString &name) { return HasCommandHandler(name); };
    available.editObject = [](const QString &name) { return HasEditHandler(name); };
    available.page = [](const QString &name) { return Openers().HasPage(name); };
    available.hotfix = [] { return static_cast<bool>(Openers().Hotfix()); };
    const bool sees = SeesValues();
    // Both conditions must hold. A row whose need is met but that has disabledWhenRestricted set
    // still ends up disabled for a user who does not see values.
    for (const ActionSpec &row : MainActions())
        m_actions.value(row.name)->setEnabled(NeedMet(row.needs, available) && (sees || !row.disabledWhenRestricted));
    // Entries backed by an action are left out because they follow it, either directly or through
    // their proxy. xInteg is left out because the first show enables it according to the company's
    // integration type.
    for (const MenuSpec &menu : MainMenus())
        for (const MenuItemSpec &item : menu.items)
            if (item.action.isEmpty() && item.objectName != QLatin1String("xInteg"))
                m_actions.value(item.objectName)->setEnabled(NeedMet(item.needs, available));
}

// Works in one direction: it hides and disables, and for a user who sees values it returns at once
// without showing anything again. Running it repeatedly gives the same result, which lets the
// constructor and the first show both call it.
void TMainForm::ApplyRestrictions()
{
    if (SeesValues())
        return;
    Action(QStringLiteral("CCorr"))->setEnabled(false);
    Action(QStringLiteral("SetupProgram"))->setEnabled(false);
    for (const MenuSpec &menu : MainMenus()) {
        if (!MenuShown(menu, false))
            m_menus.value(menu.objectName)->menuAction()->setVisible(false);
        // Looked up by the entry's own object name. That is why BuildMenus gives a proxy to
        // entries marked tag1 or hiddenWhenRestricted: hiding the proxy leaves the shared action
        // visible wherever else it is used.
        for (const MenuItemSpec &item : menu.items)
            if (!MenuItemShown(item, false))
                m_actions.value(item.objectName)->setVisible(false);
    }
    Action(QStringLiteral("ToolButton11"))->setVisible(false);
    // The currencies window is for administrators: the button is not offered to be refused.
    Action(QStringLiteral("Moedas"))->setVisible(false);
    Action(QStringLiteral("ToolButton7"))->setVisible(false);
}

// --- Entry points --------------------------------------------------------------------------------

void TMainForm::Guarded(const std::function<void()> &fn)
{
    DeliverGuarded([&] {
        fn();
        return true;
    });
}

// The log and the report come before the dialog, so the error is already recorded while the dialog
// waits for the user.
void TMainForm::HandleException(const std::exception &e)
{
    LogException(e, QStringLiteral("Erro não controlado durante a execução do programa"));
    TKTErrorReporter::Report(&e, QStringLiteral("DBConvert2DBIsam"));
    if (m_services.errorDialog)
        m_services.errorDialog(e);
}

bool TMainForm::event(QEvent *event)
{
    // The hint of what the mouse is over goes to the last status panel.
    if (event->type() == QEvent::StatusTip) {
        // Handled here because QMainWindow would show the hint as a temporary status bar message,
        // which covers the ordinary panels. An empty hint, sent when the mouse moves away, clears
        // the panel.
        m_statusPanels[2]->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Only plain F8 is taken; Shift+F8, for one, goes on to its usual receiver. Qt sends
    // ShortcutOverride ahead of the key press, and both are consumed so that no shortcut or
    // focused widget acts on the key as well.
    if (key->key() != Qt::Key_F8 || key->modifiers() != Qt::NoModifier)
        return QMainWindow::eventFilter(watched, event);
    // The key is consumed; the press (once, not while the wizard it opened is running) opens it.
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat() && !m_inSupportRequest && m_services.supportRequest) {
        m_inSupportRequest = true;
        Guarded([this] { m_services.supportRequest(); });
        m_inSupportRequest = false;
    }
    return true;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // A close that was refused leaves the window open, so Closed is not emitted for it.
    if (event->isAccepted())
        emit Closed();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_firstShowDone)
        FormShow();
}

QAction *TMainForm::Action(const QString &name) const
{
    return m_actions.value(name);
}

QLabel *TMainForm::StatusPanel(int index) const
{
    return index >= 0 && index < 3 ? m_statusPanels[index] : nullptr;
}

void TMainForm::GoLink(const QString &link)
{
    // Before the command core exists a link has nowhere to go.
    if (TC *core = TC::Instance())
        core->Link(link);
}

// Carries out the effects a table row can describe completely and answers true. Own answers false,
// which tells RunAction and RunMenuItem to pick the work by name.
bool TMainForm::RunEffect(Effect effect, const QString &target)
{
    switch (effect) {
    case Effect::Open:
        Openers().Open(target);
        return true;
    case Effect::Link:
        GoLink(target);
        return true;
    case Effect::Own:
        break;
    }
    return false;
}

void TMainForm::RunAction(const QString &name)
{
    // An unknown name ends here without an error, and so does a row already dealt with by
    // RunEffect. For the rest, the link is built at the moment of the click, so it carries the
    // entity that is current then.
    const ActionSpec *row = FindMainAction(name);
    if (!row || RunEffect(row->effect, row->target))
        return;
    if (name == QLatin1String("Sair"))
        close();
    else if (name == QLatin1String("Facturacao"))
        GoLink(FacturacaoLink(Globals().CurrentEntity));
    else if (name == QLatin1String("CCorr"))
        GoLink(CCorrLink(Globals().CurrentEntity));
    else if (name == QLatin1String("RecalcFac"))
        RecalcFac();
    else if (name == QLatin1String("GoBack"))
        History().Back();
}

void TMainForm::RunMenuItem(const QString &objectName)
{
    const MenuItemSpec *item = FindMenuItem(objectName);
    if (!item || RunEffect(item->effect, item->target))
        return;
    if (objectName == QLatin1String("xInteg"))
        xIntegClick();
    else if (objectName == QLatin1String("mnuAcertarRelogio"))
        AcertarRelogio();
    else if (objectName == QLatin1String("mnuAplicarHotfix"))
        AplicarHotfix();
    else if (objectName == QLatin1String("mnuGerarPDFs"))
        GerarPDFs();
}

// --- Hosting -------------------------------------------------------------------------------------

void TMainForm::SetTitleText(const QString &text)
{
    m_titleLabel->setText(text);
}

// Replaces the page in the centre. It takes pages of both families and tells them apart by cast;
// any other widget, or null, is ignored and the current page stays.
void TMainForm::ShowModule(QWidget *module)
{
    auto *oldPage = qobject_cast<TParentForm *>(module);
    auto *skelPage = qobject_cast<TKTParent *>(module);
    if (!oldPage && !skelPage)
        return;
    // This also runs when module is the page already hosted: it is hidden and deactivated, then
    // activated and shown again below.
    if (m_hosted) {
        if (QWidget *panel = ContentPanelOf(m_hosted))
            panel->hide();
        if (auto *old = qobject_cast<TParentForm *>(m_hosted.data()))
            old->Deactivate();
        else if (auto *skel = qobject_cast<TKTParent *>(m_hosted.data()))
            skel->Deactivate();
    }
    QWidget *panel = ContentPanelOf(module);
    // Moves the panel into the host area the first time only; afterwards it stays in the layout,
    // and changing pages is just hiding and showing. setParent() hides a widget, so show() has to
    // come after dock().
    const auto dock = [this, panel] {
        if (panel->parentWidget() != m_xPanel) {
            panel->setParent(m_xPanel);
            m_xPanel->layout()->addWidget(panel);
        }
    };
    if (oldPage) {
        oldPage->Activate();
        dock();
        panel->show();
        // Only this family gets its title here. For a TKTParent page this method leaves the label
        // alone, and SetTitleText is the way to change it.
        m_titleLabel->setText(oldPage->Caption());
    } else {
        skelPage->Activate();
        QToolBar *toolbar = skelPage->formToolbar();
        // Done once per page. Only the panel is moved into this window, not the page itself, so a
        // toolbar left on the page would not be seen; index 0 puts it above the panel's contents.
        if (toolbar->parentWidget() != panel) {
            toolbar->setParent(panel);
            if (auto *box = qobject_cast<QBoxLayout *>(panel->layout()))
                box->insertWidget(0, toolbar);
            toolbar->show();
        }
        dock();
        panel->show();
        panel->raise();
    }
    m_hosted = module;
}

void TMainForm::HostPage(const QString &command)
{
    // Pages are made on first use and kept, so a second "HOM" shows the same widget with its
    // state. The map holds guarded pointers: a page deleted elsewhere reads as null and is made
    // anew. When no page can be made, the current one stays on screen.
    QPointer<QWidget> page = m_pages.value(command);
    if (!page) {
        page = Openers().MakePage(command);
        if (!page)
            return;
        m_pages.insert(command, page);
    }
    ShowModule(page);
}

void TMainForm::CommandHandler(const QString &)
{
    BeginBusy();
    // Ends the busy state on every way out, including the refusal thrown below.
    struct BusyEnd
    {
        ~BusyEnd() { EndBusy(); }
    } busyEnd;
    // The command is taken from the history under the key "!", not from the argument, so the
    // history must already stand at this link when the handler runs.
    const QString command = History().GetParam(QStringLiteral("!"));
    // Whatever link leads here (a typed one, an old page's), the accounts stay closed to whoever
    // may not see values.
    if (command == QLatin1String("CCO") && !SeesValues())
        throw EKTRefusal(QStringLiteral("Acesso negado"));
    // These three are only hosted. The commands in the next branch also get UpdateView at each
    // visit, since a reused page would otherwise keep showing what it had; if no page was made,
    // the call does nothing.
    if (command == QLatin1String("HOM") || command == QLatin1String("oview") || command == QLatin1String("CCO")) {
        HostPage(command);
    } else if (command == QLatin1String("ENT") || command == QLatin1String("FAC") || command == QLatin1String("SPR")
               || command == QLatin1String("PROFAM") || command == QLatin1String("STK")
               || command == QLatin1String("FFO")) {
        HostPage(command);
        InvokeIfPresent(m_pages.value(command), "UpdateView");
    }
    // "PRO" and "CLA" are accepted and show nothing.
}

void TMainForm::EditHandler(const QString &link)
{
    // The session's data comes first; the global data serves only while this window has no
    // session. A link with obj=FAC and id=42 ends as EditRecord("FAC", "42", "").
    TD *td = m_session ? &m_session->Data() : Globals().MainData;
    if (td)
        td->EditRecord(LinkParam(link, QStringLiteral("obj")), LinkParam(link, QStringLiteral("id")), QString());
}

// Pages go first, then the PDF store, then the session. The store was registered from the session,
// so it is withdrawn before the session is destroyed. With no pages and no session there is
// nothing to release, so the call is also valid after a failed start.
void TMainForm::CloseModulesAndCompany()
{
    m_hosted = nullptr;
    for (const QPointer<QWidget> &page : std::as_const(m_pages)) {
        if (!page)
            continue;
        // The panel lives in the host area; it goes with its page.
        if (QWidget *panel = ContentPanelOf(page)) {
            panel->hide();
            panel->setParent(page);
        }
        delete page.data();
    }
    m_pages.clear();
    SetIntegrationPdfStore(nullptr);
    m_session.reset();
}

// --- First show ----------------------------------------------------------------------------------

void TMainForm::FormShow()
{
    if (m_firstShowDone)
        return;
    // Set before the steps run, so a start that fails is not repeated by the next show event, nor
    // entered a second time while it is still going on.
    m_firstShowDone = true;
    try {
        RunFirstShowSteps();
    } catch (const std::exception &e) {
        // What follows depends on how far the steps came. If they failed before the session was
        // made, the window closes; a failure after that, in CheckCativos for example, is only
        // reported and the window stays open with its company.
        HandleApplicationError(e);
        // Without its company the window has nothing to offer: it closes and the program ends.
        if (!m_session) {
            FreeSplash();
            // Deferred to the event loop because this code still runs inside the window's own show
            // event.
            QTimer::singleShot(0, this, &QWidget::close);
        }
    }
}

void TMainForm::RunFirstShowSteps()
{
    LogMain(QStringLiteral("Mainform.Formshow:..."));
    BeginBusy();
    m_datePanel->setText(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
    m_painter = new TKTToolbarPainter(this);
    m_painter->Attach(m_toolBar);
    ApplyMainIcons(m_actions);
    // Repeated because handlers and pages may have been registered since the constructor's pass.
    RefreshAvailability();
    ApplyRestrictions();

    SplashStatus(QStringLiteral("Abrir bases..."));
    TEmpresa *company = Globals().Company.get();
    // Thrown while m_session is still empty, so FormShow reports it and closes the window.
    if (!company)
        throw Exception(QStringLiteral("Nenhuma empresa aberta."));
    // Opens the company in the main data module and creates the ledgers and the supplier
    // documents module, with their log lines.
    m_session = std::make_unique<CompanySession>(*company);
    RegisterDocumentWindows(*m_session);
    RegisterIntegrationPdfStore(*m_session);
    setWindowTitle(Globals().CompanyName);
    // The file name is appended as it is, so Folder() has to end with a separator. Nothing here
    // removes the file: the window opens at each start for as long as it exists.
    if (QFile::exists(company->Folder() + QStringLiteral("migrated.ini")))
        Openers().Open(QStringLiteral("TMigrate2Form"));
    m_session->Accounts().CheckCativos();

    // The link travels as a posted event, so the home page does not exist yet when this returns.
    // The sendPostedEvents call below delivers that event at once, which is what lets the lookup
    // of "HOM" find a page.
    GoLink(QStringLiteral("HOM"));
    SplashStatus(QStringLiteral("Relatório de hoje..."));
    // The home page is hosted before it is rendered, with or without a splash to pump the link.
    if (TC *core = TC::Instance())
        QCoreApplication::sendPostedEvents(core, QEvent::User + TC::kLinkEvent);
    // Rendered only if the page was made and really is the one on screen.
    if (QWidget *home = m_pages.value(QStringLiteral("HOM")); home && home == m_hosted)
        InvokeIfPresent(home, "Render");

    ApplyRestrictions();
    const int integType = m_session->Company().Config().ReadInteger(QStringLiteral("integ\\type"));
    const IntegrationEntry entry = IntegrationEntryFor(integType);
    // An empty caption means this integration type has no menu entry, and xInteg stays hidden as
    // BuildMenus left it.
    if (!entry.caption.isEmpty()) {
        QAction *integ = Action(QStringLiteral("xInteg"));
        integ->setText(entry.caption);
        integ->setVisible(true);
        // A type without a registered integrator raises when chosen.
        integ->setEnabled(true);
    }

    FreeSplash();
    EndBusy();
    LogMain(QStringLiteral("Mainform.Formshow: OK"));
    // Reached only when every step above went through: a failed start begins no upload, update
    // check or timer. The first check runs now, and the timer repeats it at its interval.
    TKTErrorReporter::StartUpload();
    StartUpdateCheck();
    m_wuTimer->start();
}

void TMainForm::SplashStatus(const QString &text)
{
    if (!m_splashFreed && m_services.splashStatus)
        m_services.splashStatus(text);
}

void TMainForm::FreeSplash()
{
    // The normal path and the failure path may both come here, so the service is called at most
    // once. After that SplashStatus drops its texts.
    if (m_splashFreed)
        return;
    m_splashFreed = true;
    if (m_services.freeSplash)
        m_services.freeSplash();
}

void TMainForm::StartUpdateCheck()
{
    if (!m_services.startUpdateCheck)
        return;
    // The text is user, slash, company id: "user1" with company 7 gives "user1/7". The slash is
    // added even when a part is missing, so without both the text is "/".
    QString userText;
    if (const TEControl *control = Globals().ControlDB.get())
        userText = control->CurrentUser();
    userText += QLatin1Char('/');
    if (m_session)
        userText += m_session->Company().EmpresaStore().ReadString(QStringLiteral("id"));
    m_services.startUpdateCheck(this, [this](const QString &answer) { UpdateResult(answer); }, userText);
}

void TMainForm::UpdateResult(const QString &answer)
{
    m_statusPanels[0]->setText(UpdateResultText(answer, AppInfo().version));
}

// --- Menu entries of its own ---------------------------------------------------------------------

void TMainForm::RecalcFac()
{
    if (!m_session)
        return;
    BeginBusy();
    try {
        m_session->Data().RecalcDocBalances(InvoiceBalanceKeys(m_session->Company().Database()));
    } catch (...) {
        EndBusy();
        throw;
    }
    // Ended before the message, so the program does not look busy while the message waits for an
    // answer. The catch above covers the failing path.
    EndBusy();
    ShowMessage(QStringLiteral("Saldos de facturas recalculados."));
}

void TMainForm::AcertarRelogio()
{
    if (!m_session)
        return;
    if (AskYesNo(ClockQuestion(Installation::Current().TimeServer())))
        m_session->Company().SyncClock();
}

void TMainForm::AplicarHotfix()
{
    QString typed;
    // Cancel ends without a message. An identifier that is empty after normalising, or a program
    // without a hotfix function, also does nothing.
    if (!m_services.inputBox || !m_services.inputBox(QStringLiteral("HOTFIX"), QStringLiteral("Introduza o ID"), typed))
        return;
    const QString id = NormaliseHotfixId(typed);
    if (!id.isEmpty() && Openers().Hotfix())
        Openers().Hotfix()(id);
}

void TMainForm::GerarPDFs()
{
    const std::unique_ptr<TIntegBase> integrator = m_session ? TIntegBase::CreateConfigured(*m_session) : nullptr;
    if (!integrator)
        throw EKTRefusal(kNoIntegrationConfigured);
}

void TMainForm::xIntegClick()
{
    if (!m_session)
        throw Exception(kNoIntegratorClass);
    std::unique_ptr<TIntegBase> integ;
    const int wait = KTWaitStart(QStringLiteral("A ler dados, aguarde..."), 0, false);
    try {
        integ = TIntegBase::CreateConfigured(*m_session);
        // Thrown inside the try, so a missing integrator takes the same way out as a failed read
        // and the wait window is closed. On success it is closed before the modal form opens.
        if (!integ)
            throw Exception(kNoIntegratorClass);
        integ->ReadPendingDocuments();
    } catch (...) {
        KTWaitStop(wait);
        throw;
    }
    KTWaitStop(wait);
    // The window goes before the integrator it is bound to.
    TInteg form(this);
    form.SetIntegrator(integ.get());
    form.exec();
}

} // namespace tolmar
