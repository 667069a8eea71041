/*
 * Builds the editor for one document line out of edits bound through Source to TD's lines table,
 * two product lookups and the line rules. Edits and rules work on the same current row, so a
 * chosen product is written to the table rather than to the widgets. Focus entering or leaving the
 * quantity triggers CalcLine. Posting first moves the focus, then checks the line, then hands over
 * to the base class. TD and TFAC are held by reference and must outlive the form.
 */
#include "faclines2form.h"

#include "empresa.h"
#include "fac.h"
#include "faclinerules.h"
#include "fieldbindings.h"
#include "parenteditrecord.h"
#include "productlookup.h"
#include "sqltable.h"
#include "td.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tolmar {

// Members are initialised in the order the header declares them, so the group boxes must stay
// declared ahead of the labels, edits and lookups that take them as parent.
TFACLines2Form::TFACLines2Form(TD &td, TFAC &fac, QWidget *parent)
    : TktDBISAMEditParent(td.Company().Database(), QStringLiteral("faclines"), QStringLiteral("Detalhes da linha"),
                          parent)
    , DesignacaoGroup(new QGroupBox(QStringLiteral("Designação"), this))
    , ValoresGroup(new QGroupBox(QStringLiteral("Valores"), this))
    , QuantidadeGroup(new QGroupBox(QStringLiteral("Quantidade"), this))
    , ProdutoGroup(new QGroupBox(QStringLiteral("Produto"), this))
    , DescricaoEdit(new QPlainTextEdit(DesignacaoGroup))
    , PrecunitLabel(new QLabel(ValoresGroup))
    , ValorLabel(new QLabel(ValoresGroup))
    , DescontoLabel(new QLabel(QStringLiteral("Desconto"), ValoresGroup))
    , PrecunitEdit(new QLineEdit(ValoresGroup))
    , ValorEdit(new QLineEdit(ValoresGroup))
    , DescontoEdit(new QLineEdit(ValoresGroup))
    , QuantEdit(new QLineEdit(QuantidadeGroup))
    , ProductByCode(new ProductLookup(td.Company().Database(), QStringLiteral("CODE"), ProdutoGroup))
    , ProductByName(new ProductLookup(td.Company().Database(), QStringLiteral("NOME"), ProdutoGroup))
    , m_td(td)
    , m_fac(fac)
{
    setObjectName(QStringLiteral("TFACLines2Form"));
    Source->SetDataSet(&td.FacLinesTable());
    // Read once here, so the look chosen below does not follow a later change of the document
    // type.
    m_type = td.FACTable().FieldByName(QStringLiteral("Tipo"))->AsString();
    setWindowTitle(LineEditorCaption(td));

    DescricaoEdit->setObjectName(QStringLiteral("Descricao"));
    // Tab moves to the next widget instead of being typed into the description.
    DescricaoEdit->setTabChangesFocus(true);
    PrecunitEdit->setObjectName(QStringLiteral("Precunit"));
    ValorEdit->setObjectName(QStringLiteral("Valor"));
    DescontoEdit->setObjectName(QStringLiteral("DescontoPerc"));
    QuantEdit->setObjectName(QStringLiteral("Quant"));
    ProductByCode->setObjectName(QStringLiteral("ProductByCode"));
    ProductByName->setObjectName(QStringLiteral("ProductByName"));
    BindPlainTextEdit(DescricaoEdit, Source, QStringLiteral("Descricao"));
    BindLineEdit(PrecunitEdit, Source, QStringLiteral("Precunit"));
    BindLineEdit(ValorEdit, Source, QStringLiteral("Valor"));
    BindLineEdit(DescontoEdit, Source, QStringLiteral("DescontoPerc"));
    BindLineEdit(QuantEdit, Source, QStringLiteral("Quant"));
    for (ProductLookup *lookup : {ProductByCode, ProductByName}) {
        lookup->SetDataSource(Source);
        lookup->OnChosen = [this](qint64 product) { ChooseProduct(product); };
    }
    QuantEdit->installEventFilter(this);

    const ComercialLineLook look = ComercialLineLookFor(m_type, fac.IsPvpCalc());
    PrecunitLabel->setText(look.priceCaption);
    ValorLabel->setText(look.valueCaption);

    (new QVBoxLayout(DesignacaoGroup))->addWidget(DescricaoEdit);
    auto *values = new QFormLayout(ValoresGroup);
    values->addRow(PrecunitLabel, PrecunitEdit);
    values->addRow(ValorLabel, ValorEdit);
    values->addRow(DescontoLabel, DescontoEdit);
    (new QVBoxLayout(QuantidadeGroup))->addWidget(QuantEdit);
    auto *products = new QFormLayout(ProdutoGroup);
    products->addRow(QStringLiteral("Código"), ProductByCode);
    products->addRow(QStringLiteral("Nome"), ProductByName);

    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(DesignacaoGroup, 1);
    layout->addWidget(ValoresGroup);
    layout->addWidget(QuantidadeGroup);
    layout->addWidget(ProdutoGroup); // the stock module is always there
    _PageControl->addTab(page, QStringLiteral("Linha"));
    _PageControl->tabBar()->hide();

    // A hidden group hides its children whatever their own flag says: on a "GT" unitPrice is still
    // true, yet the price edit stays out of sight with ValoresGroup.
    ValoresGroup->setVisible(look.values);
    QuantidadeGroup->setVisible(look.quantity);
    PrecunitLabel->setVisible(look.unitPrice);
    PrecunitEdit->setVisible(look.unitPrice);
    DescontoLabel->setVisible(look.discount);
    DescontoEdit->setVisible(look.discount);
    resize(480, 420);
}

TFACLines2Form::~TFACLines2Form()
{
    // QuantEdit still exists here, since child widgets are deleted later by the base destructors;
    // taking the filter off keeps focus events during teardown from reaching this object.
    QuantEdit->removeEventFilter(this);
}

void TFACLines2Form::OpenData()
{
    TSqlTable &lines = m_td.FacLinesTable();
    // A table that is already open is not reopened, so this step does not disturb the row the
    // caller made current.
    if (!lines.Active())
        lines.Open();
    ProductByCode->OpenProducts();
    ProductByName->OpenProducts();
}

bool TFACLines2Form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QuantEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        RunGuarded([this] { m_fac.CalcLine(); });
    // The focus event is not consumed here; the base class decides what becomes of it.
    return TktDBISAMEditParent::eventFilter(watched, event);
}

void TFACLines2Form::ChooseProduct(qint64 product)
{
    ApplyProductComercial(m_td, m_fac, product);
}

void TFACLines2Form::PostClick()
{
    // Leaving the edits finishes what they hold (and values the line on leaving the quantity).
    _btnPost->setFocus();
    // A refused value leaves by exception and a "no" to the question by this return; either way
    // the base PostClick is not reached and the line is not posted.
    if (!CheckComercialLineSave(m_td))
        return;
    TktDBISAMEditParent::PostClick();
}

} // namespace tolmar
