#include "dbtreelogic.h"

#include <QHash>

namespace tolmar {

QList<int> ResolveTreeParents(const QList<TreeRow> &rows)
{
    QHash<QString, int> byKey;
    for (int i = 0; i < rows.size(); ++i) {
        const QString key = rows.at(i).key.toCaseFolded();
        if (!byKey.contains(key))
            byKey.insert(key, i);
    }
    QList<int> parents(rows.size(), -1);
    for (int i = 0; i < rows.size(); ++i)
        parents[i] = byKey.value(rows.at(i).parent.toCaseFolded(), -1);
    // A row on a loop meets itself again walking up its parents; a chain longer than the rows
    // without doing so ends at the root or enters a loop it is not part of.
    QList<int> resolved = parents;
    for (int i = 0; i < rows.size(); ++i) {
        int at = parents.at(i);
        for (int steps = 0; at != -1 && steps < rows.size(); ++steps) {
            if (at == i) {
                resolved[i] = -1;
                break;
            }
            at = parents.at(at);
        }
    }
    return resolved;
}

QString TreeToken(const QString &prefix, const QString &key, const QString &suffix)
{
    return prefix + key + suffix;
}

bool HasTreeToken(const QString &value, const QString &token)
{
    return !token.isEmpty() && value.contains(token);
}

QString AddTreeToken(const QString &value, const QString &token)
{
    return HasTreeToken(value, token) ? value : value + token;
}

QString RemoveTreeToken(const QString &value, const QString &token)
{
    QString result = value;
    if (!token.isEmpty())
        result.remove(token);
    return result;
}

} // namespace tolmar
