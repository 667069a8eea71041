#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace tolmar {

// Writes XML as a stream in the Windows-1252 code page that the audit file's prolog names: a
// character outside that code page becomes a character reference, and characters XML cannot carry
// at all (control characters other than tab, line feed and carriage return) are dropped. Memory
// does not grow with the size of the document: the text is handed to the device in blocks.
//
// Children are indented by two blanks per level. A writer can start at a deeper level so that a
// section written into its own device can later be copied into the file at its place (AppendRaw).
class SaftXmlWriter
{
public:
    explicit SaftXmlWriter(QIODevice &out, int startDepth = 0);
    ~SaftXmlWriter();

    SaftXmlWriter(const SaftXmlWriter &) = delete;
    SaftXmlWriter &operator=(const SaftXmlWriter &) = delete;

    // <?xml version="1.0" encoding="Windows-1252"?>
    void WriteProlog();

    // An element with attributes given as name/value pairs; ended by EndElement.
    void StartElement(const QString &name);
    void StartElement(const QString &name, const QString &attribute, const QString &value);
    void EndElement();
    // <name>value</name>, the value escaped.
    void TextElement(const QString &name, const QString &value);

    // Copies the bytes of a device written by another SaftXmlWriter (same code page) at the
    // current position, from its start to its end.
    void AppendRaw(QIODevice &in);

    int Depth() const { return m_depth; }
    // Hands every buffered byte to the device. Throws ESaftError when the device refuses them.
    void Flush();

    // The Windows-1252 bytes of a text with XML's escapes: exposed for the tests and for callers
    // that build attribute values.
    static QByteArray Escape(const QString &text);

private:
    void Indent();
    void FlushIfFull();

    QIODevice &m_out;
    QByteArray m_buffer;
    QList<QString> m_open;
    int m_depth;
    bool m_startOpen = false; // the last start tag is open for a possible text or an end
};

} // namespace tolmar
