/*
 * Holds the icon lists that windows address by index, and the holders that publish them. Each
 * holder's constructor passes a picture table to the shared base, which turns it into icons and
 * makes the holder current; the free functions at the end hand out whichever holder is current.
 */
#include "ktglyphs.h"

#include <array>

namespace tolmar {

namespace {

// The pictures of each list in index order; the sizes must follow the named indexes.
constexpr std::array kMainArt{
    GlyphArt::Home,    GlyphArt::ArrowLeft, GlyphArt::Coins,   GlyphArt::Gear,   GlyphArt::Wrench,
    GlyphArt::Exit,    GlyphArt::People,    GlyphArt::Invoice, GlyphArt::Ledger, GlyphArt::Box,
    GlyphArt::Refresh, GlyphArt::Report,    GlyphArt::Table,   GlyphArt::Truck,  GlyphArt::Clock,
};
// Catches a missing or extra picture at compile time, but not two swapped ones: the order has to
// be checked by hand against the enum.
static_assert(kMainArt.size() == KTGlyph::Count);

constexpr std::array kResourceArt{
    GlyphArt::NewDocument, GlyphArt::OpenDocument, GlyphArt::Delete,    GlyphArt::Print,     GlyphArt::Search,
    GlyphArt::Refresh,     GlyphArt::Post,         GlyphArt::CancelDocument, GlyphArt::Pdf,  GlyphArt::Preview,
    GlyphArt::Pencil,      GlyphArt::CopyLines,    GlyphArt::Replace,   GlyphArt::FirstPage, GlyphArt::ArrowLeft,
    GlyphArt::ArrowRight,  GlyphArt::LastPage,     GlyphArt::ZoomIn,    GlyphArt::ZoomOut,   GlyphArt::Chart,
    GlyphArt::Close,
};
// For example, GRImage::Anterior is 14, and entry 14 here is ArrowLeft.
static_assert(kResourceArt.size() == GRImage::Count);

constexpr std::array kSkeletonArt{
    GlyphArt::Refresh, GlyphArt::NewDocument, GlyphArt::Pencil, GlyphArt::Delete, GlyphArt::Spreadsheet,
    GlyphArt::Options, GlyphArt::Save,        GlyphArt::Close,  GlyphArt::Exit,
};
static_assert(kSkeletonArt.size() == SkelGlyph::Count);

} // namespace

TKTImageList::TKTImageList(int width, int height)
    : m_width(width)
    , m_height(height)
{
}

int TKTImageList::Add(const QIcon &icon)
{
    m_icons.append(icon);
    return Count() - 1;
}

QIcon TKTImageList::Icon(int index) const
{
    // Negative indexes are covered too, so a caller may pass -1 for no picture.
    return index >= 0 && index < Count() ? m_icons.at(index) : QIcon();
}

QPixmap TKTImageList::Pixmap(int index, bool enabled) const
{
    // An index outside the list yields a null pixmap, because a null icon has nothing to draw.
    return Icon(index).pixmap(Size(), enabled ? QIcon::Normal : QIcon::Disabled);
}

TKTGlyphs::TKTGlyphs(QObject *parent)
    : PublishedImageList(QStringLiteral("KTGlyphs"), kMainArt, parent)
{
}

TGR::TGR(QObject *parent)
    : PublishedImageList(QStringLiteral("GR"), kResourceArt, parent)
{
}

TGlyphs::TGlyphs(QObject *parent)
    : PublishedImageList(QStringLiteral("Glyphs"), kSkeletonArt, parent)
{
}

const TKTImageList *KTGlyphsImageList()
{
    // The result points into the holder, so it must not be kept beyond the holder's life.
    const TKTGlyphs *holder = TKTGlyphs::Current();
    return holder ? &holder->ImageList() : nullptr;
}

TGR *GR()
{
    return TGR::Current();
}

TGlyphs *Glyphs()
{
    return TGlyphs::Current();
}

} // namespace tolmar
