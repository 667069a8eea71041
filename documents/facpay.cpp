// The payment dialog.

#include "facpay.h"

#include "payments.h"
#include "prompter.h"
#include "td.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tolmar {

// Builds one radio button per payment method, then the date and amount fields. The default clock
// keeps a reference to td, so td has to live as long as that clock is used.
TFACPAYForm::TFACPAYForm(TD &td, QWidget *parent) : QDialog(parent), Now([&td] { return td.Now(); })
{
    setWindowTitle(QStringLiteral("Pagamento"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto *layout = new QVBoxLayout(this);

    auto *group = new QGroupBox(QStringLiteral("Meio de Pagamento (p/SAFT)"), this);
    auto *groupLayout = new QVBoxLayout(group);
    m_methods = new QButtonGroup(this);
    m_methods->setExclusive(true);
    for (const PaymentMethod &m : PaymentMethods(td)) {
        auto *button = new QRadioButton(m.nome, group);
        // The id is the size of m_codes before the code is appended, so the first button gets 0
        // and each id is the index of its code. Appending first would shift every lookup by one.
        m_methods->addButton(button, static_cast<int>(m_codes.size()));
        m_codes << m.id;
        groupLayout->addWidget(button);
    }
    layout->addWidget(group);

    auto *form = new QFormLayout;
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("xDT"));
    m_date->setCalendarPopup(true);
    form->addRow(QStringLiteral("Data de Pagamento"), m_date);
    m_amount = new QDoubleSpinBox(this);
    m_amount->setObjectName(QStringLiteral("xVALOR"));
    m_amount->setDecimals(2);
    // The box holds values to this range and rounds them to two decimals: 10000000 would show as
    // 9999999. Negative amounts are accepted.
    m_amount->setRange(-9999999, 9999999);
    m_amount->setGroupSeparatorShown(true);
    m_amount->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_amount->setAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("Valor"), m_amount);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TFACPAYForm::OkClicked);
    connect(cancel, &QPushButton::clicked, this, &TFACPAYForm::CancelClicked);
}

// Ids equal positions in m_codes, so the index found there leads straight to the button.
void TFACPAYForm::SetMethod(const QString &code)
{
    const int index = static_cast<int>(m_codes.indexOf(code));
    if (index >= 0) {
        m_methods->button(index)->setChecked(true);
        return;
    }
    // No method: an exclusive group keeps its checked button unless it is lifted for a moment.
    if (QAbstractButton *checked = m_methods->checkedButton()) {
        m_methods->setExclusive(false);
        checked->setChecked(false);
        m_methods->setExclusive(true);
    }
}

QString TFACPAYForm::GetMethod() const
{
    // The group answers -1 when no button is checked.
    const int id = m_methods->checkedId();
    return id >= 0 ? m_codes.at(id) : QString();
}

void TFACPAYForm::SetAmount(Currency amount)
{
    m_amount->setValue(amount.toDouble());
}

Currency TFACPAYForm::GetAmount() const
{
    // The box works with doubles; rounding brings the value back to whole cents.
    return RoundTo(Currency(m_amount->value()), 2);
}

void TFACPAYForm::SetDate(const QDate &date)
{
    m_date->setDate(date);
}

QDate TFACPAYForm::GetDate() const
{
    return m_date->date();
}

void TFACPAYForm::OkClicked()
{
    try {
        // Now is a public member and may have been emptied, in which case the system clock is
        // used.
        CheckPayment(GetDate(), GetMethod(), Now ? Now() : QDateTime::currentDateTime());
    } catch (const std::exception &e) {
        // CheckPayment refuses by throwing. The error is shown and the dialog stays open with its
        // values.
        HandleApplicationError(e);
        return;
    }
    // Set before accept() so that the caller finds it when the modal run returns.
    m_accepted = true;
    accept();
}

void TFACPAYForm::CancelClicked()
{
    // Clears an acceptance left from an earlier run of the same form.
    m_accepted = false;
    reject();
}

} // namespace tolmar
