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

// Reads a text file as lines (CR LF, LF or CR separated; no empty last line for a final break).
// A missing or unreadable file gives false and no lines.
bool ReadTextLines(const QString &path, QStringList &lines);

// Writes the lines as UTF-8 with CR LF after each, replacing the file atomically and durably;
// the file is owner-only.
bool WriteTextLines(const QString &path, const QStringList &lines);

// Reads a "name=value" file and answers the value of a name, compared without regard to case.
QString IniValue(const QStringList &lines, const QString &name);

} // namespace tolmar
