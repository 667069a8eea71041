/*
 * Checks the integer form of colours, the text form of fonts, the banded gradient painter and the
 * text catalogue's behaviour when no catalogue is loaded. The gradient tests go through Canvas:
 * the image starts out in a sentinel colour, GradientFill paints over part of it, and single
 * pixels are read back as colour integers, so a pixel still in the sentinel colour shows that
 * nothing was painted there. The font tests run both ways, from font to text and from text to
 * font, and also check that a refused text changes neither the font nor the colour.
 */
#include "gettext.h"
#include "ktgraphics.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tolmar;

namespace {

// Red and blue are equal here, so the value means the same colour in either byte order.
constexpr int32_t kSentinel = 0xFF00FF; // magenta: "nothing was painted here"

// The same level goes into all three bytes: Grey(85) is 0x555555. The level must lie within 0 to
// 255, since a larger one would spill into the next channel.
int32_t Grey(int level)
{
    return level | (level << 8) | (level << 16);
}

// Red sits in the lowest byte, so Rgb(255, 0, 0) is 0x0000FF. The channels aren't masked and must
// stay within 0 to 255.
int32_t Rgb(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

// A canvas filled with the sentinel colour; GradientFill paints into it.
class Canvas
{
public:
    Canvas(int width, int height) : m_image(width, height, QImage::Format_RGB32)
    {
        // A new QImage holds undefined pixels, so it must be filled before any pixel can be
        // compared.
        m_image.fill(ColorNumberToQColor(kSentinel));
    }
    void fill(const QRect &rect, int32_t from, int style, int steps, int direction, int32_t to)
    {
        // The painter ends with this call, so the image is no longer being painted on when at()
        // reads it, and several fills can follow each other on one canvas.
        QPainter painter(&m_image);
        GradientFill(painter, rect, from, style, steps, direction, to);
    }
    int32_t at(int x, int y) const { return QColorToColorNumber(m_image.pixelColor(x, y)); }

private:
    QImage m_image;
};

} // namespace

// --- Colour integers --------------------------------------------------------------------------

TEST(Colours, IntegerIsBgrAndConvertsBothWays)
{
    EXPECT_EQ(ColorNumberToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ColorNumberToQColor(clBlue), QColor(0, 0, 255));
    // Read from the low byte up, 0x332211 is red 0x11, green 0x22 and blue 0x33.
    EXPECT_EQ(ColorNumberToQColor(0x332211), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(QColorToColorNumber(QColor(0x11, 0x22, 0x33)), 0x332211);
    // Partial transparency is dropped and the channels are kept, while a fully transparent or an
    // invalid colour becomes clNone.
    EXPECT_EQ(QColorToColorNumber(QColor(0x11, 0x22, 0x33, 128)), 0x332211);
    EXPECT_EQ(ColorNumberToQColor(clNone).alpha(), 0);
    EXPECT_EQ(QColorToColorNumber(QColor(Qt::transparent)), clNone);
    EXPECT_EQ(QColorToColorNumber(QColor()), clNone);
}

TEST(Colours, SystemColoursResolveThroughThePalette)
{
    const QPalette palette = QGuiApplication::palette();
    // The value has its top bit set, so it is negative as an int32_t and the literal needs the
    // cast.
    EXPECT_EQ(clWindow, static_cast<int32_t>(0x80000005));
    EXPECT_EQ(ColorNumberToQColor(clWindow), palette.color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(ColorNumberToQColor(clWindowText), palette.color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(ColorNumberToQColor(clBtnFace), palette.color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(ColorToRGB(clHighlight), QColorToColorNumber(palette.color(QPalette::Active, QPalette::Highlight)));
    // A system number without a palette entry gives black. Plain colours and clNone pass through
    // unchanged, as the next two checks show.
    EXPECT_EQ(ColorToRGB(clSystemColor | 200), clBlack);
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
    EXPECT_EQ(ColorToRGB(clNone), clNone);
}

TEST(Colours, MulDivRoundsHalfAwayFromZero)
{
    struct Case
    {
        int32_t number, numerator, denominator, expected;
    };
    // 255 * 1 / 2 is 127.5 and gives 128, and its negative gives -128. A zero denominator and a
    // result beyond 32 bits, as with INT32_MAX * 2, both give -1.
    const Case cases[] = {
        {255, 1, 2, 128}, {-255, 1, 2, -128}, {255, 1, 3, 85}, {255, 2, 3, 170}, {-255, 2, 3, -170},
        {1, 1, 3, 0},     {3, 1, 2, 2},       {-3, 1, 2, -2},  {3, 1, -2, -2},   {-3, -1, -2, -2},
        {7, 0, 5, 0},     {7, 3, 0, -1},      {INT32_MAX, 2, 1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(Colours, LightenAndDarkenStayWithinTheChannelRange)
{
    // The amount is added to each channel on its own: 0x10 + 30 is 46, or 0x2E, while 0xF0 + 30
    // would be 270 and stops at 255.
    EXPECT_EQ(Lighten(Rgb(0xF0, 0x10, 0xFF), 30), Rgb(0xFF, 0x2E, 0xFF));
    // Red would drop below zero and stops at 0; without that stop a borrow would disturb the
    // neighbouring channels.
    EXPECT_EQ(Darken(Rgb(0x10, 0xF0, 0x20), 0x20), Rgb(0x00, 0xD0, 0x00));
    EXPECT_EQ(Lighten(clBlack, 0), clBlack);
    EXPECT_EQ(Darken(clWhite, 300), clBlack);
    EXPECT_EQ(Lighten(clBlack, 300), clWhite);
    // A system colour is resolved first; the result is a plain colour.
    EXPECT_EQ(Lighten(clWindowText, 10), Lighten(ColorToRGB(clWindowText), 10));
    // A result that isn't negative no longer carries the system colour bit.
    EXPECT_GE(Lighten(clWindowText, 10), 0);
    // The flag bits of clNone are not a colour: only its channels survive.
    EXPECT_EQ(Lighten(clNone, 0), clWhite);
}

// --- Font texts -------------------------------------------------------------------------------

TEST(FontText, WritesQuotedNameSizeColourAndFlags)
{
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(true);
    EXPECT_EQ(FontToText(font, 0), QStringLiteral("\"Arial\",10,0,\"Y\",\"N\""));
    font.setBold(false);
    font.setItalic(true);
    // -2147483640 is 0x80000008 as a signed number: the system colour is written as its own number
    // and not resolved, so a reader with another palette gets that palette's colour.
    EXPECT_EQ(FontToText(font, clWindowText), QStringLiteral("\"Arial\",10,-2147483640,\"N\",\"Y\""));
}

TEST(FontText, RoundTripsNamesWithBlanksCommasAndQuotes)
{
    for (const QString &family : {QStringLiteral("DejaVu Sans"), QStringLiteral("Odd, Name"), QStringLiteral("Say \"Hi\"")}) {
        QFont font;
        font.setFamily(family); // the constructor would read "Odd, Name" as two families
        font.setPointSize(13);
        font.setItalic(true);
        const QString text = FontToText(font, clHighlight);

        // The target starts out different in every property, so each check below proves that
        // TextToFont set it.
        QFont back(QStringLiteral("Other"), 8);
        back.setBold(true);
        back.setUnderline(true);
        int32_t colour = clRed;
        ASSERT_TRUE(TextToFont(back, colour, text)) << text.toStdString();
        EXPECT_EQ(back.family(), family);
        EXPECT_EQ(back.pointSize(), 13);
        EXPECT_FALSE(back.bold());
        EXPECT_TRUE(back.italic());
        // The text has no item for underlining, yet it is gone afterwards: the font is replaced as
        // a whole, not just in the properties listed.
        EXPECT_FALSE(back.underline());
        EXPECT_EQ(colour, clHighlight);
    }
}

TEST(FontText, ReadsTheCommaTextRules)
{
    QFont font;
    int32_t colour = 0;
    // Unquoted items, blanks around the commas.
    ASSERT_TRUE(TextToFont(font, colour, QStringLiteral("  Courier , 9 ,$FF,Y,y")));
    EXPECT_EQ(font.family(), QStringLiteral("Courier"));
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_EQ(colour, clRed);
    EXPECT_TRUE(font.bold());
    EXPECT_FALSE(font.italic()); // only an upper-case Y counts

    // A comma at the very end makes an empty fifth item.
    font.setItalic(true);
    // Without that last comma the text would have four items and be refused. An empty item counts
    // as "not Y", so the italic set just before is cleared.
    ASSERT_TRUE(TextToFont(font, colour, QStringLiteral("\"Arial\",10,0,\"N\",")));
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.bold());
}

TEST(FontText, AnythingButFiveItemsWithWholeNumbersLeavesFontAndColourAlone)
{
    const char *texts[] = {
        "\"Arial\",10,0,\"Y\"",               // four items
        "\"Arial\",10,0,\"Y\",\"N\",\"N\"",   // six
        "Times New Roman,10,0,Y,N",           // unquoted blanks separate items: seven
        "\"Arial\",ten,0,\"Y\",\"N\"",        // size not a number
        "\"Arial\",10,1.5,\"Y\",\"N\"",       // colour not whole
        "\"Arial\",10,99999999999,\"Y\",\"N\"", // colour out of range
        "",
    };
    // Some of these texts fail at a late item, after a valid name and size, so nothing may be
    // written to the font before the whole text has been read.
    for (const char *text : texts) {
        QFont font(QStringLiteral("Keep"), 11);
        font.setItalic(true);
        int32_t colour = 0x123456;
        EXPECT_FALSE(TextToFont(font, colour, QString::fromUtf8(text))) << text;
        EXPECT_EQ(font.family(), QStringLiteral("Keep")) << text;
        EXPECT_EQ(font.pointSize(), 11) << text;
        EXPECT_TRUE(font.italic()) << text;
        EXPECT_EQ(colour, 0x123456) << text;
    }
}

// --- GradientFill -----------------------------------------------------------------------------

TEST(GradientFill, BandsTopToBottomWithLeftoverInTheToColour)
{
    // Height 23 in 4 steps: bands of 5 rows (0, 85, 170, 255) and 3 leftover rows.
    Canvas canvas(20, 30);
    const QRect rect(2, 3, 10, 23);
    canvas.fill(rect, clBlack, 0, 4, 0, clWhite);
    // This pixel and the next are opposite corners of the first band, which covers columns 2 to 11
    // and rows 3 to 7.
    EXPECT_EQ(canvas.at(2, 3), Grey(0));
    EXPECT_EQ(canvas.at(11, 7), Grey(0));
    EXPECT_EQ(canvas.at(5, 8), Grey(85));
    EXPECT_EQ(canvas.at(5, 13), Grey(170));
    EXPECT_EQ(canvas.at(5, 18), Grey(255));
    EXPECT_EQ(canvas.at(5, 22), Grey(255));
    // Four bands of 5 rows from row 3 end at row 22, which leaves rows 23 to 25.
    for (int y = 23; y <= 25; ++y)
        EXPECT_EQ(canvas.at(5, y), clWhite) << y;
    // Nothing outside the rectangle.
    EXPECT_EQ(canvas.at(5, 2), kSentinel);
    EXPECT_EQ(canvas.at(5, 26), kSentinel);
    EXPECT_EQ(canvas.at(1, 10), kSentinel);
    EXPECT_EQ(canvas.at(12, 10), kSentinel);
}

TEST(GradientFill, ChannelsRoundHalfAwayFromZeroBothWays)
{
    // Three bands: the middle one is halfway, 127.5 up for red and down for green.
    Canvas canvas(4, 3);
    canvas.fill(QRect(0, 0, 4, 3), Rgb(0, 255, 10), 0, 3, 0, Rgb(255, 0, 10));
    EXPECT_EQ(canvas.at(0, 0), Rgb(0, 255, 10));
    // The change is rounded, not the sum: red is 0 + 128, green is 255 - 128 = 127. Rounding the
    // sum would give 128 for both.
    EXPECT_EQ(canvas.at(0, 1), Rgb(128, 127, 10));
    EXPECT_EQ(canvas.at(0, 2), Rgb(255, 0, 10));
}

TEST(GradientFill, DirectionsChooseTheAxisAndSwapTheColours)
{
    const int32_t from = Rgb(200, 0, 0);
    const int32_t to = Rgb(0, 0, 200);
    const QRect rect(0, 0, 7, 7); // 3 bands of 2 pixels and 1 leftover
    struct Case
    {
        int direction;
        bool across;
        int32_t first, last;
    };
    // Directions 2 and 3 run along x instead of y, and the odd ones swap the two colours.
    const Case cases[] = {
        {0, false, from, to},
        {1, false, to, from},
        {2, true, from, to},
        {3, true, to, from},
    };
    for (const Case &c : cases) {
        Canvas canvas(7, 7);
        canvas.fill(rect, from, 0, 3, c.direction, to);
        // Lets one set of checks serve both axes: "along" follows the gradient and "side" crosses
        // it.
        const auto at = [&](int along, int side) { return c.across ? canvas.at(along, side) : canvas.at(side, along); };
        EXPECT_EQ(at(0, 3), c.first) << c.direction;
        EXPECT_EQ(at(2, 3), Rgb(100, 0, 100)) << c.direction;
        EXPECT_EQ(at(5, 3), c.last) << c.direction;
        EXPECT_EQ(at(6, 3), c.last) << c.direction; // the leftover pixel
        EXPECT_EQ(at(0, 6), c.first) << c.direction; // bands span the other axis whole
    }
}

TEST(GradientFill, BandCountIsLimitedByTheExtentAndIsAtLeastTwo)
{
    Canvas three(2, 3);
    // The 50 steps are cut to the 3 rows there are, so each band is one row high and the middle
    // one is 127.5, rounded to 128.
    three.fill(QRect(0, 0, 2, 3), clBlack, 0, 50, 0, clWhite);
    EXPECT_EQ(three.at(0, 0), Grey(0));
    EXPECT_EQ(three.at(0, 1), Grey(128));
    EXPECT_EQ(three.at(0, 2), Grey(255));

    // One pixel high: two bands of zero rows, so the whole row is leftover in the to colour.
    Canvas one(2, 1);
    one.fill(QRect(0, 0, 2, 1), clBlack, 0, 5, 0, clWhite);
    EXPECT_EQ(one.at(0, 0), clWhite);
}

TEST(GradientFill, PlainFillsAndNothingAtAll)
{
    const QRect rect(1, 1, 4, 4);
    struct Case
    {
        const char *what;
        int32_t from;
        int style, steps, direction;
        int32_t to;
        int32_t expected; // at (2, 2)
    };
    // The swap comes before the choice of a single colour, so "one step, swapped" paints what was
    // passed as the to colour, whereas style 1 keeps the from colour in each direction.
    const Case cases[] = {
        {"style 1 is the from colour", clRed, 1, 10, 0, clBlue, clRed},
        {"style 1 ignores the direction", clRed, 1, 10, 3, clBlue, clRed},
        {"one step", clRed, 0, 1, 0, clBlue, clRed},
        {"one step, swapped", clRed, 0, 1, 1, clBlue, clBlue},
        {"equal colours", clLime, 0, 10, 0, clLime, clLime},
        {"system colour", clWindow, 1, 0, 0, clBlack, ColorToRGB(clWindow)},
        {"both none", clNone, 0, 10, 0, clNone, kSentinel},
        {"style 1 none", clNone, 1, 10, 0, clRed, kSentinel},
        {"unknown style", clRed, 7, 10, 0, clBlue, kSentinel},
    };
    for (const Case &c : cases) {
        Canvas canvas(6, 6);
        canvas.fill(rect, c.from, c.style, c.steps, c.direction, c.to);
        // The rectangle covers pixels 1 to 4 both ways, so (4, 4) is its last corner and (0, 0)
        // lies just outside.
        EXPECT_EQ(canvas.at(2, 2), c.expected) << c.what;
        EXPECT_EQ(canvas.at(4, 4), c.expected) << c.what;
        EXPECT_EQ(canvas.at(0, 0), kSentinel) << c.what;
    }

    Canvas empty(4, 4);
    empty.fill(QRect(1, 1, 0, 3), clRed, 0, 4, 0, clBlue);
    empty.fill(QRect(1, 1, 3, 0), clRed, 1, 4, 0, clBlue);
    // One fill had no width and the other no height; the shared corner pixel shows that neither
    // painted.
    EXPECT_EQ(empty.at(1, 1), kSentinel);
}

TEST(GradientFill, NoneAsTheToColourLeavesTheLeftoverUnpainted)
{
    Canvas canvas(1, 5);
    // Five rows in 2 steps make bands of 2 rows, so row 4 is the leftover one.
    canvas.fill(QRect(0, 0, 1, 5), clBlack, 0, 2, 0, clNone);
    EXPECT_EQ(canvas.at(0, 0), clBlack);
    EXPECT_EQ(canvas.at(0, 4), kSentinel);
}

TEST(GradientFill, StyleTwoPaintsThirds)
{
    // Height 30: the upper 10 rows run black -> Lighten(100 grey, 30) in 9 / 3 = 3 steps (bands of 3
    // rows, 1 leftover); the other 20 run 100 grey -> Lighten(100 grey, 50) in 9 * 2 / 3 = 6 steps
    // (bands of 3 rows, 2 leftover).
    Canvas canvas(3, 30);
    canvas.fill(QRect(0, 0, 3, 30), clBlack, 2, 9, 0, Grey(100));
    // The upper part ends at 100 + 30 = 130, so its bands are 65 apart; the lower part goes from
    // 100 to 150 in bands 10 apart. Each leftover row repeats the end colour of its own part.
    const int expected[30] = {0,   0,   0,   65,  65,  65,  130, 130, 130, 130, 100, 100, 100, 110, 110,
                              110, 120, 120, 120, 130, 130, 130, 140, 140, 140, 150, 150, 150, 150, 150};
    for (int y = 0; y < 30; ++y)
        EXPECT_EQ(canvas.at(1, y), Grey(expected[y])) << "row " << y;

    // Any other direction is the plain gradient.
    Canvas across(7, 2), plain(7, 2);
    across.fill(QRect(0, 0, 7, 2), clBlack, 2, 3, 2, clWhite);
    plain.fill(QRect(0, 0, 7, 2), clBlack, 0, 3, 2, clWhite);
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(across.at(x, 1), plain.at(x, 1)) << x;
}

// --- Text catalogue ---------------------------------------------------------------------------

TEST(Gettext, WithoutACatalogueTextsAndFormsStayAsTheyAre)
{
    EXPECT_EQ(GettextString(QStringLiteral("Olá, mundo")), QStringLiteral("Olá, mundo"));
    // Qt allows a QWidget only while a QApplication exists, so the test program must have created
    // one before this runs.
    QWidget form;
    form.setWindowTitle(QStringLiteral("Assistente"));
    GettextTranslateForm(&form);
    // A null form is accepted and nothing happens.
    GettextTranslateForm(nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Assistente"));
}
