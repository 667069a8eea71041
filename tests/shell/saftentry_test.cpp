/*
 * Checks that "mnuSaft" is enabled once the SAF-T windows are registered and that it opens a
 * Tsaft2013Form.
 */
#include "mainformfixture.h"
#include "saft2013form.h"
#include "saftwindows.h"

#include <QAction>

namespace tolmar::test {
namespace {

TEST_F(MainFormTest, TheSaftEntryOpensTheExportFormOverTheOpenCompany)
{
    TMainForm &f = ShownForm();
    // Registration comes before the refresh, which works out again which entries are enabled.
    RegisterSaftWindows();
    f.RefreshAvailability();
    QAction *entry = f.Action("mnuSaft");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "SAF-T PT 1.04 Portaria 302/2016");
    ASSERT_TRUE(entry->isEnabled());

    EXPECT_EQ(TitleOfWindowOpenedBy<Tsaft2013Form>(entry), "Produção de ficheiro SAFT-PT");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

} // namespace
} // namespace tolmar::test
