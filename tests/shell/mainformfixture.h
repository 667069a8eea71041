#pragma once
// A main window over a copy of the template company: a logged-in administrator (or a user who
// does not see values), the command core, the home page, scripted boxes and a recorded error
// dialog and update check.

#include "artifacts.h"
#include "editorharness.h"
#include "homeform.h"
#include "ktcore.h"
#include "mainform.h"
#include "openers.h"
#include "tdfixture.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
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
        s.supportRequest = [this] { ++supportRequests; };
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

    void LogInRestrictedUser() { LogInUserWithoutValues(); }

    // Triggers an entry of the main window and closes the modal window of class W that it opens:
    // that window's title, or a null text when none opened.
    template <typename W> QString TitleOfWindowOpenedBy(QAction *entry)
    {
        QString seen;
        QTimer::singleShot(0, [&seen] {
            if (auto *window = qobject_cast<W *>(QApplication::activeModalWidget())) {
                seen = window->windowTitle();
                window->reject();
            }
        });
        TriggerEntry(entry);
        return seen;
    }

    // Triggers an entry of the main window and delivers the link it posts.
    static void TriggerEntry(QAction *entry)
    {
        entry->trigger();
        QCoreApplication::sendPostedEvents(TC::Instance(), QEvent::User + TC::kLinkEvent);
    }

    const QString &Code() const { return m_code; }

    int supportRequests = 0;
    ScopedLogs logs;
    ScriptedUser user;             // its questions are answered No
    QStringList &messages = user.messages;
    QStringList &questions = user.questions;
    std::unique_ptr<TC> tc;
    std::unique_ptr<TMainForm> form;
    QStringList errors;            // what reached the error dialog
    QStringList updateChecks;
    QStringList inputs;
    QString typed; // what the input box answers; null: cancelled

private:
    QString m_code;
};

} // namespace tolmar::test
