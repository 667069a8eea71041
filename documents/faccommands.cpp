/*
 * Carries out the document commands of the editor: cancel, print, preview, PDF export, SAFT,
 * transport codes and change of client. Each command works on the session's current document,
 * checks its state first, then asks the user, and only then acts. Refusals come either as an
 * EFACCommand exception or as a message followed by an early return. The guards and texts are free
 * functions that take plain values. Dialogs and output come from the services given to the
 * constructor, while the SAFT exporter, web service and PDF store sit in process-wide slots; a
 * command skips whichever of these is not set.
 */
#include "faccommands.h"

#include "fac.h"
#include "faceditlogic.h"
#include "faceditsession.h"
#include "facreport.h"
#include "facreportoutput.h"
#include "ktlog2.h"
#include "prompter.h"
#include "sqltable.h"
#include "td.h"

#include <QDir>
#include <QFileInfo>

namespace tolmar {

namespace {

TField *F(const TSqlTable &table, const char *name)
{
    return table.FieldByName(QString::fromLatin1(name));
}

// The slot is a function-local static, built on first use, so registering works even during static
// initialization of another source file. The same holds for the two slots below.
SaftDocumentsExporter &SaftExporterSlot()
{
    static SaftDocumentsExporter exporter;
    return exporter;
}

TransportWebService &WebServiceSlot()
{
    static TransportWebService service;
    return service;
}

IntegrationPdfStore &IntegrationSlot()
{
    static IntegrationPdfStore store;
    return store;
}

// Documents with fewer lines than this always fit on one page: no counting pass is needed.
constexpr int kLinesOnOnePage = 9;

} // namespace

// --- guards and texts -------------------------------------------------------------------------------

void CheckPrintable(const QString &type, bool posted)
{
    // Type "GR" is the one that may be output before posting.
    if (!posted && type != QLatin1String("GR"))
        throw EFACCommand(QStringLiteral("Não pode imprimir documentos antes de lançar."));
}

// Returns the first refusal that applies, or an empty text when cancelling is allowed. The order
// decides which message the user sees: a cancelled document is reported as such before the posted
// flag is looked at.
QString CancelRefusal(bool editing, const QDate &documentDate, const QDate &today, bool anulIniExists, bool posted,
                      bool cancelled)
{
    if (editing)
        return QStringLiteral("Não pode anular enquanto estiver a editar o documento. Grave ou cancele as alterações.");
    const QString month = QStringLiteral("yyyyMM");
    // Year and month are compared as text, so a document of 31 March is refused on 1 April, and so
    // is one dated in a later month. An invalid date formats as empty text and is refused too. The
    // anul.ini file lifts only this check.
    if (!anulIniExists && documentDate.toString(month) != today.toString(month))
        return QStringLiteral("Não pode anular documentos de meses anteriores.\r") + today.toString(month);
    if (cancelled)
        return QStringLiteral("Este documento já foi anulado.");
    if (!posted)
        return QStringLiteral("Não pode anular documentos que ainda não foram lançados.");
    return {};
}

// Day zero is 1899-12-30, so dates up to and including 1902-09-26 count as not filled in, as does
// an invalid value.
bool TransportTimeIsSet(const QDateTime &time)
{
    static const QDate kDay1000 = QDate(1899, 12, 30).addDays(1000);
    return time.isValid() && time.date() > kDay1000;
}

// Throws when the operation is impossible and returns false only when the user declines to go on
// with a document that already has a code. An unset end time is accepted, and so is an end equal
// to the start.
bool CheckTransportDates(bool posted, const QDateTime &start, const QDateTime &end, const QString &atCode)
{
    if (!posted)
        throw EFACCommand(QStringLiteral("Tem de lançar o documento antes de efectuar esta operação."));
    if (!TransportTimeIsSet(start))
        throw EFACCommand(QStringLiteral("A hora de início de transporte tem de estar preenchida."));
    if (TransportTimeIsSet(end) && end < start)
        throw EFACCommand(QStringLiteral("A data de fim de transporte não pode ser anterior à data de início de transporte"));
    if (atCode.trimmed().isEmpty())
        return true;
    Beep();
    return AskYesNo(QStringLiteral("Este documento já tem um código AT atribuído (") + atCode
                    + QStringLiteral("). Deseja continuar esta operação?"));
}

// Only the length after trimming is checked: eight characters with spaces around them are refused,
// nine of any kind pass.
QString ValidatePhoneCode(const QString &typed)
{
    const QString code = typed.trimmed();
    if (code.size() < 9)
        throw EFACCommand(QStringLiteral("Código inválido"));
    return code;
}

QString DeliveryNotesText(const QString &guiaRem, const QString &relatedNotes)
{
    // The separator is needed only when both parts have text; otherwise joining them yields the
    // one that is filled, or nothing.
    if (!guiaRem.isEmpty() && !relatedNotes.isEmpty())
        return guiaRem + QStringLiteral(", ") + relatedNotes;
    return guiaRem + relatedNotes;
}

void SetSaftDocumentsExporter(SaftDocumentsExporter exporter)
{
    SaftExporterSlot() = std::move(exporter);
}

const SaftDocumentsExporter &RegisteredSaftDocumentsExporter()
{
    return SaftExporterSlot();
}

void SetTransportWebService(TransportWebService service)
{
    WebServiceSlot() = std::move(service);
}

const TransportWebService &RegisteredTransportWebService()
{
    return WebServiceSlot();
}

void SetIntegrationPdfStore(IntegrationPdfStore store)
{
    IntegrationSlot() = std::move(store);
}

const IntegrationPdfStore &RegisteredIntegrationPdfStore()
{
    return IntegrationSlot();
}

// --- commands -------------------------------------------------------------------------------------------

FACDocumentCommands::FACDocumentCommands(FACEditSession &session, FACCommandServices services)
    : m_session(session), m_services(std::move(services))
{
}

QString FACDocumentCommands::DeliveryNotes() const
{
    return DeliveryNotesText(F(m_session.Data().FACTable(), "GuiaRem")->AsString(), m_relatedNotes);
}

// Does not look at the document type, so callers ask TD::IsTransportDoc first.
bool FACDocumentCommands::ConfirmMissingAtCode()
{
    if (m_session.HasAtCode())
        return true;
    Beep();
    return AskYesNo(QStringLiteral("Ainda não obteve o código para documento de transporte obrigatório da Autoridade "
                                   "Tributária. Deseja continuar mesmo assim?"));
}

bool FACDocumentCommands::Cancel()
{
    TSqlTable &doc = m_session.Data().FACTable();
    const bool anulIni = QFileInfo::exists(QDir(m_services.programFolder).filePath(QStringLiteral("anul.ini")));
    const QString refusal = CancelRefusal(m_session.IsEditing(), F(doc, "Data")->AsDate(), m_session.Data().Now().date(),
                                          anulIni, m_session.IsPosted(), F(doc, "ANULADA")->AsBoolean());
    if (!refusal.isEmpty()) {
        ShowMessage(refusal);
        return false;
    }
    if (!AskYesNo(QStringLiteral("Confirma ANULAR o documento actual?\rAtenção: esta operação é irreversível.")))
        return false;
    // Leaving this prompt stops the command before anything is written. The reason is passed on as
    // typed, even when empty.
    QString reason;
    if (!InputQuery(QStringLiteral("Anulação"), QStringLiteral("Introduza o motivo da anulação"), reason))
        return false;
    if (!m_session.Invoicing().CancelDocument(F(doc, "Serie")->AsLargeInt(), reason))
        return false;
    // Runs only after CancelDocument has reported success.
    if (const IntegrationPdfStore &store = RegisteredIntegrationPdfStore())
        store();
    return true;
}

void FACDocumentCommands::Print()
{
    const QString type = m_session.DocType();
    CheckPrintable(type, m_session.IsPosted());
    m_session.AskLoadDateTimeBeforeOutput();
    // Reached unposted only by "GR" documents, since CheckPrintable has thrown for the others. The
    // message informs and does not stop the printing.
    if (m_session.Invoicing().CanPost())
        ShowMessage(QStringLiteral("Atenção: O documento ainda não foi lançado"));
    if (TD::IsTransportDoc(type) && !ConfirmMissingAtCode())
        return;
    if (m_services.printDialog)
        m_services.printDialog(DeliveryNotes());
}

void FACDocumentCommands::Preview()
{
    const QString type = m_session.DocType();
    CheckPrintable(type, m_session.IsPosted());
    if (m_session.IsEditing()) {
        ShowMessage(QStringLiteral("Não pode ver a impressão enquanto está a editar o documento."));
        return;
    }
    if (TD::IsTransportDoc(type) && !ConfirmMissingAtCode())
        return;
    TD &td = m_session.Data();
    LogMain(QStringLiteral("Printpreview ") + type + QLatin1Char(' ') + F(td.FACTable(), "Numero")->AsString());

    const QString notes = DeliveryNotes();
    TFAC &fac = m_session.Invoicing();
    // GetGridCell serves the cells as last built, so the grid is refreshed before any report is
    // made.
    fac.BuildPrintGrid();
    int pageTotal = 1;
    // The page total has to be known before the real report starts, so a separate report is used
    // to count. Eight lines skip this pass and keep a total of 1; nine lines go through it.
    if (td.FacLinesTable().RecordCount() >= kLinesOnOnePage) {
        TFACReport counting(td, fac);
        counting.deliveryNotes = notes;
        pageTotal = SettlePageTotal(counting);
    }
    TFACReport report(td, fac);
    report.pageTotal = pageTotal;
    report.deliveryNotes = notes;
    // The report is a local object, so the callback must not keep a reference to it after
    // returning.
    if (m_services.preview)
        m_services.preview(report);
}

void FACDocumentCommands::ExportPdf(const QString &caption)
{
    CheckPrintable(m_session.DocType(), m_session.IsPosted());
    if (m_session.IsEditing()) {
        ShowMessage(QStringLiteral("Não pode imprimir para PDF enquanto está a editar o documento."));
        return;
    }
    QString path = m_services.choosePdfFile ? m_services.choosePdfFile() : QString();
    // No chooser and a chooser that was cancelled look the same here: an empty path, and nothing
    // is exported.
    if (path.isEmpty())
        return;
    // "doc.PDF" is kept as it is, while "doc" becomes "doc.pdf".
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    ExportDocumentPdf(m_session.Data(), m_session.Invoicing(), path, DeliveryNotes(), caption);
    if (AskYesNo(QStringLiteral("Deseja abrir o ficheiro exportado?")) && m_services.openFile)
        m_services.openFile(path);
}

void FACDocumentCommands::CreateSaft()
{
    if (!m_session.IsPosted())
        throw EFACCommand(QStringLiteral("Tem de lançar o documento antes de criar o SAFT."));
    // The exporter takes a list of document keys; here it holds just the current one.
    if (const SaftDocumentsExporter &exporter = RegisteredSaftDocumentsExporter())
        exporter(m_session.Data(), {qint64(m_session.DocSerie())});
}

bool FACDocumentCommands::PhoneCode()
{
    TSqlTable &doc = m_session.Data().FACTable();
    if (!CheckTransportDates(m_session.IsPosted(), F(doc, "hr_inicioTransporte")->AsDateTime(),
                             F(doc, "hr_fimTransporte")->AsDateTime(), F(doc, "ATDocCodeID")->AsString()))
        return false;
    // The prompt starts with the code already stored, if there is one.
    QString typed = F(doc, "ATDocCodeID")->AsString();
    if (!InputQuery(QStringLiteral("Código obtido por via telefónica"), QStringLiteral("Introduza o código"), typed))
        return false;
    const QString code = ValidatePhoneCode(typed);
    if (!AskYesNo(QStringLiteral("Confirme o código:\r\r") + code
                  + QStringLiteral("\r\rValide se o código é o correcto. Confirma?")))
        return false;
    // Remembers who opened the edit, because the error path depends on it.
    const bool started = !m_session.IsEditing();
    if (started)
        doc.Edit();
    try {
        F(doc, "ATDocCodeID")->SetAsString(code);
        doc.Post();
    } catch (...) {
        // Only an edit opened here is cancelled. If the user was already editing, the unsaved
        // changes stay open for another try.
        if (started && m_session.IsEditing())
            doc.Cancel();
        throw;
    }
    return true;
}

// Uses the same checks as PhoneCode, including the question about replacing an existing code,
// before handing over the document's key.
void FACDocumentCommands::WebService()
{
    TSqlTable &doc = m_session.Data().FACTable();
    if (!CheckTransportDates(m_session.IsPosted(), F(doc, "hr_inicioTransporte")->AsDateTime(),
                             F(doc, "hr_fimTransporte")->AsDateTime(), F(doc, "ATDocCodeID")->AsString()))
        return;
    if (const TransportWebService &service = RegisteredTransportWebService())
        service(m_session.Data(), F(doc, "Serie")->AsLargeInt());
}

void FACDocumentCommands::SendPdfToIntegration()
{
    // An integId below 1 marks a document that did not come through integration.
    if (F(m_session.Data().FACTable(), "integId")->AsInteger() < 1)
        throw EFACCommand(QStringLiteral("Este documento não foi criado via integração"));
    if (const IntegrationPdfStore &store = RegisteredIntegrationPdfStore())
        store();
}

void FACDocumentCommands::RecalcBalance()
{
    m_session.Data().RecalcDocBalances(QString::number(m_session.DocSerie()));
}

bool FACDocumentCommands::CanChangeClient() const
{
    return m_session.Invoicing().CanPost();
}

bool FACDocumentCommands::ChangeClient()
{
    TSqlTable &doc = m_session.Data().FACTable();
    // A document that already has a number is refused even if it is not flagged as posted.
    if (m_session.IsPosted() || F(doc, "Numero")->AsInteger() != 0) {
        Beep();
        ShowMessage(QStringLiteral("O Documento já foi lançado. Não pode alterar o cliente."));
        return false;
    }
    // False also covers the case where no dialog was supplied.
    return m_services.changeClientDialog && m_services.changeClientDialog();
}

} // namespace tolmar
