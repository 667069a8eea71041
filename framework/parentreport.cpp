/*
 * Gives reports their starting page setup, which a derived constructor may then change.
 */
#include "parentreport.h"

namespace tolmar {

TParentReport::TParentReport()
{
    pageSize = QPageSize(QPageSize::A4);
    orientation = QPageLayout::Portrait;
    marginsMm = QMarginsF(10, 10, 10, 10);
    pageHeaderOnFirstPage = true;
    pageFooterOnLastPage = true;
}

} // namespace tolmar
