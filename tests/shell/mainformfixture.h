#pragma once
// A main window over a copy of the template company: a logged-in administrator (or a user who
// does not see values), the command core, the home page, scripted boxes and a recorded error
// dialog and update check.

#include "artifacts.h"
#include "companytemplate.h"
#include "controlfixture.h"
#include "econtrol.h"
#include "empresa.h"
#include "globals.h"
#include "homeform.h"
#include "ktconfig.h"
#include "ktcore.h"
#include "ktexception.h"
#include "mainform.h"
#include "openers.h"
#include "passwordhash.h"
#include "prompter.h"
#include "sqltable.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolmar::test {

class MainFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteInstallation();
        m_code = CopyTemplateCompany(SandboxDir() + "/data", "Loja Teste", "COMERCIAL", "LOJA", "501234567");
        Globals().ControlDB = std::make_unique<TEControl>(SandboxDir() + "/data");
        ASSERT_TRUE(Globals().ControlDB->Login("admin", kInitialAdminPassword));
        Prompter p;
        p.message = [this](const QString &t) { messages << t; };
        p.warning = p.message;
        p.error = p.message;
        p.askYesNo = [this](const QString &t) {
            questions << t;
            return false;
        };
        p.beep = [] {};
        SetPrompter(p);
        Openers().Clear();
        Openers().RegisterPage("HOM", [] { return new THomForm; });
        RegisterMainFormHandlers();
        tc = std::make_unique<TC>();
    }

    void TearDown() override
    {
        form.reset();
        tc.reset();
        Globals().Company.reset();
        Globals().CompanyConfig = nullptr;
        Globals().ControlDB.reset();
        Globals().CompanyName.clear();
        Globals().CompanyCode.clear();
        Globals().CurrentEntity = 0;
        Globals().BusyLevel = 0;
        SetApplicationErrorHandler(nullptr);
        SetPrompter(Prompter());
        Openers().Clear();
        Installation::Reload();
    }

    // The company the start form would have entered.
    void EnterCompany()
    {
        GlobalsState &g = Globals();
        g.Company = g.ControlDB->OpenCompany(m_code, false);
        ASSERT_TRUE(g.Company);
        g.CompanyConfig = &g.Company->Config();
        g.CompanyCode = m_code;
        g.CompanyName = "Loja Teste";
    }

    TMainForm &MakeForm()
    {
        MainFormServices s;
        s.errorDialog = [this](const std::exception &e) {
            const auto *own = dynamic_cast<const Exception *>(&e);
            errors << (own ? own->message() : QString::fromUtf8(e.what()));
        };
        s.startUpdateCheck = [this](QObject *, const std::function<void(const QString &)> &, const QString &text) {
            updateChecks << text;
        };
        s.inputBox = [this](const QString &title, const QString &prompt, QString &text) {
            inputs << title + "|" + prompt;
            text = typed;
            return !typed.isNull();
        };
        form = std::make_unique<TMainForm>(s);
        form->resize(1024, 700);
        return *form;
    }

    // The window of a company entered, shown: its first show has run.
    TMainForm &ShownForm()
    {
        EnterCompany();
        MakeForm();
        form->show();
        return *form;
    }

    // A user without full access, logged in instead of the administrator.
    void LogInRestrictedUser()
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

    const QString &Code() const { return m_code; }

    ScopedLogs logs;
    std::unique_ptr<TC> tc;
    std::unique_ptr<TMainForm> form;
    QStringList messages;
    QStringList questions;
    QStringList errors;
    QStringList updateChecks;
    QStringList inputs;
    QString typed; // what the input box answers; null: cancelled

private:
    QString m_code;
};

} // namespace tolmar::test
