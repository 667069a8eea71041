/*
 * Lets the user pick lines from another document and copies them into TD's current one. Showing
 * the dialog opens a list of candidate documents, filtered by the current document's currency,
 * client and key, and a second table follows the chosen document with its lines. The selection in
 * the line grid is the set of marks; COPIAR turns it into line keys, asks for confirmation and
 * hands them to CopyMarkedLines. The handlers that touch data run through RunGuarded, so an
 * exception thrown there does not reach Qt's event loop.
 */
#include "faccopylines.h"

#include "datasetmodel.h"
#include "empresa.h"
#include "fac.h"
#include "gridparts.h"
#include "linecopy.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqltable.h"
#include "td.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace tolmar {

TFACCopyLinesForm::TFACCopyLinesForm(TD &td, TFAC &fac, QWidget *parent)
    : QDialog(parent)
    , m_td(td)
    , m_fac(fac)
    , m_documents(std::make_unique<TSqlTable>(td.Company().Database(), QStringLiteral("FAC")))
    , m_lines(std::make_unique<TSqlTable>(td.Company().Database(), QStringLiteral("faclines")))
    , m_documentModel(new TDataSetModel(this))
    , m_lineModel(new TDataSetModel(this))
    , m_documentGrid(new QTableView(this))
    , m_lineGrid(new QTableView(this))
    , m_copy(new QPushButton(QStringLiteral("COPIAR"), this))
    , m_markAll(new QPushButton(QStringLiteral("Marcar todas"), this))
    , m_unmarkAll(new QPushButton(QStringLiteral("Desmarcar todas"), this))
{
    setWindowTitle(QStringLiteral("Copiar linhas de descrição"));
    m_documentGrid->setObjectName(QStringLiteral("DocumentGrid"));
    m_lineGrid->setObjectName(QStringLiteral("LineGrid"));
    m_copy->setObjectName(QStringLiteral("CopyButton"));
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    // QDialog makes its push buttons auto-default, so Enter pressed in a grid could trigger one of
    // them; turning this off leaves copying to a deliberate click.
    for (QPushButton *button : {m_copy, m_markAll, m_unmarkAll, cancel})
        button->setAutoDefault(false);

    // Ties the lines to the current document row: with the row whose Serie is 42 current, m_lines
    // holds the lines whose Parent is 42.
    m_lines->SetMasterSource(m_documents.get(), {QStringLiteral("Serie")}, {QStringLiteral("Parent")});
    m_documentModel->SetDataSet(m_documents.get());
    m_documentModel->SetColumns({QStringLiteral("Serie"), QStringLiteral("ANULADA"), QStringLiteral("Tipo"),
                                 QStringLiteral("Numero"), QStringLiteral("SUFIXO"), QStringLiteral("Data"),
                                 QStringLiteral("Total"), QStringLiteral("Moeda")},
                                {QStringLiteral("Serie"), QStringLiteral("Anul?"), QStringLiteral("Tipo"),
                                 QStringLiteral("Numero"), QStringLiteral("Sufixo"), QStringLiteral("Data"),
                                 QStringLiteral("Total"), QStringLiteral("Moeda")});
    m_lineModel->SetDataSet(m_lines.get());
    m_lineModel->SetColumns({QStringLiteral("Parent"), QStringLiteral("Serie"), QStringLiteral("Descricao"),
                             QStringLiteral("Valor")});
    SetUpPickGrid(m_documentGrid, m_documentModel);
    // Lines are marked with Ctrl-click (and Shift for a run of them).
    SetUpPickGrid(m_lineGrid, m_lineModel, QAbstractItemView::ExtendedSelection);

    auto *marks = new QHBoxLayout;
    marks->addWidget(new QLabel(QStringLiteral("Marque as linhas a copiar (Ctrl+clique)"), this));
    marks->addStretch(1);
    marks->addWidget(m_markAll);
    marks->addWidget(m_unmarkAll);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_documentGrid, 1);
    layout->addLayout(marks);
    layout->addWidget(m_lineGrid, 1);
    layout->addLayout(RightAlignedRow({m_copy, cancel}));
    resize(720, 520);

    connect(m_copy, &QPushButton::clicked, this, [this] { RunGuarded([this] { CopyClick(); }); });
    connect(m_markAll, &QPushButton::clicked, this, [this] { RunGuarded([this] { MarkAll(); }); });
    connect(m_unmarkAll, &QPushButton::clicked, m_lineGrid, &QTableView::clearSelection);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The models are children of the dialog and outlive the tables, which go with the members before
// QObject deletes its children. Detaching them first keeps the models from holding a dead data
// set.
TFACCopyLinesForm::~TFACCopyLinesForm()
{
    m_lineModel->SetDataSet(nullptr);
    m_documentModel->SetDataSet(nullptr);
}

// Spontaneous show events come from the window system, for example on restoring a minimised
// window. Skipping them keeps the user's place and marks, which a reload would lose.
void TFACCopyLinesForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded([this] { OpenDocuments(); });
}

void TFACCopyLinesForm::OpenDocuments()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const TSqlTable &doc = m_td.FACTable();
        const FacFilter filter = CopySourceFilter(doc.FieldByName(QStringLiteral("Moeda"))->AsString(),
                                                  doc.FieldByName(QStringLiteral("Entidade"))->AsLargeInt(),
                                                  doc.FieldByName(QStringLiteral("Serie"))->AsLargeInt());
        // The table is closed before its filter changes, and the master is opened before the lines
        // that depend on it.
        m_documents->Close();
        m_documents->SetFilter(filter.where, filter.params);
        m_documents->Open();
        m_lines->Open();
        m_documents->Last();
    } catch (...) {
        // Override cursors stack, so each set needs one restore, on the failure path too, or the
        // wait cursor would stay.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TFACCopyLinesForm::MarkAll()
{
    // The model loads rows in batches and selectAll reaches only the loaded ones, so the rest is
    // fetched first.
    while (m_lineModel->canFetchMore({}))
        m_lineModel->fetchMore({});
    m_lineGrid->selectAll();
}

void TFACCopyLinesForm::CopyClick()
{
    if (!m_documents->Active() || m_documents->IsEmpty())
        return;
    QSet<qint64> marked;
    for (const QModelIndex &row : m_lineGrid->selectionModel()->selectedRows())
        marked.insert(m_lineModel->Value(row.row(), QStringLiteral("Serie")).toLongLong());
    if (marked.isEmpty()) {
        Beep();
        ShowMessage(QStringLiteral("Tem de marcar pelo menos uma linha de descrição para copiar."));
        return;
    }
    // The count is of distinct line keys: three marked rows ask about 3 lines. Answering no leaves
    // the dialog open with its marks.
    if (!AskYesNo(QStringLiteral("Confirma introduzir as ") + QString::number(marked.size())
                  + QStringLiteral(" linha(s) de descrição no documento actual?")))
        return;
    // If the copy throws, accept is not reached and the dialog stays open.
    CopyMarkedLines(m_td, m_fac, m_documents->FieldByName(QStringLiteral("Serie"))->AsLargeInt(), marked);
    accept();
}

} // namespace tolmar
