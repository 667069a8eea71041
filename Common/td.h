#pragma once

#include "currency.h"
#include "ktexception.h"
#include "ktskeldatamoduleparent.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

namespace tolmar {

class TDataSet;
class TEmpresa;
class TKTConfig;
class TSqlTable;

// A rule of the company data was broken (a VAT change on a posted document, an empty exemption
// name, a missing template, a user without rights).
TOLMAR_DECLARE_EXCEPTION(ETDError, Exception)

// A record editor (entities, documents) as the main data module drives it. The editors live in
// the documents library; they register a factory per class code with TD::RegisterEditor.
class TDRecordEditor
{
public:
    virtual ~TDRecordEditor() = default;
    // The class code of the records it edits ("ENT", "FAC").
    virtual void SetModuleCode(const QString &cls) = 0;
    // The caption of the button that returns to the record the user came from.
    virtual void SetGoBackCaption(const QString &caption) = 0;
    // Edits the record (modal).
    virtual void EditRecord(const QString &key) = 0;
    // Appends a record and edits it (modal).
    virtual void NewRecord() = 0;
    // After closing: the user asked to go back to where he came from.
    virtual bool WentBack() const = 0;
    // After closing: a typed id of another record to edit now; empty when none.
    virtual QString ResultLink() const = 0;
};
using TDEditorFactory = std::function<std::unique_ptr<TDRecordEditor>()>;

// The new-document chooser (confirmation, template and price method), shown modally.
class TDNewDocChooser
{
public:
    virtual ~TDNewDocChooser() = default;
    // Whether the VAT-inclusive price method may be chosen; set before Run.
    virtual void SetOfferPriceMethod(bool offer) = 0;
    virtual void SetQuestion(const QString &text) = 0;
    // Shows it; true when the user confirmed.
    virtual bool Run() = 0;
    virtual bool PriceWithVat() const = 0;
    // The chosen template; 0 for "Normal" or when there is no template list.
    virtual int Template() const = 0;
};
using TDNewDocChooserFactory = std::function<std::unique_ptr<TDNewDocChooser>()>;

// The current-account operations an entity's roles need (the ledger module provides them).
struct TDAccountServices
{
    struct Account
    {
        QString type;
        QString currency;
    };
    // The accounts of an entity ("ENT" + number).
    std::function<QList<Account>(const QString &entity)> AccountsOf;
    // Removes the account when it has no movements and holds nothing.
    std::function<void(const QString &entity, const QString &type, const QString &currency)> DeleteIfEmpty;
    // Selects the account, creating it when missing.
    std::function<void(const QString &entity, const QString &type, const QString &currency)> Select;
};

// The main data module of the open company: the tables every module shares, the document types,
// lookups, money texts and conversions, VAT rates, the audit trail of documents, the record
// editors, the rules every write of an entity, phone, document or line follows, and the
// numbering, series and creation of documents. Every table and query is on the company's one
// connection, so one transaction covers them all.
//
// Windows are never called from here: they follow the EntitiesChanged and DocumentsChanged
// signals. What later modules provide (editors, the new-document chooser, line valuation,
// accounts, balances) they register through the interfaces and hooks below.
class TD : public TKTDBISAMDataModuleParent
{
    Q_OBJECT
public:
    explicit TD(TEmpresa &company, QObject *parent = nullptr);
    ~TD() override;

    QString className() const override { return QStringLiteral("TD"); }

    TEmpresa &Company() const { return m_company; }
    TKTConfig &CompanyConfig() const;

    // Opens the company's tables in the program's order; the code must be the open company's.
    void OpenCompany(const QString &companyCode);

    // --- tables ------------------------------------------------------------------------------
    TSqlTable &EntTable() const { return *m_ent; }
    TSqlTable &MOETable() const { return *m_moe; }
    TSqlTable &PhonesTable() const { return *m_phones; }
    TSqlTable &EmailsTable() const { return *m_emails; }
    TSqlTable &DocsTable() const { return *m_docs; }
    TSqlTable &FACTable() const { return *m_fac; }
    TSqlTable &FacLinesTable() const { return *m_facLines; }
    TSqlTable &FACAudit() const { return *m_facAudit; }
    TSqlTable &FACPAY() const { return *m_facPay; }
    TSqlTable &FACSERIE() const { return *m_facSerie; }
    TSqlTable &FACTempl() const { return *m_facTempl; }
    TSqlTable &PaiTable() const { return *m_pai; }
    TSqlTable &proj() const { return *m_proj; }
    TSqlTable &PROTBL() const { return *m_protbl; }
    TSqlTable &UN() const { return *m_un; }
    TSqlTable &PROMAR() const { return *m_promar; }
    TSqlTable &PROFAM() const { return *m_profam; }
    TSqlTable &ENTROL() const { return *m_entrol; }
    TSqlTable &IVA() const { return *m_iva; }
    TSqlTable &IVAVAL() const { return *m_ivaval; }
    TSqlTable &IVAISE() const { return *m_ivaise; }
    TSqlTable &RIC() const { return *m_ric; }
    TSqlTable &DICFACPAY() const { return *m_dicfacpay; }
    TSqlTable &IsencaoIVAATTable() const { return *m_isencao; }
    TSqlTable &_PRO() const { return *m_pro; }

    // --- state -------------------------------------------------------------------------------
    QStringList DocumentTypeList;
    // type-key-year = series number; cleared when the company connection rolls back, because the
    // FACSERIE rows it stands for may have gone with the transaction.
    QStringList SeriesCache;
    bool Unattended = false;
    bool PrintInMetres = false;

    // --- lookups -----------------------------------------------------------------------------
    QString LookupField(const QString &typedId, const QString &fieldName);
    QString DObjName(const QString &typedId);
    QString DocTypeName(const QString &type) const;
    static QColor DocTypeColor(const QString &type);
    static bool IsTransportDoc(const QString &type);
    static bool DocTypeHasVat(const QString &type);
    static bool DocTypeCashVatEligible(const QString &type);

    // --- money -------------------------------------------------------------------------------
    double ExchangeRate(const QString &currency);
    Currency ConvertCurrency(const QString &from, const QString &to, bool round, Currency amount);
    Currency ToEuro(const QString &currency, Currency amount);
    Currency RoundToCurrency(const QString &currency, Currency amount);
    QString FormatAmount(const QString &currency, int decimals, Currency amount);
    QString FormatAmountWithCode(const QString &currency, Currency amount);
    QString FormatMeasures(double m1, double m2, double m3) const;
    bool IsEmuCurrency(const QString &currency);

    // --- VAT ---------------------------------------------------------------------------------
    double VatRateAt(const QString &code, const QDate &date);
    // VAT type, rate and exemption of the current FACTable row from its origin and its entity.
    void ApplyVatDefaults();

    // --- documents, editors, entities ----------------------------------------------------------
    // Appends an audit row for the document (0: the current FACTable row).
    void AuditDocument(const QString &text, int document = 0);
    bool EditRecord(const QString &cls, const QString &key, const QString &origin = QString());
    void NewRecordInEditor(const QString &cls);
    std::unique_ptr<TDRecordEditor> CreateEditorForm(const QString &cls);
    void RecalcDocBalances(const QString &documents);
    int PickUnpaidInvoice(int entity);
    void SaveCompanyConfig();
    QDateTime parseHoraCarga(const QString &text, bool strict, const QString &caption);
    void SyncEntityAccounts();
    void EnsureCashVatYear();
    bool CashVatThisYear();

    // --- numbering, series, new documents -------------------------------------------------------
    // The number for a document being posted, or -1 when its date would break the series' order.
    int NextDocNumber(const QString &type, const QString &origin, QString &suffix, const QDate &date, bool cashVat,
                      int templateId);
    int getDocSerie(const QString &type, const QString &suffix, int templateId, bool cashVat, int year);
    void CreateDocument(const QString &type, int entity);

    // --- what other modules provide --------------------------------------------------------------
    static void RegisterEditor(const QString &cls, TDEditorFactory factory);
    static void UnregisterEditors();
    TDNewDocChooserFactory NewDocChooser;
    // Values the current line of FacLinesTable (the document valuation).
    std::function<void(TDataSet &line)> CalcLine;
    TDAccountServices Accounts;
    // Recalculates the balances of the documents (comma list of keys).
    std::function<void(const QString &documents)> RecalcBalances;
    // Shows the unpaid invoices of an entity; answers the chosen document (-1 when none).
    std::function<int(int entity)> PickUnpaid;
    // The PC clock; the company's clock by default.
    std::function<QDateTime()> Now;

signals:
    // An entity was written: lists of entities refresh.
    void EntitiesChanged();
    // A document was written: the documents window refreshes (and opens when needed).
    void DocumentsChanged();

private:
    std::unique_ptr<TSqlTable> MakeTable(const QString &name);
    void SetUpTables();
    void SetUpEvents();
    void BuildDocumentTypeList();
    QString Setting(const QString &name) const;
    QString SuffixSetting(const QString &origin) const;
    QString CurrentUserName() const;
    bool UserSeesValues() const;
    QDate Today() const { return Now().date(); }

    TEmpresa &m_company;
    std::unique_ptr<TSqlTable> m_moe, m_facSerie, m_pai, m_ent, m_phones, m_emails, m_docs, m_proj, m_facTempl;
    std::unique_ptr<TSqlTable> m_ivaise, m_iva, m_ivaval, m_dicfacpay, m_fac, m_facLines, m_facPay, m_facAudit;
    std::unique_ptr<TSqlTable> m_protbl, m_un, m_promar, m_profam, m_entrol, m_ric, m_isencao, m_pro;
    int m_lastEntity = 0; // the highest entity number before an insert
};

} // namespace tolmar
