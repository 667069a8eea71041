#pragma once

#include "ktexception.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace tolmar {

class FACEditSession;
class TD;
class TFACReport;

// A document command refused; the message is the one the user sees.
TOLMAR_DECLARE_EXCEPTION(EFACCommand, EKTRefusal)

// --- the guards and texts of the editor's document commands ------------------------------------------

// Raises "Não pode imprimir documentos antes de lançar." for a draft of any type but GR.
void CheckPrintable(const QString &type, bool posted);
// Why a document cannot be cancelled now, or "" when it can. `anulIniExists` lifts the month rule.
QString CancelRefusal(bool editing, const QDate &documentDate, const QDate &today, bool anulIniExists, bool posted,
                      bool cancelled);
// Whether a transport time was filled in (a date-time above day 1000 of the date epoch).
bool TransportTimeIsSet(const QDateTime &time);
// The checks before asking the tax authority's transport code; raises on the first that fails.
// Answers false only when the document already has a code and the user does not go on.
bool CheckTransportDates(bool posted, const QDateTime &start, const QDateTime &end, const QString &atCode);
// The telephone code typed by the user, trimmed; raises "Código inválido" when shorter than 9.
QString ValidatePhoneCode(const QString &typed);
// The document's own delivery notes and those of its related documents, joined by ", " when both
// are there.
QString DeliveryNotesText(const QString &guiaRem, const QString &relatedNotes);

// --- outside services ---------------------------------------------------------------------------------

// The SAF-T file of chosen posted documents (FAC.Serie keys): registered by the SAF-T module at
// start-up; without one, "Criar SAF-T" is not offered.
using SaftDocumentsExporter = std::function<void(TD &td, const QList<qint64> &keys)>;
void SetSaftDocumentsExporter(SaftDocumentsExporter exporter);
const SaftDocumentsExporter &RegisteredSaftDocumentsExporter();

// The tax authority's transport-document service for a document, named by its key ("WebService"):
// registered by the SAF-T module at start-up; without one, "WebService" is not offered.
using TransportWebService = std::function<void(TD &td, qint64 document)>;
void SetTransportWebService(TransportWebService service);
const TransportWebService &RegisteredTransportWebService();

// The integration's "store this document's PDF": runs the configured integrator, if any, for the
// current document. Registered when the integration exists; without it the integration commands
// are not offered.
using IntegrationPdfStore = std::function<void()>;
void SetIntegrationPdfStore(IntegrationPdfStore store);
const IntegrationPdfStore &RegisteredIntegrationPdfStore();

// What the document commands need of the desktop; the editor fills it, tests replace it.
struct FACCommandServices
{
    // "Imprimir": the print dialog with the delivery-notes text.
    std::function<void(const QString &deliveryNotes)> printDialog;
    // Shows a prepared report in a maximised preview window.
    std::function<void(TFACReport &report)> preview;
    // The save dialog of "Imprimir para PDF": the chosen file, "" when cancelled.
    std::function<QString()> choosePdfFile;
    // Opens a file with the desktop's program for it.
    std::function<void(const QString &path)> openFile;
    // "Alterar cliente...": the client-change dialog; true when the client was changed.
    std::function<bool()> changeClientDialog;
    // The folder where "anul.ini" lifts the month rule of cancelling.
    QString programFolder;
};

// The document-level commands of the editor on TD's current document: cancel, print, preview,
// PDF, the SAF-T of this document, the telephone transport code, the integration's PDF, the
// balance, the client change. Every question goes through the prompter; a refusal is a message
// (nothing changed) or an EFACCommand.
class FACDocumentCommands
{
public:
    FACDocumentCommands(FACEditSession &session, FACCommandServices services);

    // `relatedNotes`: the related delivery notes of the editor's last FillRelatedDocuments.
    void SetRelatedDeliveryNotes(const QString &notes) { m_relatedNotes = notes; }
    QString DeliveryNotes() const;

    // "Anular documento": true when the document was cancelled.
    bool Cancel();
    void Print();
    void Preview();
    // "Imprimir para PDF" with the editor's caption as the PDF's title.
    void ExportPdf(const QString &caption);
    void CreateSaft();
    // "Cód. Telefone": true when a code was stored.
    bool PhoneCode();
    // "WebService": the transport checks, then the registered service.
    void WebService();
    void SendPdfToIntegration();
    void RecalcBalance();
    // "Alterar cliente...": true when the client was changed.
    bool ChangeClient();
    // Whether "Alterar cliente..." is offered: only while the document can be posted.
    bool CanChangeClient() const;

private:
    bool ConfirmMissingAtCode();

    FACEditSession &m_session;
    FACCommandServices m_services;
    QString m_relatedNotes;
};

} // namespace tolmar
