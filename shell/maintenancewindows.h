#pragma once

#include <QDialog>

namespace tolmar {

// A window that runs long work in its own event loop: while the work runs it cannot be closed
// (neither by its close button nor by Escape), so the work never loses the window it reports to.
class BusyDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

    bool Busy() const { return m_busy; }
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Marks the window busy for the length of a scope.
    class BusyScope
    {
    public:
        explicit BusyScope(BusyDialog &dialog) : m_dialog(dialog) { m_dialog.m_busy = true; }
        ~BusyScope() { m_dialog.m_busy = false; }
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        BusyDialog &m_dialog;
    };

private:
    bool m_busy = false;
};

// Registers the database maintenance window with the start form, and the migration window and
// the hotfix runner with the main window.
void RegisterMaintenanceWindows();

} // namespace tolmar
