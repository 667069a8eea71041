/*
 * Sets up the read-only grid and the button row that pick dialogs are built from.
 */
#include "gridparts.h"

#include "datasetmodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>

namespace tolmar {

void SetUpPickGrid(QTableView *grid, TDataSetModel *model, QAbstractItemView::SelectionMode mode)
{
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(mode);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    // Linked last, because setModel gives the view a new selection model. In other modes several
    // rows may be selected, so no link is made.
    if (mode == QAbstractItemView::SingleSelection)
        SyncViewWithDataSet(grid, model);
}

QHBoxLayout *RightAlignedRow(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    return row;
}

} // namespace tolmar
