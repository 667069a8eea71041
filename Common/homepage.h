#pragma once

#include <QDateTime>
#include <QString>

namespace tolmar {

class TD;

// The home page's text: for a user who may see values, the totals of the company's current
// accounts by kind and currency and, unless the company turned it off (fac\calchme), the client
// invoices due and unpaid at the given moment with their ageing in euros. Other users get an
// empty page.
class HomePage
{
public:
    HomePage(TD &td, QString companyName) : m_td(td), m_companyName(std::move(companyName)) {}

    QString Render(const QDateTime &now);
    // The table of account totals: clients, suppliers and staff, banks.
    QString AccountTotals();

private:
    QString KindTotals(const QString &condition);
    QString DueInvoices(const QDateTime &now);

    TD &m_td;
    QString m_companyName;
};

// What a click on the home page asks for.
struct HomeLink
{
    enum Kind { None, EditDocument, Rerender, EntityOverview, Note };
    Kind kind = None;
    QString value;  // the document's key, the overview's link or the note's text
};
HomeLink ParseHomeLink(const QString &href);

} // namespace tolmar
