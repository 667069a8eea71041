/*
 * Checks the picture lists kept by three holder objects and the global accessors that lead to
 * them. The main test walks each list, comparing a picture with those before it and with its own
 * disabled form. Other tests ask an icon for a larger size, and follow the accessors from null to
 * the live holder and back. The last test paints the lists on one sheet and saves it as an
 * artifact. Holders are locals of each test because the accessors depend on their lifetime.
 */
#include "ktglyphs.h"

#include "artifacts.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <memory>

using namespace tolmar;

namespace {

// Any pixel that is not fully transparent counts, whatever its colour, so an opaque white picture
// has ink while an image without pixels has none.
bool HasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

struct NamedList
{
    const char *holder;
    // Borrowed from a holder, which must outlive this entry.
    const TKTImageList *list;
    int expectedCount;
};

} // namespace

// Every picture a window asks for by name exists, is drawn at 16 x 16 and is told apart from the
// others of its list, so a slip in the order of a list shows up as a repeated or blank picture.
TEST(GlyphLists, EveryNamedIndexHasItsOwnPicture)
{
    TKTGlyphs main;
    TGR resources;
    TGlyphs skeleton;
    const NamedList lists[] = {
        {"TKTGlyphs", &main.ImageList(), KTGlyph::Count},
        {"TGR", &resources.Images(), GRImage::Count},
        {"TGlyphs", &skeleton.ImageList(), SkelGlyph::Count},
    };
    for (const NamedList &named : lists) {
        SCOPED_TRACE(named.holder);
        const TKTImageList &list = *named.list;
        EXPECT_EQ(list.Size(), QSize(16, 16));
        // A wrong count ends the whole test here, so the lists after it go unchecked.
        ASSERT_EQ(list.Count(), named.expectedCount);
        QList<QImage> seen;
        for (int i = 0; i < list.Count(); ++i) {
            // QImage equality also compares the format, so both sides are converted to the same
            // one before contents are compared.
            const QImage image = list.Pixmap(i).toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(image.size(), QSize(16, 16)) << i;
            EXPECT_TRUE(HasInk(image)) << "blank picture " << i;
            EXPECT_FALSE(seen.contains(image)) << "picture " << i << " repeats an earlier one";
            EXPECT_NE(image, list.Pixmap(i, false).toImage().convertToFormat(QImage::Format_ARGB32))
                << "disabled picture " << i << " looks enabled";
            seen << image;
        }
        EXPECT_TRUE(list.Icon(-1).isNull());
        EXPECT_TRUE(list.Icon(list.Count()).isNull());
    }
}

TEST(GlyphLists, LargerButtonsGetASharpPicture)
{
    TKTGlyphs main;
    const QIcon icon = main.ImageList().Icon(KTGlyph::Entidades);
    EXPECT_EQ(icon.pixmap(QSize(32, 32)).size(), QSize(32, 32));
}

TEST(GlyphLists, HoldersPublishTheirListsWhileTheyLive)
{
    EXPECT_EQ(KTGlyphsImageList(), nullptr);
    EXPECT_EQ(GR(), nullptr);
    EXPECT_EQ(Glyphs(), nullptr);
    {
        TKTGlyphs main;
        TGR resources;
        TGlyphs skeleton;
        EXPECT_EQ(KTGlyphsImageList(), &main.ImageList());
        EXPECT_EQ(GR(), &resources);
        EXPECT_EQ(Glyphs(), &skeleton);
    }
    EXPECT_EQ(KTGlyphsImageList(), nullptr);
    EXPECT_EQ(GR(), nullptr);
    EXPECT_EQ(Glyphs(), nullptr);
}

// One sheet with the three lists, one row each, enlarged so the pictures can be judged.
TEST(GlyphLists, RendersTheSheetForPeopleToSee)
{
    TKTGlyphs main;
    TGR resources;
    TGlyphs skeleton;
    const TKTImageList *lists[] = {&main.ImageList(), &resources.Images(), &skeleton.ImageList()};
    constexpr int cell = 36;
    // The width follows GRImage::Count, so a list with more pictures would run off the right edge.
    // Rows are 72 pixels high.
    QImage sheet(cell * GRImage::Count, cell * 2 * 3, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < lists[row]->Count(); ++i) {
            painter.drawPixmap(i * cell + 10, row * 2 * cell + 2, lists[row]->Pixmap(i));
            painter.drawPixmap(i * cell + 2, row * 2 * cell + 20, lists[row]->Icon(i).pixmap(32, 32));
        }
    }
    painter.end();
    EXPECT_TRUE(sheet.save(tolmar::test::ArtifactPath("glyph-lists.png")));
}
