#pragma once

#include "currency.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace tolmar {

class TDataSet;

// A record editor (entities, documents) as the main data module drives it. The editors live in
// the documents library; the program registers a factory per class code in the module's
// TDEditorRegistry.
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

// The windows the main data module opens: record editors by class code and the new-document
// chooser. Empty (headless) until the program registers its windows; one per main data module.
class TDEditorRegistry
{
public:
    void Register(const QString &cls, TDEditorFactory factory);
    void SetNewDocChooser(TDNewDocChooserFactory factory) { m_chooser = std::move(factory); }
    // Forgets every editor and the chooser.
    void Clear();
    bool IsEmpty() const { return m_editors.isEmpty() && !m_chooser; }

    // A new editor of the class; null when none is registered.
    std::unique_ptr<TDRecordEditor> CreateEditor(const QString &cls) const;
    // A new chooser; null when none is registered.
    std::unique_ptr<TDNewDocChooser> CreateNewDocChooser() const;

private:
    QMap<QString, TDEditorFactory> m_editors;
    TDNewDocChooserFactory m_chooser;
};

// The current-account operations an entity's roles need (the ledger module provides them).
class TDAccountServices
{
public:
    struct Account
    {
        QString type;
        QString currency;
    };
    virtual ~TDAccountServices() = default;
    // The accounts of an entity ("ENT" + number).
    virtual QList<Account> AccountsOf(const QString &entity) = 0;
    // Removes the account when it has no movements and holds nothing.
    virtual void DeleteIfEmpty(const QString &entity, const QString &type, const QString &currency) = 0;
    // Selects the account, creating it when missing.
    virtual void Select(const QString &entity, const QString &type, const QString &currency) = 0;
    // Selects the account and reads its balance and held part.
    struct Balance
    {
        Currency saldo;
        Currency cativo;
    };
    virtual Balance SelectedBalance(const QString &entity, const QString &type, const QString &currency) = 0;
    // The account type's name ("CL" -> the client role's name); empty when unknown.
    virtual QString AccountTypeName(const QString &type) = 0;
};

// Document balances: their recalculation and the unpaid-invoice picker.
class TDBalanceServices
{
public:
    virtual ~TDBalanceServices() = default;
    // Recalculates the balances of the documents (comma list of keys).
    virtual void RecalcBalances(const QString &documents) = 0;
    // The unpaid invoices of an entity to choose from; the chosen document, -1 when none.
    virtual int PickUnpaid(int entity) = 0;
};

// Values the current line of the document lines table before it is stored.
class TDLineValuation
{
public:
    virtual ~TDLineValuation() = default;
    virtual void ValueLine(TDataSet &line) = 0;
};

} // namespace tolmar
