/*
 * Holds a run of neighbouring records in m_rows with the cursor m_cur, and asks the reader for
 * more when a step leaves the run. Loads replace the run through Set, while steps extend it and
 * trim the far end once it passes kWindowLimit. A read that returns fewer records than its limit
 * marks that edge as the view's own start or end. The offset of the first held record stays -1
 * until a position is asked for or the start is reached.
 */
#include "recordwindow.h"

namespace tolmar {

namespace {

// Records read at a time as the cursor moves, and on each side of a record it lands on.
constexpr int kPage = 64;
constexpr int kHalf = 16;
// Landing on the first or last record reads that record alone: most datasets that open or follow
// a master are never scrolled (lists read their own rows), and one that is reads pages from there.
constexpr int kLanding = 1;
// A long scroll drops what it left far behind.
constexpr size_t kWindowLimit = 1024;

std::vector<TStoreRow> ToVector(QList<TStoreRow> rows)
{
    return std::vector<TStoreRow>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

TRowRequest Request(TRowRequest::Kind kind, int limit)
{
    TRowRequest request;
    request.kind = kind;
    request.limit = limit;
    return request;
}

} // namespace

TRecordWindow::TRecordWindow(Reader reader, Counter countBefore)
    : m_read(std::move(reader))
    , m_countBefore(std::move(countBefore))
{
}

void TRecordWindow::Set(std::vector<TStoreRow> rows, int current, bool atStart, bool atEnd, int offset)
{
    m_rows = std::move(rows);
    // The cursor is -1 for an empty run and is otherwise clamped into it.
    m_cur = m_rows.empty() ? -1 : qBound(0, current, static_cast<int>(m_rows.size()) - 1);
    m_atStart = atStart;
    m_atEnd = atEnd;
    // A run that touches the start has offset 0 whatever the caller passed, which saves a count.
    m_offset = atStart ? 0 : offset;
}

void TRecordWindow::Clear()
{
    Set({}, -1, true, true, 0);
}

void TRecordWindow::LoadFirst()
{
    auto rows = ToVector(m_read(Request(TRowRequest::First, kLanding)));
    // A full read proves nothing about what follows: a view of one record still has atEnd false
    // until StepForward reads an empty page.
    const bool atEnd = static_cast<int>(rows.size()) < kLanding;
    Set(std::move(rows), 0, true, atEnd, 0);
}

void TRecordWindow::LoadLast()
{
    auto rows = ToVector(m_read(Request(TRowRequest::Last, kLanding)));
    const int count = static_cast<int>(rows.size());
    Set(std::move(rows), count - 1, count < kLanding, true, -1);
}

void TRecordWindow::LoadAround(const TStoreRow &anchor, bool exists)
{
    TRowRequest request = Request(TRowRequest::Before, kHalf);
    request.anchor = anchor;
    auto rows = ToVector(m_read(request));
    request.kind = TRowRequest::After;
    const QList<TStoreRow> after = m_read(request);
    const int before = static_cast<int>(rows.size());
    if (exists)
        rows.push_back(anchor);
    rows.insert(rows.end(), after.begin(), after.end());
    // With 5 records before, index 5 is the anchor or, if it is gone, the next record. With
    // nothing after a missing anchor the cursor falls back to index 4.
    const int current = exists || !after.isEmpty() ? before : before - 1;
    Set(std::move(rows), current, before < kHalf, after.size() < kHalf, -1);
}

void TRecordWindow::Hold(const TStoreRow &row)
{
    // Both edges are left open, so a step either way goes to the reader.
    Set({row}, 0, false, false, -1);
}

bool TRecordWindow::LoadAt(int position)
{
    TRowRequest request = Request(TRowRequest::Offset, kPage);
    // Position 100 reads from 84 and lands at index 16; position 5 reads from 0 and lands at index
    // 5.
    request.offset = qMax(0, position - kHalf);
    auto rows = ToVector(m_read(request));
    const int at = position - request.offset;
    // Covers a negative position too; the window has not been touched yet.
    if (at < 0 || at >= static_cast<int>(rows.size()))
        return false;
    const bool atEnd = static_cast<int>(rows.size()) < kPage;
    Set(std::move(rows), at, request.offset == 0, atEnd, request.offset);
    return true;
}

bool TRecordWindow::Place(const TStoreRow &row)
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == row.id) {
            // The record keeps its index in the run even when its values have changed.
            m_rows[i] = row;
            m_cur = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool TRecordWindow::StepForward()
{
    if (m_cur < 0)
        return false;
    if (m_cur + 1 >= static_cast<int>(m_rows.size())) {
        if (m_atEnd)
            return false;
        TRowRequest request = Request(TRowRequest::After, kPage);
        request.anchor = m_rows.back();
        const QList<TStoreRow> more = m_read(request);
        // Set before the empty check, so a further step at the end does not read again.
        m_atEnd = more.size() < kPage;
        if (more.isEmpty())
            return false;
        m_rows.insert(m_rows.end(), more.begin(), more.end());
        if (m_rows.size() > kWindowLimit) {
            // From 1000 held records a page of 64 makes 1064: 40 are dropped, the cursor goes from
            // 999 to 959, and a known offset grows by 40. The cursor stood on the last old record,
            // so it is not among those dropped.
            const int drop = static_cast<int>(m_rows.size() - kWindowLimit);
            m_rows.erase(m_rows.begin(), m_rows.begin() + drop);
            m_cur -= drop;
            m_atStart = false;
            if (m_offset >= 0)
                m_offset += drop;
        }
    }
    ++m_cur;
    return true;
}

bool TRecordWindow::StepBack()
{
    if (m_cur < 0)
        return false;
    if (m_cur == 0) {
        if (m_atStart)
            return false;
        TRowRequest request = Request(TRowRequest::Before, kPage);
        request.anchor = m_rows.front();
        const QList<TStoreRow> more = m_read(request);
        const int got = static_cast<int>(more.size());
        // An offset of 70 becomes 6 after a full page. A short page has reached the start, so the
        // offset is then 0 even if it was unknown.
        if (m_offset >= 0)
            m_offset -= got;
        if (got < kPage) {
            m_atStart = true;
            m_offset = 0;
        }
        if (more.isEmpty())
            return false;
        m_rows.insert(m_rows.begin(), more.begin(), more.end());
        m_cur += got;
        if (m_rows.size() > kWindowLimit) {
            // Cuts the far end only, so the offset stands; clearing m_atEnd makes StepForward read
            // those records again.
            m_rows.resize(kWindowLimit);
            m_atEnd = false;
        }
    }
    --m_cur;
    return true;
}

const TStoreRow *TRecordWindow::Current() const
{
    // The pointer leads into m_rows and is good only until the next load or step changes the run.
    return m_cur >= 0 && m_cur < static_cast<int>(m_rows.size()) ? &m_rows[static_cast<size_t>(m_cur)] : nullptr;
}

void TRecordWindow::ReplaceCurrent(const TStoreRow &row)
{
    if (m_cur >= 0 && m_cur < static_cast<int>(m_rows.size()))
        m_rows[static_cast<size_t>(m_cur)] = row;
}

int TRecordWindow::Position() const
{
    if (m_cur < 0)
        return -1;
    // Counted once and then kept up to date by the steps. With 200 records before the first held
    // one and the cursor at 3, the position is 203.
    if (m_offset < 0)
        m_offset = m_countBefore(m_rows.front());
    return m_offset + m_cur;
}

const TStoreRow *TRecordWindow::AtPosition(int position) const
{
    if (m_rows.empty() || position < 0)
        return nullptr;
    if (m_offset < 0)
        m_offset = m_countBefore(m_rows.front());
    // Looks only among the held records; LoadAt is the call that reads others.
    const int at = position - m_offset;
    return at >= 0 && at < static_cast<int>(m_rows.size()) ? &m_rows[static_cast<size_t>(at)] : nullptr;
}

} // namespace tolmar
