/*
 * Edits a detail table's records in place in a grid. The view asks flags() whether a cell may
 * change, data() what its editor starts from, and setData() to bring the value back: that moves
 * the dataset to the row, puts the record in edit state, writes the field and, unless posting at
 * once is off, posts it. TDetailGrid sets two buttons over the grid which append to and delete
 * from the same dataset, so cells and buttons both work on its current record.
 */
#include "detailgrid.h"

#include "fieldtext.h"
#include "parenteditrecord.h"
#include "prompter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolmar {

// The names are kept in upper case because flags() compares in upper case; a caller may write them
// in any case. Each call replaces the earlier list.
void TEditableDataSetModel::SetReadOnlyFields(const QStringList &fieldNames)
{
    m_readOnly.clear();
    for (const QString &name : fieldNames)
        m_readOnly << name.toUpper();
}

void TEditableDataSetModel::SetCheckFields(const QStringList &fieldNames)
{
    m_checks.clear();
    for (const QString &name : fieldNames)
        m_checks << name.toUpper();
}

bool TEditableDataSetModel::IsCheckColumn(int column) const
{
    // A column outside the list yields an empty name from value() instead of an out-of-range
    // access.
    return !m_checks.isEmpty() && m_checks.contains(ColumnFieldNames().value(column).toUpper());
}

QVariant TEditableDataSetModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid() && IsCheckColumn(index.column())) {
        // Exactly 1 shows as ticked; a null converts to 0 and so shows unticked, as does a 2.
        if (role == Qt::CheckStateRole)
            return Value(index.row(), ColumnFieldNames().value(index.column())).toInt() == 1 ? Qt::Checked : Qt::Unchecked;
        // Without text for these roles the cell shows the box alone, not a 1 or 0 beside it.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QVariant();
    }
    // Money is typed as it is shown ("12,50"), so the editor starts from the shown text.
    if (role == Qt::EditRole && index.isValid()) {
        if (const TField *field = ColumnField(index.column()); field && IsMoneyFieldType(field->DataType())) {
            const QVariant value = TDataSetModel::data(index, role);
            return value.isNull() ? QVariant(QString()) : QVariant(FieldValueText(field->DataType(), value));
        }
    }
    return TDataSetModel::data(index, role);
}

Qt::ItemFlags TEditableDataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = TDataSetModel::flags(index);
    const TField *field = ColumnField(index.column());
    // The read-only test comes before the check-box one, so a column in both lists cannot be
    // ticked.
    if (!field || m_readOnly.contains(field->FieldName().toUpper()))
        return flags;
    if (IsCheckColumn(index.column()))
        return flags | Qt::ItemIsUserCheckable;
    // setData() has one value to write, so a looked-up column is opened for editing only when a
    // single key field stands behind it.
    if (field->FieldKind() == TFieldKind::Data || field->Def().keyFields.size() == 1)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TEditableDataSetModel::setData(const QModelIndex &index, const QVariant &given, int role)
{
    QVariant value = given;
    if (role == Qt::CheckStateRole && IsCheckColumn(index.column())) {
        // Qt::Checked is 2, so the state is turned into the stored 1 or 0; from here the tick is
        // handled like a typed value.
        value = given.toInt() == Qt::Checked ? 1 : 0;
        role = Qt::EditRole;
    }
    // The move to the row is tested last, so a refused role or cell leaves the current record
    // where it was.
    if (role != Qt::EditRole || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))
        || !MoveDataSetToRow(index.row()))
        return false;
    TField *field = ColumnField(index.column());
    TDataSet *ds = DataSet();
    if (!field || !ds)
        return false;
    // A refused value (a hook, a type) goes to the error handler; the record stays as stored.
    bool stored = false;
    RunGuarded([&] {
        try {
            // With posting at once off, the record may still be in edit from another cell; this
            // value then joins that edit.
            if (!IsEditing(*ds))
                ds->Edit();
            TField *written = field->FieldKind() == TFieldKind::Data
                                  ? field
                                  : ds->FieldByName(field->Def().keyFields.value(0));
            // Blank text is stored as null. The test trims, but the value does not: " ab " keeps
            // its spaces, and an unticked 0 reads as "0", not as blank.
            written->SetValue(value.toString().trimmed().isEmpty() ? QVariant() : value);
            if (m_postAtOnce)
                ds->Post();
            stored = true;
        } catch (...) {
            // The cancel drops the whole pending edit, then the error is thrown on for RunGuarded,
            // with stored still false.
            if (IsEditing(*ds))
                ds->Cancel();
            throw;
        }
    });
    return stored;
}

TDetailGrid::TDetailGrid(TDataSet *table, const QStringList &fields, const QStringList &captions, QWidget *parent)
    : QWidget(parent)
    , m_model(new TEditableDataSetModel(this))
    , m_grid(new QTableView(this))
    , m_add(new QToolButton(this))
    , m_delete(new QToolButton(this))
{
    m_model->SetDataSet(table);
    m_model->SetColumns(fields, captions);
    m_grid->setModel(m_model);
    SyncViewWithDataSet(m_grid, m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);

    m_add->setText(QStringLiteral("+"));
    m_add->setToolTip(QStringLiteral("Inserir"));
    m_delete->setText(QStringLiteral("-"));
    m_delete->setToolTip(QStringLiteral("Apagar"));
    auto *navigator = new QHBoxLayout;
    navigator->setContentsMargins(0, 0, 0, 0);
    navigator->addWidget(m_add);
    navigator->addWidget(m_delete);
    navigator->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(navigator);
    layout->addWidget(m_grid, 1);

    // Exceptions must not leave a slot called by Qt, so the guard sits here; a direct caller of
    // AddRecord() or DeleteRecord() gets them itself.
    connect(m_add, &QToolButton::clicked, this, [this] { RunGuarded([this] { AddRecord(); }); });
    connect(m_delete, &QToolButton::clicked, this, [this] { RunGuarded([this] { DeleteRecord(); }); });
}

TDataSet *TDetailGrid::Table() const
{
    TDataSet *ds = m_model->DataSet();
    return ds && ds->Active() ? ds : nullptr;
}

void TDetailGrid::AddRecord()
{
    TDataSet *ds = Table();
    if (!ds)
        return;
    ds->Append();
    ds->Post();
    // The cursor goes to the new row in the column the user was in, or in the first one when no
    // cell was current.
    const int column = m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : 0;
    if (m_model->CurrentRow() >= 0)
        m_grid->setCurrentIndex(m_model->index(m_model->CurrentRow(), column));
}

void TDetailGrid::DeleteRecord()
{
    TDataSet *ds = Table();
    if (!ds || ds->IsEmpty())
        return;
    if (AskYesNo(QStringLiteral("Apagar o registo?")))
        ds->Delete();
}

} // namespace tolmar
