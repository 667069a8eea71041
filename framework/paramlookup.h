#pragma once

#include "datasetmodel.h"

#include <QAbstractListModel>
#include <QPointer>

namespace tolmar {

// The choices of a lookup box: first the empty choice (its text and value given by the caller),
// then the records of a data source, each shown by one field and standing for the value of
// another. Records are read as the box's list scrolls, as the grids read them.
class ParamLookupModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The role that carries a choice's value (its key).
    static constexpr int KeyRole = Qt::UserRole + 1;

    ParamLookupModel(TDataSource *source, const QString &displayField, const QString &keyField,
                     const QString &emptyValue, const QString &emptyName, QObject *parent = nullptr);

    // The row of the choice whose value is the key, reading on until it is found; -1 when no
    // record has it. Finding it makes that record the source's current one.
    int RowOfKey(const QString &key);
    QString KeyOfRow(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    TDataSetModel *m_records;
    QPointer<TDataSource> m_source;
    QString m_keyField;
    QString m_emptyValue;
    QString m_emptyName;
};

} // namespace tolmar
