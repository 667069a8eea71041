#include "mainformfixture.h"
#include "saft2013form.h"
#include "saftwindows.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

namespace tolmar::test {
namespace {

TEST_F(MainFormTest, TheSaftEntryOpensTheExportFormOverTheOpenCompany)
{
    TMainForm &f = ShownForm();
    RegisterSaftWindows();
    f.RefreshAvailability();
    QAction *entry = f.Action("mnuSaft");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "SAF-T PT 1.04 Portaria 302/2016");
    ASSERT_TRUE(entry->isEnabled());

    QString seen;
    QTimer::singleShot(0, [&seen] {
        auto *form = qobject_cast<Tsaft2013Form *>(QApplication::activeModalWidget());
        if (!form)
            return;
        seen = form->windowTitle();
        form->reject();
    });
    entry->trigger();
    QCoreApplication::sendPostedEvents(TC::Instance(), QEvent::User + TC::kLinkEvent);
    EXPECT_EQ(seen, "Produção de ficheiro SAFT-PT");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

} // namespace
} // namespace tolmar::test
