#pragma once

#include "ktexception.h"
#include "wordbody.h"

#include <QString>

#include <optional>

namespace tolmar {

TOLMAR_DECLARE_EXCEPTION(EWordObject, Exception)

// Makes letters from word-processing templates (.dotx or .docx, a ZIP of XML parts) without a
// word processor: the template's main part is read, its fields replaced, and the whole template
// saved as a document under a new name. The caption and visibility of a word processor's window
// have no meaning here and are accepted for the callers' sake.
class TWordObject
{
public:
    void SetCaption(const QString &) {}
    void SetVisible(bool) {}

    // Starts a new document from the template; EWordObject when it cannot be read.
    void NewDocument(const QString &templateFile);
    // Replaces every occurrence of the field in the document's body (see WordBody::Replace).
    int Replace(const QString &field, const QString &value);
    // Saves the document as a .docx: the template's parts with the new body, typed as a document
    // rather than a template. An existing file is never overwritten (EWordObject); the file
    // appears only when complete.
    void SaveAs(const QString &file);

private:
    WordBody &Body();

    QString m_template;
    std::optional<WordBody> m_body;
};

// Find and replace over the whole active document, ignoring case.
void ReplaceInWordDocument(TWordObject &word, const QString &field, const QString &value);

} // namespace tolmar
