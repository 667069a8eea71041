#pragma once

#include "facreportlogic.h"
#include "ktobject.h"
#include "parentreport.h"

#include <QImage>

#include <array>
#include <optional>
#include <vector>

namespace tolmar {

class TD;
class TEmpresa;
class TFAC;

// The base of the printed documents: a page header, a detail and a page footer band, and the
// company's designed header (config.cbc) printed on the page header.
class TParentDocReport : public TParentReport, public KTObject
{
public:
    explicit TParentDocReport(TEmpresa &company);
    QString className() const override { return QStringLiteral("TParentDocReport"); }

    rpt::Band &HeaderBand() const { return *m_header; }
    rpt::Band &DetailBand() const { return *m_detail; }
    rpt::Band &FooterBand() const { return *m_footer; }

protected:
    // Loads the company's header file and renders it onto the page header, once per report.
    void PrintCompanyHeader();

    TEmpresa &m_company;

private:
    rpt::Band *m_header;
    rpt::Band *m_detail;
    rpt::Band *m_footer;
    bool m_headerPrinted = false;
};

// The printed commercial document: TD's current FAC row and its lines, through TFAC's print grid,
// on A4 with the information box, the totals, the legal mark and, for documents that carry it,
// the tax authority's QR code. Every layout runs the events again, so one object may be laid out
// with several page totals.
class TFACReport : public TParentDocReport
{
public:
    TFACReport(TD &td, TFAC &fac);
    ~TFACReport() override;
    QString className() const override { return QStringLiteral("TFACReport"); }

    // --- inputs, set before printing -------------------------------------------------------------
    int pageTotal = 1;
    QString deliveryNotes;            // "Guia(s) de Remessa"
    QString copyLabel = QStringLiteral("-");
    bool measuresInMetres = false;    // column 5 reads "Medidas (m)"
    const rpt::TextMeasurer *measurer = &rpt::DefaultMeasurer();

    // --- operations ----------------------------------------------------------------------------
    void SetLanguage(const QString &code);
    QString Translate(const QString &text) const { return m_translations.Translate(text); }
    // Appends the translated title and the value, unless the value is nothing but dots and blanks.
    void AddInfo(const QString &title, const QString &value);
    void AdjustInfo();
    void AdjustColumns();
    // The next of six total lines of the footer; a seventh is ignored.
    void AddTotal(const QString &label, const QString &value);
    void ClearTotals();
    void AddUnitTotal(const QString &unit, Currency value, double measure);
    bool IsLastPage() const { return IsLastPageOf(m_page, pageTotal); }
    QString AddressOfPlace(const QString &place, const QString &prefix) const;
    bool HasQRCode() const;

    // --- state, for the callers and the checks ----------------------------------------------------
    const std::vector<InfoItem> &Infos() const { return m_infos; }
    const InfoLayout &InfoPlaces() const { return m_infoLayout; }
    const ColumnPlaces &Columns() const { return m_columns; }
    const TotalsBox &Totals() const { return m_totals; }
    const UnitTotals &Units() const { return m_units; }
    bool ShowsUnitTotals() const { return m_showUnits; }

private:
    void BuildDesign();
    void OnBeforePrint();
    void PrepareReport();
    void FillInfos();
    void SetColumnsPrinted();
    bool NextRow();
    bool OnDetail(rpt::Band &band);
    bool OnFooter(rpt::Band &band, const rpt::PageContext &ctx);
    void PlaceSignatures(rpt::Band &band);
    void CountPendingRow();
    void OnPageStart(rpt::PageContext &ctx);
    void OnPageEnd(QPainter &painter, const QSizeF &paper) const;
    void PaintQr(QPainter &painter, const QRectF &rect) const;
    QString Money(const QString &currency, Currency amount) const;
    QString Field(const QString &name) const;

    TD &m_td;
    TFAC &m_fac;
    ReportTranslations m_translations;
    std::vector<InfoItem> m_infos;
    int m_pageItem = -1;               // the "Página" item, updated at every page start
    InfoLayout m_infoLayout;
    ColumnPlaces m_columns;
    std::array<bool, kReportColumns> m_printed{};
    TotalsBox m_totals;
    UnitTotals m_units;
    bool m_showUnits = false;
    int m_row = -1;
    Currency m_runningSum;
    struct PendingRow
    {
        QString unit;
        Currency value;
        double measure = 0;
    };
    std::optional<PendingRow> m_pending; // the row prepared last, not yet known to be on a page
    QString m_lastDescription;
    int m_page = 0;
    QImage m_qr;
    bool m_qrTried = false;
    QFont m_cellFont;
    rpt::Band *m_columnHeader;
};

} // namespace tolmar
