/*
 * Lists the supplier documents of one entity on a grid page without record actions. The
 * constructor binds the page to its table, key field and column captions. Activate then reads the
 * entity from the current link, sets the title and calls BuildSQL and RunSQL in that order. The
 * query is filtered by m_entity, so the entity has to be read before the query is built.
 */
#include "ffoform.h"

#include "globals.h"
#include "ktcore.h"
#include "kthistory.h"
#include "pagequery.h"
#include "supplierdocs.h"
#include "td.h"
#include "typedcolumns.h"

#include <QAction>
#include <QTableView>

namespace tolmar {

namespace {

// ENT has no caption here because RunSQL hides that column.
const QList<QPair<QString, QString>> &Captions()
{
    static const QList<QPair<QString, QString>> captions = {
        {QStringLiteral("SERIE"), QStringLiteral("Nº interno")}, {QStringLiteral("DT"), QStringLiteral("Data")},
        {QStringLiteral("DT_VALOR"), QStringLiteral("Data valor")}, {QStringLiteral("TIPO"), QStringLiteral("Tipo")},
        {QStringLiteral("NUMERO"), QStringLiteral("Número")},       {QStringLiteral("DESCR"), QStringLiteral("Descrição")},
        {QStringLiteral("LANCADO"), QStringLiteral("Lançado")},     {QStringLiteral("TOTAL"), QStringLiteral("Total")},
        {QStringLiteral("MOEDA"), QStringLiteral("Moeda")}};
    return captions;
}

} // namespace

TFFOForm::TFFOForm(TD &td, QWidget *parent) : TKTDBISAMParentForm(parent)
{
    setObjectName(QStringLiteral("FFOForm"));
    SetConnection(&td.DB());
    SetObjectName(QStringLiteral("FFO"));
    SetTableName(QStringLiteral("FFO"));
    SetKeyField(QStringLiteral("SERIE"));
    for (const auto &[field, caption] : Captions())
        Query()->SetDisplayLabel(field, caption);
    // No record editor exists for supplier documents.
    for (QAction *action : {acInsert(), acEdit(), acDelete(), acExportExcel(), Editar1(), Apagar1()}) {
        action->setEnabled(false);
        action->setVisible(false);
    }
}

TFFOForm::~TFFOForm() = default;

void TFFOForm::Activate()
{
    TKTDBISAMParentForm::Activate();
    m_entity = SupplierDocumentsEntity(History().GetParam(QStringLiteral("ent")));
    TC *core = TC::Instance();
    // Entity 12 is looked up as "ENT12". Without a TC instance the name stays empty and the title
    // is made from that.
    const QString name = core ? core->DOBJName(QStringLiteral("ENT") + QString::number(m_entity)) : QString();
    SetCaption(SupplierDocumentsTitle(name));
    BuildSQL();
    RunSQL();
}

void TFFOForm::BuildSQL()
{
    TKTDBISAMParentForm::BuildSQL();
    BuildSelect(SupplierDocumentsFields(), {SupplierDocumentsCondition(m_entity)}, QString());
}

void TFFOForm::RunSQL()
{
    // The query runs first, since the column to hide is found by its position among the query's
    // fields.
    TKTDBISAMParentForm::RunSQL();
    // The entity is the page's own: its column says nothing.
    if (const int ent = Query()->FieldIndex(QStringLiteral("ENT")); ent >= 0)
        grid()->setColumnHidden(ent, true);
    ShowTypedColumns(grid(), *Query(),
                     {{QStringLiteral("DT"), TFieldType::ftDate},
                      {QStringLiteral("DT_VALOR"), TFieldType::ftDate},
                      {QStringLiteral("TOTAL"), TFieldType::ftCurrency}});
}

QWidget *MakeSupplierDocumentsPage()
{
    TD *td = Globals().MainData;
    // Made without a parent, so the caller has to give the page one or delete it.
    return td ? new TFFOForm(*td) : nullptr;
}

} // namespace tolmar
