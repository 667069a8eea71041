#pragma once

#include "dataset.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>

namespace tolmar {

// What bound controls, grids and editors watch instead of a dataset: a page or an editor can put
// another dataset behind its source (or lose it) and everything bound follows. The source passes
// on its dataset's signals while it is enabled; a disabled source, or one without a dataset, looks
// inactive to everything bound to it.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);
    explicit TDataSource(TDataSet *dataSet, QObject *parent = nullptr);

    void SetDataSet(TDataSet *dataSet);
    TDataSet *DataSet() const { return m_dataSet; }

    // Whether a change typed into a bound control puts the dataset into edit state by itself.
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool autoEdit);

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    // The dataset's state as bound controls see it: inactive without a dataset or when disabled.
    TDataSetState State() const;
    bool Active() const { return State() != TDataSetState::dsInactive; }
    bool IsEditing() const;
    // The field of that name while the source is active; null otherwise or when there is none.
    TField *FindField(const QString &name) const;

    // Makes sure the dataset is being edited, starting an edit when AutoEdit allows it; answers
    // whether it is editing now. Errors of the dataset's hooks pass to the caller.
    bool Edit();

signals:
    void StateChanged();
    // Values shown changed: one field of the current record, or the whole record (nullptr) when
    // it moved, was reloaded, or the records or the dataset behind the source changed.
    void DataChanged(tolmar::TField *field);
    // The current record moved or was reloaded.
    void RecordChanged();
    // The records in view changed, or the source stands for another dataset (or none) now.
    void DataSetChanged();

private:
    void Connect();
    void Disconnect();
    void AnnounceAll();

    QPointer<TDataSet> m_dataSet;
    QList<QMetaObject::Connection> m_connections;
    bool m_autoEdit = true;
    bool m_enabled = true;
};

// Errors raised while a control writes into a dataset or a grid moves it (a hook refusing an
// edit, a required field when posting on leaving the record) cannot travel through Qt's event
// dispatch: call this from the catch block and the current exception goes to the application's
// error handler (EAbort stays silent).
void HandleDataControlError();

} // namespace tolmar
