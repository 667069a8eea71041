/*
 * Reads XML into a flat token list, changes run texts in place and writes the tokens out again in
 * the same order. While reading, each paragraph's run-text tokens are noted by their index, and
 * replacing and listing go through those indexes, so tokens must not be inserted or removed after
 * parsing. That is why a line break in a value is held as one mark inside the text and becomes
 * elements only on writing.
 */
#include "wordbody.h"

#include "ktexception.h"

#include <QXmlStreamWriter>

namespace tolmar {

namespace {

const QString kParagraph = QStringLiteral("w:p");
const QString kText = QStringLiteral("w:t");
const QString kBreak = QStringLiteral("w:br");
const QString kSpace = QStringLiteral("xml:space");
// A line break inside a run's text while it is held here; it cannot occur in XML text.
constexpr QChar kBreakMark(0x0B);

QString WithBreakMarks(QString value)
{
    // CR LF goes first: replaced after the single characters, it would leave two marks and so an
    // empty line.
    value.replace(QStringLiteral("\r\n"), QString(kBreakMark));
    value.replace(QLatin1Char('\r'), kBreakMark);
    value.replace(QLatin1Char('\n'), kBreakMark);
    return value;
}

} // namespace

WordBody WordBody::Parse(const QByteArray &xml)
{
    WordBody body;
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    QList<QList<int>> open; // paragraphs being read, nested ones (text boxes) on top
    bool inText = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            break;
        Token token;
        token.type = reader.tokenType();
        switch (token.type) {
        case QXmlStreamReader::StartDocument:
            // The declaration has no token members of its own: the version travels in name and the
            // standalone flag in cdata, where Serialize() looks for them.
            token.name = reader.documentVersion().toString();
            token.cdata = reader.isStandaloneDocument();
            break;
        case QXmlStreamReader::StartElement:
            token.name = reader.qualifiedName().toString();
            token.attributes = reader.attributes();
            break;
        case QXmlStreamReader::EndElement:
            token.name = reader.qualifiedName().toString();
            break;
        case QXmlStreamReader::Characters:
            token.text = reader.text().toString();
            token.cdata = reader.isCDATA();
            break;
        case QXmlStreamReader::Comment:
            token.text = reader.text().toString();
            break;
        case QXmlStreamReader::ProcessingInstruction:
            token.name = reader.processingInstructionTarget().toString();
            token.text = reader.processingInstructionData().toString();
            break;
        case QXmlStreamReader::DTD:
            token.text = reader.text().toString();
            break;
        default:
            continue;
        }

        // A run's text is held as one token, so that replacing works on whole texts.
        if (inText && token.type == QXmlStreamReader::Characters) {
            body.m_tokens.last().text += token.text;
            continue;
        }
        if (token.type == QXmlStreamReader::StartElement && token.name == kParagraph)
            open.append(QList<int>());
        body.m_tokens.append(token);
        if (token.type == QXmlStreamReader::StartElement && token.name == kText) {
            inText = true;
            // The text token is added empty at once, so an empty w:t has one too. It stands
            // directly after its w:t element, which is what lets Replace() reach that element as t
            // - 1.
            body.m_tokens.append(Token{QXmlStreamReader::Characters, {}, {}, {}, false, false});
            if (!open.isEmpty())
                open.last().append(int(body.m_tokens.size()) - 1);
        } else if (token.type == QXmlStreamReader::EndElement && token.name == kText) {
            inText = false;
        } else if (token.type == QXmlStreamReader::EndElement && token.name == kParagraph && !open.isEmpty()) {
            // Paragraphs are listed as they end, so one nested in a text box comes before the
            // paragraph around it, and its runs are not part of the outer text.
            body.m_paragraphs.append(open.takeLast());
        }
    }
    // An error ends the loop early, so it is tested here, before a half-read body could be
    // returned.
    if (reader.hasError())
        throw Exception(QStringLiteral("XML inválido no documento (linha %1): %2")
                            .arg(reader.lineNumber())
                            .arg(reader.errorString()));
    return body;
}

int WordBody::Replace(const QString &field, const QString &value)
{
    // An empty field would be found at every position and the loop below would not end.
    if (field.isEmpty())
        return 0;
    const QString replacement = WithBreakMarks(value);
    int count = 0;
    for (const QList<int> &paragraph : std::as_const(m_paragraphs)) {
        qsizetype from = 0;
        for (;;) {
            // The text is joined anew for each hit, because the replacement before it changed the
            // lengths of the runs.
            QString whole;
            for (int t : paragraph)
                whole += m_tokens.at(t).text;
            const qsizetype at = whole.indexOf(field, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            const qsizetype end = at + field.size();
            qsizetype start = 0;
            bool placed = false;
            // With the runs "Dear {na" and "me}, hi", field "{name}" and value "Ana", at is 5 and
            // end is 11. The first run has a = 5 and b = 8 and becomes "Dear Ana"; the second has
            // a = 0 and b = 3 and becomes ", hi". The offsets count in the text as it was joined,
            // so length is taken before the run is changed.
            for (int t : paragraph) {
                QString &text = m_tokens[t].text;
                const qsizetype length = text.size();
                const qsizetype a = qMax(at, start) - start;
                const qsizetype b = qMin(end, start + length) - start;
                start += length;
                // Passed over are runs before the field, a run that ends just where the field
                // starts (the value belongs to the next one) and, once the value is placed, runs
                // that hold no part of the field.
                if (a > length || b < a || (b == a && (placed || a == length)))
                    continue;
                // The field's first piece takes the value; the pieces in the runs after it go.
                text = text.left(a) + (placed ? QString() : replacement) + text.mid(b);
                // Marks the w:t element itself, since the attribute that keeps blanks is written
                // there. Without it a value or a remainder with a blank at its edge, as ", hi "
                // would be, could lose it in the word processor.
                m_tokens[t - 1].touched = true;
                placed = true;
                if (start >= end)
                    break;
            }
            // The search goes on behind the value, so a value that contains the field, as "x"
            // replaced by "xx", is not replaced again without end.
            from = at + replacement.size();
            ++count;
        }
    }
    return count;
}

QByteArray WordBody::Serialize() const
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    // Indentation between the elements would be new blank text in the document.
    writer.setAutoFormatting(false);
    for (const Token &token : m_tokens) {
        switch (token.type) {
        case QXmlStreamReader::StartDocument:
            if (token.cdata)
                writer.writeStartDocument(token.name, true);
            else
                writer.writeStartDocument(token.name);
            break;
        case QXmlStreamReader::StartElement: {
            writer.writeStartElement(token.name);
            QXmlStreamAttributes attributes = token.attributes;
            // An element may not carry the same attribute twice, so one that was in the document
            // stays as it is.
            if (token.touched && !attributes.hasAttribute(kSpace))
                attributes.append(kSpace, QStringLiteral("preserve"));
            for (const QXmlStreamAttribute &a : std::as_const(attributes))
                writer.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters: {
            if (token.cdata) {
                writer.writeCDATA(token.text);
                break;
            }
            // A line break ends the run's text, adds a break and opens a new text in the same run.
            const QStringList lines = token.text.split(kBreakMark);
            // For "a", mark, "b" the pieces are written as two w:t elements with a w:br between
            // them. The w:t that is open after the last piece is closed by the end token that
            // follows in the list, so the elements balance with any number of marks. Text without
            // a mark is a single piece.
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0) {
                    writer.writeEndElement();
                    writer.writeEmptyElement(kBreak);
                    writer.writeStartElement(kText);
                    writer.writeAttribute(kSpace, QStringLiteral("preserve"));
                }
                if (!lines.at(i).isEmpty())
                    writer.writeCharacters(lines.at(i));
            }
            break;
        }
        case QXmlStreamReader::Comment:
            writer.writeComment(token.text);
            break;
        case QXmlStreamReader::ProcessingInstruction:
            writer.writeProcessingInstruction(token.name, token.text);
            break;
        case QXmlStreamReader::DTD:
            writer.writeDTD(token.text);
            break;
        default:
            break;
        }
    }
    writer.writeEndDocument();
    return out;
}

// Follows the order in which the paragraphs ended, the same that Replace() walks.
QStringList WordBody::ParagraphTexts() const
{
    QStringList texts;
    for (const QList<int> &paragraph : m_paragraphs) {
        QString text;
        for (int t : paragraph)
            text += m_tokens.at(t).text;
        texts.append(text.replace(kBreakMark, QLatin1Char('\n')));
    }
    return texts;
}

} // namespace tolmar
