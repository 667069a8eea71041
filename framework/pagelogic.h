#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace tolmar {

class TKTConfig;

// The statement a list page builds: "SELECT ... FROM ..." followed by its conditions, each in
// brackets, the first after " WHERE " and the others after " AND ".
struct PageSqlText
{
    QString text;
    int conditions = 0;

    void Clear();
    void AddWhere(const QString &condition);
    // Empty conditions are skipped; an empty order adds no ORDER BY.
    void BuildSelect(const QString &table, const QString &fields, const QStringList &conditions,
                     const QString &order);
};

// The link that opens the current row in its editor: the page's own when set, else the default
// edit link of the object with the row's key.
QString PageEditLink(const QString &overrideLink, const QString &objectName, const QString &key);
// The link that opens the editor on a new record.
QString PageInsertLink(const QString &overrideLink, const QString &objectName);
// A row's key as the page acts on it: none without rows, and "0" is no record either.
QString PageKeyText(bool hasRows, const QVariant &value);
// The title of a list page while a tab is chosen: the caption, a blank and the tab's filter.
QString PageTabTitle(const QString &caption, const QString &filter);
// The filter a tab stands for: nothing for the first tab, else its caption.
QString PageTabFilter(int tabIndex, const QString &tabCaption);

// The sort order and position a list page keeps between showings, under
// "forms\<page>\IndexFieldNames" and "forms\<page>\IndexKey" of the program's store.
struct SavedSortOrder
{
    QString indexFieldNames; // empty: keep the table's order
    QString key;             // empty: stay on the first row
};
QString SortMemoryName(const QString &pageName, const QString &value);
// `hasKeyField` says whether the table has one field named like the whole index (a one-field
// index): only then is the row's key kept; a longer index keeps its names alone.
void SaveSortOrder(TKTConfig &store, const QString &pageName, const QString &indexFieldNames, bool hasKeyField,
                   const QString &key);
// What to restore; a saved "0" or empty text is nothing.
SavedSortOrder ReadSortOrder(const TKTConfig &store, const QString &pageName);

} // namespace tolmar
