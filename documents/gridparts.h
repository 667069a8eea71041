#pragma once

#include <QAbstractItemView>

#include <initializer_list>

class QHBoxLayout;
class QTableView;

namespace tolmar {

class TDataSetModel;

// A read-only grid of whole rows over a dataset's model, as the pick-from-a-list dialogs show it.
// With single selection the grid and the dataset's current record follow each other.
void SetUpPickGrid(QTableView *grid, TDataSetModel *model,
                   QAbstractItemView::SelectionMode mode = QAbstractItemView::SingleSelection);

// A row of buttons pushed to the right.
QHBoxLayout *RightAlignedRow(std::initializer_list<QWidget *> widgets);

} // namespace tolmar
