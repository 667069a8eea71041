/*
 * Presents a document's lines as a read-only table, draws them, and collects the two texts of a
 * find-and-replace. The model keeps just a column list and a row count; texts and row keys are
 * fetched from the TFAC grid each time the view asks, so Reload has to follow a rebuild of that
 * grid. The delegate asks the model which grid column a section shows and styles the cell by that
 * number, so leaving columns out does not shift wrapping or alignment to the wrong one.
 */
#include "faceditlines.h"

#include "fac.h"
#include "prompter.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// A grid column number, not a section index: when columns are left out the description moves to
// another section but keeps its 4.
constexpr int kDescriptionColumn = 4;
constexpr int kCellMargin = 2;

Qt::Alignment CellAlignment(int gridColumn)
{
    // Columns 8 to 10 are unit price, discount and value in the catalogue. The quantity, column 3,
    // is centred with the rest.
    if (gridColumn >= 8)
        return Qt::AlignRight | Qt::AlignTop;
    return Qt::AlignHCenter | Qt::AlignTop;
}

} // namespace

PrintGridModel::PrintGridModel(TFAC &fac, QObject *parent) : QAbstractTableModel(parent), m_fac(fac) {}

void PrintGridModel::SetColumns(const QList<LineColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

int PrintGridModel::GridColumn(int section) const
{
    // A section outside the list gives 0, which matches no column since the catalogue counts from
    // 1. With columns 3, 4, 8, 9 and 10 shown, section 1 gives 4 and section 2 gives 8.
    return section >= 0 && section < m_columns.size() ? m_columns.at(section).number : 0;
}

void PrintGridModel::Reload()
{
    beginResetModel();
    // The count is kept so that rowCount and the bounds check in data() agree from one reset to
    // the next, even if the grid changes in between.
    m_rows = m_fac.GridRowCount();
    endResetModel();
}

int PrintGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat table has no child rows, so any valid parent must report 0.
    return parent.isValid() ? 0 : m_rows;
}

int PrintGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant PrintGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const int column = GridColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return m_fac.GetGridCell(index.row(), column);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(CellAlignment(column));
    // The key is the same in each section of a row, so the line can be identified from any of its
    // cells.
    case Qt::UserRole:
        return m_fac.GridRowKey(index.row());
    default:
        return {};
    }
}

QVariant PrintGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).name;
    return QAbstractTableModel::headerData(section, orientation, role);
}

LineItemDelegate::LineItemDelegate(PrintGridModel &model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

void LineItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view hands the same painter from cell to cell, so the pen changed here must be put back.
    painter->save();
    const QPalette &palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());

    const QRect text = option.rect.adjusted(kCellMargin, 1, -kCellMargin, -1);
    const QString value = index.data(Qt::DisplayRole).toString();
    const int column = m_model.GridColumn(index.column());
    if (column == kDescriptionColumn) {
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, value);
    } else {
        const QString shown = option.fontMetrics.elidedText(value, Qt::ElideRight, text.width());
        painter->drawText(text, static_cast<int>(CellAlignment(column)), shown);
    }
    // Drawn before the separator, so the corner pixel both lines share takes the separator's
    // colour.
    painter->setPen(palette.button().color());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->setPen(palette.mid().color());
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

QSize LineItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    int height = kMinimumRowHeight;
    if (m_model.GridColumn(index.column()) == kDescriptionColumn) {
        // The same side margins as in paint, so the text wraps here where it will wrap when drawn.
        // The lower bound of 1 keeps a very narrow column from giving a zero or negative width.
        const int width = qMax(1, option.rect.width() - 2 * kCellMargin);
        const QRect needed = option.fontMetrics.boundingRect(QRect(0, 0, width, 100000),
                                                             Qt::AlignLeft | Qt::TextWordWrap,
                                                             index.data(Qt::DisplayRole).toString());
        // The 3 extra pixels cover the one paint leaves above the text, the one below, and one to
        // spare. Text 30 pixels high gives a row of 33; text 14 high gives 17, raised to 18.
        height = qMax(height, needed.height() + 3);
    }
    return {option.rect.width(), height};
}

FindReplaceDialog::FindReplaceDialog(QWidget *parent)
    : QDialog(parent), findEdit(new QLineEdit(this)), replaceEdit(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Procurar e substituir texto"));
    findEdit->setObjectName(QStringLiteral("findEdit"));
    replaceEdit->setObjectName(QStringLiteral("replaceEdit"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Procurar:"), findEdit);
    form->addRow(QStringLiteral("Substituir por:"), replaceEdit);
    auto *find = new QPushButton(QStringLiteral("Procurar"), this);
    auto *replace = new QPushButton(QStringLiteral("Substituir todas"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    replace->setObjectName(QStringLiteral("replaceButton"));
    // Pressing Enter in either field therefore accepts the dialog.
    replace->setDefault(true);
    connect(find, &QPushButton::clicked, this, [] { Beep(); });
    connect(replace, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(find);
    buttons->addWidget(replace);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

QString FindReplaceDialog::FindText() const
{
    // Returned as typed, without trimming, so leading and trailing spaces count in the search.
    return findEdit->text();
}

QString FindReplaceDialog::ReplaceText() const
{
    return replaceEdit->text();
}

} // namespace tolmar
