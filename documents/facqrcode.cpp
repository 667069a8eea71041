// The tax authority's QR code of the current document: a placeholder until the encoder exists.

#include "fac.h"

#include "sqltable.h"
#include "td.h"

namespace tolmar {

bool TFAC::UsesAtQrCode() const
{
    return m_td.FACTable().FieldByName(QStringLiteral("Data"))->AsDate() >= QDate(2020, 12, 30);
}

QImage TFAC::AtQrCodeBitmap()
{
    return QImage();
}

} // namespace tolmar
