/*
 * Turns an index choice and a key range into the parts a view is built from. ResolveOrder settles
 * on one ordering; AddRangeConditions then walks that ordering's fields in step with the lower and
 * upper bounds and appends conditions that carry its letter-case rule. Neither keeps state, and
 * conditions already in the view stay in place.
 */
#include "viewdefinition.h"

#include "sqlconnection.h"

namespace tolmar {

TIndexDef ResolveOrder(const QString &indexName, const QString &indexFieldNames, const QList<TIndexDef> &indexes,
                       const QStringList &primaryOrder)
{
    TIndexDef order;
    if (!indexFieldNames.isEmpty()) {
        order.fields = indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &f : order.fields)
            f = f.trimmed();
        // An index over the same fields lends its collation.
        const QString wanted = order.fields.join(QLatin1Char(';'));
        // The first index whose leading fields match wins: for "A;B" an index over "a;b;c" lends
        // its rule, one over "B;A" does not. Only the letter-case flag is taken, and without a
        // match it stays false.
        for (const TIndexDef &def : indexes) {
            if (def.fields.size() >= order.fields.size()
                && def.fields.mid(0, order.fields.size()).join(QLatin1Char(';')).compare(wanted, Qt::CaseInsensitive) == 0) {
                order.caseInsensitive = def.caseInsensitive;
                break;
            }
        }
        return order;
    }
    if (!indexName.isEmpty()) {
        for (const TIndexDef &def : indexes) {
            if (def.name.compare(indexName, Qt::CaseInsensitive) == 0)
                return def;
        }
        throw EDatabaseError(QStringLiteral("Index '") + indexName + QStringLiteral("' not found"));
    }
    order.fields = primaryOrder;
    return order;
}

void AddRangeConditions(TViewSpec &view, const TIndexDef &order, const QVariantList &from, const QVariantList &to)
{
    for (int i = 0; i < order.fields.size(); ++i) {
        // A field held to one value is an equality: the engine can then seek on the fields after it.
        if (i < from.size() && i < to.size() && from.at(i).isValid() && !from.at(i).isNull() && from.at(i) == to.at(i)) {
            view.conditions << TViewSpec::Condition{order.fields.at(i), TViewSpec::Condition::Equal, from.at(i), order.caseInsensitive};
            continue;
        }
        // Bounds pair with fields by position and either list may be shorter: from {5, 10} and to
        // {5} give Equal 5 on the first field and only AtLeast 10 on the second.
        if (i < from.size())
            view.conditions << TViewSpec::Condition{order.fields.at(i), TViewSpec::Condition::AtLeast, from.at(i), order.caseInsensitive};
        if (i < to.size())
            view.conditions << TViewSpec::Condition{order.fields.at(i), TViewSpec::Condition::AtMost, to.at(i), order.caseInsensitive};
    }
}

} // namespace tolmar
