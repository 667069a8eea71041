#pragma once

#include <QHash>
#include <QString>

namespace tolmar {

// Settings of the installation that are not company data (certificate number, server addresses,
// key files, database passwords, ...). They live in "installation.ini" next to the program as
// name=value lines; names are compared without regard to case. A value absent from the file
// takes the program's default. Secret values are never logged.
class Installation
{
public:
    // The installation of the running program (read once from the program folder).
    static const Installation &Current();
    // Reads the file again (tests, or after the program folder changed).
    static void Reload();

    explicit Installation(const QString &iniPath);

    QString Value(const QString &name, const QString &defaultValue = QString()) const;
    bool Has(const QString &name) const;

    // The tax authority's certificate number of the software, printed on documents and the splash;
    // empty when the installation does not set it.
    QString CertificateNumber() const;
    // The software producer's tax number, written in the header of the SAF-T files; empty when the
    // installation does not set it.
    QString ProducerTaxNumber() const;

    // Password storage and the control database's first user. None of these is ever logged.
    // PBKDF2 rounds of new stored passwords (default 120000; never below 1).
    int PasswordIterations() const;
    // The fixed text older installations mixed into their stored passwords (empty when unset).
    QString LegacyPasswordSalt() const;
    // The password the administrator of a new control database starts with; no default.
    QString InitialAdminPassword() const;
    bool HasInitialAdminPassword() const;
    // The databases' table password of older installations (empty when unset): the schema lists
    // still receive it for their secret token.
    QString TablePassword() const;
    // The clock synchronisation server, "host" or "host:port" (default "pool.ntp.org").
    QString TimeServer() const;
    // The maker's servers, each a base address "http[s]://host[:port]" (a bare host means http).
    // The update check asks <UpdateServer>/pelvane.php3; error reports go to
    // <ErrorReportServer>/errorreport.php. Neither has a default: an installation that names no
    // server sends nothing anywhere (the check answers "UNKNOWN", reports wait in the logs folder).
    QString UpdateServer() const;
    QString ErrorReportServer() const;
    // Technical support requests: the server they are uploaded to (<SupportServer>/ktsupport/
    // ktsupport.php), the style sheet their page links and the mail domain of the tracker's project
    // address. None has a default: without a server a request can only be saved to a file.
    QString SupportServer() const;
    QString SupportStyleSheet() const;
    QString SupportMailDomain() const;
    // The file the "CORE" hotfix writes the signature chain to. No default: an installation that
    // names none cannot run that export.
    QString HotfixCoreExportFile() const;

    // The updater. Its server folder, "http[s]://host[:port]/path/" (a "/" is added when missing):
    // the check asks <UpdaterBaseAddress>pelvane.php, the package is <UpdaterBaseAddress><appid>.pkg.
    // No default: an updater without it checks nothing.
    QString UpdaterBaseAddress() const;
    // The packages' ZIP password (default "8273"). Kept for the packages already published; the
    // old ZIP encryption protects nothing, the signed manifest does.
    QString PackagePassword() const;
    // The PEM file of the Ed25519 public key that verifies the packages' signed manifests, a name
    // next to the program or an absolute path ("" when unset: no package is installed).
    QString PackageVerificationKey() const;

    // The Qor login service's address, "http[s]://host[:port]/path/" (a "/" is added when missing,
    // a bare host means https). Unset, the service is https on the server and port of qor.ini.
    QString QorServiceAddress() const;

    // The Qor database's default password, which the token of a stored connection text stands
    // for. No default: a connection text with the token fails while it is unset. Never logged.
    QString QorDefaultPassword() const;

private:
    QHash<QString, QString> m_values; // lower-case name -> value
};

} // namespace tolmar
