/*
 * Checks how the interface font is chosen and applied to a window. A font policy, held for the
 * whole process, decides whether UIFontName gives Segoe UI or Tahoma, and SetVistaFonts carries
 * that choice to a window and its children. The policy itself can be read from marker files in the
 * program folder.
 */
#include "ktwin7.h"
#include "sandbox.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::SandboxProgramDir;
using tolmar::test::WriteFile;

namespace {

// The label has a font of its own and must be changed itself, while the button has none and
// follows its window. Both belong to the window, which deletes them.
struct Form
{
    QWidget window;
    QLabel *label;
    QPushButton *button;
    Form()
    {
        window.setFont(QFont("Tahoma", 8));
        auto *layout = new QVBoxLayout(&window);
        label = new QLabel("Nome", &window);
        QFont bold("Tahoma", 8);
        bold.setBold(true);
        label->setFont(bold);
        button = new QPushButton("OK", &window);
        layout->addWidget(label);
        layout->addWidget(button);
    }
};

} // namespace

class Fonts : public ::testing::Test
{
protected:
    void TearDown() override { SetFontPolicy(FontPolicy{}); }
};

TEST_F(Fonts, SwitchToSegoeOnceWhenAvailable)
{
    SetFontPolicy({true, true});
    EXPECT_EQ(UIFontName(), "Segoe UI");
    Form form;
    SetVistaFonts(&form.window);
    // QFont::family() gives the family asked for, not the one matched, so this holds even where
    // Segoe UI is not installed.
    EXPECT_EQ(form.window.font().family(), "Segoe UI");
    EXPECT_EQ(form.window.font().pointSize(), 9);
    EXPECT_EQ(form.label->font().family(), "Segoe UI");
    EXPECT_EQ(form.label->font().pointSize(), 9);
    EXPECT_TRUE(form.label->font().bold());
    EXPECT_EQ(form.button->font().family(), "Segoe UI"); // inherited from its window

    SetVistaFonts(&form.window); // a second pass changes nothing
    EXPECT_EQ(form.window.font().pointSize(), 9);
    EXPECT_EQ(form.label->font().pointSize(), 9);
}

TEST_F(Fonts, NothingChangesWithoutSegoe)
{
    SetFontPolicy({true, false});
    EXPECT_EQ(UIFontName(), "Tahoma");
    Form form;
    SetVistaFonts(&form.window);
    EXPECT_EQ(form.window.font().family(), "Tahoma");
    EXPECT_EQ(form.window.font().pointSize(), 8);
    QFont f("Arial", 10);
    SetVistaContentFonts(f);
    EXPECT_EQ(f.family(), "Arial");
}

TEST_F(Fonts, MarkerFilesDecide)
{
    const QString prog = SandboxProgramDir();
    WriteFile(prog + "/ignoreVistaFont.ini", "");
    EXPECT_FALSE(DetectFontPolicy(prog).segoeAvailable);
    // The ignore marker is still in place when this one is added.
    WriteFile(prog + "/forceVistaFont.ini", ""); // the force marker wins
    const FontPolicy forced = DetectFontPolicy(prog);
    EXPECT_TRUE(forced.segoeAvailable);
    EXPECT_TRUE(forced.newerSystem);
}
