/*
 * Keeps the document types as "code=name" lines and sorts type codes into colours and groups. Name
 * depends on Build having run, while the static methods work from fixed codes without it. Codes
 * are compared with their letter case.
 */
#include "doctypes.h"

namespace tolmar {

void DocumentTypeCatalogue::Build()
{
    m_list = {QStringLiteral("FT=FATURA"),          QStringLiteral("RC=RECIBO"),
              QStringLiteral("VD=FATURA/RECIBO"),   QStringLiteral("NC=NOTA DE CRÉDITO"),
              QStringLiteral("ND=NOTA DE DÉBITO"),  QStringLiteral("FP=FATURA PROFORMA"),
              QStringLiteral("GT=GUIA DE TRANSPORTE"), QStringLiteral("GR=GUIA DE REMESSA"),
              QStringLiteral("PL=PACKING LIST")};
}

QString DocumentTypeCatalogue::Name(const QString &type) const
{
    if (type.isEmpty())
        return QString();
    // The equals sign makes the whole code match: "F" does not find "FT=FATURA", while "VD" gives
    // "FATURA/RECIBO".
    const QString prefix = type + QLatin1Char('=');
    for (const QString &line : m_list)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

QColor DocumentTypeCatalogue::Color(const QString &type)
{
    if (type == QLatin1String("FT") || type == QLatin1String("VD"))
        return QColor(255, 220, 220);
    if (type == QLatin1String("NC") || type == QLatin1String("ND"))
        return QColor(255, 255, 220);
    if (type == QLatin1String("RC"))
        return QColor(220, 255, 220);
    if (type == QLatin1String("FP"))
        return QColor(220, 220, 220);
    // GT, GR, PL and unknown codes share the colour of NC and ND.
    return QColor(255, 255, 220);
}

bool DocumentTypeCatalogue::IsTransport(const QString &type)
{
    return type == QLatin1String("GR") || type == QLatin1String("GT");
}

bool DocumentTypeCatalogue::HasVat(const QString &type)
{
    // Of the two transport types only GR is here, so IsTransport cannot stand in for this test.
    static const QStringList types{"FT", "VD", "FP", "GR", "ND", "NC"};
    return types.contains(type);
}

bool DocumentTypeCatalogue::CashVatEligible(const QString &type)
{
    static const QStringList types{"FT", "VD", "RC", "NC"};
    return types.contains(type);
}

} // namespace tolmar
