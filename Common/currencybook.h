#pragma once

#include "currency.h"

#include <QHash>
#include <QString>

namespace tolmar {

class SqlConnection;

// The company's currencies (table MOE): exchange rates, conversion through the euro, rounding to
// a currency's decimals and the money texts. Reads the table by key on every call, so a rate
// changed by any module counts at once. Never raises for missing data: a currency that does not
// exist has rate 0, no decimals and no symbol.
class CurrencyBook
{
public:
    explicit CurrencyBook(SqlConnection &db) : m_db(db) {}

    // Units of the currency per euro; 0 when unknown.
    double ExchangeRate(const QString &currency) const;
    // Through the euro without rounding; with round, the end result once to the target's
    // decimals. 0 on any failure (unknown currency, rate 0, overflow).
    Currency Convert(const QString &from, const QString &to, bool round, Currency amount) const;
    Currency ToEuro(const QString &currency, Currency amount) const;
    Currency RoundTo(const QString &currency, Currency amount) const;
    // Empty for 0; the currency's symbol as prefix or as decimal separator, blanks between
    // thousands; decimals < 0 takes the currency's own.
    QString Format(const QString &currency, int decimals, Currency amount) const;
    QString FormatWithCode(const QString &currency, Currency amount) const;
    bool IsEmu(const QString &currency) const;

    // While a scope lives, each currency's row is read once and kept: a page or a posting that
    // formats thousands of amounts reads the table once per currency. Outside any scope every call
    // reads the table, so a rate changed by another program is seen at once.
    class CacheScope
    {
    public:
        explicit CacheScope(const CurrencyBook &book) : m_book(book) { ++m_book.m_cacheDepth; }
        ~CacheScope()
        {
            if (--m_book.m_cacheDepth == 0)
                m_book.m_cache.clear();
        }
        CacheScope(const CacheScope &) = delete;
        CacheScope &operator=(const CacheScope &) = delete;

    private:
        const CurrencyBook &m_book;
    };

private:
    struct Row
    {
        double rate = 0;
        int decimals = 0;
        QString symbol;
        bool symbolBefore = false;
        bool emu = false;
    };
    Row Read(const QString &currency) const;
    Row ReadFromTable(const QString &currency) const;

    SqlConnection &m_db;
    mutable int m_cacheDepth = 0;
    mutable QHash<QString, Row> m_cache;
};

// Three measures in centimetres as "m1 x m2 x m3": in metres with two decimals, or in centimetres
// with three integer digits and one decimal; empty when all are 0.
QString FormatMeasuresText(double m1, double m2, double m3, bool inMetres);

} // namespace tolmar
