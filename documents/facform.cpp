/*
 * Shows the documents of FAC in a grid narrowed by entity tabs and type tabs, with the lines of
 * the current document beside it. ApplyTab turns both choices into one index, range and filter for
 * the table; Activate and TypeTabClicked finish by calling it. The chosen type lives in the form's
 * configuration, so it has to be written there before ApplyTab runs. Commands that need an entity
 * get it from TabEntity, where 0 means that the current tab has none. The lines table follows the
 * documents table through a master link and is open only while its panel is shown.
 */
#include "facform.h"

#include "datasetmodel.h"
#include "documentmenu.h"
#include "datasource.h"
#include "econtrol.h"
#include "facformlogic.h"
#include "faclist.h"
#include "globals.h"
#include "ktconfig.h"
#include "modulehost.h"
#include "pagelogic.h"
#include "prompter.h"
#include "parenteditrecord.h"
#include "sqltable.h"
#include "td.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// The stored flag says hidden, the opposite of the toggle's checked state: showing the lines
// writes false.
const QString kHideResumo = QStringLiteral("fac\\hideresumo");
const QString kDocFilter = QStringLiteral("docfilter");

// The type cell wears the type's colour.
class TypeColourDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call comes first because it fills the option from the model and could replace a
    // brush set earlier. A type without a valid colour keeps the normal background.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor colour = TD::DocTypeColor(index.data(Qt::EditRole).toString().trimmed());
        if (colour.isValid())
            option->backgroundBrush = colour;
    }
};

// Without a ControlDB the user counts as not being an administrator.
bool UserIsAdmin()
{
    const GlobalsState &g = Globals();
    return g.ControlDB && g.ControlDB->IsAdmin();
}

// A text field with no column of FAC behind it; CalcFields supplies its value for each record.
TFieldDef CalculatedText(const QString &name, int size)
{
    TFieldDef def;
    def.name = name;
    def.size = size;
    def.kind = TFieldKind::Calculated;
    return def;
}

// The grid frozen and the program busy while the view changes.
class FrozenBusy
{
public:
    // Freezing is tied to scope so that the destructor thaws the grid and ends the busy state, in
    // reverse order, even when an exception leaves the view half changed.
    explicit FrozenBusy(QWidget *grid) : m_grid(grid)
    {
        BeginBusy();
        m_grid->setUpdatesEnabled(false);
    }
    ~FrozenBusy()
    {
        m_grid->setUpdatesEnabled(true);
        EndBusy();
    }
    // A copy would run the destructor twice for a single BeginBusy, so copying is ruled out.
    FrozenBusy(const FrozenBusy &) = delete;
    FrozenBusy &operator=(const FrozenBusy &) = delete;

private:
    // Not owned; the grid must outlive the guard.
    QWidget *m_grid;
};

} // namespace

TFACForm::TFACForm(TD &td, TKTConfig *store, QWidget *parent)
    : TDBParentForm(parent)
    , m_td(td)
    , m_store(store)
    , m_fac(std::make_unique<TSqlTable>(td.DB(), QStringLiteral("FAC")))
    , m_lines(std::make_unique<TSqlTable>(td.DB(), QStringLiteral("faclines")))
    , m_money(td.DB())
{
    setObjectName(QStringLiteral("FACForm"));
    SetCaption(QStringLiteral("Facturação"));
    SetObjectCode(QStringLiteral("FAC"));
    // The tabs choose the order; the base's memory of it would fight them.
    SetSaveIndex(false);
    // The lookup and calculated fields and their handler are set up before SetTable hands the
    // table to the base form, and the names used here must match those in BuildGrid and
    // CalcFields.
    m_fac->AddField(LookupFieldDef(QStringLiteral("_Entidade"), QStringLiteral("Entidade"), &m_td.EntTable(),
                                   QStringLiteral("Serie"), QStringLiteral("Nome"), 50));
    for (const char *name : {"_Numero", "_Total", "_Saldo", "_Atraso"})
        m_fac->AddField(CalculatedText(QString::fromLatin1(name), 40));
    m_fac->OnCalcFields = [this](TDataSet &fac) { CalcFields(fac); };
    SetTable(m_fac.get());
    // The lines shown are those whose Parent equals the Serie of the current document.
    m_lines->SetMasterSource(m_fac.get(), {QStringLiteral("Serie")}, {QStringLiteral("Parent")});

    // These come before the rest of the constructor because the code below uses the actions, the
    // splitter and the lines source that they create.
    BuildTypeTabs();
    BuildLinesPanel();
    BuildCommands();
    BuildGrid();

    const bool admin = UserIsAdmin();
    m_verFicha->setVisible(admin);
    m_verEmDivida->setVisible(admin);
    m_listagem->setVisible(admin);
    // With no store the lines are shown; otherwise the stored flag is negated, since it records
    // hiding.
    ShowLines(!(m_store && m_store->ReadBool(kHideResumo)));
}

// The tables are members and are destroyed before the base class deletes its child widgets, so a
// source still attached would be left pointing at a destroyed table.
TFACForm::~TFACForm()
{
    // The grids let go of the tables before the tables go.
    m_linesSource->SetDataSet(nullptr);
    SetTable(nullptr);
}

void TFACForm::BuildTypeTabs()
{
    m_typeTabs = new QTabBar(ContentPanel());
    m_typeTabs->setObjectName(QStringLiteral("TypeTabs"));
    m_typeTabs->setExpanding(false);
    // A tab's position doubles as the stored docfilter number: TypeTabClicked writes the index and
    // ApplyTab selects the tab with it. Reordering FacTypeTabs therefore changes what stored
    // values select.
    for (const FacTypeTab &tab : FacTypeTabs())
        m_typeTabs->addTab(tab.caption);
    auto *content = static_cast<QVBoxLayout *>(ContentPanel()->layout());
    // The type tabs go directly below the entity tabs, wherever those sit in the layout.
    content->insertWidget(content->indexOf(TabControl1()) + 1, m_typeTabs);
    // Connected after the tabs are added, because QTabBar emits currentChanged when its first tab
    // becomes current. Connected earlier, that signal would overwrite the stored filter with 0.
    connect(m_typeTabs, &QTabBar::currentChanged, this,
            [this](int index) { RunGuarded([this, index] { TypeTabClicked(index); }); });
}

void TFACForm::BuildLinesPanel()
{
    m_linesSource = new TDataSource(this);
    m_linesModel = new TDataSetModel(m_linesSource, this);
    m_linesModel->SetColumns({QStringLiteral("Parent"), QStringLiteral("Descricao"), QStringLiteral("Valor")},
                             {QStringLiteral("Doc."), QStringLiteral("Descrição"), QStringLiteral("Valor")});

    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("LinesPanel"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Detalhe do documento"), panel));
    m_linesGrid = new QTableView(panel);
    m_linesGrid->setObjectName(QStringLiteral("LinesGrid"));
    m_linesGrid->setModel(m_linesModel);
    SetUpListGrid(m_linesGrid, PopupMenu());
    layout->addWidget(m_linesGrid, 1);

    auto *content = static_cast<QVBoxLayout *>(ContentPanel()->layout());
    // The grid's place is noted before it is removed, so that the splitter can take the same slot
    // between its neighbours.
    const int at = content->indexOf(grid2());
    content->removeWidget(grid2());
    m_splitter = new QSplitter(Qt::Horizontal, ContentPanel());
    m_splitter->setObjectName(QStringLiteral("Splitter"));
    m_splitter->addWidget(grid2());
    m_splitter->addWidget(panel);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 1);
    content->insertWidget(at, m_splitter, 1);
    connect(m_linesGrid, &QTableView::clicked, this, [this] { RunGuarded([this] { MakeDocumentEntityCurrent(); }); });

    m_resumoToggle = new QAction(QStringLiteral("Linhas"), this);
    m_resumoToggle->setObjectName(QStringLiteral("ResumoToggle"));
    m_resumoToggle->setToolTip(QStringLiteral("Mostra/esconde as linhas dos documentos"));
    m_resumoToggle->setCheckable(true);
    ToolBar1()->addAction(m_resumoToggle);
    // The preference is saved here and not in ShowLines, so the call from the constructor applies
    // the stored choice without writing it back.
    connect(m_resumoToggle, &QAction::toggled, this, [this](bool shown) {
        RunGuarded([this, shown] {
            if (m_store)
                m_store->WriteBool(kHideResumo, !shown);
            ShowLines(shown);
        });
    });
}

void TFACForm::BuildCommands()
{
    // Routes an action through RunGuarded. The callable is moved into the connection, which keeps
    // it alive after this method returns.
    const auto guarded = [this](QAction *action, std::function<void()> run) {
        connect(action, &QAction::triggered, this, [run = std::move(run)] { RunGuarded(run); });
    };
    // One menu serves two commands: the toolbar button opens it directly and IntroduzirExecute
    // pops it up.
    m_novoDocMenu = new QMenu(this);
    m_novoDocMenu->setObjectName(QStringLiteral("NovoDocMenu"));
    m_verFicha = m_novoDocMenu->addAction(QStringLiteral("Ver ficha deste cliente"));
    guarded(m_verFicha, [this] { VerFichaExecute(); });
    m_verEmDivida = m_novoDocMenu->addAction(QStringLiteral("Ver faturas em dívida"));
    guarded(m_verEmDivida, [this] { VerEmDividaExecute(); });
    m_novoDocMenu->addSeparator();
    m_documentActions = AddDocumentItems(m_novoDocMenu, FacDocumentItems(),
                                         [this](const QString &type) { CreateDocumentExecute(type); });
    m_novoDocButton = new QToolButton;
    m_novoDocButton->setObjectName(QStringLiteral("NovoDocButton"));
    m_novoDocButton->setText(QStringLiteral("Novo documento"));
    m_novoDocButton->setMenu(m_novoDocMenu);
    m_novoDocButton->setPopupMode(QToolButton::InstantPopup);
    // Stays disabled until ApplyTab finds an entity tab selected.
    m_novoDocButton->setEnabled(false);
    ToolBar1()->addWidget(m_novoDocButton);

    m_listagem = ImprimirPopup()->addAction(QStringLiteral("Listagem"));
    m_listagem->setObjectName(QStringLiteral("Listagem"));
    guarded(m_listagem, [this] { ListagemExecute(); });
}

void TFACForm::BuildGrid()
{
    // Names and captions are paired by position, so a column must be added at the same place in
    // both lists.
    GridModel()->SetColumns(
        {QStringLiteral("Lancado"), QStringLiteral("ANULADA"), QStringLiteral("Tipo"), QStringLiteral("_Numero"),
         QStringLiteral("_Entidade"), QStringLiteral("Data"), QStringLiteral("_Atraso"), QStringLiteral("_Total"),
         QStringLiteral("_Saldo"), QStringLiteral("RIC"), QStringLiteral("ATDocCodeID"), QStringLiteral("Proj"),
         QStringLiteral("Resumo"), QStringLiteral("integObj"), QStringLiteral("integId"), QStringLiteral("Serie")},
        {QStringLiteral("Lancado"), QStringLiteral("Anul."), QStringLiteral("Tipo"), QStringLiteral("Número"),
         QStringLiteral("Entidade"), QStringLiteral("Data"), QStringLiteral("Atraso"), QStringLiteral("Total"),
         QStringLiteral("Saldo"), QStringLiteral("IVA Cx."), QStringLiteral("Código AT"), QStringLiteral("Proj"),
         QStringLiteral("Resumo"), QStringLiteral("Tipo Integração"), QStringLiteral("ID Integração"),
         QStringLiteral("ID")});
    QTableView *grid = grid2();
    // Column 2 is Tipo and column 4 is _Entidade, counting from 0 in the list above. Moving a
    // column there means changing these numbers too.
    grid->setItemDelegateForColumn(2, new TypeColourDelegate(grid));
    grid->setColumnWidth(4, 220);
    connect(grid, &QTableView::clicked, this,
            [this](const QModelIndex &index) { RunGuarded([this, index] { GridClicked(index.row()); }); });
    connect(grid, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { RunGuarded([this, index] { GridDoubleClicked(index.row()); }); });
}

// Fills the calculated fields from the stored ones of the record being read. It works on the
// dataset passed in, so it must not depend on which row the grid has selected.
void TFACForm::CalcFields(TDataSet &fac)
{
    const auto text = [&fac](const char *name) { return fac.FieldByName(QString::fromLatin1(name))->AsString(); };
    const auto money = [&fac](const char *name) { return fac.FieldByName(QString::fromLatin1(name))->AsCurrency(); };
    const auto set = [&fac](const char *name, const QString &value) {
        fac.FieldByName(QString::fromLatin1(name))->SetAsString(value);
    };
    // A zero total is left blank, whereas a zero balance is still written out. Each amount is
    // formatted in its own currency, Moeda for the total and MOESALDO for the balance.
    const Currency total = money("Total");
    const Currency saldo = money("Saldo");
    set("_Numero", FacNumberText(text("Numero"), text("SUFIXO")));
    set("_Total", total.isZero() ? QString() : m_money.FormatWithCode(text("Moeda"), total));
    set("_Saldo", m_money.FormatWithCode(text("MOESALDO"), saldo));
    set("_Atraso", OverdueText(fac.FieldByName(QStringLiteral("Lancado"))->AsBoolean(), text("Tipo").trimmed(), saldo,
                               fac.FieldByName(QStringLiteral("Expira"))->AsDate(), m_td.Now().date()));
}

int TFACForm::TabEntity() const
{
    const int index = TabControl1()->currentIndex();
    // Index 0 is the tab without an entity and -1 means no tab at all; both give 0. The cast is
    // needed because TabList is not callable on a const form.
    return index > 0 ? EntityOfTab(const_cast<TFACForm *>(this)->TabList().value(index)) : 0;
}

void TFACForm::Activate()
{
    TDBParentForm::Activate();
    // With no current tab the index is -1, which is raised to 0. A positive number stored under
    // ENT then overrides the tab that was current; text that is not a number converts to 0 and
    // leaves it alone.
    int chosen = qMax(0, TabControl1()->currentIndex());
    const int entity = FormConfig().ReadString(QStringLiteral("ENT")).toInt();
    if (entity > 0)
        chosen = ChooseEntityTab(TabList(), entity,
                                 m_td.LookupField(QStringLiteral("ENT") + QString::number(entity), QStringLiteral("nome")));
    // The tab is chosen before the rebuild and selected after it. Signals are blocked during the
    // selection, and the view is then brought in line by the explicit ApplyTab.
    RebuildTabs();
    {
        const QSignalBlocker quiet(TabControl1());
        TabControl1()->setCurrentIndex(chosen);
    }
    ApplyTab();
}

void TFACForm::ApplyTab()
{
    // Declared first, so the grid stays frozen until everything below has been updated.
    const FrozenBusy frozen(grid2());
    const bool admin = UserIsAdmin();
    // The stored number may not be the one applied, as EffectiveDocFilter also takes the user's
    // role into account. For a user who is not an administrator the applied number is written
    // back, so the configuration agrees with the selected tab.
    const int docfilter = EffectiveDocFilter(FormConfig().ReadInteger(kDocFilter), admin);
    if (!admin)
        FormConfig().WriteInteger(kDocFilter, docfilter);
    m_type = DocFilterType(docfilter);
    {
        // Unblocked, the selection would fire TypeTabClicked, which calls this method again.
        const QSignalBlocker quiet(m_typeTabs);
        m_typeTabs->setCurrentIndex(docfilter);
    }

    const int index = TabControl1()->currentIndex();
    const bool entityTab = index > 0;
    m_moneyCache.reset();
    m_moneyCache.emplace(m_money);
    // With the table closed, the title and the buttons below are still updated.
    if (m_fac->Active()) {
        // Order, range and filter change together: the documents are read once, at the last.
        TViewChoice view;
        // Start and end are the same key, so on tab entity 42 the range runs from 42 to 42 in
        // porEntidade and holds that entity's documents alone. The first tab keeps the defaults of
        // TViewChoice.
        if (entityTab) {
            view.indexName = QStringLiteral("porEntidade");
            view.ranged = true;
            view.rangeStart = view.rangeEnd = {TabEntity()};
        }
        const FacFilterSql filter = FacTypeCondition(m_type);
        view.filter = filter.where;
        view.filterParams = filter.params;
        m_fac->SetView(view, TLanding::Last);
    }

    m_facFilterText = FacFilterText(entityTab, TabControl1()->tabText(index), m_type);
    if (IModuleHost *host = ModuleHost())
        host->SetTitleText(PageTabTitle(Caption(), m_facFilterText));
    // A new document needs an entity, so both ways of starting one are disabled on the first tab.
    m_novoDocButton->setEnabled(entityTab);
    Introduzir()->setEnabled(entityTab);
}

void TFACForm::TypeTabClicked(int index)
{
    // Written before the call because ApplyTab takes the type from the configuration, not from the
    // tab bar.
    FormConfig().WriteInteger(kDocFilter, index);
    ApplyTab();
}

void TFACForm::ShowLines(bool show)
{
    {
        // Blocked because a changed check state would emit toggled, whose handler writes the
        // preference and calls this method again.
        const QSignalBlocker quiet(m_resumoToggle);
        m_resumoToggle->setChecked(show);
    }
    // Hiding detaches the table from the grid before closing it, so no lines stay open while the
    // user moves through the documents.
    m_linesSource->SetDataSet(show ? m_lines.get() : nullptr);
    if (show) {
        m_lines->Open();
        // The panel sits at the right, a quarter of the width (sizes are taken as proportions).
        m_splitter->setSizes({3000, 1000});
    } else {
        m_lines->Close();
    }
    // The grid's parent is the whole panel, so its heading label disappears too and the documents
    // grid gets the full width.
    m_linesGrid->parentWidget()->setVisible(show);
}

void TFACForm::IntroduzirExecute()
{
    // The menu's commands all work on the tab's entity, so without one it is not opened.
    if (TabEntity() <= 0)
        return;
    // The menu opens under the toolbar's button, or where the mouse is for the grid's popup.
    QWidget *button = ToolBar1()->widgetForAction(Introduzir());
    const QPoint at = button && button->isVisible() ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos();
    m_novoDocMenu->popup(at);
}

void TFACForm::ApagarExecute()
{
    if (!m_fac->Active() || m_fac->IsEmpty())
        return;
    // The key is read once, and both the refusal check and the deletion use it. The refusal comes
    // before the question, so the user is not asked to confirm something that will be turned down.
    const qint64 serie = m_fac->FieldByName(QStringLiteral("Serie"))->AsLargeInt();
    if (const QString refusal = DocumentDeleteRefusal(m_td.DB(), serie); !refusal.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    if (!AskYesNo(DocumentDeleteQuestion(m_td.DocTypeName(m_fac->FieldByName(QStringLiteral("Tipo"))->AsString()))))
        return;
    DeleteDraftDocument(m_td.DB(), serie);
}

void TFACForm::CreateDocumentExecute(const QString &type)
{
    // The entity comes from the selected tab, not from the current row; on the first tab nothing
    // is created.
    if (const int entity = TabEntity(); entity > 0)
        m_td.CreateDocument(type, entity);
}

void TFACForm::VerFichaExecute()
{
    if (const int entity = TabEntity(); entity > 0)
        m_td.EditRecord(QStringLiteral("ENT"), QString::number(entity));
}

void TFACForm::VerEmDividaExecute()
{
    const int entity = TabEntity();
    if (entity <= 0)
        return;
    // The picker returns a document key, with -1 when none was chosen, in which case no editor
    // opens.
    const int document = m_td.PickUnpaidInvoice(entity);
    if (document != -1)
        m_td.EditRecord(QStringLiteral("FAC"), QString::number(document));
}

void TFACForm::ListagemExecute()
{
    TFACList list(m_td, this);
    // From an entity tab the list starts with that entity and the tab's text as its name; from the
    // first tab no entity is set.
    if (const int entity = TabEntity(); entity > 0)
        list.SetEntity(entity, TabControl1()->tabText(TabControl1()->currentIndex()));
    list.exec();
}

void TFACForm::MakeDocumentEntityCurrent()
{
    // A click on a line selects the entity of the document it belongs to, which is the current
    // record of FAC. An entity of 0 leaves the previous CurrentEntity in place.
    if (m_fac->Active() && !m_fac->IsEmpty())
        if (const int entity = m_fac->FieldByName(QStringLiteral("Entidade"))->AsInteger(); entity != 0)
            Globals().CurrentEntity = entity;
}

void TFACForm::GridClicked(int row)
{
    // Reads the entity from the clicked row of the model, without relying on the table's current
    // record.
    if (const int entity = GridModel()->Value(row, QStringLiteral("Entidade")).toInt(); entity != 0)
        Globals().CurrentEntity = entity;
}

void TFACForm::GridDoubleClicked(int row)
{
    // A row that yields no key opens nothing. Qt sends clicked before doubleClicked, so
    // GridClicked has already handled the row's entity by the time the editor opens.
    const QString key = GridModel()->Value(row, QStringLiteral("Serie")).toString();
    if (!key.isEmpty())
        m_td.EditRecord(ObjectCode(), key);
}

// Returns null while there is no MainData. The page is created without a parent, so the caller has
// to take ownership, and ProgramConfig may be null because the form checks its store before each
// use.
QWidget *MakeDocumentsPage()
{
    TD *td = Globals().MainData;
    return td ? new TFACForm(*td, Globals().ProgramConfig.get()) : nullptr;
}

} // namespace tolmar
