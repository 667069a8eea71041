#pragma once

#include "datasetmodel.h"

#include <QWidget>

class QTableView;
class QToolButton;

namespace tolmar {

// A detail table's records as a grid the user edits in place: a value typed into a cell is
// written to its record and stored at once (through the table's own rules), so no half-typed
// row waits for a save that may never come. An editor that saves its details with its record
// keeps the value in the record instead (SetPostAtOnce(false)). A looked-up column writes the
// value given into its key field.
class TEditableDataSetModel : public TDataSetModel
{
    Q_OBJECT
public:
    using TDataSetModel::TDataSetModel;

    void SetPostAtOnce(bool on) { m_postAtOnce = on; }
    // Columns shown but never typed into.
    void SetReadOnlyFields(const QStringList &fieldNames);
    // Whole-number fields holding 1 or 0, shown and edited as a check box.
    void SetCheckFields(const QStringList &fieldNames);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    bool IsCheckColumn(int column) const;

    bool m_postAtOnce = true;
    QStringList m_readOnly; // upper case
    QStringList m_checks;   // upper case
};

// A navigator ("+" new record, "-" delete) over an editable grid of a detail table, as the
// entity editor shows phones and e-mails. A new record is stored at once, empty, for the user to
// fill in its cells.
class TDetailGrid : public QWidget
{
    Q_OBJECT
public:
    TDetailGrid(TDataSet *table, const QStringList &fields, const QStringList &captions, QWidget *parent = nullptr);

    QTableView *Grid() const { return m_grid; }
    TEditableDataSetModel *Model() const { return m_model; }
    QToolButton *AddButton() const { return m_add; }
    QToolButton *DeleteButton() const { return m_delete; }

    void AddRecord();
    void DeleteRecord();

private:
    TDataSet *Table() const;

    TEditableDataSetModel *m_model;
    QTableView *m_grid;
    QToolButton *m_add;
    QToolButton *m_delete;
};

} // namespace tolmar
