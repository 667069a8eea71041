#pragma once

#include <QSyntaxHighlighter>

namespace tolmar {

// Tags in one colour, attribute values in another: enough to read a request or an answer of the
// authority.
class SaftXmlHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override;
};

} // namespace tolmar
