/*
 * Checks the pure geometry behind a form's rows and section headings, with no widgets involved.
 * Row cases pair metrics with the rectangles LayoutFlexRow must return, section cases do the same
 * for LayoutFlexSection, and a separate test covers the help and error buttons. The rectangles are
 * exact pixels, so a changed margin shows up in many cases at once.
 */
#include "flexlayout.h"

#include <gtest/gtest.h>

using namespace tolmar;

namespace {

struct RowCase
{
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits and underscores.
    const char *name;
    FlexRowMetrics metrics;
    QRect editor;
    QRect caption;
    bool captionRightVisible;
    QRect captionRight;
};

// The layout type is left at its default, which the tests take as the caption-beside-editor form.
// Zero for r means no right label, and zero for max means no limit on the editor's width.
FlexRowMetrics Normal(int w, int h, int c, int r = 0, int max = 0)
{
    FlexRowMetrics m;
    m.width = w;
    m.height = h;
    m.captionWidth = c;
    m.captionRightWidth = r;
    m.controlMaxWidth = max;
    return m;
}

FlexRowMetrics Top(int w, int h, int c, int r = 0, int max = 0)
{
    FlexRowMetrics m = Normal(w, h, c, r, max);
    m.type = TKTFlexLayoutType::ltTop;
    return m;
}

class FlexRowLayout : public ::testing::TestWithParam<RowCase>
{
};

} // namespace

TEST_P(FlexRowLayout, PlacesCaptionEditorAndRightLabel)
{
    const RowCase &c = GetParam();
    const FlexRowGeometry g = LayoutFlexRow(c.metrics);
    EXPECT_EQ(g.editor, c.editor);
    EXPECT_EQ(g.caption, c.caption);
    EXPECT_EQ(g.captionRightVisible, c.captionRightVisible);
    // The rectangle of a hidden right label is not part of the contract, so it is compared just
    // when the label shows.
    if (c.captionRightVisible) {
        EXPECT_EQ(g.captionRight, c.captionRight);
    }
    // Alignment depends on the layout type alone, so it is derived here instead of being a column
    // in the table.
    EXPECT_EQ(g.captionLeftAligned, c.metrics.type == TKTFlexLayoutType::ltTop);
}

// In the plain row the editor starts at 75 + 14 = 89 and stops 5 short of the right edge, so its
// width is 400 - 89 - 5 = 306. A right label of 60 starts at 400 - 60 = 340 and leaves 306 - 60 =
// 246. With a limit of 100 and a label of 30 the editor gets 100 - 30 = 70. In top layout the
// label does not narrow the editor, so the two keep their full widths.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlexRowLayout,
    ::testing::Values(
        // A plain row 400 wide: the editor starts after the caption and the button column.
        RowCase{"normal", Normal(400, 25, 75), QRect(89, 1, 306, 23), QRect(0, 5, 75, 25), false, {}},
        RowCase{"normalTall", Normal(180, 40, 50), QRect(64, 1, 111, 38), QRect(0, 5, 50, 40), false, {}},
        // The right label takes its width from the editor, at the row's right edge.
        RowCase{"rightLabel", Normal(400, 25, 75, 60), QRect(89, 1, 246, 23), QRect(0, 5, 75, 25), true,
                QRect(340, 5, 60, 20)},
        // A limit below the room available narrows the editor; a larger one changes nothing.
        RowCase{"maxWidthSmaller", Normal(400, 25, 75, 0, 100), QRect(89, 1, 100, 23), QRect(0, 5, 75, 25), false, {}},
        RowCase{"maxWidthLarger", Normal(400, 25, 75, 0, 500), QRect(89, 1, 306, 23), QRect(0, 5, 75, 25), false, {}},
        // The limit applies first, then the right label's width comes off.
        RowCase{"maxWidthAndRightLabel", Normal(400, 25, 75, 30, 100), QRect(89, 1, 70, 23), QRect(0, 5, 75, 25), true,
                QRect(370, 5, 30, 20)},
        // Top layout: caption above, the editor over the whole width below it.
        RowCase{"top", Top(300, 40, 75), QRect(0, 16, 300, 23), QRect(2, 0, 75, 15), false, {}},
        RowCase{"topMaxWidth", Top(300, 40, 75, 0, 120), QRect(0, 16, 120, 23), QRect(2, 0, 75, 15), false, {}},
        RowCase{"topRightLabelLeavesEditor", Top(300, 40, 75, 50), QRect(0, 16, 300, 23), QRect(2, 0, 75, 15), true,
                QRect(250, 5, 50, 35)}),
    [](const ::testing::TestParamInfo<RowCase> &info) { return std::string(info.param.name); });

TEST(FlexRowLayoutButtons, SitBesideTheCaptionOrAtTheTopRightAndShowOnlyWithText)
{
    FlexRowMetrics m = Normal(400, 25, 75);
    m.hasHelp = true;
    FlexRowGeometry g = LayoutFlexRow(m);
    // The button starts one pixel after the caption, at 76, and is 13 wide, which ends exactly
    // where the editor begins at 89. Both button rectangles are filled in whether or not the
    // button shows.
    EXPECT_EQ(g.help, QRect(76, 1, 13, 13));
    EXPECT_EQ(g.error, QRect(76, 12, 13, 13));
    EXPECT_TRUE(g.helpVisible);
    EXPECT_FALSE(g.errorVisible);

    m = Top(300, 40, 75);
    m.hasError = true;
    g = LayoutFlexRow(m);
    // The buttons are packed from the right edge: 300 - 13 = 287 for help, then 287 - 13 = 274 for
    // error. Error keeps its place even while help is hidden.
    EXPECT_EQ(g.help, QRect(287, 0, 13, 13));
    EXPECT_EQ(g.error, QRect(274, 0, 13, 13));
    EXPECT_FALSE(g.helpVisible);
    EXPECT_TRUE(g.errorVisible);
}

struct SectionCase
{
    const char *name;
    QString caption;
    bool hasCaption;
    QRect line;
    // Where the next row or section starts, which is how the sections stack down the form.
    int nextTop;
};

class FlexSectionLayout : public ::testing::TestWithParam<SectionCase>
{
};

TEST_P(FlexSectionLayout, MovesThePositionDownPastCaptionAndLine)
{
    const SectionCase &c = GetParam();
    // Left, top and width are the same for each case, so the expected numbers are offsets from 10
    // and 100; the caption sits 4 to the right and 9 down.
    const FlexSectionGeometry g = LayoutFlexSection(10, 100, 380, c.caption);
    EXPECT_EQ(g.hasCaption, c.hasCaption);
    if (c.hasCaption) {
        EXPECT_EQ(g.captionPos, QPoint(14, 109));
    }
    EXPECT_EQ(g.line, c.line);
    EXPECT_EQ(g.nextTop, c.nextTop);
}

// A caption pushes the line from 107 down to 124. In both forms the next position is the line's
// top plus its height of 2 plus 1, so 127 or 110. A lone dash asks for a line without text, just
// like an empty caption.
INSTANTIATE_TEST_SUITE_P(Cases, FlexSectionLayout,
                         ::testing::Values(SectionCase{"captioned", "Morada", true, QRect(10, 124, 380, 2), 127},
                                           SectionCase{"dash", "-", false, QRect(10, 107, 380, 2), 110},
                                           SectionCase{"empty", "", false, QRect(10, 107, 380, 2), 110}),
                         [](const ::testing::TestParamInfo<SectionCase> &info) { return std::string(info.param.name); });
