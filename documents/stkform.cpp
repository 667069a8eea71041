/*
 * Shows the stock movements of one product in a grid. Activate takes the product from the
 * history's parameters and loads the list, and Refresh loads it again for the same product.
 * Loading builds the query, runs it and then sets up the columns and stands on the last row. A
 * double click opens what the movement links to, inserting goes through a separate dialog, and
 * deleting answers with a message instead of removing anything.
 */
#include "stkform.h"

#include "companysession.h"
#include "ktcore.h"
#include "kthistory.h"
#include "pagequery.h"
#include "parenteditrecord.h"
#include "productwindows.h"
#include "prompter.h"
#include "stknewform.h"
#include "stocklogic.h"
#include "td.h"
#include "typedcolumns.h"

#include <QAction>
#include <QApplication>
#include <QTableView>

namespace tolmar {

namespace {

// The grid's columns: the field and its caption; LINK is read for the double click, not shown.
const QList<QPair<QString, QString>> &Columns()
{
    static const QList<QPair<QString, QString>> columns = {
        {QStringLiteral("DATA"), QStringLiteral("Data")},       {QStringLiteral("DESCR"), QStringLiteral("Descrição")},
        {QStringLiteral("PRECO"), QStringLiteral("Preço")},     {QStringLiteral("MOE"), QStringLiteral("MOE")},
        {QStringLiteral("ENTRADA"), QStringLiteral("Entradas")}, {QStringLiteral("SAIDA"), QStringLiteral("Saídas")}};
    return columns;
}

} // namespace

TSTKForm::TSTKForm(TD &td, TDSTK &stock, QWidget *parent)
    : TKTDBISAMParentForm(parent), m_td(td), m_stock(stock)
{
    setObjectName(QStringLiteral("STKForm"));
    SetConnection(&td.DB());
    SetObjectName(QStringLiteral("STK"));
    SetTableName(QStringLiteral("STK"));
    SetCaption(QStringLiteral("Stocks"));
    // A posting that moves the product's stock shows here without "Actualizar".
    FollowTables({QStringLiteral("STK")});
    for (const auto &[field, caption] : Columns())
        Query()->SetDisplayLabel(field, caption);
    // Insert and delete wait for Activate, which knows the product; edit is not turned on again
    // here.
    acEdit()->setEnabled(false);
    Editar1()->setEnabled(false);
    acInsert()->setEnabled(false);
    acDelete()->setEnabled(false);
    connect(grid(), &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { RunGuarded([this, index] { OpenMovement(index.row()); }); });
}

TSTKForm::~TSTKForm() = default;

void TSTKForm::Activate()
{
    TKTDBISAMParentForm::Activate();
    // Must be read before the caption and the load, since both depend on it.
    m_product = History().GetParamInt(QStringLiteral("PRO"));
    SetCaption(StockPageTitle(m_td.DB(), m_product));
    acInsert()->setEnabled(true);
    acDelete()->setEnabled(true);
    Load();
}

void TSTKForm::BuildSQL()
{
    TKTDBISAMParentForm::BuildSQL();
    // Fields, condition, order and parameters come from one call and belong together; the
    // parameters have to be set along with the condition they were made for.
    const StockMovementsSelect select = StockMovementsQuery(m_product);
    BuildSelect(select.fields, {select.condition}, select.order);
    Query()->SetParams(select.params);
}

void TSTKForm::RunSQL()
{
    TKTDBISAMParentForm::RunSQL();
    ShowColumns();
    // The newest movement is the last: the list stands on it.
    TPageQuery *query = Query();
    // The model hands out rows in portions and rowCount covers those fetched so far, so without
    // this loop the last row would be the last of the first portion.
    while (query->canFetchMore(QModelIndex()))
        query->fetchMore(QModelIndex());
    if (const int rows = query->rowCount(); rows > 0) {
        // A missing DESCR gives a negative index, which qMax turns into the first column so the
        // position stays valid.
        const QModelIndex last = query->index(rows - 1, qMax(0, query->FieldIndex(QStringLiteral("DESCR"))));
        grid()->setCurrentIndex(last);
        grid()->scrollTo(last);
    }
}

void TSTKForm::ShowColumns()
{
    QTableView *view = grid();
    // Hidden but still in the query, because OpenMovement and DeleteExecute read it from there.
    // Done after each run, as are the column types and widths.
    if (const int link = Query()->FieldIndex(QStringLiteral("LINK")); link >= 0)
        view->setColumnHidden(link, true);
    ShowTypedColumns(view, *Query(),
                     {{QStringLiteral("DATA"), TFieldType::ftDate},
                      {QStringLiteral("PRECO"), TFieldType::ftCurrency},
                      {QStringLiteral("ENTRADA"), TFieldType::ftCurrency},
                      {QStringLiteral("SAIDA"), TFieldType::ftCurrency}});
    if (const int description = Query()->FieldIndex(QStringLiteral("DESCR")); description >= 0)
        view->setColumnWidth(description, 320);
}

void TSTKForm::Load()
{
    // The run reports its own failures: the cursor always comes back.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // RunSQL works on what BuildSQL has just prepared, so the two stay in this order.
    BuildSQL();
    RunSQL();
    QApplication::restoreOverrideCursor();
}

void TSTKForm::Refresh()
{
    Load();
}

void TSTKForm::OpenMovement(int row)
{
    if (row < 0)
        return;
    // A movement without a link leads nowhere, and the double click then does nothing.
    const StockLinkTarget target = SplitStockLink(Query()->Value(row, QStringLiteral("LINK")).toString());
    if (target.IsEmpty())
        return;
    if (TC *core = TC::Instance())
        core->EditLink(target.object, target.id);
}

void TSTKForm::InsertExecute()
{
    // The list is not read again: the refresh shows the new movement.
    ShowNewStockMovement(m_td, m_stock, m_product, this);
}

void TSTKForm::DeleteExecute()
{
    const bool listed = Query()->Active() && Query()->rowCount() > 0;
    // -1 stands for no current cell, which can happen even when the list has rows.
    const int row = grid()->currentIndex().isValid() ? grid()->currentIndex().row() : -1;
    // Left unset when no row is chosen, and set, perhaps to an empty text, when one is; the
    // refusal message is given both facts and can tell the cases apart.
    std::optional<QString> link;
    if (listed && row >= 0 && row < Query()->rowCount())
        link = Query()->Value(row, QStringLiteral("LINK")).toString();
    ShowMessage(StockMovementDeleteRefusal(listed, link));
}

void TSTKForm::ExportExcelExecute()
{
    ExportGridAndOfferToOpen(*this);
}

QWidget *MakeStockPage(CompanySession *session)
{
    // Without a session there is no page. The new form has no parent, so whoever asked for it must
    // place or delete it; it works on the session's data and stock ledger.
    return session ? new TSTKForm(session->Data(), session->Stock()) : nullptr;
}

} // namespace tolmar
