/*
 * Shows the entities in a grid with role tabs, a choice of order and a search box, and turns
 * clicks and commands on an entity into links, documents or dialogs. The chosen tab and the search
 * text meet in m_filter, which ApplyFilter turns into an SQL condition on the page's own table.
 * Typing in the search box is applied after a pause, while typing on the grid moves to a name
 * instead of filtering. Commands start from SelectedEntity, where 0 means that there is nothing to
 * act on. The constructor must build the widgets and actions before the rights and link checks,
 * which use their pointers without testing them.
 */
#include "entform.h"

#include "datasetmodel.h"
#include "documentmenu.h"
#include "entreportform.h"
#include "econtrol.h"
#include "globals.h"
#include "ktconfig.h"
#include "ktcore.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QAction>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolmar {

namespace {

const QString kIndexByName = QStringLiteral("forms\\entform\\indexbyname");
// Background of the search box from the first change of its text until ApplySearchNow runs.
const QColor kSearchPending(220, 255, 255);
// Counted from the last change: with changes at 0, 500 and 1000 ms, one search runs at about 1750
// ms.
constexpr int kSearchDelayMs = 750;
// Keys typed on the grid further apart than this start a new name search.
constexpr qint64 kTypingPauseMs = 1000;

// The entity's name stands out in the list.
class BoldDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call fills in the option, font included, so bold has to be set after it.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font.setBold(true);
    }
};

// Without a control database the answer is false, so the value-related commands stay hidden.
bool UserSeesValues()
{
    const GlobalsState &g = Globals();
    return g.ControlDB && g.ControlDB->SeesValues();
}

} // namespace

Tentform::Tentform(TD &td, TKTConfig *store, QWidget *parent)
    : TDBParentForm(parent), m_td(td), m_store(store), m_ent(std::make_unique<TSqlTable>(td.DB(), QStringLiteral("ENT")))
{
    setObjectName(QStringLiteral("entform"));
    SetCaption(QStringLiteral("Entidades"));
    SetObjectCode(QStringLiteral("ENT"));
    // The order is the page's own setting; the base's memory of it would fight it.
    SetSaveIndex(false);
    // The lookup fields give the grid its _Pais and _Isencao columns, with names in place of the
    // stored codes. They are added before SetTable hands the table to the base form.
    m_ent->AddField(LookupFieldDef(QStringLiteral("_Pais"), QStringLiteral("CodPais"), &m_td.PaiTable(),
                                   QStringLiteral("Serie"), QStringLiteral("Nome"), 40));
    m_ent->AddField(LookupFieldDef(QStringLiteral("_Isencao"), QStringLiteral("IVAISE"), &m_td.IVAISE(),
                                   QStringLiteral("SERIE"), QStringLiteral("NOME"), 100));
    SetTable(m_ent.get());

    BuildTopPanel();
    BuildCommands();
    BuildGrid();
    LoadRoleTabs();
    ApplyUserRights();
    UpdateLinkAvailability();

    // The button is checked before toggled is connected, so restoring the choice doesn't write it
    // back to the store. That is also why SetOrder is called directly below. Without a store the
    // list starts in number order.
    const bool byName = m_store && m_store->ReadBool(kIndexByName);
    (byName ? m_byName : m_byNumber)->setChecked(true);
    SetOrder(byName);
    // One connection serves both buttons: they exclude each other within their group box, so
    // choosing the number also toggles this one, with false.
    connect(m_byName, &QRadioButton::toggled, this, [this](bool byName) {
        RunGuarded([this, byName] {
            // Kept at once: the program's store is saved at exit, before its pages go.
            if (m_store)
                m_store->WriteBool(kIndexByName, byName);
            SetOrder(byName);
        });
    });
}

// Members are destroyed after this body but before the base class, so without the call the base
// would still point to a deleted table during its own destruction.
Tentform::~Tentform()
{
    // The grid lets go of the table before the table goes.
    SetTable(nullptr);
}

void Tentform::BuildTopPanel()
{
    // The base's nearest-key search makes no sense beside the filter.
    QWidget *basePanel = SearchEdit()->parentWidget();
    // A widget in a QToolBar is shown and hidden through the action that the toolbar made for it,
    // so that action is looked up here.
    for (QAction *action : ToolBar1()->actions())
        if (ToolBar1()->widgetForAction(action) == basePanel)
            action->setVisible(false);
    // Entities are never deleted from the list.
    Apagar()->setEnabled(false);
    Apagar()->setVisible(false);

    // Created without a parent; inserting it into the content layout below gives it one.
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("TopPanel"));
    auto *order = new QGroupBox(QStringLiteral("Ordenar"), panel);
    m_byNumber = new QRadioButton(QStringLiteral("Número"), order);
    m_byName = new QRadioButton(QStringLiteral("Nome"), order);
    auto *orderLayout = new QHBoxLayout(order);
    orderLayout->addWidget(m_byNumber);
    orderLayout->addWidget(m_byName);

    auto *search = new QGroupBox(QStringLiteral("Procurar/Filtrar"), panel);
    m_filterEdit = new QLineEdit(search);
    m_filterEdit->setObjectName(QStringLiteral("FilterEdit"));
    m_filterEdit->setPlaceholderText(QStringLiteral("Número, Nome, Pessoa de Contacto, Nº de Contribuinte"));
    m_filterEdit->setToolTip(m_filterEdit->placeholderText());
    auto *searchLayout = new QHBoxLayout(search);
    searchLayout->addWidget(m_filterEdit);

    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(order);
    layout->addWidget(search, 1);
    // The cast is unchecked: the base's content panel must keep a QVBoxLayout. The new panel goes
    // in just above the tabs.
    auto *content = static_cast<QVBoxLayout *>(ContentPanel()->layout());
    content->insertWidget(content->indexOf(TabControl1()), panel);

    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(kSearchDelayMs);
    // textChanged also fires when code sets the text, so such a change waits for the timer too,
    // unless ApplySearchNow is called.
    connect(m_filterEdit, &QLineEdit::textChanged, this, [this] { SearchTyped(); });
    connect(m_filterTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { ApplySearchNow(); }); });
}

void Tentform::BuildCommands()
{
    // Connects a command so that its body runs through RunGuarded, as the page's other slots do.
    const auto guarded = [this](QAction *action, std::function<void()> run) {
        connect(action, &QAction::triggered, this, [run = std::move(run)] { RunGuarded(run); });
    };
    m_contasCorrentes = new QAction(QStringLiteral("Contas Correntes"), this);
    m_contasCorrentes->setObjectName(QStringLiteral("contascorrentes"));
    m_contasCorrentes->setToolTip(QStringLiteral("Ver a conta corrente desta entidade"));
    guarded(m_contasCorrentes, [this] { ContasCorrentesExecute(); });
    ToolBar1()->addAction(m_contasCorrentes);

    m_novoDocMenu = new QMenu(this);
    m_novoDocMenu->setObjectName(QStringLiteral("NovoDocMenu"));
    m_verFaturas = m_novoDocMenu->addAction(QStringLiteral("Ver faturas deste cliente"));
    guarded(m_verFaturas, [this] { VerFaturasExecute(); });
    m_verEmDivida = m_novoDocMenu->addAction(QStringLiteral("Ver faturas em dívida"));
    guarded(m_verEmDivida, [this] { VerEmDividaExecute(); });
    m_novoDocMenu->addSeparator();
    // The actions are kept by document type, which is how ApplyUserRights and DocumentAction find
    // them again.
    m_documentActions = AddDocumentItems(m_novoDocMenu, EntityDocumentItems(),
                                         [this](const QString &type) { CreateDocumentExecute(type); });
    m_novoDocButton = new QToolButton;
    m_novoDocButton->setObjectName(QStringLiteral("NovoDocButton"));
    m_novoDocButton->setText(QStringLiteral("Documentos"));
    m_novoDocButton->setToolTip(QStringLiteral("Novo documento contabilístico (clientes)..."));
    m_novoDocButton->setMenu(m_novoDocMenu);
    // The button has no action of its own: pressing it opens the menu at once.
    m_novoDocButton->setPopupMode(QToolButton::InstantPopup);
    ToolBar1()->addWidget(m_novoDocButton);

    // This is the same action object as on the toolbar, so enabling or hiding it takes effect in
    // both places.
    PopupMenu()->addAction(m_contasCorrentes);
    // Present for the supplier documents, not shown.
    m_fornecedoresSeparator = PopupMenu()->addSeparator();
    m_fornecedoresSeparator->setVisible(false);
    m_documentosFornecedores = PopupMenu()->addAction(QStringLiteral("Documentos (fornecedores)"));
    m_documentosFornecedores->setVisible(false);
    guarded(m_documentosFornecedores, [this] { DocumentosFornecedoresExecute(); });

    m_listagem = ImprimirPopup()->addAction(QStringLiteral("Listagem de Entidades..."));
    m_listagem->setObjectName(QStringLiteral("Listagem"));
    guarded(m_listagem, [this] {
        TEntReportForm form(m_td, this);
        form.exec();
    });
}

void Tentform::BuildGrid()
{
    // Fields and headings are paired by position, so both lists must change together. The column
    // numbers used below count from 0 in this order: 2 is Nome and 3 is Contacto.
    GridModel()->SetColumns({QStringLiteral("ROLES"), QStringLiteral("Serie"), QStringLiteral("Nome"),
                             QStringLiteral("Contacto"), QStringLiteral("Moeda"), QStringLiteral("_Pais"),
                             QStringLiteral("_Isencao"), QStringLiteral("Contrib")},
                            {QStringLiteral("Tipo(s)"), QStringLiteral("Número"), QStringLiteral("Nome"),
                             QStringLiteral("Pessoa de Contacto"), QStringLiteral("Moeda"), QStringLiteral("País"),
                             QStringLiteral("Isenção de IVA"), QStringLiteral("NIF")});
    QTableView *grid = grid2();
    // The view does not take ownership of a delegate, so the grid is made its parent to have it
    // deleted along with it.
    grid->setItemDelegateForColumn(2, new BoldDelegate(grid));
    grid->setColumnWidth(2, 260);
    grid->setColumnWidth(3, 180);
    // Sends the grid's key presses through eventFilter, which feeds the name search.
    grid->installEventFilter(this);
    connect(grid, &QTableView::clicked, this,
            [this](const QModelIndex &index) { RunGuarded([this, index] { GridClicked(index.row()); }); });
    connect(grid, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { RunGuarded([this, index] { GridDoubleClicked(index.row()); }); });
}

void Tentform::LoadRoleTabs()
{
    // Each role becomes a "SERIE=NOME" line. ApplyTab later cuts the line at the first "=" to get
    // the code back, so the code itself must not contain that sign.
    for (const QVariantList &row : m_td.DB().Select(QStringLiteral("SELECT SERIE, NOME FROM ENTROL ORDER BY SERIE")))
        TabList() << row.value(0).toString() + QLatin1Char('=') + row.value(1).toString();
    RebuildTabs();
}

// Runs once, from the constructor, and only takes commands away; a user who sees values keeps them
// all.
void Tentform::ApplyUserRights()
{
    if (UserSeesValues())
        return;
    m_contasCorrentes->setEnabled(false);
    m_contasCorrentes->setVisible(false);
    m_listagem->setVisible(false);
    m_verFaturas->setVisible(false);
    m_verEmDivida->setVisible(false);
    // Needs an action for every item of the list, as the lookup result is used without a test.
    // With the present table only GT remains visible.
    for (const EntityDocumentItem &item : EntityDocumentItems())
        m_documentActions.value(item.type)->setVisible(DocumentItemVisible(item, false));
}

// Called again on each activation, so a window whose handler was registered after this page was
// built becomes reachable. The user's right is tested here again because setEnabled would
// otherwise undo what ApplyUserRights did.
void Tentform::UpdateLinkAvailability()
{
    // A link to a window the program does not have yet would lead nowhere.
    m_contasCorrentes->setEnabled(UserSeesValues() && HasCommandHandler(QStringLiteral("CCO")));
    m_verFaturas->setEnabled(HasCommandHandler(QStringLiteral("FAC")));
}

// Links and filter are brought up to date before the base does its own activation.
void Tentform::Activate()
{
    UpdateLinkAvailability();
    ApplyFilter();
    TDBParentForm::Activate();
}

void Tentform::ApplyTab()
{
    TDBParentForm::ApplyTab();
    const int index = TabControl1()->currentIndex();
    // An index outside the list yields an empty line, hence an empty role and no restriction by
    // role.
    const QString line = TabList().value(index);
    m_filter.role = RoleFilterOfTab(line.section(QLatin1Char('='), 0, 0));
    ApplyFilter();
}

void Tentform::SetOrder(bool byName)
{
    m_ent->SetIndexFieldNames(byName ? QStringLiteral("Nome") : QStringLiteral("Serie"));
}

// The values travel as bound parameters, so quotes in the search text cannot break the condition.
void Tentform::ApplyFilter()
{
    const EntityFilterSql sql = EntityFilterCondition(m_filter);
    m_ent->SetFilter(sql.where, sql.params);
}

void Tentform::SearchTyped()
{
    QPalette palette = m_filterEdit->palette();
    palette.setColor(QPalette::Base, kSearchPending);
    m_filterEdit->setPalette(palette);
    // Starting a running timer restarts it, which is what postpones the search while typing goes
    // on.
    m_filterTimer->start();
}

void Tentform::ApplySearchNow()
{
    // A direct call may come while the timer is still running; without the stop the same search
    // would run a second time.
    m_filterTimer->stop();
    m_filter.search = m_filterEdit->text();
    // The normal colour comes back even when the list cannot be read.
    m_filterEdit->setPalette(QPalette());
    ApplyFilter();
}

// Reads the row that was clicked, whereas SelectedEntity reads the table's current record. A value
// that is not a number comes back as 0, which the callers ignore.
int Tentform::EntityOfRow(int row) const
{
    return GridModel()->Value(row, QStringLiteral("Serie")).toInt();
}

int Tentform::SelectedEntity() const
{
    const TDataSet *table = Table();
    if (!table || !table->Active() || table->IsEmpty())
        return 0;
    return table->FieldByName(QStringLiteral("Serie"))->AsInteger();
}

// Without a TC instance the link is dropped silently.
void Tentform::SendLink(const QString &link) const
{
    if (TC *core = TC::Instance())
        core->Link(link);
}

void Tentform::ContasCorrentesExecute()
{
    // A disabled action cannot be triggered, but this method is public, so a direct call has to
    // respect the same state.
    if (const int serie = SelectedEntity(); serie != 0 && m_contasCorrentes->isEnabled())
        SendLink(EntityCurrentAccountLink(serie));
}

void Tentform::VerFaturasExecute()
{
    if (const int serie = SelectedEntity(); serie != 0 && m_verFaturas->isEnabled())
        SendLink(EntityDocumentsLink(serie));
}

void Tentform::VerEmDividaExecute()
{
    const int serie = SelectedEntity();
    if (serie == 0)
        return;
    // PickUnpaidInvoice returns -1 when there is no invoice to open; other results are used as the
    // key of the FAC record.
    const int document = m_td.PickUnpaidInvoice(serie);
    if (document != -1)
        m_td.EditRecord(QStringLiteral("FAC"), QString::number(document));
}

void Tentform::CreateDocumentExecute(const QString &type)
{
    if (const int serie = SelectedEntity(); serie != 0)
        m_td.CreateDocument(type, serie);
}

void Tentform::DocumentosFornecedoresExecute()
{
    const int serie = SelectedEntity();
    if (serie == 0)
        return;
    // The brackets make this an exact match: "[FOX]" does not count as a supplier here, although
    // the "FO" tab would list it. Table() needs no test, since a nonzero number means that
    // SelectedEntity found an active table with rows.
    if (!Table()->FieldByName(QStringLiteral("ROLES"))->AsString().contains(QLatin1String("[FO]"))) {
        ShowMessage(QStringLiteral("A entidade seleccionada não é um fornecedor."));
        return;
    }
    if (HasCommandHandler(QStringLiteral("FFO")))
        SendLink(EntitySupplierDocumentsLink(serie));
}

// A row without a number leaves the current entity as it was.
void Tentform::GridClicked(int row)
{
    if (const int serie = EntityOfRow(row); serie != 0)
        Globals().CurrentEntity = serie;
}

void Tentform::GridDoubleClicked(int row)
{
    const int serie = EntityOfRow(row);
    if (serie != 0 && HasCommandHandler(QStringLiteral("oview")))
        SendLink(EntityOverviewLink(serie));
}

// The pause is measured from the previous key, not from the first. With "m" at 0 ms, "a" at 600
// and "r" at 1700, the searches are "m", "ma" and then "r", because the last gap is 1100 ms.
void Tentform::IncrementalSearch(const QString &typed)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_typedAt > kTypingPauseMs)
        m_typed.clear();
    m_typedAt = now;
    m_typed += typed;
    TLocateOptions options;
    options.caseInsensitive = true;
    // The typed text need only match the beginning of the name.
    options.partialKey = true;
    if (m_ent->Active())
        m_ent->Locate(QStringLiteral("Nome"), m_typed, options);
}

bool Tentform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid2() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Arrow keys give no text and Enter gives a control character, so they go on to the base,
        // as do Ctrl and Alt combinations.
        const bool printable = !text.isEmpty() && text.at(0).isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (printable) {
            RunGuarded([this, &text] { IncrementalSearch(text); });
            // The key is consumed here; otherwise the view's built-in keyboard search would react
            // to it as well.
            return true;
        }
    }
    return TDBParentForm::eventFilter(watched, event);
}

// The page has no parent yet, so the caller takes it over. It keeps a reference to the main data
// and a plain pointer to the configuration, so both must outlive it.
QWidget *MakeEntityPage()
{
    TD *td = Globals().MainData;
    return td ? new Tentform(*td, Globals().ProgramConfig.get()) : nullptr;
}

} // namespace tolmar
