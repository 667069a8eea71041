/*
 * Moves the current document to another client in two layers: a function that asks for
 * confirmation and writes the header, and a dialog that picks the new entity and calls that
 * function. The dialog loads the entities once, in ascending number order, into both the grid's
 * model and m_numbers, so a grid row and a list index mean the same entity. Searching or moving in
 * the grid only changes the selection. Nothing is written until the save button is pressed and the
 * warning is confirmed.
 */
#include "facchangeent.h"

#include "empresa.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"
#include "warningform.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tolmar {

namespace {

QString EntityName(TD &td, int entity)
{
    return td.Company().Database().SelectValue(QStringLiteral("SELECT Nome FROM ENT WHERE Serie = ?"), {entity}).toString();
}

} // namespace

// The caller makes sure that the document is unposted and that the entity differs, as neither is
// checked here. Declining gives false; a failed save throws.
bool ChangeDocumentClient(TD &td, int newEntity)
{
    TSqlTable &doc = td.FACTable();
    const int current = doc.FieldByName(QStringLiteral("Entidade"))->AsInteger();
    const QString number = QLatin1Char('(') + QString::number(current) + QStringLiteral(") ") + EntityName(td, current);
    const QString newClient = QLatin1Char('(') + QString::number(newEntity) + QStringLiteral(") ")
                              + EntityName(td, newEntity) + QStringLiteral(" ?");
    if (!ConfirmPostingWarning(QStringLiteral("Confirma alterar cliente de "), number, QStringLiteral(" para "), newClient,
                               QStringLiteral("(após a alteração verifique os valores uma vez que nenhum câmbio será "
                                              "efectuado)")))
        return false;
    QString currency;
    // Looked up before the edit starts, so a lookup that throws leaves the record as it was.
    const QString origin = td.EntityOrigin(newEntity, &currency);
    // An edit that is already open is joined, not restarted, and Post then saves its other pending
    // values too.
    const bool started = doc.State() == TDataSetState::dsBrowse;
    if (started)
        doc.Edit();
    try {
        doc.FieldByName(QStringLiteral("Entidade"))->SetValue(newEntity);
        doc.FieldByName(QStringLiteral("Tipo2"))->SetAsString(origin);
        doc.FieldByName(QStringLiteral("SUFIXO"))->SetAsString(td.SuffixForOrigin(origin));
        doc.FieldByName(QStringLiteral("Moeda"))->SetAsString(currency);
        doc.Post();
    } catch (...) {
        // After a failed write the record goes back to browse state, whoever opened the edit, and
        // the caller still gets the exception.
        if (doc.State() != TDataSetState::dsBrowse)
            doc.Cancel();
        throw;
    }
    return true;
}

TFACChangeEnt::TFACChangeEnt(TD &td, QWidget *parent) : QDialog(parent), m_td(td)
{
    setObjectName(QStringLiteral("FACChangeEnt"));
    setWindowTitle(QStringLiteral("Alteração de Cliente em Documento"));
    m_current = td.FACTable().FieldByName(QStringLiteral("Entidade"))->AsInteger();

    auto *layout = new QVBoxLayout(this);
    m_currentLabel = new QLabel(QStringLiteral("Cliente Actual: ") + QString::number(m_current) + QStringLiteral(" - ")
                                    + EntityName(td, m_current),
                                this);
    m_currentLabel->setObjectName(QStringLiteral("currentClient"));
    layout->addWidget(m_currentLabel);

    auto *group = new QGroupBox(QStringLiteral("Alterar para:"), this);
    auto *groupLayout = new QVBoxLayout(group);
    m_search = new QLineEdit(group);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Procurar número"));
    groupLayout->addWidget(m_search);

    auto *model = new QStandardItemModel(0, 2, this);
    model->setHorizontalHeaderLabels({QStringLiteral("Numero"), QStringLiteral("Nome")});
    // Both binary searches need m_numbers ascending, which ORDER BY Serie ensures. Grid sorting
    // must stay off, because a row number is used directly as an index into m_numbers.
    for (const QVariantList &row :
         td.Company().Database().Select(QStringLiteral("SELECT Serie, Nome FROM ENT ORDER BY Serie"))) {
        const int number = row.value(0).toInt();
        m_numbers << number;
        auto *numberItem = new QStandardItem(QString::number(number));
        numberItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model->appendRow({numberItem, new QStandardItem(row.value(1).toString())});
    }
    m_grid = new QTableView(group);
    m_grid->setObjectName(QStringLiteral("entities"));
    m_grid->setModel(model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    groupLayout->addWidget(m_grid, 1);
    layout->addWidget(group, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Gravar"), this);
    m_save->setObjectName(QStringLiteral("save"));
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(m_save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_search, &QLineEdit::textEdited, this, &TFACChangeEnt::SearchNumber);
    // Connected after setModel, which gives the view a new selection model; an earlier connection
    // would be to the wrong object.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateSave(); });
    // SaveClicked can throw when the save fails, and Qt does not support exceptions leaving a
    // slot, hence the wrapper.
    connect(m_save, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveClicked(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Opens on the current client.
    const auto at = std::lower_bound(m_numbers.cbegin(), m_numbers.cend(), m_current);
    // If the current number is not in the list, the next higher one is selected; if there is none,
    // no row is.
    if (at != m_numbers.cend())
        m_grid->selectRow(int(at - m_numbers.cbegin()));
    UpdateSave();
    resize(460, 420);
}

TFACChangeEnt::~TFACChangeEnt() = default;

// Zero stands for "no row selected", so an entity numbered 0 could not be saved from here.
int TFACChangeEnt::SelectedEntity() const
{
    const int row = m_grid->currentIndex().row();
    return row >= 0 && row < m_numbers.size() ? m_numbers.at(row) : 0;
}

// With entities 3, 7 and 12, typing 8 selects 12, and typing 20 selects the last row, again 12.
// Text that is not an int, including an empty box, leaves the selection alone.
void TFACChangeEnt::SearchNumber(const QString &text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || m_numbers.isEmpty())
        return;
    const auto at = std::lower_bound(m_numbers.cbegin(), m_numbers.cend(), number);
    m_grid->selectRow(at == m_numbers.cend() ? int(m_numbers.size()) - 1 : int(at - m_numbers.cbegin()));
    UpdateSave();
}

void TFACChangeEnt::UpdateSave()
{
    const int selected = SelectedEntity();
    m_save->setEnabled(selected != 0 && selected != m_current);
}

// Repeats the button's condition because the method is public and can be called without the
// button. When the warning is declined the dialog stays open for another choice.
void TFACChangeEnt::SaveClicked()
{
    const int selected = SelectedEntity();
    if (selected == 0 || selected == m_current)
        return;
    if (!ChangeDocumentClient(m_td, selected))
        return;
    // Set before accept(), so that code reacting to the dialog closing already sees Changed() as
    // true.
    m_changed = true;
    accept();
}

} // namespace tolmar
