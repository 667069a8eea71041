/*
 * Converts text to and from bytes under two conventions and handles line files on top of them. The
 * legacy pair goes by content: whatever decodes as UTF-8 is UTF-8, the rest is Windows-1252. The
 * packed pair goes by a leading mark, so its reader has nothing to infer. ReadTextLines uses the
 * legacy rule and therefore also reads back the UTF-8 that WriteTextLines produces.
 */
#include "textcodec.h"

#include "safefiles.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace tolmar {

QString DecodeLegacyText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result as a QString runs the conversion; hasError() means nothing before that. A
    // lone byte E9 ("é" in Windows-1252) is an error here and leads to the fallback below.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    QStringDecoder cp1252("windows-1252");
    if (cp1252.isValid())
        return cp1252.decode(bytes);
    // Latin-1 maps every byte to a character, so this cannot fail; it differs from Windows-1252
    // only in 0x80 to 0x9F.
    return QString::fromLatin1(bytes);
}

QByteArray EncodeLegacyText(const QString &text)
{
    QStringEncoder cp1252("windows-1252", QStringEncoder::Flag::Stateless);
    if (cp1252.isValid()) {
        QByteArray bytes = cp1252.encode(text);
        if (!cp1252.hasError())
            return bytes;
    }
    return text.toUtf8();
}

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

} // namespace

QByteArray EncodePackedText(const QString &text)
{
    QStringEncoder cp1252("windows-1252", QStringEncoder::Flag::Stateless);
    if (cp1252.isValid()) {
        QByteArray bytes = cp1252.encode(text);
        // The text "ï»¿" is EF BB BF in Windows-1252, exactly the mark, and would be decoded as
        // UTF-8 without this test.
        if (!cp1252.hasError() && !bytes.startsWith(kUtf8Mark))
            return bytes;
    }
    return kUtf8Mark + text.toUtf8();
}

QString DecodePackedText(const QByteArray &bytes)
{
    if (bytes.startsWith(kUtf8Mark)) {
        // The mark is ours; a U+FEFF after it is the text's own first character and stays.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(QByteArrayView(bytes).sliced(kUtf8Mark.size()));
    }
    QStringDecoder cp1252("windows-1252", QStringDecoder::Flag::Stateless);
    if (cp1252.isValid())
        return cp1252.decode(bytes);
    return QString::fromLatin1(bytes);
}

bool ReadTextLines(const QString &path, QStringList &lines)
{
    lines.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = DecodeLegacyText(file.readAll());
    // CR LF has to go first, or its CR would become a second line break.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // A file holding just a line break is one empty line, while a file of no bytes has no lines.
    if (!text.isEmpty() || file.size() > 0)
        lines = text.split(QLatin1Char('\n'));
    return true;
}

bool WriteTextLines(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return ReplaceFileDurably(path, bytes);
}

QString IniValue(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // The first match wins and the name is not trimmed. Later "=" signs belong to the value:
        // "a=b=c" gives "b=c".
        if (line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

} // namespace tolmar
