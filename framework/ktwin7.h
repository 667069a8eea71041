#pragma once

#include <QFont>
#include <QString>

class QTableView;
class QWidget;

namespace tolmar {

// Whether windows switch their fonts to "Segoe UI": the face must be installed and the system
// count as newer. Marker files next to the program change it: "ignoreVistaFont.ini" makes the
// face count as missing, "forceVistaFont.ini" makes it present and the system newer (it wins).
struct FontPolicy
{
    bool newerSystem = true;
    bool segoeAvailable = false;
};

// Reads the installed fonts and the marker files (done once at start-up; tests set their own).
FontPolicy DetectFontPolicy(const QString &programFolder);
void SetFontPolicy(const FontPolicy &policy);
const FontPolicy &CurrentFontPolicy();

// "Segoe UI" when windows switch to it, else "Tahoma": the face of generated controls.
QString UIFontName();

// Adapts one font: larger by one point and in "Segoe UI", unless already in that face.
void SetVistaContentFonts(QFont &font);
// Adapts a window's font and the fonts its controls set for themselves. Every own window calls it
// when it is created.
void SetVistaFonts(QWidget *form);

// Captions are never cut at the desktop's font. A window at least as wide as its title needs in
// the title bar (drawn bold, beside the window's buttons).
void KeepTitleWhole(QWidget *window);
// Every column at least as wide as its header caption.
void FitColumnsToCaptions(QTableView *view);

} // namespace tolmar
