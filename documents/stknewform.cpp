/*
 * Shows a modal form for one manual stock movement and hands what was typed to the stock ledger.
 * ShowNewStockMovement builds the dialog on the stack and runs it; the constructor lays out the
 * fields and ties the post button to LancarClick. That method copies the widgets into a
 * NewStockMovement and lets PostNewStockMovement do the checking and writing. The dialog closes as
 * accepted only when that call returns an empty text.
 */
#include "stknewform.h"

#include "parenteditrecord.h"
#include "prompter.h"
#include "stocklogic.h"
#include "td.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tolmar {

namespace {

constexpr double kLargestAmount = 999999999.0;

// The parent owns the returned box. The caller supplies the object name, which tells the price and
// quantity boxes apart.
QDoubleSpinBox *AmountBox(const QString &name, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    // Money keeps four decimals; any sign may be typed, the check decides.
    box->setDecimals(4);
    // The range is symmetric so that a typed -5 stays visible and is refused with a message on
    // posting, instead of being changed by the box.
    box->setRange(-kLargestAmount, kLargestAmount);
    box->setGroupSeparatorShown(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignRight);
    return box;
}

} // namespace

TSTKNewForm::TSTKNewForm(TD &td, TDSTK &stock, qint64 product, QWidget *parent)
    : QDialog(parent), m_td(td), m_stock(stock), m_productKey(product)
{
    setObjectName(QStringLiteral("STKNewForm"));
    setWindowTitle(QStringLiteral("Stocks: Novo movimento"));

    m_product = new QLineEdit(StockProductCaption(td.DB(), product), this);
    m_product->setObjectName(QStringLiteral("Produto"));
    m_product->setReadOnly(true);
    m_in = new QRadioButton(QStringLiteral("Entrada"), this);
    m_in->setObjectName(QStringLiteral("Entrada"));
    // Both radio buttons have the dialog as parent, so Qt makes them exclusive. One is checked
    // from the start, which lets LancarClick read m_out alone: not an exit means an entry.
    m_in->setChecked(true);
    m_out = new QRadioButton(QStringLiteral("Saída"), this);
    m_out->setObjectName(QStringLiteral("Saida"));
    m_date = new QDateEdit(td.Now().date(), this);
    m_date->setObjectName(QStringLiteral("Data"));
    m_date->setCalendarPopup(true);
    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("Descricao"));
    m_description->setMaxLength(100);
    m_unitPrice = AmountBox(QStringLiteral("PrecoUnitario"), this);
    m_quantity = AmountBox(QStringLiteral("Quantidade"), this);
    m_post = new QPushButton(QStringLiteral("Lançar"), this);
    m_post->setObjectName(QStringLiteral("Lancar"));
    // As the default button it also answers Enter, so Enter in a field can post the movement.
    m_post->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("Cancelar"));

    auto *direction = new QHBoxLayout;
    direction->addWidget(m_in);
    direction->addWidget(m_out);
    direction->addStretch(1);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Produto"), m_product);
    form->addRow(QString(), direction);
    form->addRow(QStringLiteral("Data"), m_date);
    form->addRow(QStringLiteral("Descrição"), m_description);
    form->addRow(QStringLiteral("Preço unitário (opcional)"), m_unitPrice);
    form->addRow(QStringLiteral("Quantidade"), m_quantity);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_post);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(440, sizeHint().height());

    connect(m_post, &QPushButton::clicked, this, [this] { RunGuarded([this] { LancarClick(); }); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TSTKNewForm::~TSTKNewForm() = default;

void TSTKNewForm::LancarClick()
{
    NewStockMovement movement;
    movement.product = m_productKey;
    movement.exit = m_out->isChecked();
    movement.date = m_date->date();
    movement.description = m_description->text();
    movement.unitPrice = Currency(m_unitPrice->value());
    movement.quantity = Currency(m_quantity->value());
    const QString refusal = PostNewStockMovement(m_td.DB(), m_stock, movement);
    if (!refusal.isEmpty()) {
        // Returning before accept() keeps the dialog and everything typed, so the user can correct
        // the amount and post again.
        ShowMessage(refusal);
        return;
    }
    accept();
}

void ShowNewStockMovement(TD &td, TDSTK &stock, qint64 product, QWidget *parent)
{
    if (product == 0)
        return;
    // exec() returns only once the dialog is closed, so the references it holds to td and stock
    // are used only while the caller is still waiting here.
    TSTKNewForm dialog(td, stock, product, parent);
    dialog.exec();
}

} // namespace tolmar
