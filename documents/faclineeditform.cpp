/*
 * Builds and runs the dialog that edits one document line through controls bound to the fields of
 * the shared line table. The constructor makes the edits, wraps them in captioned panels, binds
 * them to the data source and then hides the panels that the document type and company profile do
 * not use. While the record is being edited, leaving an edit makes the document object calculate
 * the line again, and so does saving. Products arrive either from the two lookups or from the
 * search dialog, and both ways end in a function that applies the product to the line.
 */
#include "faclineeditform.h"

#include "empresa.h"
#include "fac.h"
#include "faclinerules.h"
#include "fieldbindings.h"
#include "productlookup.h"
#include "prosearchform.h"
#include "sqltable.h"
#include "td.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// Hands back the same pointer with its own type, so a widget can be created, named and stored in
// one expression.
template <typename T>
T *Named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A caption over a control (and a button beside it).
QWidget *Panel(QWidget *parent, const char *name, const QString &caption, QWidget *control, QWidget *button = nullptr)
{
    // Adding the layouts moves the control and the button under the panel, whatever parent they
    // were created with. Hiding the panel therefore hides caption, edit and button together.
    auto *panel = Named(new QWidget(parent), name);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption, panel));
    auto *row = new QHBoxLayout;
    row->addWidget(control, 1);
    if (button)
        row->addWidget(button);
    layout->addLayout(row);
    return panel;
}

// Unit of measure choices: shown text and stored code.
const QList<QPair<QString, QString>> &UnitChoices()
{
    static const QList<QPair<QString, QString>> choices{
        {QStringLiteral("Não especificado"), QString()},
        {QStringLiteral("UN - Unidades"), QStringLiteral("UN")},
        {QStringLiteral("ML - Metros Lineares"), QStringLiteral("ML")},
        {QStringLiteral("M2 - Metros Quadrados"), QStringLiteral("M2")},
        {QStringLiteral("M3 - Metros Cúbicos"), QStringLiteral("M3")},
        {QStringLiteral("TN - Toneladas"), QStringLiteral("TN")},
        {QStringLiteral("HR - Horas"), QStringLiteral("HR")}};
    return choices;
}

} // namespace

TFacLineEditForm::TFacLineEditForm(TD &td, TFAC &fac, QWidget *parent)
    : TParentEditRecord(parent)
    , m_td(td)
    , m_fac(fac)
{
    setObjectName(QStringLiteral("TFacLineEditForm"));
    Source->SetDataSet(&td.FacLinesTable());
    // Read once, from the document that is current at creation; the choice of panels below depends
    // on it, so a form is not meant to outlive a change of document.
    m_type = td.FACTable().FieldByName(QStringLiteral("Tipo"))->AsString();
    setWindowTitle(LineEditorCaption(td));
    SqlConnection &db = td.Company().Database();
    QWidget *area = ContentArea;

    ProdEdit = Named(new QLineEdit(area), "Prod");
    ProcurarButton = Named(new QPushButton(QStringLiteral("Procurar"), area), "ProcurarButton");
    VolsEdit = Named(new QLineEdit(area), "Vols");
    QuantEdit = Named(new QLineEdit(area), "Quant");
    ProdNumEdit = Named(new QLineEdit(area), "ProdNum");
    ProdNumEdit->setToolTip(QStringLiteral("Introduza o nº do bloco ou chapa"));
    DescricaoEdit = Named(new QPlainTextEdit(area), "Descricao");
    // Tab moves on to the next control instead of typing a tab character into the text, as in the
    // single-line edits.
    DescricaoEdit->setTabChangesFocus(true);
    Med1Edit = Named(new QLineEdit(area), "Med1");
    Med2Edit = Named(new QLineEdit(area), "Med2");
    Med3Edit = Named(new QLineEdit(area), "Med3");
    UNBox = Named(new QComboBox(area), "UN");
    TotalMedEdit = Named(new QLineEdit(area), "TotalMed");
    PrecunitEdit = Named(new QLineEdit(area), "Precunit");
    ValorEdit = Named(new QLineEdit(area), "Valor");
    DescontoEdit = Named(new QLineEdit(area), "DescontoPerc");
    ProdutoGroup = Named(new QGroupBox(QStringLiteral("Produto / Serviço"), area), "ProdutoGroup");
    ProductByCode = Named(new ProductLookup(db, QStringLiteral("CODE"), ProdutoGroup), "ProductByCode");
    ProductByName = Named(new ProductLookup(db, QStringLiteral("NOME"), ProdutoGroup), "ProductByName");
    ProcurarButton2 = Named(new QPushButton(QStringLiteral("Procurar"), ProdutoGroup), "ProcurarButton2");

    ProdPanel = Panel(area, "ProdPanel", QStringLiteral("Código de Produto"), ProdEdit, ProcurarButton);
    VolsPanel = Panel(area, "VolsPanel", QStringLiteral("Vols"), VolsEdit);
    QuantPanel = Panel(area, "QuantPanel", QStringLiteral("Quant"), QuantEdit);
    ProdNumPanel = Panel(area, "ProdNumPanel", QStringLiteral("Nº do produto"), ProdNumEdit);
    DescricaoPanel = Panel(area, "DescricaoPanel", QStringLiteral("Designação"), DescricaoEdit);
    UNPanel = Panel(area, "UNPanel", QStringLiteral("Unidade de Medida"), UNBox);
    TotalMedPanel = Panel(area, "TotalMedPanel", QStringLiteral("Total de Medidas"), TotalMedEdit);
    PrecunitPanel = Panel(area, "PrecunitPanel", QStringLiteral("Preço Unit"), PrecunitEdit);
    ValorPanel = Panel(area, "ValorPanel", QStringLiteral("Valor Total"), ValorEdit);
    DescontoPanel = Panel(area, "DescontoPanel", QStringLiteral("Desconto (%)"), DescontoEdit);
    MedidasGroup = Named(new QGroupBox(QStringLiteral("Medidas - CENTÍMETROS"), area), "MedidasGroup");
    auto *measures = new QFormLayout(MedidasGroup);
    measures->addRow(QStringLiteral("Comprimento"), Med1Edit);
    measures->addRow(QStringLiteral("Largura"), Med2Edit);
    measures->addRow(QStringLiteral("Alt/Esp"), Med3Edit);
    auto *products = new QGridLayout(ProdutoGroup);
    products->addWidget(ProductByCode, 0, 0);
    products->addWidget(ProductByName, 0, 1);
    products->addWidget(ProcurarButton2, 0, 2);
    products->setColumnStretch(1, 1);

    auto *grid = new QGridLayout(area);
    grid->addWidget(ProdPanel, 0, 0);
    grid->addWidget(VolsPanel, 0, 1);
    grid->addWidget(QuantPanel, 0, 2);
    grid->addWidget(ProdNumPanel, 0, 3);
    grid->addWidget(DescricaoPanel, 1, 0, 1, 4);
    grid->addWidget(MedidasGroup, 2, 0, 1, 2);
    grid->addWidget(UNPanel, 2, 2, Qt::AlignTop);
    grid->addWidget(TotalMedPanel, 2, 3, Qt::AlignTop);
    grid->addWidget(PrecunitPanel, 3, 0);
    grid->addWidget(ValorPanel, 3, 1);
    grid->addWidget(DescontoPanel, 3, 2);
    grid->addWidget(ProdutoGroup, 4, 0, 1, 4);
    grid->setRowStretch(1, 1);

    // Filled in step with the box, so that units[i] is the code stored for item i. For example,
    // item 1 shows "UN - Unidades" and stands for "UN"; item 0 stands for an empty code.
    QVariantList units;
    for (const auto &[text, code] : UnitChoices()) {
        UNBox->addItem(text);
        units << code;
    }
    BindLineEdit(ProdEdit, Source, QStringLiteral("Prod"));
    BindLineEdit(VolsEdit, Source, QStringLiteral("Vols"));
    BindLineEdit(QuantEdit, Source, QStringLiteral("Quant"));
    BindLineEdit(ProdNumEdit, Source, QStringLiteral("ProdNum"));
    BindPlainTextEdit(DescricaoEdit, Source, QStringLiteral("Descricao"));
    BindLineEdit(Med1Edit, Source, QStringLiteral("Med1"));
    BindLineEdit(Med2Edit, Source, QStringLiteral("Med2"));
    BindLineEdit(Med3Edit, Source, QStringLiteral("Med3"));
    BindComboBox(UNBox, Source, QStringLiteral("UN"), units);
    BindLineEdit(TotalMedEdit, Source, QStringLiteral("TotalMed"));
    BindLineEdit(PrecunitEdit, Source, QStringLiteral("Precunit"));
    BindLineEdit(ValorEdit, Source, QStringLiteral("Valor"));
    BindLineEdit(DescontoEdit, Source, QStringLiteral("DescontoPerc"));
    // Both lookups share the form's data source and the same action, so choosing by code or by
    // name has the same effect on the line.
    for (ProductLookup *lookup : {ProductByCode, ProductByName}) {
        lookup->SetDataSource(Source);
        lookup->OnChosen = [this](qint64 product) { ApplyProductRorn(m_td, m_fac, product); };
    }
    for (QPushButton *button : {ProcurarButton, ProcurarButton2}) {
        // In a dialog, Return presses an auto-default button; without this, Return in an edit
        // could open the product search.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this] { RunGuarded([this] { SearchProduct(); }); });
    }
    // The edits whose loss of focus recalculates the line. A new edit that affects the amounts has
    // to be added here as well as bound above; the destructor walks the same list.
    m_edits = {ProdEdit, VolsEdit, QuantEdit, ProdNumEdit, DescricaoEdit, Med1Edit, Med2Edit, Med3Edit, UNBox,
               TotalMedEdit, PrecunitEdit, ValorEdit, DescontoEdit};
    for (QWidget *edit : std::as_const(m_edits))
        edit->installEventFilter(this);

    // Description, total value and discount have no switch here, so their panels stay visible for
    // each type and profile. A hidden edit remains bound to its field.
    const RornLineLook look = RornLineLookFor(m_type, td.Company().Profile());
    ProdPanel->setVisible(look.productCode);
    VolsPanel->setVisible(look.volumes);
    QuantPanel->setVisible(look.quantity);
    ProdNumPanel->setVisible(look.number);
    MedidasGroup->setVisible(look.measures);
    TotalMedPanel->setVisible(look.totalMeasures);
    UNPanel->setVisible(look.unit);
    PrecunitPanel->setVisible(look.unitPrice);
    ProdutoGroup->setVisible(look.productGroup);
    resize(640, 480);
}

TFacLineEditForm::~TFacLineEditForm()
{
    // The edits are child widgets, destroyed only after this destructor has run. Taking the filter
    // off first keeps focus changes during the teardown from reaching the calculation.
    for (QWidget *edit : std::as_const(m_edits))
        edit->removeEventFilter(this);
}

bool TFacLineEditForm::OpenData()
{
    // The product lists are opened only once the base class has succeeded; on false the caller in
    // TFAC::EditLineDetails does not show the dialog.
    if (!TParentEditRecord::OpenData())
        return false;
    ProductByCode->OpenProducts();
    ProductByName->OpenProducts();
    return true;
}

bool TFacLineEditForm::eventFilter(QObject *watched, QEvent *event)
{
    // The calculation runs before the event is passed on, and the event is not consumed, so the
    // edit still handles its own loss of focus. Outside editing, moving through the controls
    // leaves the line alone.
    if (event->type() == QEvent::FocusOut && IsEditing())
        RunGuarded([this] { m_fac.CalcLine(); });
    return TParentEditRecord::eventFilter(watched, event);
}

void TFacLineEditForm::SearchProduct()
{
    TProSearchForm search(m_td.Company().Database(), this);
    search.exec();
    // An empty result means no product was picked, and the line stays as it was. A picked one goes
    // through ApplySearchedProductRorn, not the function the lookups use.
    if (!search.Result().isEmpty())
        ApplySearchedProductRorn(m_td, m_fac, search.Result().toLongLong());
}

void TFacLineEditForm::PostClick()
{
    // Moving the focus makes the edit being typed in lose it, as if the user had left it. The
    // explicit calculation below is still needed: when the button already has the focus, no edit
    // loses it and the event filter does not run. Both must come before the base class handles the
    // save.
    PostButton->setFocus();
    if (IsEditing())
        m_fac.CalcLine();
    TParentEditRecord::PostClick();
}

} // namespace tolmar
