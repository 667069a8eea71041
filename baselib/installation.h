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

    // The tax authority's certificate number of the software, printed on documents and the splash.
    QString CertificateNumber() const;

private:
    QHash<QString, QString> m_values; // lower-case name -> value
};

} // namespace tolmar
