#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

namespace tolmar {

// The main part of a word-processing document (word/document.xml) as a list of XML tokens, read
// without namespace processing so that every prefix, declaration and blank-only text survives a
// round trip. Its paragraphs' texts can be searched and replaced across the runs that a word
// processor splits typed text into.
class WordBody
{
public:
    // Raises Exception when the XML is not well formed.
    static WordBody Parse(const QByteArray &xml);
    QByteArray Serialize() const;

    // Replaces every occurrence of the field, ignoring case, in each paragraph (tables' included),
    // also where the field is split across runs: the value goes into the run where the field
    // starts. CR LF, CR or LF in the value become line breaks. Returns how many were replaced.
    int Replace(const QString &field, const QString &value);

    // The text of each paragraph, line breaks as "\n" (for tests and checks).
    QStringList ParagraphTexts() const;

private:
    struct Token
    {
        QXmlStreamReader::TokenType type = QXmlStreamReader::NoToken;
        QString name;
        QXmlStreamAttributes attributes;
        QString text;
        bool cdata = false;
        bool touched = false; // a replaced run text: written with its blanks kept
    };

    QList<Token> m_tokens;
    QList<QList<int>> m_paragraphs; // indexes of each paragraph's run-text tokens, in order
};

} // namespace tolmar
