#pragma once

#include "cbcfile.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolmar {

class TEmpresa;

// Who issues the company's documents, as its settings name it.
struct IssuerIdentity
{
    QString name;
    QStringList address; // street lines, then postal code and place
    QString taxNumber;
};

// The company's name (the audit file's company name, else the company's own), its address and
// postal code with place (the audit file's company fields) and its tax number.
IssuerIdentity CompanyIssuer(const TEmpresa &company);

// The page header of a company that has not designed one: its name, address and tax number as
// header texts on the logo area, from `top` down (under a logo, when there is one).
QList<HeaderText> IssuerHeaderTexts(const IssuerIdentity &issuer, int top);

} // namespace tolmar
