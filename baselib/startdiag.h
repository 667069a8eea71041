#pragma once

// Start-up diagnostics. A fixed header block goes into the main log when the program's
// units start (after the base units, before the program body) and a footer when they end.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tolmar {

class TKTConfig;

// What the header records at start.
struct StartupDiagnosticsInfo
{
    bool active = false;        // between StartupDiagnosticsBegin and StartupDiagnosticsEnd
    qint64 tickCount = 0;       // milliseconds of the monotonic system clock (since boot) at start
    int screenWidth = 0;        // primary screen in device pixels; 0 without a screen
    int screenHeight = 0;
    int colourDepth = 0;        // bits per pixel; 0 without a screen
    QStringList params;         // the command-line parameters (program name excluded), upper case
};

// Unit start: records the tick count, the primary screen's resolution and colour depth (when there
// is a GUI application with a screen), the upper-cased command-line parameters, opens the in-memory
// "chrono" store of timings, then writes the nine header lines to the main log:
//   "------Start Application-------"
//   " "
//   "ADDRSP  HEAP  DEBUG MESSAGE"
//   "------ ------ --------------------------------------------"
//   "Application: " + the executable's full path (ProgramFolder() + "/" + ExeFileName())
//   "Running @ " + the local date and time in the system locale's short format
//   "-------Start Snapshot---------"
//   "--------End Snapshot----------"
//   "BEGIN: Application loop."
// Calling it again while active restarts the record and writes the header again.
void StartupDiagnosticsBegin();

// Unit end: "END: Application loop.", frees the "chrono" store and the parameter list, then
// "-------end debug-----" and "-------End Application--------" (with the timestamp prefix when
// timestamps are on). Does nothing when StartupDiagnosticsBegin has not run.
void StartupDiagnosticsEnd();

// A copy of what was recorded (active false and zeros when not started or after the end).
StartupDiagnosticsInfo StartupDiagnostics();

// The in-memory store "chrono" of timings; it exists only between begin and end (else nullptr).
TKTConfig *ChronoStore();

} // namespace tolmar
