/*
 * Builds the texts a list page works with: its SELECT, its edit and insert links, row keys, tab
 * titles and the store names of its sort order. Text is joined as given, so callers pass finished
 * SQL and link parts. Saving and reading the sort order both go through SortMemoryName, which
 * keeps them on the same entries.
 */
#include "pagelogic.h"

#include "ktconfig.h"

namespace tolmar {

void PageSqlText::Clear()
{
    text.clear();
    conditions = 0;
}

// The counter chooses the joining word, so conditions have to be added through here. The brackets
// keep an OR inside its own condition: "a=1 OR b=2" and "c=3" give WHERE (a=1 OR b=2) AND (c=3).
void PageSqlText::AddWhere(const QString &condition)
{
    text += conditions == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
    text += QLatin1Char('(') + condition + QLatin1Char(')');
    ++conditions;
}

void PageSqlText::BuildSelect(const QString &table, const QString &fields, const QStringList &conditionList,
                              const QString &order)
{
    // Resets the counter as well as the text, so a reused object starts again with WHERE.
    Clear();
    text = QStringLiteral("SELECT ") + fields + QStringLiteral(" FROM ") + table;
    for (const QString &condition : conditionList) {
        if (!condition.isEmpty())
            AddWhere(condition);
    }
    if (!order.isEmpty())
        text += QStringLiteral(" ORDER BY ") + order;
}

QString PageEditLink(const QString &overrideLink, const QString &objectName, const QString &key)
{
    if (!overrideLink.isEmpty())
        return overrideLink;
    return QStringLiteral("!=edit,obj=") + objectName + QStringLiteral(",id=") + key;
}

QString PageInsertLink(const QString &overrideLink, const QString &objectName)
{
    // The id -1 stands for a new record: object X gives "!=edit,obj=X,id=-1", unless the override
    // replaces the whole link.
    return PageEditLink(overrideLink, objectName, QStringLiteral("-1"));
}

QString PageKeyText(bool hasRows, const QVariant &value)
{
    if (!hasRows)
        return QString();
    const QString text = value.toString();
    // The comparison is on the text, so a number 0 and a string "0" both become empty; a null
    // value already gives empty text.
    return text == QLatin1String("0") ? QString() : text;
}

QString PageTabTitle(const QString &caption, const QString &filter)
{
    return caption + QLatin1Char(' ') + filter;
}

QString PageTabFilter(int tabIndex, const QString &tabCaption)
{
    return tabIndex == 0 ? QString() : tabCaption;
}

QString SortMemoryName(const QString &pageName, const QString &value)
{
    return QStringLiteral("forms\\") + pageName + QLatin1Char('\\') + value;
}

void SaveSortOrder(TKTConfig &store, const QString &pageName, const QString &indexFieldNames, bool hasKeyField,
                   const QString &key)
{
    store.WriteString(SortMemoryName(pageName, QStringLiteral("IndexFieldNames")), indexFieldNames);
    if (hasKeyField)
        store.WriteString(SortMemoryName(pageName, QStringLiteral("IndexKey")), key);
}

namespace {
// Turns a stored "0" into empty text, so callers need to test for empty only.
QString Restorable(const QString &text)
{
    return text == QLatin1String("0") ? QString() : text;
}
} // namespace

SavedSortOrder ReadSortOrder(const TKTConfig &store, const QString &pageName)
{
    return {Restorable(store.ReadString(SortMemoryName(pageName, QStringLiteral("IndexFieldNames")))),
            Restorable(store.ReadString(SortMemoryName(pageName, QStringLiteral("IndexKey"))))};
}

} // namespace tolmar
