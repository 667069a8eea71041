#pragma once

#include "currency.h"
#include "faceditlogic.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace tolmar {

class TD;
class TFAC;

// One payment line as the payment dialog shows and returns it.
struct PaymentEntry
{
    QString method;
    QDate date;
    Currency amount;
};
// Runs the payment dialog on the entry; true when the user confirmed (the entry then holds the
// chosen values).
using PaymentDialog = std::function<bool(PaymentEntry &entry)>;

// A document related to the one being edited, as the editor lists it.
struct RelatedDocument
{
    int serie = 0;       // the document to open
    QDate data;
    QString tipo;
    QString numero;
    QString sufixo;
    Currency amount;
    QString moeda;
};

// The document editor's work on TD's current document, without a window: totals, checks, the
// load time, posting, the line commands, payments and related documents. Every question and
// message goes through the prompter. The editor window is a view over it; the integration uses it
// on a document it creates without showing anything.
class FACEditSession
{
public:
    FACEditSession(TD &td, TFAC &fac);

    TD &Data() const { return m_td; }
    TFAC &Invoicing() const { return m_fac; }

    QString DocType() const;
    int DocSerie() const;
    bool IsPosted() const;
    bool IsPvp() const;
    bool HasAtCode() const;
    bool IsEditing() const;
    EditorUiRules Rules(bool isAdmin) const;

    // Recomputes the header totals from the lines and stores them. A posted document keeps the
    // totals it was signed with: nothing is recomputed or written for it.
    void RecalcTotals();
    // Raises the first check the header fails.
    void ValidateHeader() const;
    // Offers the current time as load time of a draft that has none; No stores one blank so that
    // the question is not asked again.
    void AskLoadDateTime();
    // What follows the base editor's save: the load time of the goods documents, the totals and
    // the document's balance. Failures of the first two are swallowed: the save stands.
    void AfterSave();
    // "Lançar": true when the document was posted.
    bool Post();
    // Before posting or printing the goods documents (VD, GR, GT, PL, FT): AskLoadDateTime, whose
    // failure is logged and swallowed so that the command goes on.
    void AskLoadDateTimeBeforeOutput();
    // The VAT type changed while the header is edited: the rate in force at the document date.
    void ApplyVatType();

    // --- lines ----------------------------------------------------------------------------------
    // "Introduzir"; `caption` is the editor's caption, used in the message about a linked document.
    void NewLine(const QString &caption);
    void EditLine(const QString &lineKey);
    // Deletes the line after the user confirmed; a line that cannot be found is skipped.
    bool DeleteLine(const QString &lineKey);
    // "Introduzir factura": a line that settles one of the client's unpaid documents.
    bool InsertInvoiceLine(const QString &caption);
    // Before copying lines from another document: refused when posted; a header being edited is
    // saved first.
    void PrepareCopyLines();
    // Replaces a text in every line's description; the number of lines changed, or -1 when
    // nothing was done (a beep when the texts do not qualify).
    int ReplaceInLines(const QString &find, const QString &replace);

    // --- payments (receipts and sales with receipt) ---------------------------------------------
    bool AddPayment(const PaymentDialog &dialog);
    bool EditPayment(const PaymentDialog &dialog);
    bool DeletePayment();

    // --- related documents ------------------------------------------------------------------------
    // The referenced document, the documents referencing this one, the other documents' lines
    // settling it and, for receipts and credit notes, the documents their own lines settle.
    // `deliveryNotes` receives the related delivery notes ("Numero Sufixo", joined by ", ").
    QList<RelatedDocument> RelatedDocuments(QString *deliveryNotes = nullptr) const;
    // "Apagar ligação" after confirmation; true when the link was removed.
    bool DeleteLink();
    // Whether a related document may be opened now (not while the header is edited; says why).
    bool CanOpenRelated() const;

private:
    // Asks the load time of a draft that has none and puts it in the record being edited, not yet
    // stored; false when nothing was asked.
    bool SetLoadDateTime();
    // The load time answered before a posting that did not happen, stored on its own.
    void StoreLoadDateTime(const QString &answer);
    void StartEdit(bool &started);
    void FinishEdit(bool started);

    TD &m_td;
    TFAC &m_fac;
};

} // namespace tolmar
