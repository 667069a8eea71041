/*
 * Builds a list page and keeps a table behind it while it is shown. The constructor chains source,
 * model and grid, so SetTable only swaps the source's dataset and the grid follows. Activate opens
 * the table and puts back the order and position that Deactivate saved before closing it. The
 * record buttons and the search box end in virtual handlers that derived pages override. Editors,
 * title and store are reached through pointers that may be null, and the step is then skipped.
 */
#include "dbparentform.h"

#include "dataset.h"
#include "datasetmodel.h"
#include "datasource.h"
#include "ktconfig.h"
#include "ktcore.h"
#include "ktglyphs.h"
#include "kthistory.h"
#include "ktwin7.h"
#include "modulehost.h"
#include "pagelogic.h"
#include "pageservices.h"
#include "parenteditrecord.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// Gives an empty icon when GR() has nothing to offer, so pages can be built without the images.
QIcon GRIcon(int index)
{
    const TGR *gr = GR();
    return gr ? gr->Images().Icon(index) : QIcon();
}

QAction *MakeAction(QObject *owner, const QString &name, const QString &caption, int image)
{
    auto *action = new QAction(GRIcon(image), caption, owner);
    action->setObjectName(name);
    return action;
}

} // namespace

// The menu is the context object of the connection, so deleting either the grid or the menu ends
// it. The requested position is in viewport coordinates, hence the mapping through viewport()
// rather than the grid itself.
void SetUpListGrid(QTableView *grid, QMenu *popup)
{
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested, popup,
                     [grid, popup](const QPoint &at) { popup->popup(grid->viewport()->mapToGlobal(at)); });
}

// Members are initialised in the order the class declares them: m_model takes m_source, so the
// source must stay declared before it. The search box and print button start without a parent and
// get one when they are put into a layout or the toolbar.
TDBParentForm::TDBParentForm(QWidget *parent)
    : TParentForm(parent)
    , m_source(new TDataSource(this))
    , m_model(new TDataSetModel(m_source, this))
    , m_tabs(new QTabBar(ContentPanel()))
    , m_grid(new QTableView(ContentPanel()))
    , m_searchEdit(new QLineEdit)
    , m_imprimirButton(new QToolButton)
    , m_imprimirPopup(new QMenu(this))
    , m_popup(new QMenu(this))
    , m_introduzir(MakeAction(this, QStringLiteral("Introduzir"), QStringLiteral("Introduzir"), GRImage::Introduzir))
    , m_consultar(MakeAction(this, QStringLiteral("Consultar"), QStringLiteral("Consultar"), GRImage::Consultar))
    , m_apagar(MakeAction(this, QStringLiteral("Apagar"), QStringLiteral("Apagar"), GRImage::Apagar))
    , m_imprimir(MakeAction(this, QStringLiteral("_Imprimir"), QStringLiteral("Imprimir"), GRImage::Imprimir))
    , m_tabList{QStringLiteral("*=Tudo")}
    , m_formConfig(std::make_unique<TKTConfig>(QStringLiteral("form")))
{
    m_source->setObjectName(QStringLiteral("Source"));
    m_tabs->setObjectName(QStringLiteral("TabControl1"));
    m_tabs->setExpanding(false);
    m_grid->setObjectName(QStringLiteral("grid2"));
    m_searchEdit->setObjectName(QStringLiteral("SearchEdit"));
    m_imprimirButton->setObjectName(QStringLiteral("imprimirButton"));
    m_imprimirPopup->setObjectName(QStringLiteral("ImprimirPopup"));
    m_popup->setObjectName(QStringLiteral("PopupMenu"));

    QToolBar *bar = ToolBar1();
    bar->addAction(m_introduzir);
    bar->addAction(m_consultar);
    bar->addAction(m_apagar);
    // As default action it gives the button its text, icon and enabled state, so enabling
    // m_imprimir is enough to enable the button.
    m_imprimirButton->setDefaultAction(m_imprimir);
    m_imprimirButton->setMenu(m_imprimirPopup);
    m_imprimirButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_imprimirButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(m_imprimirButton);
    // The print button works once the page has print items (Activate).
    m_imprimir->setEnabled(false);

    auto *searchPanel = new QWidget;
    searchPanel->setObjectName(QStringLiteral("SearchPanel"));
    auto *searchLayout = new QHBoxLayout(searchPanel);
    searchLayout->setContentsMargins(8, 0, 0, 0);
    auto *searchIcon = new QLabel(searchPanel);
    searchIcon->setPixmap(GRIcon(GRImage::Procurar).pixmap(16, 16));
    searchLayout->addWidget(searchIcon);
    m_searchEdit->setToolTip(QStringLiteral("Procurar"));
    searchLayout->addWidget(m_searchEdit);
    bar->addWidget(searchPanel);

    // The popup shares the toolbar's action objects: disabling one, or changing its caption, shows
    // in both places.
    m_popup->addAction(m_introduzir);
    m_popup->addAction(m_consultar);
    m_popup->addAction(m_apagar);

    // A list page may stand anywhere in a table of any size: its grid holds the records around the
    // current one.
    m_model->SetHoldAround(true);
    m_grid->setModel(m_model);
    SyncViewWithDataSet(m_grid, m_model);
    SetUpListGrid(m_grid, m_popup);

    // Relies on the content panel having a QVBoxLayout; the cast does not check it.
    auto *layout = static_cast<QVBoxLayout *>(ContentPanel()->layout());
    layout->addWidget(m_tabs);
    layout->addWidget(m_grid, 1);

    // The handlers are virtual and looked up at the click, so a derived page's override runs
    // without connecting anything again.
    connect(m_introduzir, &QAction::triggered, this, [this] { RunGuarded([this] { IntroduzirExecute(); }); });
    connect(m_consultar, &QAction::triggered, this, [this] { RunGuarded([this] { ConsultarExecute(); }); });
    connect(m_apagar, &QAction::triggered, this, [this] { RunGuarded([this] { ApagarExecute(); }); });
    // The button itself prints what the drop-down's first item prints.
    connect(m_imprimir, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            const QList<QAction *> items = m_imprimirPopup->actions();
            if (!items.isEmpty())
                items.first()->trigger();
        });
    });
    connect(m_searchEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { RunGuarded([this, &text] { SearchChanged(text); }); });
    // Connected before the tabs exist, yet the RebuildTabs call below does not run ApplyTab,
    // because it blocks the tab bar's signals.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { RunGuarded([this] { ApplyTab(); }); });

    SetUpStyles();
    SetVistaFonts(this);
    RebuildTabs();
}

TDBParentForm::~TDBParentForm()
{
    // The table outlives the page: the grid must stop listening before the page's parts go.
    m_source->SetDataSet(nullptr);
}

TDataSet *TDBParentForm::Table() const
{
    // The source holds the dataset in a QPointer, so this turns null by itself when the table is
    // destroyed.
    return m_source->DataSet();
}

void TDBParentForm::SetTable(TDataSet *table)
{
    // Only changes what the grid shows: neither the former table nor the new one is opened or
    // closed here.
    m_source->SetDataSet(table);
}

void TDBParentForm::SetUpStyles()
{
    // The colours are copied once at construction; a later palette change does not reach these
    // styles.
    const QPalette palette;
    QFont arial(QStringLiteral("Arial"), 8);
    QFont bold = arial;
    bold.setBold(true);
    const QColor windowText = palette.color(QPalette::WindowText);
    const QColor buttonFace = palette.color(QPalette::Button);
    const QColor white(Qt::white);
    const QColor lightGrey(0xEE, 0xEE, 0xEE);
    // The values follow the field order of TGridCellStyle: font, text colour, background. Swapping
    // the two colours would still compile.
    cxCellNormal = {arial, windowText, white};
    cxCellBold = {bold, windowText, white};
    cxCellRed = {arial, QColor(Qt::red), white};
    cxXStyle1 = {arial, windowText, lightGrey};
    cxXStyle2 = {arial, windowText, buttonFace};
    cxXStyle3 = {arial, windowText, buttonFace};
    cxXStyle4 = {arial, QColor(Qt::blue), lightGrey};
    cxXStyle8 = {arial, windowText, white};
    cxXStyle9 = {arial, windowText, white};
    m_grid->setFont(arial);
}

TKTConfig *TDBParentForm::StoreOrNull() const
{
    // A store given by SetProgramConfig wins over the one of the page services. Callers must
    // accept null, which means nothing is remembered.
    if (m_programConfig)
        return m_programConfig;
    IPageServices *services = PageServices();
    return services ? services->ProgramConfig() : nullptr;
}

void TDBParentForm::Activate()
{
    m_formConfig->SetItems(History().CurrentItems());
    // Decided at each showing, after derived pages had their chance to fill the menu. Items added
    // while the page is shown do not enable the button until the next Activate.
    m_imprimir->setEnabled(!m_imprimirPopup->actions().isEmpty());
    TDataSet *table = Table();
    // Opening comes before restoring, which looks up fields and searches for a record. With
    // AutoOpen off, a table somebody else opened still gets its order back.
    if (m_autoOpen && table)
        table->Open();
    if (table && table->Active() && m_saveIndex)
        RestoreSortMemory();
}

void TDBParentForm::Deactivate()
{
    TDataSet *table = Table();
    if (!table)
        return;
    // Must precede Close: the position saved is the key value of the current record. The table is
    // closed whether or not this page opened it.
    if (m_saveIndex && table->Active())
        SaveSortMemory();
    table->Close();
}

void TDBParentForm::SaveSortMemory()
{
    TKTConfig *store = StoreOrNull();
    if (!store)
        return;
    TDataSet *table = Table();
    const QString indexFieldNames = table->IndexFieldNames();
    // Only a one-field order names a field: a longer one keeps its names alone.
    TField *keyField = indexFieldNames.isEmpty() ? nullptr : table->FindField(indexFieldNames);
    // Ordered by "serie" and standing on record "120", this saves the key "120". Ordered by
    // "serie;data", FindField gets the whole text, finds no such field and the key stays empty. An
    // empty table also saves its order without a key.
    const QString key = keyField && !table->IsEmpty() ? keyField->AsString() : QString();
    SaveSortOrder(*store, objectName(), indexFieldNames, keyField != nullptr, key);
}

void TDBParentForm::RestoreSortMemory()
{
    const TKTConfig *store = StoreOrNull();
    if (!store)
        return;
    const SavedSortOrder saved = ReadSortOrder(*store, objectName());
    TDataSet *table = Table();
    if (saved.indexFieldNames.isEmpty())
        return;
    // An order saved before the table lost one of its fields is forgotten, not raised each time
    // the page is shown: the page would otherwise never open again.
    for (const QString &name : saved.indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // One missing field gives up the whole order: with "nome;data" saved and "data" gone, the
        // table keeps its present order and position.
        if (!table->FindField(name))
            return;
    }
    // The order is set first because the key is a value of the ordering field; searched under
    // another order it would be compared with the wrong field.
    table->SetIndexFieldNames(saved.indexFieldNames);
    if (!saved.key.isEmpty())
        table->FindNearest({saved.key});
}

void TDBParentForm::ApplyTab()
{
    const int index = m_tabs->currentIndex();
    // The filter text is set before the title, which is made from it. Without a module host only
    // the filter changes.
    m_filterText = PageTabFilter(index, m_tabs->tabText(index));
    if (IModuleHost *host = ModuleHost())
        host->SetTitleText(PageTabTitle(Caption(), m_filterText));
}

void TDBParentForm::RebuildTabs()
{
    // Removing and adding tabs moves the current index, and each move would otherwise run ApplyTab
    // on a half-built bar. FilterText therefore stays as it was until the tab changes or ApplyTab
    // is called.
    const QSignalBlocker quiet(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(m_tabs->count() - 1);
    for (const QString &line : std::as_const(m_tabList)) {
        // For "*=Tudo" the sign is at 1 and the caption is what follows, "Tudo"; the part before
        // it is not used here. A line without the sign still gets a tab, with an empty caption, so
        // tab indexes match the lines of the list.
        const int equals = line.indexOf(QLatin1Char('='));
        m_tabs->addTab(equals < 0 ? QString() : line.mid(equals + 1));
    }
}

void TDBParentForm::IntroduzirExecute()
{
    if (IPageServices *services = PageServices())
        services->NewRecordInEditor(m_objectCode);
}

void TDBParentForm::ConsultarExecute()
{
    TDataSet *table = Table();
    // An empty table has no current record whose "serie" could be handed to the editor.
    if (!table || !table->Active() || table->IsEmpty())
        return;
    if (IPageServices *services = PageServices())
        services->EditRecord(m_objectCode, table->FieldByName(QStringLiteral("serie"))->AsString());
}

void TDBParentForm::SearchChanged(const QString &text)
{
    TDataSet *table = Table();
    // Runs at each change of the text, not on Enter: typing "12" searches for "1" and then for
    // "12". Clearing the box searches for the empty text, and a closed table is left alone.
    if (table && table->Active())
        table->FindNearest({text});
}

} // namespace tolmar
