/*
 * Holds two small dialogs for maintaining lookup data. The first edits a shared name table in
 * place: the grid changes the records, the navigator buttons post, cancel or refresh, and OK posts
 * what is pending before closing. Its table belongs to TD and outlives the dialog, so no edit may
 * be left open on it. The second is an edit card over one PROFAM record, which relies on its base
 * class for loading and adds the parent link to new records.
 */
#include "protblform.h"

#include "dataset.h"
#include "detailgrid.h"
#include "fieldbindings.h"
#include "ktconfig.h"
#include "ktlog2.h"
#include "ktstrings.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqltable.h"
#include "td.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolmar {

namespace {

QToolButton *NavigatorButton(const QString &text, const QString &hint, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(hint);
    return button;
}

} // namespace

// Any name other than "PROMAR" selects PROTBL, both here and for the window title. The member is a
// reference to TD's own table, so an already open table is used as it stands, and the dialog does
// not close it.
TPROTBLForm::TPROTBLForm(TD &td, const QString &table, QWidget *parent)
    : QDialog(parent), m_table(table == QLatin1String("PROMAR") ? td.PROMAR() : td.PROTBL())
{
    setObjectName(QStringLiteral("PROTBLForm"));
    setWindowTitle(table == QLatin1String("PROMAR") ? QStringLiteral("Tabela de Marcas")
                                                     : QStringLiteral("Tabelas de preços disponíveis"));
    if (!m_table.Active())
        m_table.Open();
    m_grid = new TDetailGrid(&m_table, {QStringLiteral("NOME")}, {QStringLiteral("Nome da Tabela")}, this);
    m_post = NavigatorButton(QStringLiteral("✓"), QStringLiteral("Gravar"), this);
    m_cancel = NavigatorButton(QStringLiteral("✗"), QStringLiteral("Cancelar"), this);
    m_refresh = NavigatorButton(QStringLiteral("↻"), QStringLiteral("Actualizar"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    // Post applies to a record being edited or inserted, so the click does nothing when the table
    // is merely browsing.
    connect(m_post, &QToolButton::clicked, this, [this] {
        RunGuarded([this] {
            if (IsEditing(m_table))
                m_table.Post();
        });
    });
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        RunGuarded([this] {
            if (IsEditing(m_table))
                m_table.Cancel();
        });
    });
    connect(m_refresh, &QToolButton::clicked, this, [this] { RunGuarded([this] { m_table.Refresh(); }); });
    connect(m_ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { OkClick(); }); });

    auto *navigator = new QHBoxLayout;
    navigator->addWidget(m_post);
    navigator->addWidget(m_cancel);
    navigator->addWidget(m_refresh);
    navigator->addStretch(1);
    navigator->addWidget(m_ok);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(navigator);
    resize(360, 380);
}

// Closing by any way other than OK can leave an edit pending. It is dropped here, since the shared
// table would otherwise stay in edit mode for its next user.
TPROTBLForm::~TPROTBLForm()
{
    if (IsEditing(m_table))
        m_table.Cancel();
}

void TPROTBLForm::OkClick()
{
    if (IsEditing(m_table)) {
        try {
            m_table.Post();
        } catch (const std::exception &e) {
            // The edit stays for the user to correct or cancel.
            ShowError(QStringLiteral("Não foi possível gravar:\r") + ExceptionMessage(e));
            // Returning before accept() is what keeps the dialog open after a failed post.
            return;
        }
    }
    accept();
}

TPROFAMEditForm::TPROFAMEditForm(TD &td, QWidget *parent)
    : TktDBISAMEditParent(td.DB(), QStringLiteral("PROFAM"), QStringLiteral("Família de Produtos"), parent)
{
    setObjectName(QStringLiteral("PROFAMEditForm"));
    SetObjectName(QStringLiteral("PROFAM"));
    auto *nome = new QLineEdit;
    nome->setObjectName(QStringLiteral("NOME"));
    BindLineEdit(nome, Source, QStringLiteral("NOME"));
    auto *form = new QFormLayout(_TopPanel);
    form->addRow(QStringLiteral("Nome"), nome);
    _PageControl->hide();
    resize(420, 160);
}

// The base class must open the query first, because the field is written into its current record.
// An id of "-1" marks a new family, and only then is PARENT set: with id "-1" and parent "12", the
// new record starts with PARENT 12. An existing family keeps the parent it has.
void TPROFAMEditForm::OpenData()
{
    TktDBISAMEditParent::OpenData();
    if (Params().ReadString(QStringLiteral("id")) == QLatin1String("-1") && Query->Active())
        Query->FieldByName(QStringLiteral("PARENT"))
            ->SetValue(StrToIntLenient(Params().ReadString(QStringLiteral("parent"))));
}

} // namespace tolmar
