/*
 * Writes indented XML in Windows-1252 to a device through a memory buffer. A start tag stays open
 * until the next call shows whether the element has content, so an empty one can end as "/>";
 * m_startOpen holds that state, m_open the names still to be closed and m_depth the indentation.
 * Full buffers are written along the way, but the destructor writes nothing, so the caller must
 * end with Flush. AppendRaw brings in a section that was written separately.
 */
#include "saftxmlwriter.h"

#include "saftformat.h"

#include <QIODevice>

namespace tolmar {

namespace {

constexpr qsizetype kBlock = 64 * 1024;

// Windows-1252 gives the bytes 0x80-0x9F to these characters (0 where the byte is unassigned).
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Gives the Windows-1252 byte, or -1 when there is none. 0x2026 stands at index 5 and becomes
// 0x85; 0x81 matches no entry, as the zeros are skipped, and gives -1.
int Cp1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (int i = 0; i < 32; ++i)
        if (kHighBlock[i] != 0 && kHighBlock[i] == c)
            return 0x80 + i;
    return -1;
}

// XML 1.0 forbids the other characters even as numeric references, so AppendEscaped drops them.
bool AllowedInXml(char32_t c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    return !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
}

void AppendEscaped(QByteArray &out, const QString &text)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        // Joins a surrogate pair into one character: D83D DE00 becomes 1F600 and is written as
        // "&#x1F600;". A half without its partner stays as it is and is dropped below.
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        // Each continue goes on with the while loop, past the encoding below. Quotes are escaped
        // in element text too, because attribute values share this function.
        switch (c) {
        case '&': out.append("&amp;"); continue;
        case '<': out.append("&lt;"); continue;
        case '>': out.append("&gt;"); continue;
        case '"': out.append("&quot;"); continue;
        case '\r': out.append("&#13;"); continue; // a parser would fold a bare carriage return
        default: break;
        }
        if (!AllowedInXml(c))
            continue;
        const int byte = Cp1252Byte(c);
        if (byte >= 0)
            out.append(char(byte));
        else
            out.append("&#x").append(QByteArray::number(quint32(c), 16).toUpper()).append(';');
    }
}

} // namespace

SaftXmlWriter::SaftXmlWriter(QIODevice &out, int startDepth) : m_out(out), m_depth(startDepth)
{
    m_buffer.reserve(kBlock + 4096);
}

SaftXmlWriter::~SaftXmlWriter() = default;

// The result holds Windows-1252 bytes, not UTF-8.
QByteArray SaftXmlWriter::Escape(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

void SaftXmlWriter::WriteProlog()
{
    m_buffer.append("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>");
}

void SaftXmlWriter::Indent()
{
    m_buffer.append('\n');
    m_buffer.append(QByteArray(2 * m_depth, ' '));
}

void SaftXmlWriter::StartElement(const QString &name)
{
    if (m_startOpen)
        m_buffer.append('>');
    Indent();
    m_buffer.append('<').append(name.toLatin1());
    m_startOpen = true;
    m_open.append(name);
    // Raised after Indent, and lowered before it in EndElement, so both tags of an element stand
    // in the same column.
    ++m_depth;
}

void SaftXmlWriter::StartElement(const QString &name, const QString &attribute, const QString &value)
{
    StartElement(name);
    // Relies on StartElement leaving its tag without the closing ">".
    m_buffer.append(' ').append(attribute.toLatin1()).append("=\"");
    AppendEscaped(m_buffer, value);
    m_buffer.append('"');
}

void SaftXmlWriter::EndElement()
{
    if (m_open.isEmpty())
        throw ESaftError(QStringLiteral("XML: fim de elemento sem início"));
    const QString name = m_open.takeLast();
    --m_depth;
    // Still open means nothing was written since this element's start tag, so the short form fits.
    if (m_startOpen) {
        m_buffer.append("/>");
        m_startOpen = false;
    } else {
        Indent();
        m_buffer.append("</").append(name.toLatin1()).append('>');
    }
    FlushIfFull();
}

void SaftXmlWriter::TextElement(const QString &name, const QString &value)
{
    if (m_startOpen) {
        m_buffer.append('>');
        m_startOpen = false;
    }
    Indent();
    const QByteArray tag = name.toLatin1();
    m_buffer.append('<').append(tag).append('>');
    AppendEscaped(m_buffer, value);
    m_buffer.append("</").append(tag).append('>');
    FlushIfFull();
}

void SaftXmlWriter::AppendRaw(QIODevice &in)
{
    // The tag must be closed before Flush, which writes nothing while one is open. Flush in turn
    // must precede the copying, which goes straight to the device and would otherwise overtake the
    // buffered text.
    if (m_startOpen) {
        m_buffer.append('>');
        m_startOpen = false;
    }
    Flush();
    if (!in.seek(0))
        throw ESaftError(QStringLiteral("XML: não foi possível reler a secção escrita à parte"));
    char block[kBlock];
    for (;;) {
        // The bytes are copied unchanged, so the section must already be escaped, in Windows-1252
        // and indented for its place; startDepth serves the last.
        const qint64 n = in.read(block, sizeof block);
        if (n < 0)
            throw ESaftError(QStringLiteral("XML: não foi possível reler a secção escrita à parte"));
        if (n == 0)
            break;
        if (m_out.write(block, n) != n)
            throw ESaftError(QStringLiteral("XML: não foi possível escrever o ficheiro: ") + m_out.errorString());
    }
}

// Called only after a complete element, when no start tag is open, so the buffer can pass kBlock
// by the length of what was added last.
void SaftXmlWriter::FlushIfFull()
{
    if (m_buffer.size() >= kBlock)
        Flush();
}

void SaftXmlWriter::Flush()
{
    if (m_startOpen)
        return; // the open tag may still become "/>"; it is handed over with what follows
    if (m_buffer.isEmpty())
        return;
    if (m_out.write(m_buffer) != m_buffer.size())
        throw ESaftError(QStringLiteral("XML: não foi possível escrever o ficheiro: ") + m_out.errorString());
    // Reached only after a complete write; a short one raises with the buffer still filled.
    m_buffer.clear();
}

} // namespace tolmar
