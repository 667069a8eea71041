/*
 * Lists the products in a grid beside a family tree, with a search box and a price table selector
 * above. The three controls feed one filter; when it reports a change, the statement is built
 * again and run, and otherwise nothing is read. The columns are arranged anew after each run
 * because they depend on the open result. Product commands act on the selected row's key, and
 * family commands on the tree node last prepared for the popup menu, rebuilding the tree
 * afterwards. Administrator rights decide whether prices, export and stock commands are available.
 */
#include "sprform.h"

#include "econtrol.h"
#include "globals.h"
#include "ktcore.h"
#include "ktdbtree.h"
#include "ktlog2.h"
#include "pagequery.h"
#include "productwindows.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "typedcolumns.h"
#include "sqltable.h"
#include "stknewform.h"
#include "td.h"
#include "waitcursor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tolmar {

namespace {

// Counted from the last keystroke, since each edit restarts the timer.
constexpr int kSearchDelayMs = 1000;

// The grid's columns: the field, its caption; the other fields of the select stay hidden.
const QList<QPair<QString, QString>> &ShownColumns()
{
    static const QList<QPair<QString, QString>> columns = {
        {QStringLiteral("CODE"), QStringLiteral("Código")},  {QStringLiteral("NOME"), QStringLiteral("Designação")},
        {QStringLiteral("UN"), QStringLiteral("UN")},        {QStringLiteral("MARCA"), QStringLiteral("Marca")},
        {QStringLiteral("TIPONOME"), QStringLiteral("Tipo")}, {QStringLiteral("HASSTK"), QStringLiteral("Stk.")},
        {QStringLiteral("PRECO"), QStringLiteral("Preço")}};
    return columns;
}

void SendLinkDirect(const QString &link)
{
    // Without a TC instance the link is dropped and the caller goes on.
    if (TC *core = TC::Instance())
        core->LinkDirect(link);
}

// The stock flag shown as a check mark, not as 0 or 1.
class CheckMarkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills the option first and would put the number in as text; it is cleared so
    // that only the mark is drawn. A null value converts to 0 and shows as unchecked.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = index.data().toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        option->text.clear();
    }
};

} // namespace

TSPRForm::TSPRForm(TD &td, bool administrator, QWidget *parent)
    : TKTDBISAMParentForm(parent), m_td(td), m_administrator(administrator)
{
    setObjectName(QStringLiteral("SPRForm"));
    SetConnection(&td.DB());
    SetObjectName(QStringLiteral("SPR"));
    SetTableName(QStringLiteral("PRO"));
    SetKeyField(QStringLiteral("serie"));
    // An id of -1 is what the product card's OpenData recognises as a new product.
    SetInsertLink(QStringLiteral("!=edit,obj=SPR,id=-1"));

    m_checkMarks = new CheckMarkDelegate(this);
    m_families = new TSqlQuery(td.DB(), this);
    m_families->SetSQL(QStringLiteral("SELECT SERIE, PARENT, NOME FROM PROFAM ORDER BY SORTER, NOME COLLATE NOCASE"));
    // The steps build on each other: the tree needs m_families, ApplyRights touches widgets and
    // actions made by the two calls before it, and RebuildTree needs the tree to exist.
    BuildTopPanel();
    BuildCommands();
    ApplyRights();
    RebuildTree();
    SetCaption(QStringLiteral("Produtos"));
    // Balances after a posting, a card saved, prices and brands: the list shows them as they are.
    FollowTables({QStringLiteral("PRO"), QStringLiteral("STKSAL"), QStringLiteral("PROPRC"), QStringLiteral("PROMAR")});
    for (const auto &[field, caption] : ShownColumns())
        Query()->SetDisplayLabel(field, caption);
    BuildSQL();
    RunSQL();
}

TSPRForm::~TSPRForm() = default;

void TSPRForm::BuildTopPanel()
{
    auto *top = new QWidget;
    top->setObjectName(QStringLiteral("TopPanel"));
    m_search = new QLineEdit(top);
    m_search->setObjectName(QStringLiteral("Procurar"));
    m_pricesLabel = new QLabel(QStringLiteral("Preços"), top);
    m_priceTables = new QComboBox(top);
    m_priceTables->setObjectName(QStringLiteral("Precos"));
    m_priceTables->setMinimumWidth(180);
    FillPriceTables();
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(4, 0, 4, 0);
    topLayout->addWidget(new QLabel(QStringLiteral("Procurar"), top));
    topLayout->addWidget(m_search, 1);
    topLayout->addWidget(m_pricesLabel);
    topLayout->addWidget(m_priceTables);

    m_famTree = new TKTDBTree;
    m_famTree->setObjectName(QStringLiteral("FamTree"));
    m_famTree->Caption = QStringLiteral("Todas as famílias");
    m_famTree->SetTreeDataSource(new TDataSource(m_families, this));
    m_famTree->setContextMenuPolicy(Qt::CustomContextMenu);

    // The grid moves right of the tree, under the top panel.
    auto *content = static_cast<QVBoxLayout *>(ContentPanel()->layout());
    // Taken out of the layout before the splitter adopts it, so that the grid is not managed in
    // two places. The cast above relies on the content panel having a QVBoxLayout.
    content->removeWidget(cxGrid1());
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(m_famTree);
    split->addWidget(cxGrid1());
    // Extra width goes to the grid; the tree keeps its own when the window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({200, 600});
    content->addWidget(top);
    content->addWidget(split, 1);

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    // textEdited reports typing but not setText. Edits at 0, 400 and 900 ms lead to one search, at
    // 1900 ms.
    connect(m_search, &QLineEdit::textEdited, m_searchTimer, qOverload<>(&QTimer::start));
    connect(m_searchTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { ApplySearchNow(); }); });
    connect(m_famTree, &QTreeWidget::itemSelectionChanged, this, [this] { RunGuarded([this] { FamilyChanged(); }); });
    // activated fires only for a choice made by the user, so refilling the list in FillPriceTables
    // does not run the query again.
    connect(m_priceTables, &QComboBox::activated, this, [this] { RunGuarded([this] { PriceTableChanged(); }); });
    connect(m_famTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        RunGuarded([this, at] {
            QTreeWidgetItem *node = m_famTree->itemAt(at);
            if (!node)
                return;
            // Making the node current also filters the list by it, through itemSelectionChanged.
            // The menu is prepared before it opens because its captions and visible entries depend
            // on the node.
            m_famTree->setCurrentItem(node);
            PrepareFamilyPopup(node);
            m_familyPopup->popup(m_famTree->viewport()->mapToGlobal(at));
        });
    });
}

void TSPRForm::FillPriceTables()
{
    m_priceTables->clear();
    m_priceTables->addItem(QStringLiteral("Qualquer"), 0);
    for (const QVariantList &row :
         m_td.DB().Select(QStringLiteral("SELECT SERIE, NOME FROM PROTBL ORDER BY NOME COLLATE NOCASE")))
        m_priceTables->addItem(row.value(1).toString(), row.value(0).toInt());
    // Puts back the table held by the filter after the list was emptied. If that table is no
    // longer there, findData gives -1 and qMax turns it into 0, the "Qualquer" entry.
    m_priceTables->setCurrentIndex(qMax(0, m_priceTables->findData(m_filter.PriceTable())));
}

void TSPRForm::BuildCommands()
{
    // Connects an action so that its work runs inside RunGuarded, like the other handlers of this
    // form.
    const auto guarded = [this](QAction *action, std::function<void()> run) {
        connect(action, &QAction::triggered, this, [run = std::move(run)] { RunGuarded(run); });
    };
    // Products are never deleted from the list.
    acDelete()->setVisible(false);
    acDelete()->setEnabled(false);
    Apagar1()->setVisible(false);

    m_acStocks = new QAction(QStringLiteral("Stocks"), this);
    m_acStocks->setObjectName(QStringLiteral("acStocks"));
    m_acStocks->setToolTip(QStringLiteral("Movimentos de Stocks"));
    guarded(m_acStocks, [this] { StocksExecute(); });
    formToolbar()->addAction(m_acStocks);

    _DefaultPopup()->clear();
    m_editCard = _DefaultPopup()->addAction(QStringLiteral("Editar ficha"));
    // The menu entry triggers the toolbar action instead of having its own code, so both ways of
    // editing stay the same. The stock entry below does likewise.
    connect(m_editCard, &QAction::triggered, acEdit(), &QAction::trigger);
    m_popupStocks = _DefaultPopup()->addAction(QStringLiteral("Stocks"));
    connect(m_popupStocks, &QAction::triggered, m_acStocks, &QAction::trigger);
    m_insertMovement = _DefaultPopup()->addAction(QStringLiteral("Inserir movimento nos stocks"));
    m_insertMovement->setObjectName(QStringLiteral("InserirMovimento"));
    // Offered once a stock ledger is given.
    m_insertMovement->setEnabled(false);
    guarded(m_insertMovement, [this] { InsertMovementExecute(); });
    _DefaultPopup()->setDefaultAction(m_editCard);

    m_familyPopup = new QMenu(this);
    m_familyPopup->setObjectName(QStringLiteral("FamilyPopup"));
    // A disabled entry serves as the menu's heading; PrepareFamilyPopup gives it the family's name
    // each time.
    m_familyCaption = m_familyPopup->addAction(QString());
    m_familyCaption->setEnabled(false);
    m_familyPopup->addSeparator();
    m_editFamily = m_familyPopup->addAction(QStringLiteral("Editar família"));
    m_deleteFamily = m_familyPopup->addAction(QStringLiteral("Apagar família"));
    m_createFamily = m_familyPopup->addAction(QStringLiteral("Criar Família"));
    guarded(m_editFamily, [this] { EditFamilyExecute(); });
    guarded(m_deleteFamily, [this] { DeleteFamilyExecute(); });
    guarded(m_createFamily, [this] { CreateFamilyExecute(); });
}

void TSPRForm::ApplyRights()
{
    // The stock command needs an administrator and a registered handler for STK links. The menu
    // entry copies the action's state here, so it has to be set again if that state changes later.
    const bool stockLinks = HasCommandHandler(QStringLiteral("STK"));
    m_acStocks->setEnabled(m_administrator && stockLinks);
    m_popupStocks->setEnabled(m_acStocks->isEnabled());
    if (m_administrator)
        return;
    m_pricesLabel->hide();
    m_priceTables->hide();
    acExportExcel()->setEnabled(false);
    m_insertMovement->setVisible(false);
}

void TSPRForm::BuildGridColumns()
{
    QTableView *view = grid();
    const QStringList fields = Query()->FieldNames();
    QHeaderView *header = view->horizontalHeader();
    for (int column = 0; column < fields.size(); ++column) {
        const bool shown = std::any_of(ShownColumns().begin(), ShownColumns().end(), [&](const auto &c) {
            return c.first.compare(fields.at(column), Qt::CaseInsensitive) == 0;
        });
        // Fields not in ShownColumns are hidden, and PRECO is hidden as well for users who are not
        // administrators: the field is in the result all the same.
        view->setColumnHidden(column, !shown || (!m_administrator && fields.at(column) == QLatin1String("PRECO")));
    }
    // In the order of the captions, whatever the select's order.
    for (int target = 0; target < ShownColumns().size(); ++target) {
        // visualIndex is asked for at each step because earlier moves shift the later sections.
        // Filling targets from the left leaves those already placed undisturbed. A field missing
        // from the result gives -1 and is passed over.
        const int logical = Query()->FieldIndex(ShownColumns().at(target).first);
        if (logical >= 0)
            header->moveSection(header->visualIndex(logical), target);
    }
    if (const int stock = Query()->FieldIndex(QStringLiteral("HASSTK")); stock >= 0)
        view->setItemDelegateForColumn(stock, m_checkMarks);
    // Prices as money is shown everywhere: "12,50".
    ShowTypedColumns(view, *Query(), {{QStringLiteral("PRECO"), TFieldType::ftCurrency}});
    if (const int name = Query()->FieldIndex(QStringLiteral("NOME")); name >= 0)
        view->setColumnWidth(name, 280);
}

void TSPRForm::Activate()
{
    TKTDBISAMParentForm::Activate();
    // Price tables may have been added in their editor meanwhile.
    FillPriceTables();
    SetTitle(QStringLiteral("Produtos"));
}

void TSPRForm::BuildSQL()
{
    TKTDBISAMParentForm::BuildSQL();
    // Text, parameters and log line are kept together in m_sql, so RunSQL can repeat the statement
    // without building it again.
    m_sql = BuildProductListSql(m_filter);
    LogObject(this, m_sql.logText);
}

void TSPRForm::RunSQL()
{
    ++m_runs;
    Query()->Close();
    Query()->SetSQL(m_sql.text);
    Query()->SetParams(m_sql.params);
    // A failed read is shown to the user and not passed on: the query is closed and the form goes
    // on without rows.
    try {
        Query()->Open();
    } catch (const std::exception &e) {
        Query()->Close();
        ShowError(ReadFailureText(e));
    }
    // A new result comes with new header sections.
    BuildGridColumns();
}

void TSPRForm::Rerun()
{
    BuildSQL();
    RunSQL();
}

void TSPRForm::ApplySearchNow()
{
    // Stops a pending timeout, so that a direct call is not followed by a second search for the
    // same text.
    m_searchTimer->stop();
    if (m_filter.SetSearch(m_search->text()))
        Rerun();
}

void TSPRForm::FamilyChanged()
{
    WaitCursor wait;
    // Selecting the family already in the filter reports no change and leaves the list alone.
    if (m_filter.SetFamily(m_famTree->GetSelectedKey()))
        Rerun();
}

void TSPRForm::PriceTableChanged()
{
    if (m_filter.SetPriceTable(m_priceTables->currentData().toInt()))
        Rerun();
}

void TSPRForm::Refresh()
{
    // Repeats the last statement with the same filter. Filter changes go through Rerun instead,
    // which builds a new one.
    RunSQL();
}

void TSPRForm::StocksExecute()
{
    const QString key = GetKeyValue();
    // Checked here too, because the method can be called without going through the action.
    if (key.isEmpty() || !m_acStocks->isEnabled())
        return;
    if (TC *core = TC::Instance())
        core->Link(QStringLiteral("!=STK,PRO=") + key);
}

void TSPRForm::SetStockLedger(TDSTK *stock)
{
    // Only the pointer is kept, so the ledger must live as long as the page uses it. A null ledger
    // switches the movement command off again.
    m_stock = stock;
    m_insertMovement->setEnabled(m_stock != nullptr);
}

void TSPRForm::InsertMovementExecute()
{
    const QString key = GetKeyValue();
    if (key.isEmpty() || !m_stock)
        return;
    ShowNewStockMovement(m_td, *m_stock, key.toLongLong(), this);
}

void TSPRForm::ExportExcelExecute()
{
    // The right is tested here as well as on the action that ApplyRights disables.
    if (m_administrator)
        ExportGridAndOfferToOpen(*this);
}

void TSPRForm::RebuildTree()
{
    // Closing and opening makes the query read the families again; the tree is then filled from
    // the fresh rows.
    m_families->Close();
    m_families->Open();
    m_famTree->PopulateTree();
}

int TSPRForm::PopupFamily() const
{
    // Returns 0 when no node was prepared. The commands below treat anything up to 0 as the top of
    // the tree, not as a family.
    return m_popupNode ? m_famTree->GetNodeKey(m_popupNode).toInt() : 0;
}

void TSPRForm::PrepareFamilyPopup(QTreeWidgetItem *node)
{
    m_popupNode = node;
    const int k = PopupFamily();
    const QString caption = node ? node->text(0) : QString();
    m_familyCaption->setText(caption);
    // Only a real family can be edited or deleted. On node "Vinhos" with key 12 the last entry
    // reads Criar subfamília de "Vinhos"; with key 0 the first two are hidden and it reads "Criar
    // Família".
    m_editFamily->setVisible(k > 0);
    m_deleteFamily->setVisible(k > 0);
    m_createFamily->setText(k > 0 ? QStringLiteral("Criar subfamília de \"") + caption + QStringLiteral("\"")
                                  : QStringLiteral("Criar Família"));
}

void TSPRForm::EditFamilyExecute()
{
    const int k = PopupFamily();
    // Looks in the table again, since the family may have been deleted after the tree was filled.
    // The command then ends without a message.
    if (k <= 0 || !m_td.DB().SelectValue(QStringLiteral("SELECT 1 FROM PROFAM WHERE SERIE=?"), {k}).isValid())
        return;
    SendLinkDirect(QStringLiteral("!=edit,obj=PROFAM,id=") + QString::number(k));
    RebuildTree();
}

void TSPRForm::CreateFamilyExecute()
{
    const int k = PopupFamily();
    // A parent must still exist, but key 0 needs no check: it stands for the root and has no row
    // of its own.
    if (k > 0 && !m_td.DB().SelectValue(QStringLiteral("SELECT 1 FROM PROFAM WHERE SERIE=?"), {k}).isValid())
        return;
    // On a node with key 12 the link ends in "id=-1,parent=12"; without a family the parent is 0
    // and the new family becomes a root.
    SendLinkDirect(QStringLiteral("!=edit,obj=PROFAM,id=-1,parent=") + QString::number(qMax(k, 0)));
    RebuildTree();
}

void TSPRForm::DeleteFamilyExecute()
{
    const int k = PopupFamily();
    // One query serves two purposes: an invalid result means the family is gone, and otherwise the
    // name goes into the question.
    const QVariant name = m_td.DB().SelectValue(QStringLiteral("SELECT NOME FROM PROFAM WHERE SERIE=?"), {k});
    if (k <= 0 || !name.isValid())
        return;
    if (!AskYesNo(QStringLiteral("Confirma apagar a família seleccionada?\r(") + name.toString() + QStringLiteral(")")))
        return;
    // An empty answer means the family was deleted; any other text is the reason for refusing,
    // shown as it is, and the tree is left untouched.
    const QString refusal = DeleteFamily(m_td.DB(), k);
    if (!refusal.isEmpty()) {
        Beep();
        ShowError(refusal);
        return;
    }
    // Rebuilding the tree removes the deleted family's node, so the pointer is dropped first and
    // PopupFamily returns 0 until the next popup.
    m_popupNode = nullptr;
    RebuildTree();
    ShowMessage(QStringLiteral("Família eliminada."));
}

QWidget *MakeProductsPage(TDSTK *stock)
{
    TD *td = Globals().MainData;
    if (!td)
        return nullptr;
    const TEControl *control = Globals().ControlDB.get();
    // With no control database the page opens without administrator rights. It has no parent, so
    // the caller takes ownership, and the result is null when the main data is not there.
    auto *page = new TSPRForm(*td, control && control->IsAdmin());
    page->SetStockLedger(stock);
    return page;
}

} // namespace tolmar
