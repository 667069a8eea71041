#pragma once
// Shared set-up of the control database and company tests: an installation of their own, logs in
// the sandbox, and a small company schema that stands in for the full one.

#include "econtrol.h"
#include "empresa.h"
#include "installation.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "sandbox.h"
#include "sqltable.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <functional>

namespace tolmar::test {

inline const char *const kInitialAdminPassword = "Segredo1";
inline const char *const kLegacySalt = "qwerty";

// installation.ini next to the program: few PBKDF2 rounds, the first administrator's password and
// the legacy salt, plus what the test adds.
inline void WriteInstallation(const QByteArray &extra = QByteArray(), bool withAdminPassword = true)
{
    QByteArray text = "PasswordIterations=10\r\nLegacyPasswordSalt=" + QByteArray(kLegacySalt) + "\r\n";
    if (withAdminPassword)
        text += "InitialAdminPassword=" + QByteArray(kInitialAdminPassword) + "\r\n";
    WriteFile(SandboxProgramDir() + "/installation.ini", text + extra);
    Installation::Reload();
}

// The documents and their audit trail, as far as the company object reads them.
inline const char *const kTestCompanySchemaXml = R"(<?xml version="1.0" encoding="Windows-1252"?>
<KTDDL maxversion="2">
  <VERSION id="1" descr="FAC" dialect="mysql"><![CDATA[
CREATE TABLE FAC (Serie INTEGER PRIMARY KEY AUTOINCREMENT, Tipo VARCHAR(3), Numero INTEGER, Data DATE,
  Lancado BOOLEAN, ISIMPORTED SMALLINT, ANULADA BOOLEAN, dt_sys TIMESTAMP,
  dt_status TIMESTAMP, usr_status VARCHAR(30), usr_lanc VARCHAR(30));
]]></VERSION>
  <VERSION id="2" descr="FACAUDIT" dialect="mysql"><![CDATA[
CREATE TABLE FACAUDIT (SERIE INTEGER PRIMARY KEY AUTOINCREMENT, FAC INTEGER, "USER" VARCHAR(50), DT TIMESTAMP,
  DESCR VARCHAR(100));
CREATE INDEX FACAUDIT_IX_FACAUDIT ON FACAUDIT (FAC);
]]></VERSION>
</KTDDL>
)";

inline CompanySchema TestCompanySchema()
{
    CompanySchema schema;
    schema.xml = kTestCompanySchemaXml;
    return schema;
}

// Adds an enabled user who is not an administrator to the control database.
inline void AddClerk(TEControl &control, const QString &user, const QString &password)
{
    TSqlTable &u = control.U();
    u.Append();
    u.FieldByName("un")->SetAsString(user);
    u.FieldByName("pw")->SetAsString(TEControl::PasswordForm(user, password));
    u.FieldByName("isenabled")->SetAsInteger(1);
    u.FieldByName("nome")->SetAsString(user);
    u.FieldByName("isAdmin")->SetAsBoolean(false);
    u.Post();
}

// The message of the program's exception the action raises; "(no exception)" when none.
inline QString ExceptionText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.message();
    }
    return "(no exception)";
}

// The main log in the sandbox for the test's duration.
class ScopedLogs
{
public:
    ScopedLogs() { SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar")); }
    ~ScopedLogs() { ShutdownLogs(); }
    ScopedLogs(const ScopedLogs &) = delete;
    ScopedLogs &operator=(const ScopedLogs &) = delete;

    static QString Text() { return QString::fromUtf8(ReadFile(SandboxProgramDir() + "/logs/tolmar.vlog")); }
    // The lines without their "[class @address] " prefix.
    static QStringList Messages()
    {
        QStringList out;
        static const QRegularExpression prefix(QStringLiteral("^\\[\\w+ @\\d+\\] "));
        for (QString line : Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << line.remove(prefix);
        return out;
    }
};

} // namespace tolmar::test
