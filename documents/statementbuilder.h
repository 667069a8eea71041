#pragma once

#include "currency.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace tolmar {

class SqlConnection;
class TDCCO;

// One printed line of a statement: the opening balance (no date) or a movement.
struct StatementRow
{
    QDate data;
    QString nome;
    Currency debito;
    Currency credito;
    Currency saldo;
    QString moeda;
};

// A movement of the account as the ledger keeps it, in the ledger's order (date, then key).
struct StatementMovement
{
    QDate dt;
    QString descr;
    Currency debito;
    Currency credito;
    Currency saldo; // the running balance after it
};

// The statement of an account over [from, to]: the balance before the first movement of the
// period ("(saldo anterior)", 0 when that is the account's first movement), then the period's
// movements. Empty when the period holds no movement.
QList<StatementRow> BuildStatementRows(const QList<StatementMovement> &movements, const QString &currency,
                                       const QDate &from, const QDate &to);

// The account's movements in the ledger's order.
QList<StatementMovement> ReadStatementMovements(SqlConnection &db, const QString &parent, const QString &type,
                                                const QString &currency);
// The statement of the account over [from, to] as BuildStatementRows gives it, reading only the
// period's movements and whether any came before, through the ledger's key.
QList<StatementRow> ReadStatementRows(SqlConnection &db, const QString &parent, const QString &type,
                                      const QString &currency, const QDate &from, const QDate &to);

// "extracto-12-20250101-20251231.pdf" in the folder.
QString StatementFileName(const QString &folder, int entity, const QDate &from, const QDate &to);
// The folder statements are written to: "pdf" in the user's home folder.
QString StatementFolder();

// Whether the entity's roles ("[CL][FO]") hold the account type.
bool EntityHasRole(const QString &roles, const QString &type);

// The address block of the letter layout: name, an empty line, address, post code and, for a
// country other than the home one, its name in capitals without accents.
QString StatementAddress(const QString &name, const QString &morada, const QString &zipcode,
                         const QString &countryCode, const QString &countryName);

// The entity a statement is printed for.
struct StatementEntity
{
    int serie = 0;
    QString nome;
    QString morada;
    QString zipcode;
    QString codPais;
    QString nomePais;
    QString contrib;
    QString moeda;
};

struct StatementOptions
{
    int ent1 = 0;
    int ent2 = 999999;
    QDate data1;
    QDate data2;
    QString type;
};

// The loop over the company's entities of the range in number order: each one with the role gets its
// account selected in the ledger (creating its empty balance row when missing) and, when the
// period holds movements, its rows handed to print. After every entity, progress is told and
// stop() is asked; true ends the run.
struct StatementRunHooks
{
    std::function<void(int done, int total, const QString &name, const QString &state)> progress;
    std::function<void(const StatementEntity &, const QList<StatementRow> &)> print;
    std::function<bool()> stop;
};

struct StatementRunResult
{
    bool stopped = false;
    int printed = 0;
};

StatementRunResult RunStatements(SqlConnection &db, TDCCO &ledger, const StatementOptions &options,
                                 const StatementRunHooks &hooks);

} // namespace tolmar
