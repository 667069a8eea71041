#pragma once

#include "report.h"

namespace tolmar {

// The base of the program's reports: A4 portrait, margins of 10 mm, Arial 10 pt, the page header
// also on the first page and the page footer also on the last.
class TParentReport : public rpt::Report
{
public:
    TParentReport();

    // The report's default font, given to the items it makes.
    QFont font = rpt::ReportFont(QStringLiteral("Arial"), 10);
};

} // namespace tolmar
