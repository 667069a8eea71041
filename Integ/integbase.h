#pragma once

#include "ktmemtable.h"
#include "ktobject.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tolmar {

class CompanySession;
class IProgress;
class TDataSource;

TOLMAR_DECLARE_EXCEPTION(EInteg, Exception)

// The base of every integrator: the documents an outside system has prepared for the company
// ("pending documents") and their lines, held in two memory tables (the lines follow the current
// document), checked, created one by one as posted local documents with their client, printed to
// PDF and handed back to the integrator. A concrete integrator reads the pending documents from
// its outside system and writes the result back. An integrator lives for one use; whoever creates
// it frees it.
class TIntegBase : public KTObject
{
public:
    // Builds both memory tables and opens them; nothing else.
    explicit TIntegBase(CompanySession &session);
    ~TIntegBase() override;

    TIntegBase(const TIntegBase &) = delete;
    TIntegBase &operator=(const TIntegBase &) = delete;

    QString className() const override { return QStringLiteral("TIntegBase"); }

    // The integrator configured for the company ("integ\type": 2 Qor, 3 Xnet); null for any other
    // value. Integrators register their factory by type when the program starts.
    static std::unique_ptr<TIntegBase> CreateConfigured(CompanySession &session);
    using Factory = std::function<std::unique_ptr<TIntegBase>(CompanySession &)>;
    static void RegisterIntegrator(int integType, Factory factory);

    // --- the operations an integrator overrides --------------------------------------------------
    virtual void ReadPendingDocuments();
    // Called with the new local document current (TD's FAC row).
    virtual void AfterDocumentCreated();
    // Clears the message list; integrators relink what the outside system and the company share.
    virtual void ValidateLinks();
    // Empty: the current pending document is acceptable; otherwise why it is not.
    virtual QString CheckDocument();
    // The current local document's PDF (a file, or empty: print one) to the outside store.
    virtual void StorePDF(const QString &fileName);
    virtual void SendCurrentPDF();
    virtual TIntegBase *GetIntegrator();
    // The outside document store's folder; empty when there is none.
    virtual QString GetStoreLocation();

    // --- the base's own work --------------------------------------------------------------------
    void SetCreateClients(bool on) { m_createClients = on; }
    bool CreateClients() const { return m_createClients; }
    void SetPDFFolder(const QString &folder) { m_pdfFolder = folder; }
    QString PDFFolder() const { return m_pdfFolder; }
    QStringList &Messages() { return m_messages; }

    // Checks every pending document (progress: a wait panel, or null), drops those with errors and
    // shows them in the error list; raises for a missing client number, an unknown client (client
    // creation off) and a missing tax number.
    void CheckDocuments(IProgress *progress);
    // The current pending document as a posted local document: client, document, lines, totals,
    // posting, in one transaction of the company (a failure there leaves nothing); then the
    // write-back and the PDF. Virtual only so that the window's tests can count the calls.
    virtual void CreateDocument();
    void CreateClient();
    // Prints TD's current FAC document into that PDF file (its folder is created).
    void PrintDocumentPDF(const QString &fileName);
    // Raises when the folder is missing or cannot be written; label names it in the message.
    static void CheckFolder(const QString &folder, const QString &label);
    static bool CanWriteFolder(const QString &folder);
    // The SERIE of the exemption reason (IVAISE) with that text and authority code; a new row when
    // none has both.
    int GetExemptionId(const QString &reason, const QString &atCode);

    // The pending documents ("ID" primary key) and their lines (detail by "FACID" = "ID").
    TKTMemTable &Documents() const { return *m_docs; }
    TKTMemTable &Lines() const { return *m_lines; }
    TDataSource &DocumentsSource() const { return *m_docsSource; }

    CompanySession &Session() const { return m_session; }

protected:
    CompanySession &m_session;

private:
    // Client, document, lines, VAT, totals and posting of the current pending document, inside
    // the caller's transaction; the posted document is TD's current FAC row afterwards.
    void CreatePostedDocument();

    std::unique_ptr<TKTMemTable> m_docs;
    std::unique_ptr<TDataSource> m_docsSource;
    std::unique_ptr<TKTMemTable> m_lines;
    QStringList m_messages;
    QString m_pdfFolder;
    bool m_createClients = false;
};

// The error list shown when pending documents fail the checks (caption and text, then one line per
// error). The integration window registers its dialog; without one the lines go to the main log.
using IntegErrorsService = std::function<void(const QString &text, const QStringList &lines)>;
void SetIntegErrorsService(IntegErrorsService service);
void ShowIntegErrors(const QString &text, const QStringList &lines);

// The document editor's "Enviar PDF para integração" and the cancel's PDF on this session: the
// configured integrator, if any, stores the current document's PDF and is freed. The session must
// outlive the registration (SetIntegrationPdfStore(nullptr) when it closes).
void RegisterIntegrationPdfStore(CompanySession &session);

// The payment method of a receipt created from an outside document, which does not say how it
// was paid: "Outros meios aqui não assinalados".
inline constexpr const char *kIntegPaymentMethod = "OU";

// The default folder of the created documents' PDF files: ~/PDF/TOLMAR/.
QString DefaultIntegPdfFolder();

} // namespace tolmar
