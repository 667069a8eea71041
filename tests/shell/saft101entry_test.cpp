/*
 * Follows the "mnuSaftAntigo" entry from disabled, through registering the SAF-T windows and
 * refreshing, to the modal TsaftForm it opens.
 */
#include "mainformfixture.h"
#include "saft101form.h"
#include "saftwindows.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

namespace tolmar::test {
namespace {

TEST_F(MainFormTest, AntigoSaftOpensTheOlderFilesFormOverTheOpenCompany)
{
    TMainForm &f = ShownForm();
    QAction *entry = f.Action("mnuSaftAntigo");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "Antigo SAF-T PT");
    EXPECT_FALSE(entry->isEnabled());
    RegisterSaftWindows();
    f.RefreshAvailability();
    ASSERT_TRUE(entry->isEnabled());

    QString seen;
    // Queued before trigger(), because the modal form holds that call until it closes: the timer
    // fires while the form is up, reads it and rejects it.
    QTimer::singleShot(0, [&seen] {
        auto *form = qobject_cast<TsaftForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        seen = form->objectName() + "|" + form->windowTitle();
        form->reject();
    });
    entry->trigger();
    QCoreApplication::sendPostedEvents(TC::Instance(), QEvent::User + TC::kLinkEvent);
    EXPECT_EQ(seen, "saftForm|Produção de ficheiro SAFT-PT");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

} // namespace
} // namespace tolmar::test
