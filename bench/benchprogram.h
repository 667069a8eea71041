#pragma once
// The program folder a benchmark runs in: a throw-away signing key and an installation.ini, set as
// the program's folder with its logs on, as the program runs.

#include <QByteArray>
#include <QString>

namespace tolmar::bench {

// Writes installation.ini in `folder` (the administrator's first password and `extraSettings`, lines
// of name=value) and sets the folder as the program's, with its logs. False when the file cannot
// be written.
bool WriteProgramFolder(const QString &folder, const QString &adminPassword, const QByteArray &extraSettings = {});

// A new company "Bench" of the commercial kind in the data folder (created when missing); answers
// its code.
QString CreateBenchCompany(const QString &dataFolder);

// Opens the control database of the data folder as the program's and logs the administrator in
// with `adminPassword`; throws std::runtime_error when the login fails.
void LogInBenchAdministrator(const QString &dataFolder, const QString &adminPassword);

// Makes an RSA-1024 signing key in `folder` (signing.pem, readable by its owner only), writes
// installation.ini (the administrator's first password, the key, and `extraSettings`, lines of
// name=value), and sets the folder as the program's, with its logs. False when any step fails.
bool SetUpProgramFolder(const QString &folder, const QString &adminPassword, const QByteArray &extraSettings = {});

// The machine's load averages over 1, 5 and 15 minutes ("?" when unknown), printed beside figures
// that other work on the machine would change.
QByteArray LoadAverage();

} // namespace tolmar::bench
