#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tolmar {

// Text read from outside (ini files, settings files written on older installations) is taken as
// UTF-8 when it is valid UTF-8, else as Windows-1252, the code page those files were written in.
QString DecodeLegacyText(const QByteArray &bytes);

// The bytes of a text for files and packed values that older installations read: Windows-1252
// when every character fits, else UTF-8 (which DecodeLegacyText recognises).
QByteArray EncodeLegacyText(const QString &text);

// The bytes of a packed text or a package directory: Windows-1252 when every character fits (as the
// stored files are), else UTF-8 behind its byte-order mark. The mark is also used when the
// Windows-1252 bytes would themselves begin with it, so every text reads back as it went in.
QByteArray EncodePackedText(const QString &text);
// The inverse: bytes that begin with the UTF-8 byte-order mark are UTF-8, all others Windows-1252.
QString DecodePackedText(const QByteArray &bytes);

// Reads a text file as lines (CR LF, LF or CR separated; no empty last line for a final break).
// A missing or unreadable file gives false and no lines.
bool ReadTextLines(const QString &path, QStringList &lines);

// Writes the lines as UTF-8 with CR LF after each, replacing the file atomically and durably;
// the file is owner-only.
bool WriteTextLines(const QString &path, const QStringList &lines);

// Reads a "name=value" file and answers the value of a name, compared without regard to case.
QString IniValue(const QStringList &lines, const QString &name);

} // namespace tolmar
