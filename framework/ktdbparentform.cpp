/*
 * Builds the list page's toolbar, popup menu and grid, and turns its actions into links that open
 * records in their editors. A popup entry triggers the toolbar action, whose slot runs the
 * matching virtual Execute method inside RunGuarded. The current row is read through
 * CurrentRowValue, so a page that shows another model overrides that one method and both EditLink
 * and GetKeyValue follow it. The grid starts on the model over Source, and SetGridModel can
 * replace it later.
 */
#include "ktdbparentform.h"

#include "dataset.h"
#include "datasetmodel.h"
#include "datasource.h"
#include "dbparentform.h"
#include "formtools.h"
#include "ktcore.h"
#include "ktdialogs.h"
#include "ktglyphs.h"
#include "ktlang.h"
#include "parenteditrecord.h"
#include "xlsxexport.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// The skeleton's actions carry translation keys as captions: the page translates them itself.
QAction *MakeAction(QObject *owner, const QString &name, const QString &captionKey, const QString &hintKey,
                    int image)
{
    auto *action = new QAction(owner);
    action->setObjectName(name);
    action->setText(TranslateCaption(captionKey));
    if (!hintKey.isEmpty())
        action->setToolTip(TranslateCaption(hintKey));
    // Without a glyph set the action keeps its caption and simply has no icon.
    const TGlyphs *glyphs = Glyphs();
    if (glyphs)
        action->setIcon(glyphs->ImageList().Icon(image));
    return action;
}

} // namespace

// Members are initialised in the order the class declares them, not in the order written here. The
// grid takes the panel as its parent and the popup entries copy from the actions, so m_gridPanel
// has to stay declared before m_grid.
TKTDBParentForm::TKTDBParentForm(QWidget *parent)
    : TKTParent(parent)
    , m_gridPanel(new QWidget(ContentPanel()))
    , m_grid(new QTableView(m_gridPanel))
    , m_sourceModel(new TDataSetModel(Source(), this))
    , m_acInsert(MakeAction(this, QStringLiteral("acInsert"), QStringLiteral(":insert"), QStringLiteral(":insert_hint"),
                            SkelGlyph::Insert))
    , m_acEdit(MakeAction(this, QStringLiteral("acEdit"), QStringLiteral(":edit"), QString(), SkelGlyph::Edit))
    , m_acDelete(MakeAction(this, QStringLiteral("acDelete"), QStringLiteral(":delete"), QString(), SkelGlyph::Delete))
    , m_acExportExcel(MakeAction(this, QStringLiteral("acExportExcel"), QStringLiteral(":xls_export"), QString(),
                                 SkelGlyph::ExportExcel))
    , m_defaultPopup(new QMenu(this))
{
    m_gridPanel->setObjectName(QStringLiteral("cxGrid1"));
    m_grid->setObjectName(QStringLiteral("grid"));
    m_defaultPopup->setObjectName(QStringLiteral("_DefaultPopup"));

    formToolbar()->addAction(m_acInsert);
    formToolbar()->addAction(m_acEdit);
    formToolbar()->addAction(m_acDelete);
    formToolbar()->addAction(m_acExportExcel);

    // The popup entries are actions of their own that copy the icon and caption now; a later
    // change to the toolbar action's caption does not reach them.
    m_editar1 = m_defaultPopup->addAction(m_acEdit->icon(), m_acEdit->text());
    m_editar1->setObjectName(QStringLiteral("Editar1"));
    m_apagar1 = m_defaultPopup->addAction(m_acDelete->icon(), m_acDelete->text());
    m_apagar1->setObjectName(QStringLiteral("Apagar1"));
    connect(m_editar1, &QAction::triggered, m_acEdit, &QAction::trigger);
    connect(m_apagar1, &QAction::triggered, m_acDelete, &QAction::trigger);
    m_defaultPopup->setDefaultAction(m_editar1);

    auto *gridLayout = new QVBoxLayout(m_gridPanel);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(m_grid);
    ContentPanel()->layout()->addWidget(m_gridPanel);

    SetUpListGrid(m_grid, m_defaultPopup);
    SetGridModel(m_sourceModel);

    // The lambdas call the virtual methods at click time, when the derived page is complete, so
    // its overrides run although the connection is made in the base constructor.
    connect(m_acInsert, &QAction::triggered, this, [this] { RunGuarded([this] { InsertExecute(); }); });
    connect(m_acEdit, &QAction::triggered, this, [this] { RunGuarded([this] { EditExecute(); }); });
    connect(m_acDelete, &QAction::triggered, this, [this] { RunGuarded([this] { DeleteExecute(); }); });
    connect(m_acExportExcel, &QAction::triggered, this, [this] { RunGuarded([this] { ExportExcelExecute(); }); });

    TranslateForm(this);
}

TKTDBParentForm::~TKTDBParentForm()
{
    // A dataset of the data modules outlives the page: the grid stops listening first.
    Source()->SetDataSet(nullptr);
}

// Replaces the grid's model and keeps at most one synchronising link. Going from the dataset's
// model to a query and back deletes the first link, runs without one, then creates a new one.
void TKTDBParentForm::SetGridModel(QAbstractItemModel *model)
{
    // The link that keeps the dataset's record and the grid's row together belongs to the
    // dataset's model only.
    const QList<QObject *> links =
        m_grid->findChildren<QObject *>(QStringLiteral("DataSetSync"), Qt::FindDirectChildrenOnly);
    // The old link goes before the model changes, so it never acts on rows of a foreign model. It
    // is found by its object name, which must match the one given below.
    qDeleteAll(links);
    m_grid->setModel(model);
    if (model == m_sourceModel)
        SyncViewWithDataSet(m_grid, m_sourceModel)->setObjectName(QStringLiteral("DataSetSync"));
}

QAbstractItemModel *TKTDBParentForm::GridModel() const
{
    return m_grid->model();
}

// Reads the dataset's current record, not the grid's selection; the link made in SetGridModel
// keeps the two together. On false the value is left untouched.
bool TKTDBParentForm::CurrentRowValue(const QString &fieldName, QVariant *value)
{
    TDataSet *data = Source()->DataSet();
    if (!data || !data->Active() || data->IsEmpty())
        return false;
    *value = data->FieldByName(fieldName)->Value();
    return true;
}

// An override is returned as it stands, without the current row's key. Otherwise a page without
// rows passes an empty key text, because the variant is never filled.
QString TKTDBParentForm::EditLink()
{
    if (!m_editLinkOverride.isEmpty())
        return m_editLinkOverride;
    QVariant key;
    CurrentRowValue(m_keyField, &key);
    return PageEditLink(QString(), m_objectName, key.toString());
}

QString TKTDBParentForm::InsertLink() const
{
    return PageInsertLink(m_insertLinkOverride, m_objectName);
}

QString TKTDBParentForm::GetKeyValue()
{
    QVariant key;
    const bool hasRows = CurrentRowValue(m_keyField, &key);
    return PageKeyText(hasRows, key);
}

void TKTDBParentForm::InsertExecute()
{
    if (TC *core = TC::Instance())
        core->Link(InsertLink());
    acRefresh()->trigger();
}

void TKTDBParentForm::EditExecute()
{
    // The key is tested even when an override link is set, so a page without a current key opens
    // nothing and does not refresh.
    if (GetKeyValue().isEmpty())
        return;
    if (TC *core = TC::Instance())
        core->LinkDirect(EditLink());
    acRefresh()->trigger();
}

QString TKTDBParentForm::ExportGridToExcel()
{
    // The workbook is .xlsx: no library writes the old format.
    const QString path = KTSaveFileDialog(QStringLiteral("Exportar para Excel"), QStringLiteral("*.xlsx"),
                                          QStringLiteral("Folha de cálculo do Excel|*.xlsx"), true, QString());
    // Cancelling the dialog and declining to replace an existing file both arrive here as an empty
    // path, and nothing is written.
    if (path.isEmpty())
        return QString();
    // What the user sees: the grid's shown columns, in the order they stand.
    QList<int> columns;
    // Walks the header by visual position and collects logical columns. With column 2 dragged to
    // the front and column 1 hidden, the visual order 2, 0, 1 gives the list 2, 0.
    const QHeaderView *header = m_grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
        if (const int logical = header->logicalIndex(visual); !header->isSectionHidden(logical))
            columns << logical;
    exportModelToXlsx(GridModel(), path, columns);
    return path;
}

} // namespace tolmar
