/*
 * Collects facts about the machine and its user from Qt, the C library and files under /sys. The
 * functions are independent of each other and keep no state. A text that cannot be read comes back
 * empty instead of raising an error, while the tick count falls back to a second clock.
 */
#include "systemfacts.h"

#include <QFile>
#include <QSysInfo>

#include <pwd.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace tolmar {

namespace {

QString ReadFirstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

} // namespace

QString OsVersionName()
{
    const QString product = QSysInfo::prettyProductName().trimmed();
    const QString kernel = QSysInfo::kernelVersion().trimmed();
    // The outer trim drops the joining blank when either part is empty.
    return (product + QLatin1Char(' ') + kernel).trimmed();
}

QString OsDescription()
{
    QString text = QStringLiteral("Linux ") + QSysInfo::prettyProductName().trimmed() + QStringLiteral(" (Version ")
        + QSysInfo::kernelVersion().trimmed();
    // Matches both "x86_64" and "arm64".
    if (QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")))
        text += QStringLiteral(", 64 bit edition");
    return text + QLatin1Char(')');
}

QString HostName()
{
    return QSysInfo::machineHostName();
}

QString LogonUserName()
{
    // sysconf answers -1 when it has no limit to report; 16384 bytes are used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // A missing account is also reported as 0, with found left null. The name lies inside the
    // buffer, so it is copied into a QString before returning.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    // An account the password database does not know (a container's numeric user).
    return qEnvironmentVariable("USER");
}

QString RootVolumeId()
{
    struct statvfs info;
    if (::statvfs("/", &info) != 0)
        return {};
    const quint32 id = quint32(info.f_fsid & 0xFFFFFFFFu);
    if (id == 0)
        return {};
    // Padded with zeros to eight digits: 0x1A2B gives "00001A2B".
    return QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0')).toUpper();
}

QString BiosName()
{
    const QString vendor = ReadFirstLine(QStringLiteral("/sys/class/dmi/id/bios_vendor"));
    const QString version = ReadFirstLine(QStringLiteral("/sys/class/dmi/id/bios_version"));
    return (vendor + QLatin1Char(' ') + version).trimmed();
}

quint32 BootTickCount()
{
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        ::clock_gettime(CLOCK_MONOTONIC, &now);
    // 5 s and 250000000 ns give 5250. The sum is made in 64 bits and then cut to 32, so the count
    // starts again from 0 after about 49.7 days.
    const quint64 ms = quint64(now.tv_sec) * 1000u + quint64(now.tv_nsec) / 1000000u;
    return quint32(ms & 0xFFFFFFFFu);
}

} // namespace tolmar
