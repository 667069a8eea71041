#pragma once

#include "parentreport.h"

#include <QDateTime>
#include <QVariantList>

#include <memory>

class QSqlQuery;

namespace tolmar {

class SqlConnection;

// The layout every printed listing shares: a page header with the title centred, the company's
// name at the left and the date and time of printing at the right, a strip of column headings, one
// detail band per row shaded grey and white in turn, and a page footer with "PROCESSADO POR
// COMPUTADOR" and the page number. The right margin is wider (15 mm) than the other reports'.
//
// A listing adds its headings, its row labels and any footer labels in its constructor, and gives
// its rows through the virtual steps below. The alternation is kept over the printed rows only:
// a row PrintRow leaves out does not take a shade.
class TParentListReport : public TParentReport
{
public:
    TParentListReport();
    ~TParentListReport() override;

    // --- inputs, set before printing -----------------------------------------------------------
    QString companyName;                              // the open company's name
    QDateTime printedAt = QDateTime::currentDateTime(); // shown in the page header
    // `title` (of the base) is the listing's title, centred in the page header.

    // --- bands, for listings to add their items to -----------------------------------------------
    rpt::Band &PageHeaderBand() const { return *m_pageHeader; }
    rpt::Band &ColumnHeaderBand() const { return *m_columnHeader; }
    rpt::Band &DetailBand() const { return *m_detail; }
    rpt::Band &PageFooterBand() const { return *m_pageFooter; }

    // Room for more lines of headings above the last; the rule under them follows.
    void SetColumnHeaderHeight(qreal height);
    // A column heading (7 pt) on the last line of the column header band.
    rpt::Label &AddHeading(const QString &text, qreal left, qreal width, Qt::Alignment align = Qt::AlignLeft);
    // A text of the detail band (8 pt) on its first line, found again by name in PrintRow.
    rpt::Label &AddColumn(const QString &name, qreal left, qreal width, Qt::Alignment align = Qt::AlignLeft);
    // The detail band's label of that name (added with AddColumn or by hand).
    rpt::Label &Column(const QString &name) const;

    // Whether the row being printed is on grey.
    bool Shaded() const { return m_shaded; }

    static constexpr qreal kRightMarginMm = 15;
    static constexpr qreal kHeadingPt = 7;
    static constexpr qreal kDetailPt = 8;
    static constexpr qreal kRowHeight = 14;     // one line of 8 pt
    static const QColor kShade;                // RGB 240

protected:
    // Before anything is laid out, at every layout: the base sets the company's name and restarts
    // the shading. Listings that override call the base first.
    virtual void BeforePrint();
    // Moves to the next row; false when there is none. By default the rows of OpenRows, if any.
    virtual bool NextRow();
    // Fills the detail band for the current row; false leaves the row out.
    virtual bool PrintRow(rpt::Band &detail);
    // The current row is on a page now (running totals count here).
    virtual void RowPrinted() {}
    // The page footer is being placed on a page (totals so far, page texts).
    virtual void PrintFooter(rpt::Band &footer, const rpt::PageContext &context);

    // Rows from a select, for the default NextRow: run again at every layout (call it from
    // BeforePrint), and let go of as soon as the last row is read.
    void OpenRows(SqlConnection &db, const QString &sql, const QVariantList &params);
    // A value of the current row of OpenRows, by column name.
    QVariant RowValue(const QString &column) const;
    QString RowText(const char *column) const;

private:
    rpt::Band *m_pageHeader;
    rpt::Band *m_columnHeader;
    rpt::Band *m_detail;
    rpt::Band *m_pageFooter;
    rpt::Shape *m_shade;
    rpt::Shape *m_headingRule;
    bool m_shaded = false;
    std::unique_ptr<QSqlQuery> m_rows;
};

} // namespace tolmar
