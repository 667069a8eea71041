/*
 * Carries a page header between three forms: the bytes of a Windows-1252 file, a list of text
 * lines, and HeaderText values under numbered keys of a TKTConfig store. Loading decodes the bytes
 * and splits them into lines, and once a store holds those lines the texts are read out of it by
 * number. Saving refills the store and encodes its lines back to bytes. Two further functions
 * translate between stored colour numbers and QColor. Nothing is remembered between calls.
 */
#include "cbcfile.h"

#include "commatext.h"
#include "ktconfig.h"
#include "safefiles.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace tolmar {

namespace {

const char *const kCodePage = "windows-1252";

// Numbers start at 1: Key(2, "font") gives "l2font". Reading and writing both build their keys
// here, so the two stay in step.
QString Key(int n, const char *property)
{
    return QLatin1Char('l') + QString::number(n) + QLatin1String(property);
}

} // namespace

QStringList SplitTextLines(const QString &text)
{
    QStringList lines;
    QString current;
    bool open = false; // a line has begun that no break has ended yet
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF is one break. Without skipping the LF, "a\r\nb" would give three lines instead
            // of two.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            lines << current;
            current.clear();
            open = false;
        } else {
            current += c;
            open = true;
        }
    }
    // Only an unfinished line is added here: "a\n" gives one line, "a\n\nb" gives three with an
    // empty one in the middle, and empty text gives none.
    if (open)
        lines << current;
    return lines;
}

QStringList DecodeCbc(const QByteArray &bytes)
{
    QStringDecoder decoder(kCodePage);
    return SplitTextLines(decoder.decode(bytes));
}

QByteArray EncodeCbc(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        for (const QChar c : line) {
            // One character at a time, so one that the code page lacks costs only itself.
            QStringEncoder encoder(kCodePage, QStringEncoder::Flag::Stateless);
            const QByteArray one = encoder.encode(QStringView(&c, 1));
            // Exactly one byte goes out for each QChar, whatever the encoder answers.
            bytes += encoder.hasError() || one.size() != 1 ? QByteArray("?") : one;
        }
        bytes += "\r\n";
    }
    return bytes;
}

bool ReadCbcFile(const QString &path, QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    lines = DecodeCbc(file.readAll());
    return true;
}

bool WriteCbcFile(const QString &path, const QStringList &lines, QString *error)
{
    return ReplaceFileDurably(path, EncodeCbc(lines), error);
}

QList<HeaderText> HeaderTextsFromStore(const TKTConfig &store)
{
    QList<HeaderText> texts;
    const int count = store.ReadInteger(QStringLiteral("count"));
    // Each number up to the count yields a text, so positions in the list match the numbers in the
    // store. A count of zero or less gives an empty list.
    for (int n = 1; n <= count; ++n) {
        HeaderText t;
        t.lines = FromCommaText(store.ReadString(Key(n, "caption")));
        t.font = store.ReadString(Key(n, "font"));
        t.size = store.ReadInteger(Key(n, "size"));
        t.color = store.ReadInteger(Key(n, "color"));
        t.left = store.ReadInteger(Key(n, "left"));
        t.align = store.ReadInteger(Key(n, "align"));
        t.width = store.ReadInteger(Key(n, "width"));
        t.top = store.ReadInteger(Key(n, "top"));
        t.height = store.ReadInteger(Key(n, "height"));
        t.bold = store.ReadString(Key(n, "bold")) == QLatin1String("T");
        texts << t;
    }
    return texts;
}

void HeaderTextsToStore(const QList<HeaderText> &texts, TKTConfig &store)
{
    // Clearing first drops the keys of texts that are gone: going from three texts to two would
    // otherwise leave the "l3" keys behind. With no texts the store stays empty, without even a
    // count.
    store.Clear();
    int count = 0;
    for (const HeaderText &t : texts) {
        // Written with every text, so "count" is the first line and always the number so far.
        store.WriteInteger(QStringLiteral("count"), ++count);
        store.WriteString(Key(count, "caption"), ToCommaText(t.lines));
        store.WriteString(Key(count, "font"), t.font);
        store.WriteInteger(Key(count, "size"), t.size);
        store.WriteInteger(Key(count, "color"), t.color);
        store.WriteInteger(Key(count, "left"), t.left);
        store.WriteInteger(Key(count, "align"), t.align);
        store.WriteInteger(Key(count, "width"), t.width);
        store.WriteInteger(Key(count, "top"), t.top);
        store.WriteInteger(Key(count, "height"), t.height);
        store.WriteBool(Key(count, "bold"), t.bold);
    }
}

QColor HeaderColor(int stored)
{
    // Red is the lowest byte, so 255 is pure red and 16711680 (255 << 16) is pure blue.
    if (stored >= 0)
        return QColor(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF);
    // System colours, as a standard desktop shows them.
    switch (stored & 0xFF) {
    case 5:  // window
    case 14: // highlighted text
        return Qt::white;
    case 15: // button face
        return QColor(240, 240, 240);
    case 17: // grey text
        return QColor(109, 109, 109);
    default: // window, button, menu, caption and tooltip texts
        return Qt::black;
    }
}

int HeaderColorValue(const QColor &color)
{
    // The result is never negative, so a system colour does not survive the round trip: -16777208
    // paints black, and black comes back as 0. Keep the stored number wherever the colour was not
    // changed.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

} // namespace tolmar
