/*
 * Orders two field values as -1, 0 or 1. Nulls are settled first, then pairs of one common plain
 * type by a direct read, then money, mixed numbers, and dates and times; whatever is left is
 * compared as text. The order of these tests matters, since each later one is more general and may
 * convert its operands. Letter case counts only in the text comparisons.
 */
#include "valuecompare.h"

#include "currency.h"
#include "ktnumbers.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace tolmar {

namespace {

bool IsNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

template <typename T>
int Order(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsNumber(const QVariant &v)
{
    // Booleans and money compare as numbers too.
    return IsPlainNumber(v) || v.typeId() == QMetaType::Bool || v.metaType() == QMetaType::fromType<Currency>();
}

long double AsNumber(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toLongDouble();
    // Read as an integer because a double holds whole numbers exactly only up to 2^53:
    // 9007199254740993 would become 9007199254740992 on the way.
    if (v.metaType().id() == QMetaType::LongLong)
        return static_cast<long double>(v.toLongLong());
    return static_cast<long double>(v.toDouble());
}

} // namespace

int CompareFieldValues(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    const bool an = IsNull(a), bn = IsNull(b);
    // Two nulls are equal and a null sorts before any value, so the code below can rely on both
    // sides holding one.
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // Two values of one plain type, read in place: memory tables compare these by the million.
    if (a.typeId() == b.typeId()) {
        switch (a.typeId()) {
        case QMetaType::Int:
            return Order(*static_cast<const int *>(a.constData()), *static_cast<const int *>(b.constData()));
        case QMetaType::LongLong:
            return Order(*static_cast<const qlonglong *>(a.constData()), *static_cast<const qlonglong *>(b.constData()));
        case QMetaType::QString: {
            const int c = static_cast<const QString *>(a.constData())
                              ->compare(*static_cast<const QString *>(b.constData()),
                                        caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        default:
            break;
        }
    }
    if (a.metaType() == QMetaType::fromType<Currency>() && b.metaType() == QMetaType::fromType<Currency>())
        return Order(a.value<Currency>().raw(), b.value<Currency>().raw());
    if (IsNumber(a) && IsNumber(b)) {
        // Int against LongLong stays in 64-bit integers, with no rounding; true against 1 goes on
        // to the line below and gives 0.
        if ((a.metaType().id() == QMetaType::LongLong || a.metaType().id() == QMetaType::Int)
            && (b.metaType().id() == QMetaType::LongLong || b.metaType().id() == QMetaType::Int))
            return Order(a.toLongLong(), b.toLongLong());
        return Order(AsNumber(a), AsNumber(b));
    }
    const int ta = a.metaType().id(), tb = b.metaType().id();
    if (ta == QMetaType::QDate && tb == QMetaType::QDate)
        return Order(a.toDate(), b.toDate());
    if (ta == QMetaType::QDateTime && tb == QMetaType::QDateTime)
        return Order(a.toDateTime(), b.toDateTime());
    // A plain date counts as the first moment of its day, so it equals a date-time at that moment
    // and precedes any later that day.
    if (ta == QMetaType::QDate && tb == QMetaType::QDateTime)
        return Order(a.toDate().startOfDay(), b.toDateTime());
    if (ta == QMetaType::QDateTime && tb == QMetaType::QDate)
        return Order(a.toDateTime(), b.toDate().startOfDay());
    if (ta == QMetaType::QTime && tb == QMetaType::QTime)
        return Order(a.toTime(), b.toTime());
    // Unlike types also end here: the number 10 against the text "9" gives -1, because "1" sorts
    // before "9".
    const int c = a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace tolmar
