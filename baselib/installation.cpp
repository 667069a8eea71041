/*
 * Reads name=value lines from an ini file into a hash and answers questions about them. Current
 * builds one shared object on first use, under a mutex, and Reload drops it. The getters look
 * their value up through Value, and some then apply their own default, trimming or completion, so
 * an odd entry shows up when it is asked for, not when the file is loaded.
 */
#include "installation.h"

#include "ktstrings.h"
#include "programfolder.h"
#include "textcodec.h"

#include <QDir>
#include <QMutex>
#include <memory>

namespace tolmar {

namespace {
QMutex g_mutex;
std::unique_ptr<Installation> g_current;
} // namespace

const Installation &Installation::Current()
{
    QMutexLocker lock(&g_mutex);
    if (!g_current)
        g_current = std::make_unique<Installation>(ProgramFolder() + QStringLiteral("/installation.ini"));
    return *g_current;
}

// Destroys the shared object, so a reference obtained earlier from Current must not be used
// afterwards. The file is read at the next call of Current, not here.
void Installation::Reload()
{
    QMutexLocker lock(&g_mutex);
    g_current.reset();
}

Installation::Installation(const QString &iniPath)
{
    QStringList lines;
    ReadTextLines(iniPath, lines);
    for (const QString &line : std::as_const(lines)) {
        // Only the first '=' splits the line: "Key = a=b" is stored as "key" with the value "a=b".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without '=' (such as a "[Main]" heading) and lines with nothing before it. A
        // comment mark counts only as the line's first character.
        if (eq <= 0 || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const QString name = line.left(eq).trimmed().toLower();
        // The first of duplicate names wins: after "Port=1", a later "port=2" is ignored.
        if (!m_values.contains(name))
            m_values.insert(name, line.mid(eq + 1).trimmed());
    }
}

QString Installation::Value(const QString &name, const QString &defaultValue) const
{
    const auto it = m_values.constFind(name.toLower());
    // The default stands in for an absent name only. A line "TimeServer=" gives an empty text,
    // which is why TimeServer tests for empty itself.
    return it == m_values.cend() ? defaultValue : it.value();
}

bool Installation::Has(const QString &name) const
{
    return m_values.contains(name.toLower());
}

QString Installation::CertificateNumber() const
{
    // The number the tax authority assigns to a certified build; each installation sets its own,
    // and none is made up for it: an unset number prints nothing rather than a false one.
    return Value(QStringLiteral("CertificateNumber"));
}

QString Installation::ProducerTaxNumber() const
{
    return Value(QStringLiteral("ProducerTaxNumber"));
}

int Installation::PasswordIterations() const
{
    const int iterations = StrToIntLenient(Value(QStringLiteral("PasswordIterations")));
    // Zero and negative counts fall back to the default too.
    return iterations > 0 ? iterations : 120000;
}

QString Installation::LegacyPasswordSalt() const
{
    return Value(QStringLiteral("LegacyPasswordSalt"));
}

QString Installation::InitialAdminPassword() const
{
    return Value(QStringLiteral("InitialAdminPassword"));
}

bool Installation::HasInitialAdminPassword() const
{
    return !InitialAdminPassword().trimmed().isEmpty();
}

QString Installation::TablePassword() const
{
    return Value(QStringLiteral("TablePassword"));
}

QString Installation::TimeServer() const
{
    const QString server = Value(QStringLiteral("TimeServer")).trimmed();
    return server.isEmpty() ? QStringLiteral("pool.ntp.org") : server;
}

QString Installation::UpdateServer() const
{
    return Value(QStringLiteral("UpdateServer")).trimmed();
}

QString Installation::ErrorReportServer() const
{
    return Value(QStringLiteral("ErrorReportServer")).trimmed();
}

QString Installation::SupportServer() const
{
    return Value(QStringLiteral("SupportServer")).trimmed();
}

QString Installation::SupportStyleSheet() const
{
    return Value(QStringLiteral("SupportStyleSheet")).trimmed();
}

QString Installation::SupportMailDomain() const
{
    return Value(QStringLiteral("SupportMailDomain")).trimmed();
}

QString Installation::UpdaterBaseAddress() const
{
    QString address = Value(QStringLiteral("UpdaterBaseAddress")).trimmed();
    if (!address.isEmpty() && !address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address;
}

QString Installation::QorServiceAddress() const
{
    QString address = Value(QStringLiteral("QorServiceAddress")).trimmed();
    if (address.isEmpty())
        return address;
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        address.prepend(QLatin1String("https://"));
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address;
}

QString Installation::QorDefaultPassword() const
{
    return Value(QStringLiteral("QorDefaultPassword"));
}

QString Installation::PackagePassword() const
{
    return Value(QStringLiteral("PackagePassword"), QStringLiteral("8273"));
}

QString Installation::PackageVerificationKey() const
{
    const QString name = Value(QStringLiteral("PackageVerificationKey")).trimmed();
    // An empty name must not be joined to the program folder, or an unset key would look like a
    // path.
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return ProgramFolder() + QLatin1Char('/') + name;
}

QString Installation::HotfixCoreExportFile() const
{
    return Value(QStringLiteral("HotfixCoreExportFile")).trimmed();
}

} // namespace tolmar
