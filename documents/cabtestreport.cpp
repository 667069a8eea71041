#include "cabtestreport.h"

namespace tolmar {

TCabTestReport::TCabTestReport()
{
    title = QStringLiteral("Página de teste - Cabeçalho");
    m_header = &AddBand(rpt::BandKind::PageHeader, kHeaderHeight);
    rpt::Label &caption = m_header->Add<rpt::Label>(QStringLiteral("caption"),
                                                   QRectF(kHeaderWidth - 300, kHeaderHeight - 20, 300, 20));
    caption.text = QStringLiteral("Página de teste - Cabeçalho");
    caption.alignment = Qt::AlignRight | Qt::AlignBottom;
    AddBand(rpt::BandKind::Detail, 16);
    beforePrint = [this] { m_asked = 0; };
    // Each call counts, so the answer is "more" for the first two.
    needData = [this] { return m_asked++ < 2; };
}

} // namespace tolmar
