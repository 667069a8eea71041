#pragma once

#include "faccommands.h"
#include "faceditsession.h"
#include "parenteditrecord.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace tolmar {

class PrintGridModel;
class TD;
class TDataSetModel;
class TFAC;
class TshipAddress;

// "Facturação": the record editor of one commercial document (header, parameters, transport,
// lines, totals, payments, history) over TD's current FAC row. It holds no data of its own and
// decides nothing itself: FACEditSession does the work, the form shows it and applies the rules
// of the document type and state. The integration creates it without showing it and calls
// SetupForDocumentType and RecalcTotals.
class TFACEditForm : public TParentEditRecord
{
    Q_OBJECT
public:
    TFACEditForm(TD &td, TFAC &fac, QWidget *parent = nullptr);
    ~TFACEditForm() override;

    FACEditSession &Session() { return m_session; }
    FACDocumentCommands &Commands() { return m_commands; }

    void SetupForDocumentType();
    void RefreshView();
    void RecalcTotals();
    void ValidateHeader();
    void AskLoadDateTime();
    bool IsPosted() const { return m_session.IsPosted(); }
    bool IsPvp() const { return m_session.IsPvp(); }
    // Enables or disables the controls for the posted state; the type's rules stay in force.
    void SetPostedState(bool posted);

    void BuildLineColumns();
    void RefreshLineList();
    void FillRelatedDocuments();
    void EditPayment();
    // The related delivery notes found by the last FillRelatedDocuments.
    QString RelatedDeliveryNotes() const { return m_deliveryNotes; }

    // The dialogs the editor runs modally; tests replace them.
    void SetPaymentDialog(PaymentDialog dialog) { m_paymentDialog = std::move(dialog); }
    void SetCopyLinesDialog(std::function<void()> dialog) { m_copyLinesDialog = std::move(dialog); }

    // The commands of the toolbars (each one guarded: errors reach the application's handler).
    void PostDocumentCommand();
    void NewLineCommand();
    void EditLineCommand();
    void DeleteLineCommand();
    void InsertInvoiceCommand();
    void CopyLinesCommand();
    void FindReplaceCommand();
    void AddPaymentCommand();
    void DeletePaymentCommand();
    void DeleteLinkCommand();
    void OpenRelatedDocument(QTreeWidgetItem *item);
    void OpenReferencedDocument();
    // The document commands (print, preview, PDF, cancel, SAF-T, transport code, client change...).
    void PrintCommand();
    void PreviewCommand();
    void PdfCommand();
    void CancelCommand();
    void SaftCommand();
    void PhoneCodeCommand();
    void WebServiceCommand();
    void IntegrationPdfCommand();
    void RecalcBalanceCommand();
    void ChangeClientCommand();
    // The file a document would be printed to: "Imprimir para PDF" without the dialog, also used by
    // the integration on an editor that was never shown.
    void ExportToPdf(const QString &fileName);

    QTimer *const ivaTimer;

protected:
    void showEvent(QShowEvent *event) override;
    void PostClick() override;
    void done(int result) override;

private:
    QWidget *BuildHeader();
    QWidget *BuildParameters();
    QWidget *BuildTransport();
    QWidget *BuildLines();
    QWidget *BuildTotals();
    QWidget *BuildPayments();
    QWidget *BuildHistory();
    // A captioned row for a bound control; the row carries the rules (enabled, visible).
    QWidget *Row(const QString &caption, QWidget *control, const QString &name);
    QLineEdit *Edit(const QString &field, bool readOnly = false);
    QComboBox *Combo(const QString &field, bool editable);
    QCheckBox *Check(const QString &caption, const QString &field);
    // A toolbar command whose errors reach the application's handler.
    QAction *AddCommand(QToolBar *bar, const QString &text, const QString &hint, const QString &name,
                        void (TFACEditForm::*command)());
    void FillChoices(QComboBox *combo, const QString &sql, bool withEmpty);
    void SetEnabledLook(QWidget *widget, bool enabled);
    void ApplyState();
    void AfterLinesChanged();
    QString SelectedLineKey() const;
    void RestoreColumnWidths();
    void StoreColumnWidths();
    void TotalsFieldLeft();
    bool RunPaymentDialog(PaymentEntry &entry);
    FACCommandServices DesktopCommandServices();
    void BuildOptionsMenu();
    QString DocumentCaption() const;

    TD &m_td;
    TFAC &m_fac;
    FACEditSession m_session;
    FACDocumentCommands m_commands;
    QString m_type;
    EditorUiRules m_rules;
    bool m_setUp = false;
    bool m_applying = false;
    bool m_relatedQueued = false;
    QString m_deliveryNotes;
    PaymentDialog m_paymentDialog;
    std::function<void()> m_copyLinesDialog;

    QHash<QString, QWidget *> m_rows;
    QTabWidget *m_tabs = nullptr;
    QWidget *m_paramsPage = nullptr, *m_transportPage = nullptr, *m_linesPage = nullptr, *m_totalsPage = nullptr,
            *m_paymentsPage = nullptr, *m_historyPage = nullptr;
    QLabel *m_headerLabel = nullptr;
    QPushButton *m_postButton = nullptr;
    QPushButton *m_printButton = nullptr;
    QPushButton *m_previewButton = nullptr;
    QAction *m_changeClient = nullptr, *m_saftAction = nullptr, *m_integrationAction = nullptr;
    QPushButton *m_saftButton = nullptr, *m_phoneCodeButton = nullptr, *m_webServiceButton = nullptr;
    TshipAddress *m_shipFrom = nullptr;
    TshipAddress *m_shipTo = nullptr;
    QToolBar *m_lineBar = nullptr;
    QAction *m_newLine = nullptr, *m_editLine = nullptr, *m_deleteLine = nullptr, *m_insertInvoice = nullptr,
            *m_copyLines = nullptr, *m_findReplace = nullptr;
    QTableView *m_lines = nullptr;
    PrintGridModel *m_linesModel = nullptr;
    QLabel *m_linesSubtotal = nullptr;
    QLabel *m_subtotalCaption = nullptr, *m_subtotal = nullptr, *m_incidencia = nullptr, *m_total = nullptr,
           *m_euro = nullptr, *m_saldo = nullptr;
    QGroupBox *m_discountPanel = nullptr, *m_exchangePanel = nullptr, *m_encfinPanel = nullptr, *m_linkBox = nullptr;
    QLabel *m_linkLabel = nullptr;
    QTreeWidget *m_related = nullptr;
    QToolBar *m_paymentBar = nullptr;
    QTableView *m_payments = nullptr;
    TDataSource *m_paySource = nullptr;
    TDataSetModel *m_payModel = nullptr;
    TDataSource *m_auditSource = nullptr;
};

} // namespace tolmar
