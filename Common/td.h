#pragma once

#include "currency.h"
#include "currencybook.h"
#include "docnumbering.h"
#include "doctypes.h"
#include "ktexception.h"
#include "ktskeldatamoduleparent.h"
#include "tdservices.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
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

// The main data module of the open company: the tables every module shares, the document types,
// lookups, money texts and conversions, VAT rates, the audit trail of documents, the record
// editors, the rules every write of an entity, phone, document or line follows, and the
// numbering, series and creation of documents. Every table and query is on the company's one
// connection, so one transaction covers them all.
//
// Windows are never called from here: they follow the EntitiesChanged and DocumentsChanged
// signals. What later modules provide (editors, the new-document chooser, line valuation,
// accounts, balances) is injected through the interfaces of tdservices.h, by the company session;
// without them TD works headless: no editor, a plain question instead of the chooser, no
// valuation, no accounts, no balance recalculation. The document types, the currencies and the
// numbering are units of their own behind this facade.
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
    // The documents as the editor and the windows show them; work on one document by its key
    // reads it through OpenDocument instead and leaves this cursor where the user put it.
    TSqlTable &FACTable() const { return *m_fac; }
    // A cursor of its own on FAC, closed, with the rules every write of a document follows (derived
    // columns, the audit of a changed authority code, the change notice).
    std::unique_ptr<TSqlTable> NewDocumentCursor();
    // Opens such a cursor on the document with this key alone, or turns an open one to it; raises
    // when there is none.
    void OpenDocument(TSqlTable &cursor, qint64 serie);
    // A new cursor open on the document.
    std::unique_ptr<TSqlTable> OpenDocument(qint64 serie);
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
    // "FT=FATURA", ... in the program's order; built when the company opens.
    const QStringList &DocumentTypeList() const { return m_types.List(); }
    // type-key-year -> series number; forgotten when a rollback may have taken FACSERIE rows.
    const QMap<QString, int> &SeriesCache() const { return m_numbering->Cache(); }
    // Set only while the integration creates its documents (TDUnattendedScope): no dialog, no
    // editor, no confirmation of posting.
    bool Unattended() const { return m_unattended; }
    // Measures print in metres while a document is printed so.
    bool PrintInMetres() const { return m_printInMetres; }
    void SetPrintInMetres(bool metres) { m_printInMetres = metres; }

    // --- lookups -----------------------------------------------------------------------------
    QString LookupField(const QString &typedId, const QString &fieldName);
    QString DObjName(const QString &typedId);
    // The entity's overview page (HTML, lines joined by "\n"). Never raises: an error ends the
    // page with a red paragraph naming the step it stopped at.
    QString EntityOverviewHtml(int entity);
    QString DocTypeName(const QString &type) const;
    static QColor DocTypeColor(const QString &type);
    static bool IsTransportDoc(const QString &type);
    // A client's origin for numbering and suffixes: "nac" for Portugal ("054400"), "com" for a
    // country of the European Union, "exp" for the rest.
    static QString ClientOrigin(const QString &countryCode, bool countryInEu);
    // The origin of an entity by its country, and its currency.
    QString EntityOrigin(int entity, QString *currency = nullptr);
    // The documents' suffix for an origin ("fac\sufix\" + origin; "0" gives none).
    QString SuffixForOrigin(const QString &origin) const;
    static bool DocTypeHasVat(const QString &type);
    static bool DocTypeCashVatEligible(const QString &type);

    // --- money -------------------------------------------------------------------------------
    double ExchangeRate(const QString &currency);
    Currency ConvertCurrency(const QString &from, const QString &to, bool round, Currency amount);
    Currency ToEuro(const QString &currency, Currency amount);
    Currency RoundToCurrency(const QString &currency, Currency amount);
    // Keeps each currency's row for the length of the scope (a page, a posting, a file).
    [[nodiscard]] CurrencyBook::CacheScope CacheCurrencies() const { return CurrencyBook::CacheScope(m_money); }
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
    // Record editors and the new-document chooser; empty until the program registers its windows.
    TDEditorRegistry &Editors() { return m_editors; }
    const TDEditorRegistry &Editors() const { return m_editors; }
    // The services are not owned; null restores the headless default.
    void SetLineValuation(TDLineValuation *valuation) { m_valuation = valuation; }
    void SetAccountServices(TDAccountServices *accounts) { m_accounts = accounts; }
    void SetBalanceServices(TDBalanceServices *balances) { m_balances = balances; }
    TDLineValuation *LineValuation() const { return m_valuation; }
    TDAccountServices *AccountServices() const { return m_accounts; }
    TDBalanceServices *BalanceServices() const { return m_balances; }
    // The PC clock as the company sees it (TEmpresa::Clock).
    QDateTime Now() const;

signals:
    // An entity was written: lists of entities refresh.
    void EntitiesChanged();
    // A document was written: the documents window refreshes (and opens when needed).
    void DocumentsChanged();

private:
    std::unique_ptr<TSqlTable> MakeTable(const QString &name);
    void SetUpTables();
    void SetUpEvents();
    void SetUpDocumentRules(TSqlTable &documents);
    QString Setting(const QString &name) const;
    QString CurrentUserName() const;
    bool UserSeesValues() const;
    QDate Today() const { return Now().date(); }

    TEmpresa &m_company;
    std::unique_ptr<TSqlTable> m_moe, m_facSerie, m_pai, m_ent, m_phones, m_emails, m_docs, m_proj, m_facTempl;
    std::unique_ptr<TSqlTable> m_ivaise, m_iva, m_ivaval, m_dicfacpay, m_fac, m_facLines, m_facPay, m_facAudit;
    std::unique_ptr<TSqlTable> m_protbl, m_un, m_promar, m_profam, m_entrol, m_ric, m_isencao, m_pro;
    int m_lastEntity = 0; // the highest entity number before an insert

    DocumentTypeCatalogue m_types;
    CurrencyBook m_money;
    std::unique_ptr<DocumentNumbering> m_numbering;
    TDEditorRegistry m_editors;
    TDLineValuation *m_valuation = nullptr;
    TDAccountServices *m_accounts = nullptr;
    TDBalanceServices *m_balances = nullptr;
    bool m_unattended = false;
    bool m_printInMetres = false;

    friend class TDUnattendedScope;
};

// Registers the "ENT" typed-id class with the command core: "name" of any typed id and "oview" of
// an entity, answered by the open company's main data module.
void RegisterEntityClassHandler();

// A database text for a generated page: HTML-escaped (quotes included), line breaks as "<br>".
QString HtmlText(const QString &text);

// The integration's creation of documents: TD is unattended for the scope's length and never
// after it, whatever way the scope is left.
class TDUnattendedScope
{
public:
    explicit TDUnattendedScope(TD &td) : m_td(td), m_previous(td.m_unattended) { td.m_unattended = true; }
    ~TDUnattendedScope() { m_td.m_unattended = m_previous; }
    TDUnattendedScope(const TDUnattendedScope &) = delete;
    TDUnattendedScope &operator=(const TDUnattendedScope &) = delete;

private:
    TD &m_td;
    bool m_previous;
};

} // namespace tolmar
