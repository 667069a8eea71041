#pragma once

#include "installrecovery.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tolmar {

// Puts an update package's files into the installation folder, all or none.
//
// Every entry goes in by its base name (the text after the last "/" or "\"); directory entries
// are skipped, and "installation.ini" and "tolmar.ini" are never replaced. A package with an entry
// that is absolute, has a drive letter or a ".." segment, whose base name is empty, "." or holds
// control characters, that is a symbolic link or whose target is a folder is refused whole.
// Installed files get 0755 when they run (named executables, or marked so in the archive), else
// 0644. Every entry is first extracted
// (its CRC checked) into a staging folder inside the installation folder; then each target is moved
// aside into it and the new file renamed in. Any failure puts every old file back; a journal in
// the staging folder lets the next start roll back an install that was cut short.
struct PackageInstallOptions
{
    QString folder;          // the installation folder
    QString password;        // the ZIP password of the packages
    QStringList executables; // base names that get mode 0755
};

// Installs the ZIP at `zipPath`; raises EKTPelvane, with the folder as it was, when it cannot.
// Holds the installation's update lock throughout (see installrecovery.h).
void InstallPackage(const QString &zipPath, const PackageInstallOptions &options);

// Tests only: called after each file the install moves in the folder (the move's number, from 1),
// to cut an install short the way a crash would.
void SetPackageInstallStepHook(std::function<void(int step)> hook);

} // namespace tolmar
