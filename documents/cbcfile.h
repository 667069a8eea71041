#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolmar {

class TKTConfig;

// The company's page header file, config.cbc: the lines of a settings store ("name=value", no
// sections) as Windows-1252 text with CR LF after every line. Texts are kept in the file's own
// terms so that a design loaded and saved again gives the same bytes.

// One free text of the header, as stored.
struct HeaderText
{
    enum Align { Left = 0, Centre = 1, Right = 2 };

    QStringList lines;
    QString font = QStringLiteral("Arial");
    int size = 10;       // points
    int color = -16777208; // as stored: R | G<<8 | B<<16, negative for a system colour
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int align = Left;
    bool bold = false;

    bool operator==(const HeaderText &) const = default;
};

// The file's bytes as lines (CR LF, LF or CR separated; a final break adds no line).
QStringList DecodeCbc(const QByteArray &bytes);
// The lines as the file's bytes; a character Windows-1252 lacks is written as "?".
QByteArray EncodeCbc(const QStringList &lines);

// Reads the file into the lines; false, and the lines unchanged, when it cannot be read.
bool ReadCbcFile(const QString &path, QStringList &lines);
// Replaces the file with the lines, atomically (a crash leaves the old file or the new one).
bool WriteCbcFile(const QString &path, const QStringList &lines, QString *error = nullptr);

// The texts of the store, l1 .. l<count>: integers read leniently, bold only when "T".
QList<HeaderText> HeaderTextsFromStore(const TKTConfig &store);
// Empties the store and writes the texts into it: count first, then each text's keys in the
// file's order (caption, font, size, color, left, align, width, top, height, bold).
void HeaderTextsToStore(const QList<HeaderText> &texts, TKTConfig &store);

// A text's lines, split at CR, LF or CR LF; a final break adds no line.
QStringList SplitTextLines(const QString &text);

// The colour a stored value paints with: system colours (negative values) map to fixed colours.
QColor HeaderColor(int stored);
// The stored value of a plain colour.
int HeaderColorValue(const QColor &color);

} // namespace tolmar
