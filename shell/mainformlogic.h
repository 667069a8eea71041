#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

namespace tolmar {

class SqlConnection;

// --- The main window's entries as data ------------------------------------------------------------

// What an entry needs before it leads anywhere: a window or page some unit registers, or a
// handler of the command core. An entry whose need is not met is shown disabled.
enum class Need { Nothing, Opener, Command, EditObject, Page, Hotfix };

struct Requirement
{
    Need need = Need::Nothing;
    QString name;
};

// What an entry does when chosen: opens the registered window, sends a link, or runs the main
// window's own code for it (by its object name).
enum class Effect { Own, Open, Link };

struct ActionSpec
{
    QString name;    // object name
    QString caption;
    QString hint;
    QString shortcut;
    Effect effect = Effect::Own;
    QString target;  // the opener's name or the link
    Requirement needs;
    bool disabledWhenRestricted = false; // for users who do not see values
};

struct MenuItemSpec
{
    QString objectName;
    QString caption;  // empty: the caption of the action it stands for
    QString action;   // the shared action it stands for, or empty
    Effect effect = Effect::Own;
    QString target;
    Requirement needs;
    bool tag1 = false;                 // hidden for users who do not see values
    bool hiddenWhenRestricted = false; // hidden for them although not marked
};

struct MenuSpec
{
    QString objectName;
    QString title;
    bool tag1 = false;
    std::vector<MenuItemSpec> items;
};

const std::vector<ActionSpec> &MainActions();
const std::vector<MenuSpec> &MainMenus();
const ActionSpec *FindMainAction(const QString &name);

// Whether a menu entry is shown for a user; a user who sees values sees them all.
bool MenuItemShown(const MenuItemSpec &item, bool seesValues);
bool MenuShown(const MenuSpec &menu, bool seesValues);

// Whether the need is met, given what is registered now.
struct Availability
{
    std::function<bool(const QString &)> opener;
    std::function<bool(const QString &)> command;
    std::function<bool(const QString &)> editObject;
    std::function<bool(const QString &)> page;
    std::function<bool()> hotfix;
};
bool NeedMet(const Requirement &requirement, const Availability &availability);

// --- Texts and values ----------------------------------------------------------------------------

inline const QString kStatusStartText = QStringLiteral("TOLMAR 2011");
inline constexpr int kUpdateCheckIntervalMs = 3600 * 1000;

// The link of "Facturação": the documents of the current entity, or all of them with none.
QString FacturacaoLink(int currentEntity);
// The link of "Contas Correntes": the account of the current entity (ENT0 with none).
QString CCorrLink(int currentEntity);

// Status panel 0 once the update check answers, with the program's own version.
QString UpdateResultText(const QString &answer, const QString &programVersion);

// The hotfix id the user typed, as the runner takes it: trimmed and in capitals.
QString NormaliseHotfixId(const QString &typed);

// The question before the PC clock is set from the time server.
QString ClockQuestion(const QString &timeServer);

// The integration entry for the company's "integ\type": its caption (empty: it stays hidden) and
// the opener of the integration window (empty: no integrator, choosing it raises).
struct IntegrationEntry
{
    QString caption;
    QString opener;
};
IntegrationEntry IntegrationEntryFor(int integType);
// The message of an integration type that has no integrator.
inline const QString kNoIntegratorClass = QStringLiteral("classe de integrador não instanciada");
inline const QString kNoIntegrationConfigured = QStringLiteral("Não há integração configurada.");

// The collections map of the month of a day: the first and last day and the report title.
struct CollectionsMapPeriod
{
    QDate first;
    QDate last;
    QString title;
};
CollectionsMapPeriod CollectionsMapFor(const QDate &day);

// The keys (Serie) of the invoices and debit notes, in table order, as a comma list: what the
// invoice balances are recalculated over.
QString InvoiceBalanceKeys(SqlConnection &db);

} // namespace tolmar
