// Placing a report's bands on pages: the events run here, in the order the bands are placed.

#include "report.h"

#include <algorithm>

namespace tolmar::rpt {

namespace {

// One run of the layout. The page footer's designed height is kept free at the bottom of every
// page, since whether a page is the last is only known once the data is exhausted.
class Layouter
{
public:
    Layouter(Report &report, const TextMeasurer &measurer)
        : m_report(report), m_measurer(measurer), m_pageHeight(report.PrintableUnits().height()),
          m_footer(report.FindBand(BandKind::PageFooter))
    {
        if (m_footer && m_footer->visible)
            m_footerReserve = m_footer->height;
    }

    Layout Run()
    {
        if (m_report.beforePrint)
            m_report.beforePrint();
        StartPage();
        PlaceRows();
        PlaceFlowing(m_report.FindBand(BandKind::Summary));
        FinishPage(true);
        return std::move(m_layout);
    }

private:
    PageContext Context(bool lastPage = false) const
    {
        PageContext context;
        context.page = static_cast<int>(m_layout.pages.size());
        context.isLastPage = lastPage;
        context.top = m_top;
        context.bottom = m_pageHeight - m_footerReserve;
        return context;
    }

    // Runs the band's event and takes a snapshot of it; false when the band prints nothing now.
    bool Prepare(Band *band, PageContext &context, PlacedBand &placed)
    {
        if (!band)
            return false;
        if (band->beforePrint && !band->beforePrint(*band, context))
            return false;
        if (!band->visible)
            return false;
        placed.kind = band->kind;
        placed.height = band->height;
        for (const auto &source : band->items) {
            if (!source->visible)
                continue;
            auto item = source->Clone();
            item->Resolve();
            const qreal needed = item->NeededHeight(m_measurer);
            if (needed > item->rect.height()) {
                // The band grows by what the item grew, keeping the space designed under it.
                const qreal below = std::max<qreal>(0, band->height - item->rect.bottom());
                item->rect.setHeight(needed);
                placed.height = std::max(placed.height, item->rect.bottom() + below);
            }
            placed.items.push_back(std::move(item));
        }
        for (auto &item : placed.items) {
            if (item->alignToBandBottom)
                item->rect.moveBottom(item->rect.bottom() + placed.height - band->height);
            else if (item->stretchToBandBottom)
                item->rect.setBottom(item->rect.bottom() + placed.height - band->height);
        }
        return true;
    }

    void Put(Band *band, PlacedBand placed, qreal top, bool lastPage = false)
    {
        placed.top = top;
        m_layout.pages.back().bands.push_back(std::move(placed));
        if (band->afterPrint)
            band->afterPrint(*band, Context(lastPage));
    }

    // Page header, title and column header: at the top of the page whatever their height.
    void PlaceAtTop(Band *band)
    {
        PageContext context = Context();
        PlacedBand placed{};
        if (!Prepare(band, context, placed))
            return;
        const qreal height = placed.height;
        Put(band, std::move(placed), m_top);
        m_top += height;
    }

    // A band of the body: on a new page when it does not fit above the page footer (unless the
    // page holds nothing else, where it would never fit).
    void PlaceFlowing(Band *band)
    {
        PageContext context = Context();
        PlacedBand placed{};
        if (!Prepare(band, context, placed))
            return;
        if (m_hasBody && m_top + placed.height > m_pageHeight - m_footerReserve) {
            FinishPage(false);
            StartPage();
        }
        const qreal height = placed.height;
        Put(band, std::move(placed), m_top);
        m_top += height;
        m_hasBody = true;
    }

    void StartPage()
    {
        m_layout.pages.emplace_back();
        m_layout.pages.back().number = static_cast<int>(m_layout.pages.size());
        m_top = 0;
        m_hasBody = false;
        PageContext context = Context();
        if (m_report.onPageStart)
            m_report.onPageStart(context);
        if (context.page > 1 || m_report.pageHeaderOnFirstPage)
            PlaceAtTop(m_report.FindBand(BandKind::PageHeader));
        if (context.page == 1)
            PlaceAtTop(m_report.FindBand(BandKind::Title));
        PlaceAtTop(m_report.FindBand(BandKind::ColumnHeader));
    }

    // The page footer sits on the bottom margin.
    void FinishPage(bool lastPage)
    {
        if (lastPage && !m_report.pageFooterOnLastPage)
            return;
        PageContext context = Context(lastPage);
        PlacedBand placed{};
        if (!Prepare(m_footer, context, placed))
            return;
        const qreal top = m_pageHeight - placed.height;
        Put(m_footer, std::move(placed), top, lastPage);
    }

    // Detail rows while there is data, with the group headers and footers around them: when a
    // group's value changes, the footers of it and of the groups inside it close the old rows and
    // their headers open the new ones.
    void PlaceRows()
    {
        if (!m_report.needData)
            return;
        const std::vector<Band *> headers = m_report.Bands(BandKind::GroupHeader);
        const std::vector<Band *> footers = m_report.Bands(BandKind::GroupFooter);
        const auto footer = [&](size_t level) { return level < footers.size() ? footers[level] : nullptr; };
        Band *detail = m_report.FindBand(BandKind::Detail);
        std::vector<QVariant> values(headers.size());
        bool anyRow = false;
        while (m_report.needData()) {
            size_t changed = headers.size();
            for (size_t level = 0; level < headers.size(); ++level) {
                const QVariant value = headers[level]->groupExpression ? headers[level]->groupExpression() : QVariant();
                if ((!anyRow || value != values[level]) && changed == headers.size())
                    changed = level;
                values[level] = value;
            }
            if (anyRow)
                for (size_t level = headers.size(); level-- > changed;)
                    PlaceFlowing(footer(level));
            for (size_t level = changed; level < headers.size(); ++level)
                PlaceFlowing(headers[level]);
            PlaceFlowing(detail);
            anyRow = true;
        }
        if (anyRow)
            for (size_t level = headers.size(); level-- > 0;)
                PlaceFlowing(footer(level));
    }

    Report &m_report;
    const TextMeasurer &m_measurer;
    const qreal m_pageHeight;
    Band *const m_footer;
    qreal m_footerReserve = 0;
    Layout m_layout;
    qreal m_top = 0;
    bool m_hasBody = false;
};

} // namespace

Layout Report::Lay(const TextMeasurer &measurer)
{
    return Layouter(*this, measurer).Run();
}

} // namespace tolmar::rpt
