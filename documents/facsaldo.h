#pragma once

#include "tdservices.h"

#include <QString>
#include <functional>

namespace tolmar {

class TD;

// Told before each document of a balance recalculation: its position (0-based), the number of
// keys, and the text that names it (Numero + " " + Sufixo). Not called for a missing document.
using BalanceProgress = std::function<void(int index, int count, const QString &document)>;
// Told after each key, found or not: the number of keys done so far.
using BalanceStep = std::function<void(int done)>;

// Recomputes the open balance (Saldo, in MOESALDO) of the documents whose keys (Serie) are
// joined by ",": invoices and debit notes start from their total, every other type from zero;
// every posted, not cancelled receipt or credit note that references one lowers it by the values
// of its lines that name it plus that document's VAT on them, both rounded to that document's
// currency as its own total is (an ignored receipt lowers nothing; drafts and other types settle
// nothing); paid and cancelled documents owe nothing. A balance is so always a whole number of
// cents: crediting or settling the whole of an invoice leaves nothing of it. Keys of documents
// that no longer exist are skipped.
//
// A plain function on the company connection: it runs inside the caller's transaction when
// there is one and opens none of its own, so a caller's rollback undoes it. A database failure
// is raised; what was stored before it stays unless the caller rolls back.
void RecalcDocumentBalances(TD &td, const QString &keys, const BalanceProgress &progress = {},
                            const BalanceStep &step = {});

// After a recalculation: the stored balances show in the main document table, unless a row is
// being edited there.
void ShowStoredBalances(TD &td);

// Balances without windows: the recalculation runs in place (a failure is raised to the caller)
// and no unpaid invoice is ever picked.
class HeadlessBalances : public TDBalanceServices
{
public:
    explicit HeadlessBalances(TD &td) : m_td(td) {}
    void RecalcBalances(const QString &documents) override;
    int PickUnpaid(int) override { return -1; }

private:
    TD &m_td;
};

} // namespace tolmar
