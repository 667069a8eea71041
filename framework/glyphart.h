#pragma once

#include <QIcon>
#include <QPixmap>

namespace tolmar {

// The program's own pictures for toolbars, menus and buttons. They are drawn with QPainter on a
// 16-unit grid, so one drawing serves the 16-pixel lists and the larger buttons alike, and no
// picture file has to travel with the program.
enum class GlyphArt {
    Home,
    ArrowLeft,
    ArrowRight,
    FirstPage,
    LastPage,
    Coins,
    Gear,
    Wrench,
    Exit,
    People,
    Invoice,
    Ledger,
    Box,
    Refresh,
    NewDocument,
    OpenDocument,
    Delete,
    Print,
    Search,
    Post,
    CancelDocument,
    Pdf,
    Preview,
    Pencil,
    CopyLines,
    Replace,
    ZoomIn,
    ZoomOut,
    Chart,
    Close,
    Spreadsheet,
    Options,
    Save,
    Clock,
    Truck,
    Table,
    Report,
};

// One picture at the given size in pixels (square, transparent background).
QPixmap PaintGlyphArt(GlyphArt art, int size);
// The picture as an icon with 16, 24 and 32 pixel versions, so larger buttons stay sharp.
QIcon GlyphArtIcon(GlyphArt art);

} // namespace tolmar
