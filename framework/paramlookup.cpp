/*
 * Puts one fixed choice in front of the rows of an inner TDataSetModel and presents both as a
 * single list. Row 0 is answered from the stored empty name and value, and row n from record row n
 * - 1. Change signals of the inner model are passed on with the same shift, and fetching is handed
 * down to it, so both models must stay in step.
 */
#include "paramlookup.h"

namespace tolmar {

ParamLookupModel::ParamLookupModel(TDataSource *source, const QString &displayField, const QString &keyField,
                                   const QString &emptyValue, const QString &emptyName, QObject *parent)
    : QAbstractListModel(parent)
    , m_records(new TDataSetModel(source, this))
    , m_source(source)
    , m_keyField(keyField)
    , m_emptyValue(emptyValue)
    , m_emptyName(emptyName)
{
    // The order matters: data() reads column 0 for the shown text and column 1 for the key.
    m_records->SetColumns({displayField, keyField});
    // The records follow the empty choice: every row of theirs is one lower here.
    connect(m_records, &QAbstractItemModel::modelAboutToBeReset, this, &ParamLookupModel::beginResetModel);
    connect(m_records, &QAbstractItemModel::modelReset, this, &ParamLookupModel::endResetModel);
    // Records 0 to 9 arriving are announced as rows 1 to 10. The parent is empty because the list
    // is flat.
    connect(m_records, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first + 1, last + 1); });
    connect(m_records, &QAbstractItemModel::rowsInserted, this, &ParamLookupModel::endInsertRows);
    connect(m_records, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        emit dataChanged(index(from.row() + 1), index(to.row() + 1));
    });
}

int ParamLookupModel::RowOfKey(const QString &key)
{
    // The empty value is tested first, so a record with that same key is not returned from here.
    if (key == m_emptyValue)
        return 0;
    for (int row = 1; row < rowCount(); ++row) {
        if (KeyOfRow(row) == key)
            return row;
    }
    // The rows read so far did not hold the key, so the dataset itself is asked. A source that is
    // gone or closed, or a missing key field, counts as not found.
    TDataSet *ds = m_source ? m_source->DataSet() : nullptr;
    if (!ds || !m_source->Active() || !ds->FindField(m_keyField) || !ds->Locate(m_keyField, key))
        return -1;
    // Locate has moved the dataset, and the inner model tells which of its rows that is; record
    // row 4 becomes row 5 here.
    const int row = m_records->CurrentRow();
    return row < 0 ? -1 : row + 1;
}

QString ParamLookupModel::KeyOfRow(int row) const
{
    return data(index(row), KeyRole).toString();
}

int ParamLookupModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_records->rowCount() + 1;
}

QVariant ParamLookupModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const bool empty = index.row() == 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return empty ? QVariant(m_emptyName) : m_records->data(m_records->index(index.row() - 1, 0), Qt::DisplayRole);
    case KeyRole:
        return empty ? QVariant(m_emptyValue) : m_records->data(m_records->index(index.row() - 1, 1), Qt::EditRole);
    default:
        return {};
    }
}

bool ParamLookupModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_records->canFetchMore({});
}

void ParamLookupModel::fetchMore(const QModelIndex &parent)
{
    // The new rows are announced through the connections made in the constructor, so nothing is
    // inserted here.
    if (!parent.isValid())
        m_records->fetchMore({});
}

} // namespace tolmar
