#pragma once

#include "faceditlogic.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>

class QLineEdit;

namespace tolmar {

class TFAC;

// The document's lines as the print grid shows them, one section per mapped column. It reads the
// grid only: the texts are those the printed document carries.
class PrintGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit PrintGridModel(TFAC &fac, QObject *parent = nullptr);

    void SetColumns(const QList<LineColumn> &columns);
    const QList<LineColumn> &Columns() const { return m_columns; }
    // The grid column shown by a section.
    int GridColumn(int section) const;
    // The grid was rebuilt: rows and texts are read again in one reset.
    void Reload();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TFAC &m_fac;
    QList<LineColumn> m_columns;
    int m_rows = 0;
};

// Draws a line's cells: the description word-wrapped, numbers right-aligned, the rest centred,
// with an end ellipsis where the text does not fit, a separator closing each cell and a line in
// the button colour closing each row. Rows are at least 18 pixels high.
class LineItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit LineItemDelegate(PrintGridModel &model, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int kMinimumRowHeight = 18;

private:
    PrintGridModel &m_model;
};

// "Procurar e substituir texto": the texts to look for and to put in their place. Finding alone
// only beeps; replacing is the editor's.
class FindReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FindReplaceDialog(QWidget *parent = nullptr);

    QString FindText() const;
    QString ReplaceText() const;

    QLineEdit *const findEdit;
    QLineEdit *const replaceEdit;
};

} // namespace tolmar
