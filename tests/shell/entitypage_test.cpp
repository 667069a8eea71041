// The main window's "ENT" command hosts the entity list of the open company.
#include "mainformfixture.h"

#include "companysession.h"
#include "entform.h"
#include "sqltable.h"

#include <QLabel>
#include <QTabBar>

using namespace tolmar;
using namespace tolmar::test;

TEST_F(MainFormTest, TheEntityCommandHostsTheListOfTheOpenCompany)
{
    // Registered as the start-up registers it.
    Openers().RegisterPage("ENT", [] { return MakeEntityPage(); });
    EXPECT_EQ(MakeEntityPage(), nullptr); // no company open yet
    TMainForm &f = ShownForm();
    tc->Link("ENT");
    QCoreApplication::sendPostedEvents(TC::Instance(), QEvent::User + TC::kLinkEvent);

    auto *page = qobject_cast<Tentform *>(f.HostedModule());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(f.TitleLabel()->text(), "Entidades");
    EXPECT_TRUE(page->Entities().Active());
    EXPECT_GE(page->TabControl1()->count(), 5); // "Tudo" and the built-in roles
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}
