/*
 * Checks the painter that draws a toolbar and its buttons in place of Qt. Plain functions for
 * image position, button frame and colours are tested with fixed numbers and need no widgets. The
 * attached tests grab a bar, which makes it paint at once, and then look at pixels, at counters of
 * the widgets' own painting and at the log. They also follow the painter as it moves to another
 * bar, lets go, loses its bar or is destroyed together with it.
 */
#include "kttoolbarpainter.h"

#include "artifacts.h"
#include "ktglyphs.h"
#include "ktgraphics.h"
#include "ktlog2.h"
#include "sandbox.h"

#include <QAction>
#include <QImage>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxProgramDir;

namespace {

// A bar or button that counts the times it paints itself, so a test sees whether the painter took
// its drawing over.
template <class Widget>
class Probe : public Widget
{
public:
    // Stays at zero as long as the painter draws the widget; it rises once the widget is left to
    // paint itself.
    int ownPaints = 0;

protected:
    // Runs only if the paint event reaches the widget, so an event consumed beforehand is not
    // counted.
    void paintEvent(QPaintEvent *event) override
    {
        ++ownPaints;
        Widget::paintEvent(event);
    }
};
using ProbeBar = Probe<QToolBar>;
using ProbeButton = Probe<QToolButton>;

// Turns one of the project's colour numbers into the form QImage::pixel returns, so the two can be
// compared directly.
QRgb Rgb(int32_t colour)
{
    return ColorNumberToQColor(colour).rgb();
}

} // namespace

TEST(ToolbarGeometry, ImageIsCentredWithHalvesRoundedDown)
{
    // The expected point is the button's corner plus half the button less half the image, in whole
    // numbers. For 23 by 22 and a 16 pixel image that is 11 - 8 = 3 both ways, and a button at
    // (46, 2) gives (49, 5).
    struct Case
    {
        QRect button;
        QSize image;
        QPoint expected;
    } cases[] = {
        {{0, 0, 23, 22}, {16, 16}, {3, 3}},    // the usual button of the main toolbar
        {{46, 2, 23, 22}, {16, 16}, {49, 5}},  // offsets follow the button
        {{0, 0, 24, 24}, {16, 16}, {4, 4}},
        {{0, 0, 7, 9}, {3, 5}, {2, 2}},        // 3 - 1 and 4 - 2: each half on its own
        {{0, 0, 10, 10}, {16, 16}, {-3, -3}},  // a picture larger than its button
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToolbarImagePos(c.button, c.image), c.expected) << c.button.x() << "," << c.button.width();
}

TEST(ToolbarGeometry, FrameLeavesOneRowAboveAndTwoBelow)
{
    // Three rows are left out in all: the height 22 becomes 19 and the top moves from 0 to 1, so
    // the frame covers rows 1 to 19. The width is untouched.
    EXPECT_EQ(ToolbarButtonFrame(QRect(0, 0, 23, 22)), QRect(0, 1, 23, 19));
    EXPECT_EQ(ToolbarButtonFrame(QRect(30, 2, 40, 30)), QRect(30, 3, 40, 27));
}

TEST(ToolbarColours, LaterRulesWinForWhatTheySet)
{
    const int32_t border = TKTToolbarPainter::kDefaultBorderColour;
    const int32_t fill = TKTToolbarPainter::kDefaultFillColour;
    const int32_t face = ColorToRGB(clBtnFace);
    const int32_t pressed = Darken(fill, 20);
    // Selected overrides hot for the brush, while focus changes just the pen and adds the frame. A
    // button that is both hot and focused thus gets a red pen on the normal fill.
    struct Case
    {
        bool hot, selected, focused;
        bool framed;
        int32_t pen, brush;
    } cases[] = {
        {false, false, false, false, clBlack, face},
        {true, false, false, true, border, fill},
        {false, true, false, true, border, pressed},
        {true, true, false, true, border, pressed},
        {false, false, true, true, clRed, face},
        {true, false, true, true, clRed, fill},
        {true, true, true, true, clRed, pressed},
    };
    for (const Case &c : cases) {
        const ToolbarButtonLook look = ToolbarButtonColours({c.hot, c.selected, c.focused}, border, fill);
        SCOPED_TRACE(testing::Message() << "hot " << c.hot << " selected " << c.selected << " focused " << c.focused);
        EXPECT_EQ(look.framed, c.framed);
        // Without a frame the pen and brush are not compared, so the colours in the first case are
        // not checked.
        if (c.framed) {
            EXPECT_EQ(look.pen, c.pen);
            EXPECT_EQ(look.brush, c.brush);
        }
    }
    // Colour numbers keep red in the lowest byte, so the order is reversed: B6, BD and D2 less 20
    // are A2, A9 and BE, which reads as 0xBEA9A2.
    EXPECT_EQ(pressed, 0xBEA9A2); // each channel of #B6BDD2 less 20
}

TEST(ToolbarPainter, StartsWithTheDefaults)
{
    TKTToolbarPainter painter;
    EXPECT_EQ(painter.Toolbar(), nullptr);
    // The comparison goes through QColor, so the channels can be written in the usual red, green,
    // blue order.
    EXPECT_EQ(ColorNumberToQColor(painter.BorderColour()), QColor(0x0A, 0x24, 0x6A));
    EXPECT_EQ(ColorNumberToQColor(painter.FillColour()), QColor(0xB6, 0xBD, 0xD2));
    EXPECT_FALSE(painter.Flat());
    EXPECT_TRUE(painter.Picture().isNull());
}

class AttachedPainter : public ::testing::Test
{
protected:
    // The painter logs when it releases a bar and when it is destroyed, and the tests below read
    // those lines back.
    void SetUp() override { SetupLogPaths(SandboxProgramDir(), "tolmar"); }
    void TearDown() override { ShutdownLogs(); }
    // Reads the file anew on each call, so the text holds everything logged up to that moment.
    QString Log() const { return QString::fromUtf8(ReadFile(MainLogPath())); }
};

TEST_F(AttachedPainter, TakesOverTheBarAndItsButtonsAndGivesThemBack)
{
    ProbeBar first;
    ProbeBar second;
    for (ProbeBar *bar : {&first, &second}) {
        bar->setMovable(false);
        bar->resize(200, 26);
    }
    TKTToolbarPainter painter;
    painter.Attach(&first);
    // A button that arrives after attaching is painted too.
    auto *button = new ProbeButton;
    button->setIcon(QIcon(QPixmap(16, 16)));
    // The bar becomes the owner of the button, which is why nothing deletes it here.
    first.addWidget(button);
    first.show();
    button->ensurePolished();

    // grab draws the bar and its children immediately, without waiting for the event loop, so the
    // counters can be read on the next line.
    const QImage painted = first.grab().toImage();
    EXPECT_EQ(first.ownPaints, 0);
    EXPECT_EQ(button->ownPaints, 0);
    // The banded background runs from the lighter face at the top to the darker at the bottom.
    const ToolbarBands bands = ToolbarBackgroundBands();
    // Sampled in the last column, away from the button at the left, so the pixel shows bare
    // background.
    EXPECT_EQ(painted.pixel(painted.width() - 1, 0), Rgb(bands.from));
    EXPECT_EQ(painted.pixel(painted.width() - 1, painted.height() - 1), Rgb(bands.to));

    // Attaching to another bar releases the previous one first, including the buttons on it.
    painter.Attach(&second);
    EXPECT_EQ(painter.Toolbar(), &second);
    first.grab();
    button->grab();
    EXPECT_GT(first.ownPaints, 0);
    EXPECT_GT(button->ownPaints, 0);
    second.grab();
    EXPECT_EQ(second.ownPaints, 0);
    EXPECT_TRUE(Log().contains(LogObjectPrefix(&first) + " <-releasing events")) << Log().toStdString();
    // The second bar is still attached at this point, so its release must not have been logged
    // yet.
    EXPECT_FALSE(Log().contains(LogObjectPrefix(&second) + " <-releasing events"));

    // A null bar detaches the painter, and the bar goes back to drawing itself.
    painter.Attach(nullptr);
    EXPECT_EQ(painter.Toolbar(), nullptr);
    second.grab();
    EXPECT_GT(second.ownPaints, 0);
}

TEST_F(AttachedPainter, FlatBarIsOnePlainRectangle)
{
    ProbeBar bar;
    bar.setMovable(false);
    bar.resize(120, 26);
    TKTToolbarPainter painter;
    painter.SetFlat(true);
    painter.Attach(&bar);
    const QImage image = bar.grab().toImage();
    const QRgb face = Rgb(clBtnFace);
    // A row near the top and one near the bottom have the same colour, which the banded background
    // would not give.
    EXPECT_EQ(image.pixel(10, 3), face);
    EXPECT_EQ(image.pixel(10, 22), face);
    // The left edge is the black outline of the rectangle.
    EXPECT_EQ(image.pixel(0, 10), qRgb(0, 0, 0));
}

TEST_F(AttachedPainter, DestructionIsLoggedAndAForgottenBarIsNoHarm)
{
    auto bar = std::make_unique<QToolBar>();
    QString prefix;
    {
        TKTToolbarPainter painter;
        // Taken while the painter is alive, because its address is needed to find its lines after
        // it is gone.
        prefix = LogObjectPrefix(&painter);
        painter.Attach(bar.get());
        bar.reset(); // the bar goes first
        // The painter has to notice that its bar was destroyed. Had it kept the pointer, the
        // detach that follows would reach a deleted object.
        EXPECT_EQ(painter.Toolbar(), nullptr);
        painter.Attach(nullptr);
    }
    const QString log = Log();
    const qsizetype start = log.indexOf(prefix + " Destroy:...");
    ASSERT_GE(start, 0) << log.toStdString();
    // The closing line must come after the opening one; a missing line gives -1 and fails as well.
    EXPECT_GT(log.indexOf(prefix + " Destroy: OK"), start);
    EXPECT_FALSE(log.contains("<-releasing events")); // nothing was left to release

    // Owned by the bar it paints, it goes with the bar (the sanitizers watch this).
    auto owner = std::make_unique<QToolBar>();
    // The bar is the painter's parent and deletes it, so the test must not delete it too.
    auto *owned = new TKTToolbarPainter(owner.get());
    owned->Attach(owner.get());
    owner->addAction("x");
    owner->show();
    owner->grab();
    // Read before the bar is reset, since the painter no longer exists afterwards.
    const QString ownedPrefix = LogObjectPrefix(owned);
    owner.reset();
    EXPECT_TRUE(Log().contains(ownedPrefix + " Destroy: OK"));
}

TEST_F(AttachedPainter, RendersTheMainToolbarForPeopleToSee)
{
    TKTGlyphs glyphs;
    QToolBar bar;
    bar.setMovable(false);
    bar.setIconSize(glyphs.ImageList().Size());
    // An entry of -1 stands for a separator. Separators are not added to the list of actions, so
    // actions[1] is GoBack and actions[2] is Moedas.
    const QList<int> order{KTGlyph::Inicio, KTGlyph::GoBack, -1, KTGlyph::Moedas, -1, KTGlyph::Configurar,
                           KTGlyph::Util, -1, KTGlyph::Sair};
    QList<QAction *> actions;
    for (const int index : order) {
        if (index < 0) {
            bar.addSeparator();
            continue;
        }
        actions << bar.addAction(glyphs.ImageList().Icon(index), QString::number(index));
    }
    actions[1]->setEnabled(false);
    // Must come before setChecked, which has no effect on an action that is not checkable.
    actions[2]->setCheckable(true);
    actions[2]->setChecked(true); // drawn as pressed
    TKTToolbarPainter painter;
    painter.Attach(&bar);
    // The extra 40 pixels leave a stretch of background without buttons at the right end of the
    // picture.
    bar.resize(bar.sizeHint().width() + 40, 26);
    bar.show();
    const QImage image = bar.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(tolmar::test::ArtifactPath("toolbar-painter.png")));
}
