/*
 * Ties the editor to one table's record: the main source gets the table at construction, and
 * showing the dialog starts a new record or finds the one named by the "id" parameter.
 */
#include "ktdbisameditparent.h"

#include "ktconfig.h"
#include "prompter.h"
#include "sqltable.h"

#include <QPushButton>
#include <QToolButton>

namespace tolmar {

TktDBISAMEditParent::TktDBISAMEditParent(SqlConnection &db, const QString &tableName, const QString &caption,
                                         QWidget *parent)
    : TKTCustomEditParent(caption, parent)
    , Query(new TSqlTable(db, tableName, this))
{
    Query->setObjectName(QStringLiteral("Query"));
    Source->SetDataSet(Query);
    // Set after the base constructor has run, so these texts replace its translated ones.
    _btnCancel->setText(QStringLiteral("Cancelar"));
    _btnExit->setText(QStringLiteral("Sair"));
    _btnPost->setText(QStringLiteral("Gravar"));
    _btnOptions->setText(QStringLiteral("Opções"));
}

TktDBISAMEditParent::~TktDBISAMEditParent() = default;

void TktDBISAMEditParent::OpenData()
{
    Query->Open();
    const QString id = Params().ReadString(QStringLiteral("id"));
    if (id == QLatin1String("-1")) {
        Query->Append();
        return;
    }
    if (!Query->FindKey({id})) {
        ShowMessage(QStringLiteral("Registo com ID \"") + id + QStringLiteral("\" não encontrado."));
        // OpenData runs while the dialog is still showing, so the close is queued.
        PostCloseRequest();
    }
}

} // namespace tolmar
