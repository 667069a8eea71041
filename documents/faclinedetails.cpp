// The line editors of the current document: placeholders until the editors exist.

#include "fac.h"

#include "sqltable.h"
#include "td.h"

namespace tolmar {

void TFAC::NewLineDetails() {}

void TFAC::EditLineDetails(const QString &) {}

bool TFAC::IsPvpCalc() const
{
    return m_td.FACTable().FieldByName(QStringLiteral("PVPCALC"))->AsInteger() == 1;
}

} // namespace tolmar
