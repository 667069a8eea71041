#pragma once

#include <QString>

class QWidget;

namespace tolmar {

// What a module page needs of the window that hosts it: the main window implements it and
// registers itself while it exists, so the framework's pages never include the shell.
class IModuleHost
{
public:
    virtual ~IModuleHost() = default;
    // Hosts the page (a TParentForm or a TKTParent) in the content area, one page at a time; the
    // page left is deactivated first, and a page shown again is activated again.
    virtual void ShowModule(QWidget *module) = 0;
    // The title label over the hosted page.
    virtual void SetTitleText(const QString &text) = 0;
};

// The registered host, or nullptr while no main window exists (pages then announce nothing).
IModuleHost *ModuleHost();
void SetModuleHost(IModuleHost *host);

} // namespace tolmar
