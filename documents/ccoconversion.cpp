/*
 * Retypes the account movements of a range of entities, and rebuilds the balances of all entities.
 * Both walks move the cursor of the entity table that TD shares out, and the row it stands on is
 * the entity being worked on, so a callback must not move it. The conversion does not check its
 * own arguments: callers ask ConversionRefusal first. Progress leaves through callbacks that may
 * be empty, and failures leave as exceptions.
 */
#include "ccoconversion.h"

#include "dataset.h"
#include "dcco.h"
#include "empresa.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

namespace tolmar {

// The first rule that fails decides the message. Account codes are compared trimmed, so "A" and "A
// " count as the same account.
QString ConversionRefusal(int first, int last, const QString &origin, const QString &destination)
{
    if (first == 0 || last == 0)
        return QStringLiteral("Número de entidade inválido.");
    if (last < first)
        return QStringLiteral("A entidade2 tem de ser maior ou igual á entidade 1.");
    if (origin.trimmed().isEmpty())
        return QStringLiteral("A conta de origem tem de estar definida.");
    if (destination.trimmed().isEmpty())
        return QStringLiteral("A conta de destino tem de estar definida.");
    if (origin.trimmed() == destination.trimmed())
        return QStringLiteral("A conta de origem e tem de ser diferente da conta de destino.");
    return {};
}

namespace {

// Converts the entity on the table's current row. An exception skips the Commit at the end, so
// role, movements and balances stand or fall together. The swap relies on SQL taking the
// right-hand sides from the row's old values; no temporary column is needed.
void ConvertOne(TD &td, TDCCO &ledger, const QString &origin, const QString &destination, bool swap,
                const std::function<void(const QString &)> &state)
{
    TSqlTable &ent = td.EntTable();
    SqlConnection &db = td.Company().Database();
    const QString name = ent.FieldByName(QStringLiteral("Nome"))->AsString();
    const QString parent = QStringLiteral("ENT") + ent.FieldByName(QStringLiteral("Serie"))->AsString();
    SqlTransaction transaction(db);
    // The brackets keep one code from matching inside another: "[C]" is not found in "[FC]". Roles
    // "[A]" become "[A][C]", and a role already present is not added twice.
    const QString role = QLatin1Char('[') + destination + QLatin1Char(']');
    if (!ent.FieldByName(QStringLiteral("ROLES"))->AsString().contains(role)) {
        ent.Edit();
        ent.FieldByName(QStringLiteral("ROLES"))->SetAsString(ent.FieldByName(QStringLiteral("ROLES"))->AsString() + role);
        ent.Post();
    }
    if (state)
        state(name);
    // Must be read before the update, which leaves no movement of the origin type to find the
    // currencies by.
    const QList<QVariantList> currencies = db.Select(
        QStringLiteral("SELECT DISTINCT MOE FROM CCO WHERE PARENT=? AND TIPO=?"), {parent, origin});
    // One statement: the movements being converted change type and, with the swap, sides; the
    // destination's own movements are left as they are.
    ledger.ExecSQL(swap ? QStringLiteral("UPDATE CCO SET TIPO=?, DEBITO=CREDITO, CREDITO=DEBITO WHERE PARENT=? AND TIPO=?")
                        : QStringLiteral("UPDATE CCO SET TIPO=? WHERE PARENT=? AND TIPO=?"),
                   {destination, parent, origin});
    // Called for its effect on the ledger, once for each currency moved, so that the destination
    // account is there before the balances are rebuilt.
    for (const QVariantList &c : currencies)
        ledger.Select(parent, destination, c.value(0).toString());
    // Comes after the role is posted, since the accounts are made to follow the roles.
    td.SyncEntityAccounts();
    if (state)
        state(name + QStringLiteral(", a recalcular..."));
    // Comes last, because the balances have to be computed from the retyped movements.
    ledger.RecalcAll(parent);
    transaction.Commit();
}

} // namespace

void ConvertAccounts(TD &td, TDCCO &ledger, int first, int last, const QString &origin, const QString &destination,
                     bool swap, const std::function<void(const QString &)> &state)
{
    TSqlTable &ent = td.EntTable();
    if (!ent.Active())
        ent.Open();
    ent.Refresh();
    for (ent.First(); !ent.Eof(); ent.Next()) {
        const int n = ent.FieldByName(QStringLiteral("Serie"))->AsInteger();
        // The range is a filter over the whole table, so numbers without an entity do no harm: 3
        // to 5 over entities 1, 3, 5 and 9 converts 3 and 5.
        if (n < first || n > last)
            continue;
        // Kept so that the failure path can put the cursor back on this entity after the refresh.
        const QVariant key = ent.FieldByName(QStringLiteral("Serie"))->Value();
        try {
            ConvertOne(td, ledger, origin, destination, swap, state);
        } catch (...) {
            // The entity's rows went back with the rollback: show them as stored.
            if (IsEditing(ent))
                ent.Cancel();
            ent.Refresh();
            ent.Locate(QStringLiteral("Serie"), key);
            throw;
        }
    }
    // Reached only when no entity failed, but also when none was in the range.
    if (state)
        state(QStringLiteral("Fim."));
}

bool RecalcAllBalances(TD &td, TDCCO &ledger, const std::function<void(const QString &, int, int)> &step,
                       const std::function<void(const QString &)> &state, const std::function<bool()> &stopRequested)
{
    TSqlTable &ent = td.EntTable();
    if (!ent.Active())
        ent.Open();
    ent.Refresh();
    const int total = ent.RecordCount();
    // Announces the cancellation itself, so a caller only has to return false at once. Without a
    // stop callback the walk cannot be cancelled.
    const auto stopped = [&] {
        if (stopRequested && stopRequested()) {
            if (state)
                state(QStringLiteral("Operação cancelada"));
            return true;
        }
        return false;
    };
    int done = 0;
    for (ent.First(); !ent.Eof(); ent.Next()) {
        // Told before and after each entity: with three entities the first reports 0 of 3, then 1
        // of 3.
        if (step)
            step(ent.FieldByName(QStringLiteral("Nome"))->AsString(), done, total);
        if (state)
            state(QStringLiteral("Verificar..."));
        td.SyncEntityAccounts();
        // A stop here leaves this entity with its accounts synchronised but its balances not yet
        // rebuilt. The walk opens no transaction of its own.
        if (stopped())
            return false;
        if (state)
            state(QStringLiteral("A recalcular..."));
        ledger.RecalcAll(QStringLiteral("ENT") + ent.FieldByName(QStringLiteral("Serie"))->AsString());
        ++done;
        if (step)
            step(ent.FieldByName(QStringLiteral("Nome"))->AsString(), done, total);
        // Asked after the last entity too, so a stop at that point still returns false although
        // done equals total.
        if (stopped())
            return false;
    }
    if (state)
        state(QStringLiteral("Fim de operação"));
    return true;
}

} // namespace tolmar
