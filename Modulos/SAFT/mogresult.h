#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class QObject;

namespace tolmar {

class TD;

// The tax authority's processing result of a file of transport documents: each `DocumentInfo`
// gives the code the authority assigned to one document, which is stored in FAC.ATDocCodeID.
// The report is kept as the memo shows it ("!!! " before an error, an empty line after each).
class TMOGResultImport
{
public:
    explicit TMOGResultImport(TD &td, const QObject *logObject = nullptr);

    // Applies the result file. Raises tolmar::Exception for an unreadable file, a root other
    // than FileProcResult and a DocumentInfo without a code; codes stored before that stay.
    void ImportResult(const QString &xmlFileName);

    const QStringList &MemoLines() const { return m_memo; }

private:
    void ImportDocument(const QString &number, const QString &code);
    void ReportError(const QString &text);
    void ReportInfo(const QString &text);

    TD &m_td;
    const QObject *m_logObject;
    QStringList m_memo;
};

// The largest processing result read: the authority's answer names one code per document, so
// anything near this is not one, and is refused before it fills the disk or the memory.
inline constexpr qint64 kMaxProcessingResultBytes = 16 * 1024 * 1024;
// The longest code the authority gives a document.
inline constexpr int kMaxATDocCodeLength = 200;

// The member of a ZIP result extracted to a fresh temporary ".xml" file, whose name is returned.
QString ExtractResultXml(const QString &zipFileName);

// A posted transport document without the authority's code, as the multi-document list shows it.
struct TransportDocWithoutCode
{
    qint64 serie = 0;
    QString text; // "GT 15 A, 10-03-2025, Cliente "
};

// Posted GR/GT without a code dated from `today` minus 30 days (never before 2013-06-01), newest key first.
QList<TransportDocWithoutCode> TransportDocsWithoutCode(TD &td, const QDate &today);

// The XML file a chosen result stands for: a ".xml" as it is, a ".zip" through ExtractResultXml.
// Raises for a missing file or another extension.
QString ResultXmlOf(const QString &fileName);

} // namespace tolmar
