#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace tolmar {

// The commercial document types: their names in the program's order, their colours, and the
// groups the posting and VAT rules refer to.
class DocumentTypeCatalogue
{
public:
    // Fills the name list; before it, every type is nameless.
    void Build();
    // "FT=FATURA", "RC=RECIBO", ... in the program's order; empty until built.
    const QStringList &List() const { return m_list; }
    // The type's name; empty for a type not in the list.
    QString Name(const QString &type) const;

    static QColor Color(const QString &type);
    static bool IsTransport(const QString &type);
    static bool HasVat(const QString &type);
    static bool CashVatEligible(const QString &type);

private:
    QStringList m_list;
};

} // namespace tolmar
