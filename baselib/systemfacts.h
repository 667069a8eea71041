#pragma once

#include <QString>
#include <QtGlobal>

namespace tolmar {

// What the update check and the error reports tell the maker about the machine. Each answers ""
// when the fact cannot be read, so a caller leaves it out.

// The distribution's name and the kernel release, "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64".
QString OsVersionName();
// The update request's system description, in the shape the update server has always parsed:
// "Linux " + the distribution + " (Version " + kernel release + ", 64 bit edition" on a 64-bit
// processor + ")".
QString OsDescription();
// The machine's host name.
QString HostName();
// The name the program's user logged on to the system with (the effective user's account).
QString LogonUserName();
// The root file system's id as 8 upper-case hex digits (its low 32 bits): the nearest thing to a
// volume serial number that a program can read without privileges. "" when the system has none.
QString RootVolumeId();
// The BIOS vendor and version the firmware tables record, separated by a blank ("" when unreadable).
QString BiosName();
// Milliseconds since the machine started (sleep included), modulo 2^32.
quint32 BootTickCount();

} // namespace tolmar
