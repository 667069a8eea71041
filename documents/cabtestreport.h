#pragma once

#include "report.h"

namespace tolmar {

// The test page of the header designer: the header on an A4 page header band of 700 x 383 with
// "Página de teste - Cabeçalho" at its bottom right, and two empty detail rows.
class TCabTestReport : public rpt::Report
{
public:
    static constexpr qreal kHeaderWidth = 700;
    static constexpr qreal kHeaderHeight = 383;

    TCabTestReport();

    // The band the header goes on.
    rpt::Band &HeaderBand() { return *m_header; }
    // How many times the rows were asked for.
    int RowsAsked() const { return m_asked; }

private:
    rpt::Band *m_header = nullptr;
    int m_asked = 0;
};

} // namespace tolmar
