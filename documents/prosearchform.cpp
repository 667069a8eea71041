/*
 * Shows the product table in a pick grid and hands back the SERIE of the current record. The
 * constructor wires the closed table to the grid through the model, and the first show opens it. A
 * choice goes through SelectClick, which stores the key before accepting. A cancel leaves the
 * result empty, because each fresh show clears it.
 */
#include "prosearchform.h"

#include "datasetmodel.h"
#include "globals.h"
#include "gridparts.h"
#include "parenteditrecord.h"
#include "sqltable.h"

#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace tolmar {

TProSearchForm::TProSearchForm(SqlConnection &db, QWidget *parent)
    : QDialog(parent)
    , m_products(std::make_unique<TSqlTable>(db, QStringLiteral("PRO")))
    , m_model(new TDataSetModel(this))
    , m_grid(new QTableView(this))
    , m_select(new QPushButton(QStringLiteral("Seleccionar"), this))
{
    setWindowTitle(QStringLiteral("PROCURAR PRODUTOS"));
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_select->setObjectName(QStringLiteral("SelectButton"));
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));

    m_model->SetDataSet(m_products.get());
    m_model->SetColumns({QStringLiteral("SERIE"), QStringLiteral("NOME")},
                        {QStringLiteral("Serie"), QStringLiteral("Nome")});
    SetUpPickGrid(m_grid, m_model);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(RightAlignedRow({m_select, cancel}));
    resize(520, 400);

    connect(m_select, &QPushButton::clicked, this, [this] { RunGuarded([this] { SelectClick(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TProSearchForm::~TProSearchForm()
{
    // The model is a child of the dialog and is destroyed after the members, so it must drop the
    // table before m_products frees it.
    m_model->SetDataSet(nullptr);
}

void TProSearchForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example on restoring a minimized window,
    // and must not wipe the result.
    if (event->spontaneous())
        return;
    m_result.clear();
    RunGuarded([this] {
        BeginBusy();
        try {
            if (!m_products->Active())
                m_products->Open();
        } catch (...) {
            // The busy state has to end on the failure path too, before RunGuarded receives the
            // exception.
            EndBusy();
            throw;
        }
        EndBusy();
    });
}

void TProSearchForm::SelectClick()
{
    if (!m_products->Active() || m_products->IsEmpty())
        return;
    m_result = m_products->FieldByName(QStringLiteral("SERIE"))->AsString();
    accept();
}

} // namespace tolmar
