/*
 * Formats a list's columns by field type through item delegates and leaves the query's own data as
 * it is. Each field name of the result is looked up among the given types: a match gets the
 * delegate that all columns of that type in the grid share, another column gets none.
 */
#include "typedcolumns.h"

#include "fieldtext.h"
#include "pagequery.h"

#include <QStyledItemDelegate>
#include <QTableView>

namespace tolmar {

namespace {

class FieldTypeDelegate : public QStyledItemDelegate
{
public:
    FieldTypeDelegate(TFieldType type, QObject *parent) : QStyledItemDelegate(parent), m_type(type) {}

    QString displayText(const QVariant &value, const QLocale &) const override
    {
        return FieldValueText(m_type, value);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // From the stored value, not from the query's plain text of it.
        option->text = FieldValueText(m_type, index.data(Qt::EditRole));
        if (IsMoneyFieldType(m_type))
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }

private:
    TFieldType m_type;
};

// One delegate per type and grid, made the first time it is needed.
QStyledItemDelegate *DelegateOf(QTableView *grid, TFieldType type)
{
    // The type's number is part of the object name, so a repeated call finds the delegate among
    // the grid's children instead of adding another one.
    const QString name = QStringLiteral("TypedColumn%1").arg(static_cast<int>(type));
    if (auto *existing = grid->findChild<QStyledItemDelegate *>(name, Qt::FindDirectChildrenOnly))
        return existing;
    auto *delegate = new FieldTypeDelegate(type, grid);
    delegate->setObjectName(name);
    return delegate;
}

} // namespace

void ShowTypedColumns(QTableView *grid, const TPageQuery &query, const QHash<QString, TFieldType> &types)
{
    const QStringList fields = query.FieldNames();
    for (int column = 0; column < fields.size(); ++column) {
        // Only the query's name is upper-cased here, so the keys of types must be in upper case.
        const auto type = types.constFind(fields.at(column).toUpper());
        // A null delegate also removes the one an earlier result left on this column.
        grid->setItemDelegateForColumn(column, type == types.constEnd() ? nullptr : DelegateOf(grid, *type));
    }
}

} // namespace tolmar
