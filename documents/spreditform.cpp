/*
 * Edits one product on a single card, together with its families and its prices per table. The
 * constructor creates the price and family datasets, builds the controls bound to the product's
 * Source and fills the family tree; OpenData then links the prices to the product and opens them.
 * Typed prices wait in edit until the card is saved, but AddPrice stores its new row at once. For
 * that reason the card remembers the row ids it added: PostAll forgets them and CancelAll deletes
 * those rows.
 */
#include "spreditform.h"

#include "datasetmodel.h"
#include "detailgrid.h"
#include "fieldbindings.h"
#include "ktconfig.h"
#include "ktdbtree.h"
#include "parenteditrecord.h"
#include "productlist.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QValidator>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// Names the lookup field added to the prices and also the grid's first column; both have to use
// the same text for the column to find its field.
const QString kTableCaption = QStringLiteral("_Tabela");

// Turns what is typed into capitals before the edit reports it.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Editing the input in place is how a QValidator changes what the line edit shows. No text is
    // refused, not even an empty one.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// The price table chosen by its name.
class TableDelegate : public QStyledItemDelegate
{
public:
    // Shows table names but writes table keys: each combo entry has NOME as its text and SERIE as
    // its data. The list is read whenever an editor opens, so a table added in the meantime is
    // offered.
    TableDelegate(SqlConnection &db, QObject *parent) : QStyledItemDelegate(parent), m_db(db) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *combo = new QComboBox(parent);
        for (const QVariantList &row :
             m_db.Select(QStringLiteral("SELECT SERIE, NOME FROM PROTBL ORDER BY NOME COLLATE NOCASE")))
            combo->addItem(row.value(1).toString(), row.value(0));
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *combo = static_cast<QComboBox *>(editor);
        // findText gives -1 when the cell's name is not in the list, which leaves the combo with
        // nothing chosen.
        combo->setCurrentIndex(combo->findText(index.data().toString()));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *combo = static_cast<QComboBox *>(editor);
        // With nothing chosen the row keeps its table. Otherwise the model receives the key, not
        // the name the cell displays.
        if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentData(), Qt::EditRole);
    }

private:
    SqlConnection &m_db;
};

} // namespace

// The order matters: the price and family datasets must exist before BuildControls, which hands
// them to the grid's model and to the tree, and the tree can be filled only once it has been
// created and the family query is open.
TSPREditForm::TSPREditForm(TD &td, bool administrator, QWidget *parent)
    : TktDBISAMEditParent(td.DB(), QStringLiteral("PRO"), QStringLiteral("Ficha de Produto"), parent)
    , m_td(td)
    , m_administrator(administrator)
{
    setObjectName(QStringLiteral("SPREditForm"));
    SetObjectName(QStringLiteral("PRO"));
    m_prices = new TSqlTable(td.DB(), QStringLiteral("PROPRC"), this);
    m_prices->setObjectName(QStringLiteral("PROPRC"));
    // Shows the NOME of the PROTBL row whose SERIE equals the price's TBL. OpenData makes sure
    // PROTBL is open before the prices are.
    m_prices->AddField(LookupFieldDef(kTableCaption, QStringLiteral("TBL"), &td.PROTBL(), QStringLiteral("SERIE"),
                                      QStringLiteral("NOME"), 200));
    // Defaults of a new price row. The product key is read when the row is created, not when the
    // form is built, as no product is open yet at that point.
    m_prices->OnNewRecord = [this](TDataSet &prices) {
        prices.FieldByName(QStringLiteral("PRO"))->SetValue(Query->FieldByName(QStringLiteral("SERIE"))->Value());
        prices.FieldByName(QStringLiteral("MOE"))->SetAsString(kNewPriceCurrency);
        prices.FieldByName(QStringLiteral("TBL"))->SetValue(kNewPriceTable);
        prices.FieldByName(QStringLiteral("PRECO"))->SetValue(0);
    };
    m_pricesSource = new TDataSource(m_prices, this);
    RegisterSource(m_pricesSource);
    m_families = new TSqlQuery(td.DB(), this);
    m_families->SetSQL(QStringLiteral("SELECT SERIE, PARENT, NOME FROM PROFAM ORDER BY SORTER, NOME COLLATE NOCASE"));
    BuildControls();
    m_families->Open();
    m_famTree->PopulateTree();
    resize(720, 620);
}

// The datasets and their sources have this form as parent, so they are deleted only after this
// body has run. Detaching here keeps controls from reaching a dataset that is already gone.
TSPREditForm::~TSPREditForm()
{
    // The tree and the bindings stop listening before the datasets go.
    m_famTree->SetDataSource(nullptr, QString());
    Source->SetDataSet(nullptr);
    m_pricesSource->SetDataSet(nullptr);
}

void TSPREditForm::BuildControls()
{
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("CODE"));
    m_nome = new QLineEdit;
    m_nome->setObjectName(QStringLiteral("NOME"));
    m_nome2 = new QLineEdit;
    m_nome2->setObjectName(QStringLiteral("NOME2"));
    m_tipo = new QComboBox;
    m_tipo->setObjectName(QStringLiteral("TIPO"));
    m_tipo->addItems({QStringLiteral("Produto"), QStringLiteral("Serviço")});
    BindLineEdit(m_code, Source, QStringLiteral("CODE"));
    BindLineEdit(m_nome, Source, QStringLiteral("NOME"));
    BindLineEdit(m_nome2, Source, QStringLiteral("NOME2"));
    // The stored codes match the captions by position: "Produto" is P and "Serviço" is S. A new
    // type has to be added at the same place in both lists.
    BindComboBox(m_tipo, Source, QStringLiteral("TIPO"), {QStringLiteral("P"), QStringLiteral("S")});
    // Codes are kept in capitals, as they are typed.
    m_code->setValidator(new UpperCaseValidator(m_code));

    auto *top = new QFormLayout(_TopPanel);
    top->addRow(QStringLiteral("Código do produto"), m_code);
    top->addRow(QStringLiteral("Designação"), m_nome);
    top->addRow(QStringLiteral("Designação para facturas (opcional)"), m_nome2);
    top->addRow(QStringLiteral("Tipo"), m_tipo);
    _PageControl->addTab(BuildGeneralPage(), QStringLiteral("Geral"));
    // Runs on each change of the product's data, so switching the type shows or hides the stock
    // check box straight away.
    connect(Source, &TDataSource::DataChanged, this, [this] { UpdateStockFlag(); });
}

QWidget *TSPREditForm::BuildGeneralPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Geral"));
    m_marca = new QComboBox;
    m_marca->setObjectName(QStringLiteral("MAR"));
    // The entry for no brand carries the value 0, whereas the unit list below is given no caption
    // and a null value for its empty case.
    FillLookup(m_marca, QStringLiteral("SELECT SERIE, NOME FROM PROMAR ORDER BY NOME COLLATE NOCASE"),
               QStringLiteral("MAR"), QStringLiteral("< Seleccione uma marca >"), 0);
    m_un = new QComboBox;
    m_un->setObjectName(QStringLiteral("UN"));
    FillLookup(m_un, QStringLiteral("SELECT serie, plural FROM dicun ORDER BY serie"), QStringLiteral("UN"), QString(),
               {});
    m_hasStk = new QCheckBox(QStringLiteral("Incluir na gestão de stocks"));
    m_hasStk->setObjectName(QStringLiteral("HASSTK"));
    BindCheckBox(m_hasStk, Source, QStringLiteral("HASSTK"));

    m_famTree = new TKTDBTree;
    m_famTree->setObjectName(QStringLiteral("FamTree"));
    m_famTree->Caption = QStringLiteral("Famílias");
    m_famTree->SetCheckBoxes(true);
    // The tree works with two sources: this one supplies the families as nodes, and the next line
    // binds the product's FAM field, which holds the checked ones.
    m_famTree->SetTreeDataSource(new TDataSource(m_families, this));
    m_famTree->SetDataSource(Source, QStringLiteral("FAM"));

    m_pricesGroup = new QGroupBox(QStringLiteral("Preços"));
    m_pricesGroup->setObjectName(QStringLiteral("Precos"));
    m_add = new QPushButton(QStringLiteral("Adicionar"));
    m_add->setObjectName(QStringLiteral("Adicionar"));
    connect(m_add, &QPushButton::clicked, this, [this] { RunGuarded([this] { AddPrice(); }); });
    auto *pricesModel = new TEditableDataSetModel(m_pricesSource, this);
    // Typed prices are saved and cancelled with the card.
    pricesModel->SetPostAtOnce(false);
    m_pricesModel = pricesModel;
    // The positions count: the table delegate is set on column 0, and AddPrice puts the cursor on
    // column 1 for the price.
    m_pricesModel->SetColumns({kTableCaption, QStringLiteral("PRECO"), QStringLiteral("MOE")},
                              {QStringLiteral("Tabela"), QStringLiteral("Preço Unit."), QStringLiteral("Moeda")});
    // "Preço Unit." shows money as every grid does: two decimals after a comma.
    m_pricesGrid = new QTableView;
    m_pricesGrid->setObjectName(QStringLiteral("PricesGrid"));
    m_pricesGrid->setModel(m_pricesModel);
    SyncViewWithDataSet(m_pricesGrid, m_pricesModel);
    m_pricesGrid->setItemDelegateForColumn(0, new TableDelegate(m_td.DB(), m_pricesGrid));
    m_pricesGrid->verticalHeader()->hide();
    m_pricesGrid->horizontalHeader()->setStretchLastSection(true);
    auto *prices = new QVBoxLayout(m_pricesGroup);
    prices->addWidget(m_add, 0, Qt::AlignLeft);
    prices->addWidget(m_pricesGrid);
    // Users who are not administrators never see the group. For administrators it is registered to
    // stay hidden while the product is new, because a price row needs the key of a stored product.
    if (m_administrator)
        AddHiddenOnNew(m_pricesGroup);
    else
        m_pricesGroup->hide();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Marca"), m_marca);
    form->addRow(QStringLiteral("Unidade de Medida"), m_un);
    form->addRow(m_hasStk);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("O produto pertence ás seguintes famílias:")));
    layout->addWidget(m_famTree, 1);
    layout->addWidget(m_pricesGroup, 1);
    return page;
}

void TSPREditForm::FillLookup(QComboBox *combo, const QString &sql, const QString &field, const QString &emptyText,
                              const QVariant &emptyValue)
{
    // The rows are read once, while the card is being built; a brand or unit created later shows
    // up in the next card opened.
    BindLookupComboBox(combo, Source, field, m_td.DB().Select(sql), emptyText, emptyValue);
}

void TSPREditForm::OpenData()
{
    // The table belongs to TD and is shared, so it is opened only when nobody has done so yet, and
    // the card does not close it.
    if (!m_td.PROTBL().Active())
        m_td.PROTBL().Open();
    TktDBISAMEditParent::OpenData();
    // Linked after the base class has opened the product and before the prices open, so that they
    // are limited to rows whose PRO equals the product's SERIE.
    m_prices->SetMasterSource(Query, {QStringLiteral("SERIE")}, {QStringLiteral("PRO")});
    m_prices->Open();
    // An id of -1 means a new product, which starts with a default unit and brand. An existing
    // product keeps its own values.
    if (Params().ReadString(QStringLiteral("id")) == QLatin1String("-1") && Query->Active()) {
        Query->FieldByName(QStringLiteral("UN"))->SetAsString(kNewProductUnit);
        Query->FieldByName(QStringLiteral("MAR"))->SetValue(kNewProductBrand);
    }
    UpdateStockFlag();
}

void TSPREditForm::AddPrice()
{
    if (!m_prices->Active() || !Query->Active())
        return;
    // A price being typed is stored before the new row (the dataset keeps one record in edit).
    if (tolmar::IsEditing(*m_prices))
        m_prices->Post();
    // The grid shows stored rows only: the new row is stored at once, in the first table not
    // priced yet in euros, and taken away again if the card is cancelled.
    const QVariant product = Query->FieldByName(QStringLiteral("SERIE"))->Value();
    // Picks the lowest table number, from the default table upwards, that has no euro price for
    // this product. Starting at 1, with tables 1, 2 and 3 and prices in 1 and 2, it gives 3. With
    // all three priced MIN is null and COALESCE returns the default table. The UNION keeps the
    // default table a candidate even when PROTBL is empty.
    const int table = m_td.DB()
                          .SelectValue(QStringLiteral("SELECT COALESCE(MIN(T.N), ?) FROM (SELECT ? AS N UNION SELECT "
                                                      "SERIE FROM PROTBL) T WHERE T.N >= ? AND NOT EXISTS (SELECT 1 "
                                                      "FROM PROPRC P WHERE P.PRO = ? AND P.TBL = T.N AND P.MOE = ?)"),
                                       {kNewPriceTable, kNewPriceTable, kNewPriceTable, product, kNewPriceCurrency})
                          .toInt();
    m_prices->Append();
    // Set after Append so that it replaces the default table given by OnNewRecord; product,
    // currency and the zero price stay as set there.
    m_prices->FieldByName(QStringLiteral("TBL"))->SetValue(table);
    m_prices->Post();
    // The row id still identifies the row if the user then picks another table for it, so
    // CancelAll can find it where the table number no longer would.
    m_addedPrices << m_td.DB()
                         .SelectValue(QStringLiteral("SELECT rowid FROM PROPRC WHERE PRO = ? AND TBL = ? AND MOE = ?"),
                                      {product, table, kNewPriceCurrency})
                         .toLongLong();
    // The card counts as changed until it is saved or cancelled.
    if (!tolmar::IsEditing(*Query))
        Query->Edit();
    if (m_pricesModel->CurrentRow() >= 0)
        m_pricesGrid->setCurrentIndex(m_pricesModel->index(m_pricesModel->CurrentRow(), 1));
}

void TSPREditForm::PostAll()
{
    // The price being typed is stored before the product: storing the product reads its prices
    // again, which would drop a price still in edit.
    if (m_prices->Active() && tolmar::IsEditing(*m_prices))
        m_prices->Post();
    TktDBISAMEditParent::PostAll();
    // Cleared only once the product has been stored. If the save throws, the ids remain and
    // cancelling the card still removes the added rows.
    m_addedPrices.clear();
}

void TSPREditForm::CancelAll()
{
    // The base class drops the pending edits first, and only then are the rows that AddPrice had
    // already stored removed from PROPRC.
    TktDBISAMEditParent::CancelAll();
    if (m_addedPrices.isEmpty())
        return;
    for (const qint64 row : std::as_const(m_addedPrices))
        m_td.DB().Exec(QStringLiteral("DELETE FROM PROPRC WHERE rowid = ?"), {row});
    m_addedPrices.clear();
    // The rows were deleted by direct SQL, which the open dataset does not notice, so it has to
    // read them again.
    m_prices->Refresh();
}

void TSPREditForm::UpdateStockFlag()
{
    // Only products have stock; the flag itself is kept when the type changes.
    TField *tipo = Source->FindField(QStringLiteral("TIPO"));
    // Without a TIPO field, or with another type than P, the check box is hidden.
    m_hasStk->setVisible(tipo && tipo->AsString() == QLatin1String("P"));
}

} // namespace tolmar
