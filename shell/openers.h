#pragma once

#include <QString>

#include <functional>
#include <map>

class QWidget;

namespace tolmar {

// What the main window opens and that other units supply: the modal windows and exports its menus
// name (by their class name: "TMOEForm", "TSetupProgramForm", ...), the module pages its commands
// host ("HOM", "ENT", "FAC"), and the hotfix runner. The start-up registers them; an entry of the
// main window whose opener is missing is shown disabled.
class ShellOpeners
{
public:
    using Opener = std::function<void()>;
    // Makes the page once; the application owns it from then on.
    using PageFactory = std::function<QWidget *()>;
    using HotfixRunner = std::function<void(const QString &id)>;

    void RegisterOpener(const QString &name, Opener opener) { m_openers[name] = std::move(opener); }
    bool HasOpener(const QString &name) const { return m_openers.count(name) != 0; }
    // Runs the opener; nothing when none is registered.
    void Open(const QString &name) const;

    void RegisterPage(const QString &command, PageFactory factory) { m_pages[command] = std::move(factory); }
    bool HasPage(const QString &command) const { return m_pages.count(command) != 0; }
    // A new page for the command; null when none is registered.
    QWidget *MakePage(const QString &command) const;

    void SetHotfixRunner(HotfixRunner runner) { m_hotfix = std::move(runner); }
    const HotfixRunner &Hotfix() const { return m_hotfix; }

    void Clear();

private:
    std::map<QString, Opener> m_openers;
    std::map<QString, PageFactory> m_pages;
    HotfixRunner m_hotfix;
};

ShellOpeners &Openers();

} // namespace tolmar
