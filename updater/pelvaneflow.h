#pragma once

#include <QString>
#include <QtGlobal>

namespace tolmar {

// What the updater's run shows the user; the window implements it, tests record it.
class PelvaneNotifier
{
public:
    virtual ~PelvaneNotifier() = default;
    // The phase of the run (the window's first line).
    virtual void Phase(const QString &text) = 0;
    // The progress text; the activity gauge shows while `progress` is not 0.
    virtual void Progress(const QString &text, qint64 progress) = 0;
    virtual void ShowGauge(bool visible) = 0;
    // A message box the user dismisses, and an error box.
    virtual void Information(const QString &text) = 0;
    virtual void Error(const QString &text) = 0;
    // A question the user answers yes (true) or no.
    virtual bool Question(const QString &text) = 0;
};

// The updater's app.ini: "id" names the package, "exe" the main executable whose version is checked.
struct PelvaneAppIni
{
    QString id;
    QString exe;
};

// Reads `<folder>/app.ini` (name=value lines); raises "File <path> not found.", "Appid missing."
// or "Undefined app main EXE.".
PelvaneAppIni ReadPelvaneAppIni(const QString &folder);

enum class PelvaneOutcome {
    Installed,      // a new version went in
    AlreadyUpdated, // the server's version is the installed one
    NoAnswer,       // the server named no version, or the check could not be made
    Declined,       // the server offered an older release and the user kept the installed one
    Failed,         // an error box was shown
};

// One run of the updater in its folder: rolls back an install a previous run left cut short,
// checks the version, and downloads and installs a different one (an older one only when the user
// says so). Every failure ends in an error box; nothing is raised.
PelvaneOutcome RunPelvane(const QString &folder, PelvaneNotifier &notifier);

} // namespace tolmar
