#pragma once

#include "ktexception.h"
#include "ktobject.h"
#include "postingdialogs.h"
#include "printgrid.h"

#include <QImage>
#include <QVariantHash>
#include <QObject>
#include <memory>

namespace tolmar {

class TD;
class TDataSet;
class TDCCO;
class TDSTK;
class TKTATQRCodeGenerator;
class TKTConfig;
class TSqlQuery;
class TSqlTable;

// A document may not be posted or cancelled as it stands: the message says why.
TOLMAR_DECLARE_EXCEPTION(EFACPostError, EKTRefusal)

// The invoicing data module: values the lines of the current document, keeps its print grid and
// signs posted documents into their series' chain. One instance per company session, created
// after the main data module; the session makes it the module's line valuation and gives it its
// ledgers and dialogs.
class TFAC : public QObject, public KTObject
{
    Q_OBJECT
public:
    explicit TFAC(TD &td, QObject *parent = nullptr);
    ~TFAC() override;

    QString className() const override { return QStringLiteral("TFAC"); }

    // Values TD's current FAClines row in place when it is being inserted or edited; a refusal
    // raises with its message and writes nothing.
    void CalcLine();

    // The ten display texts of every line of the current document.
    void BuildPrintGrid();
    int GridRowCount() const { return m_grid.GridRowCount(); }
    QString GridRowKey(int row) const { return m_grid.GridRowKey(row); }
    QString GetGridCell(int row, int column) const { return m_grid.GetGridCell(row, column); }
    void SetGridCell(int row, int column, const QString &text) { m_grid.SetGridCell(row, column, text); }

    // The hidden-column settings of the current document's template (empty when it has none).
    void LoadTemplateHiddenColumns();
    TKTConfig &TemplateHiddenColumns() const { return *m_hiddenColumns; }

    // Signs the document the cursor holds, which must be posted and being edited; the caller
    // stores it.
    void SignPostedDocument(TDataSet &doc);

    // --- posting and cancelling (facpost.cpp) -------------------------------------------------
    // The ledgers posting and cancelling write to; not owned, they outlive their use here.
    void SetLedgers(TDCCO *accounts, TDSTK *stock);
    // How the validation and the confirmation ask; not owned. Null restores the headless default.
    void SetPostingDialogs(TFACPostingDialogs *dialogs) { m_dialogs = dialogs; }
    TFACPostingDialogs &PostingDialogs() { return m_dialogs ? *m_dialogs : m_headless; }
    // The validation of the document with this key in mode "lancar" / "anular"; true when it
    // passed.
    bool ValidatePost(qint64 document);
    bool ValidateCancel(qint64 document);

    // The fiscal core names the document it works on by its key (FAC.Serie) and reads it on a
    // cursor of its own: TD's FACTable stays where the editor and the windows put it, and
    // follows the write through the change notices.
    //
    // Posts the document: number, series, client snapshot, account movement, stock exits,
    // signature and audit row in one transaction. True when it was posted; false when the user
    // stopped it (a question answered No, a message shown), with nothing written but a changed
    // series suffix. Refusals raise; a failure inside the transaction rolls everything back and is
    // raised again. Unattended skips the question about a past date. The changes the editor holds
    // unsaved on the document (field name -> value) are written with it.
    bool PostDocument(qint64 document, bool unattended, const QVariantHash &unsaved = {});
    // Cancels the posted document with the reason, writing the reversing movements. True when it
    // was cancelled; false when the validation did not pass.
    bool CancelDocument(qint64 document, const QString &reason);
    // Whether the editor's current document (FACTable) may be posted and is not posted yet.
    bool CanPost() const;
    // The cash-VAT flag of a receipt or credit note from the invoices its lines reference;
    // raises when they mix rates, regimes or exemptions.
    bool CheckReferencedDocumentsVat(qint64 document);
    // Posted documents are never un-posted: this changes nothing.
    void UndoPosting() {}

    // --- lines of the current document (faclinedetails.cpp) ----------------------------------
    // Appends a line to the current document and edits it in the line editor of the company
    // profile ("COMERCIAL" or "RORN"); another profile does nothing.
    void NewLineDetails();
    // Locates the line of the current document with this key (its Serie) and edits it in the
    // profile's line editor; a line that cannot be found does nothing.
    void EditLineDetails(const QString &lineKey);
    // Whether the current document is priced with VAT included (PVPCALC = 1).
    bool IsPvpCalc() const;

    // --- the tax authority's QR code (facqrcode.cpp) --------------------------------------------
    // Whether the document carries the code: dated on or after 2020-12-30.
    bool UsesAtQrCode(qint64 document) const;
    // A builder filled from the document. Missing required values are logged, not raised; a value
    // the code cannot hold raises.
    std::unique_ptr<TKTATQRCodeGenerator> BuildAtQrCode(qint64 document);
    // The code of the document, one pixel per module, no quiet zone.
    QImage AtQrCodeBitmap(qint64 document);

    // --- billing tables and related documents ---------------------------------------------------
    // The small tables the editor's choice lists and the tables windows use, open from the start:
    // banks, loading and unloading places, shipping, payment terms.
    void OpenBillingTables();
    TSqlTable &FACbancos() const { return *m_bancos; }
    TSqlTable &FAClcarga() const { return *m_lcarga; }
    TSqlTable &FACldescarga() const { return *m_ldescarga; }
    TSqlTable &FACEmbarque() const { return *m_embarque; }
    TSqlTable &FACpagamento() const { return *m_pagamento; }
    // The read views of the editor's related documents of TD's current document, opened and
    // closed together: the documents it references or that reference it, and the lines that link
    // it with others. Nothing else is read.
    void OpenDocRelations();
    void CloseDocRelations();
    TSqlQuery &DocRelations() const { return *m_docRelations; }
    TSqlQuery &LineRelations() const { return *m_lineRelations; }

private:
    // Steps of posting and cancelling inside their transaction.
    // False when the user declined the confirmation; nothing is committed here.
    bool PostInTransaction(TSqlTable &doc, int number, bool cashVat);
    void AddAccountMovement(const TDataSet &doc, const QString &description, bool debit);
    void AddStockMovements(const TDataSet &doc, const QString &description, int sign);
    // After a transaction that failed: no row of the shared tables it wrote stays half edited.
    void CancelSharedEdits();
    bool Validate(const TDataSet &doc, const char *mode);
    TDCCO &Accounts() const;
    TDSTK &Stock() const;

    // The document an operation works on, on the module's own cursor. The cursor is made and
    // opened once (its columns are read once a session) and only turned to the next document; an
    // operation inside another one gets a cursor of its own.
    class HeldDocument
    {
    public:
        HeldDocument(TFAC &fac, qint64 serie);
        ~HeldDocument();
        HeldDocument(const HeldDocument &) = delete;
        HeldDocument &operator=(const HeldDocument &) = delete;
        TSqlTable &operator*() const { return *m_cursor; }
        TSqlTable *operator->() const { return m_cursor; }
        // Done with the document: nothing half edited stays, and the cursor is free again.
        void Release();

    private:
        TFAC &m_fac;
        std::unique_ptr<TSqlTable> m_own;
        TSqlTable *m_cursor = nullptr;
    };

    TD &m_td;
    std::unique_ptr<TSqlTable> m_document;
    bool m_documentHeld = false;
    TDCCO *m_accounts = nullptr;
    TDSTK *m_stock = nullptr;
    TFACPostingDialogs *m_dialogs = nullptr;
    HeadlessPostingDialogs m_headless;
    PrintGrid m_grid;
    std::unique_ptr<TKTConfig> m_hiddenColumns;
    std::unique_ptr<TSqlTable> m_bancos, m_lcarga, m_ldescarga, m_embarque, m_pagamento;
    std::unique_ptr<TSqlQuery> m_docRelations, m_lineRelations;
};

} // namespace tolmar
