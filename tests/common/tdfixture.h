#pragma once
// A company with the shipped schema, opened in the main data module, with a scripted prompter, a
// fixed clock and a logged-in administrator.

#include "companytemplate.h"
#include "controlfixture.h"
#include "econtrol.h"
#include "empresa.h"
#include "globals.h"
#include "ktconfig.h"
#include "passwordhash.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Designated initializers of Doc leave the other members at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Texts in the explanations of failed checks.
inline std::ostream &operator<<(std::ostream &os, const QString &text)
{
    return os << text.toStdString();
}

namespace tolmar::test {

// A user without full access, added to the control database and logged in.
inline void LogInUserWithoutValues()
{
    TSqlTable &u = Globals().ControlDB->U();
    u.Append();
    u.FieldByName("un")->SetAsString("rita");
    u.FieldByName("pw")->SetAsString(HashPassword("ritaguia", 10));
    u.FieldByName("isenabled")->SetAsInteger(1);
    u.FieldByName("nome")->SetAsString("Rita");
    u.FieldByName("isAdmin")->SetAsBoolean(false);
    u.Post();
    ASSERT_TRUE(Globals().ControlDB->Login("rita", "guia"));
    ASSERT_FALSE(Globals().ControlDB->SeesValues());
}

class TDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteInstallation();
        m_code = CopyTemplateCompany(SandboxDir() + "/data", "Loja Teste", "COMERCIAL", "LOJA", "501234567");
        Globals().ControlDB = std::make_unique<TEControl>(SandboxDir() + "/data");
        TEControl &control = *Globals().ControlDB;
        ASSERT_TRUE(control.Login("admin", kInitialAdminPassword));
        Prompter p;
        p.message = [this](const QString &t) { messages << t; };
        p.warning = p.message;
        p.error = p.message;
        p.askYesNo = [this](const QString &t) {
            questions << t;
            return answerYes;
        };
        p.beep = [this] { ++beeps; };
        SetPrompter(p);
        OpenCompany();
    }

    void TearDown() override
    {
        CloseCompany();
        Globals().ControlDB.reset();
        Globals().MainWindowExists = false;
        Globals().BusyLevel = 0;
        SetApplicationErrorHandler(nullptr);
        SetPrompter(Prompter());
        Installation::Reload();
    }

    // Opens the company with the test's clock and its main data module.
    virtual void OpenCompany()
    {
        std::unique_ptr<TEmpresa> opened = Globals().ControlDB->OpenCompany(m_code, false);
        ASSERT_TRUE(opened);
        opened->Clock.now = [this] { return now; };
        m_company = std::move(opened);
        company = m_company.get();
        OpenTD();
    }
    // Lets go of the company and everything on it, as the program does when it closes it.
    virtual void CloseCompany()
    {
        td = nullptr;
        m_td.reset();
        company = nullptr;
        m_company.reset();
    }

    // A new main data module on the open company (as after a restart of the program).
    virtual void OpenTD()
    {
        td = nullptr;
        m_td.reset();
        m_td = std::make_unique<TD>(*company);
        m_td->OpenCompany(m_code);
        td = m_td.get();
    }

    const QString &Code() const { return m_code; }

    // Errors handed to the application's error handler go to `handled` instead of a window.
    void RecordApplicationErrors()
    {
        SetApplicationErrorHandler([this](const std::exception &e) {
            const auto *own = dynamic_cast<const Exception *>(&e);
            handled << (own ? own->message() : QString::fromUtf8(e.what()));
        });
    }

    TKTConfig &Config() { return company->Config(); }
    SqlConnection &Db() { return company->Database(); }

    // A user without full access, logged in instead of the administrator.
    void LogInRestrictedUser() { LogInUserWithoutValues(); }

    // An entity through the entity table (its events run).
    int AddEntity(const QString &name, const QString &country = "054400", const QString &currency = "EUR",
                  int exemption = 0)
    {
        TSqlTable &ent = td->EntTable();
        ent.Append();
        ent.FieldByName("Nome")->SetAsString(name);
        ent.FieldByName("CodPais")->SetAsString(country);
        ent.FieldByName("Moeda")->SetAsString(currency);
        ent.FieldByName("IVAISE")->SetAsInteger(exemption);
        ent.Post();
        return ent.FieldByName("Serie")->AsInteger();
    }

    struct Doc
    {
        QString tipo = "FT";
        QString data = "2025-03-10";
        QVariant numero;            // null: a draft
        QString tipo2 = "nac";
        QString sufixo;
        QVariant dtSys;             // "YYYY-MM-DD HH:MM:SS"
        QVariant ric;
        int entidade = 0;
    };
    // A document written straight to the table, as posting leaves it.
    int AddDoc(const Doc &d)
    {
        const QVariant ano = d.data.left(4);
        Db().Exec("INSERT INTO FAC (Tipo, Data, ANO, Numero, Tipo2, SUFIXO, dt_sys, RIC, Lancado, Entidade) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {d.tipo, d.data, ano, d.numero, d.tipo2, d.sufixo, d.dtSys, d.ric, !d.numero.isNull(), d.entidade});
        td->FACTable().Refresh();
        return Db().SelectValue("SELECT last_insert_rowid()").toInt();
    }

    TEmpresa *company = nullptr;
    TD *td = nullptr;
    QDateTime now{QDate(2025, 3, 10), QTime(12, 0)};
    QStringList messages;
    QStringList questions;
    QStringList handled;
    bool answerYes = true;
    int beeps = 0;

private:
    QString m_code;
    std::unique_ptr<TEmpresa> m_company;
    std::unique_ptr<TD> m_td;
};

} // namespace tolmar::test
