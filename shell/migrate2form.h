#pragma once

#include "maintenancewindows.h"

class QLabel;

namespace tolmar {

class TD;

// "Migração": shown by the main window when the company folder holds migrated.ini. Once shown it
// finishes the migrated data and closes itself, whatever the outcome; a failure is shown first.
class TMigrate2Form : public BusyDialog
{
    Q_OBJECT
public:
    explicit TMigrate2Form(TD &td, QWidget *parent = nullptr);

    QLabel *ProgressLine() const { return m_progress; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void RunAfterShow();

    TD &m_td;
    QLabel *m_progress = nullptr;
    bool m_started = false;
};

} // namespace tolmar
