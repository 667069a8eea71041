#pragma once

#include <QList>
#include <QVariant>

#include <functional>
#include <vector>

namespace tolmar {

// A record of the view as a store hands it over: the identity that finds it again (a row id)
// and its stored field values in the store's own forms.
struct TStoreRow
{
    qint64 id = 0;
    QVariantList values;
};

// Which records of the view a store reads; every answer comes in view order.
struct TRowRequest
{
    enum Kind {
        First,   // the first `limit` records
        Last,    // the last `limit` records
        After,   // the `limit` records that follow `anchor` (which need not exist any more)
        From,    // `anchor` itself when it is still in its place, and the records that follow it
        Before,  // the `limit` records that precede `anchor`
        AtLeast, // from the first record whose leading order fields are at least `keyValues`
        Offset   // from the record `offset` records after the first
    };
    Kind kind = First;
    int limit = 1;
    TStoreRow anchor;
    QVariantList keyValues;
    int offset = 0;
};

// A contiguous run of a view's records around a cursor, read from a store by key a page at a
// time: the first or last records, those around a known one, those after or before the run's
// ends as the cursor moves. It knows whether it touches the view's start and end, and learns its
// distance from the start only when a position is asked for.
class TRecordWindow
{
public:
    using Reader = std::function<QList<TStoreRow>(const TRowRequest &)>;
    using Counter = std::function<int(const TStoreRow &)>; // records of the view before one

    TRecordWindow(Reader reader, Counter countBefore);

    void Clear();
    void LoadFirst();
    void LoadLast();
    // The records around the anchor; the anchor becomes current when it exists, else the record
    // that takes its place in the order (the next one, or the one before at the end).
    void LoadAround(const TStoreRow &anchor, bool exists);
    // Holds only this record, as read from the store: what lies around it is read by key when
    // the cursor moves there. Nothing is read here.
    void Hold(const TStoreRow &row);
    // The records around a position counted from the view's start; false when the view is
    // shorter (the window is then left as it was).
    bool LoadAt(int position);
    // Makes the record current when the window holds it (its values are taken as given).
    bool Place(const TStoreRow &row);
    bool StepForward();
    bool StepBack();
    void ToFirstHeld() { m_cur = m_rows.empty() ? -1 : 0; }
    void ToLastHeld() { m_cur = static_cast<int>(m_rows.size()) - 1; }

    bool IsEmpty() const { return m_rows.empty(); }
    bool AtStart() const { return m_atStart; }
    bool AtEnd() const { return m_atEnd; }
    // The whole view is held: its count is known.
    bool Complete() const { return m_atStart && m_atEnd; }
    int Size() const { return static_cast<int>(m_rows.size()); }
    const TStoreRow *Current() const;
    void ReplaceCurrent(const TStoreRow &row);
    // The current record's position in the view (-1 when none); may ask the store for a count.
    int Position() const;
    // The held record at a position of the view, or null.
    const TStoreRow *AtPosition(int position) const;

private:
    void Set(std::vector<TStoreRow> rows, int current, bool atStart, bool atEnd, int offset);

    Reader m_read;
    Counter m_countBefore;
    std::vector<TStoreRow> m_rows;
    int m_cur = -1;
    bool m_atStart = true;
    bool m_atEnd = true;
    mutable int m_offset = 0; // the position of the first held record; -1 until asked
};

} // namespace tolmar
