#pragma once

#include "ccologic.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace tolmar {

class TD;
class TDCCO;

// "Novo movimento": manual movements posted one after another on an entity's account (or on
// its account of another currency), each checked and confirmed, with the balance the account
// would have and the list of what was posted while the dialog is open.
class TCCONewForm : public QDialog
{
    Q_OBJECT
public:
    TCCONewForm(TD &td, TDCCO &accounts, const QString &parent, const QString &type, const QString &currency,
                QWidget *owner = nullptr);

    QLineEdit *Conta() const { return m_conta; }
    QComboBox *rxMOE() const { return m_moe; }
    QDateEdit *DT() const { return m_date; }
    QDateEdit *DT_VALOR() const { return m_valueDate; }
    QLineEdit *Descricao() const { return m_description; }
    QRadioButton *Debito() const { return m_debit; }
    QRadioButton *Credito() const { return m_credit; }
    QLineEdit *Valor() const { return m_value; }
    QLineEdit *Saldo() const { return m_saldo; }
    QLabel *Dias() const { return m_days; }
    QPushButton *Lancar() const { return m_post; }
    QPushButton *Sair() const { return m_close; }
    QTableWidget *MovimentosLancados() const { return m_posted; }

    // What the fields hold now.
    ManualMovement Entered() const;
    // Checks, asks and posts what the fields hold (the "Lançar" button).
    void LancarClick();
    // Leaving "Data valor": the balloon when the value date is before the date or far after it.
    void LeaveValueDate();

    // Shows a balloon beside a control for five seconds; replaceable for tests.
    std::function<void(QWidget *near, const Balloon &balloon)> showBalloon;

private:
    void DateChanged();
    void ValueDateChanged();
    void CurrencyChanged();
    void UpdatePreview();
    void AddPostedRow(const ManualMovement &m);
    void ShowBalloon(QWidget *near, const Balloon &balloon);

    TD &m_td;
    TDCCO &m_accounts;
    QString m_parent;
    QString m_type;
    QString m_currency;  // the account's, the dialog was opened for
    Currency m_balance;  // of the account of the chosen currency, at the last choice

    QLineEdit *m_conta = nullptr;
    QComboBox *m_moe = nullptr;
    QDateEdit *m_date = nullptr;
    QDateEdit *m_valueDate = nullptr;
    QLineEdit *m_description = nullptr;
    QButtonGroup *m_flow = nullptr;
    QRadioButton *m_debit = nullptr;
    QRadioButton *m_credit = nullptr;
    QLineEdit *m_value = nullptr;
    QLineEdit *m_saldo = nullptr;
    QLabel *m_days = nullptr;
    QPushButton *m_post = nullptr;
    QPushButton *m_close = nullptr;
    QTableWidget *m_posted = nullptr;
};

// Opens "Novo movimento" modally on the account (parent, type, currency) and frees it.
void ShowNewAccountMovement(QWidget *owner, TD &td, TDCCO &accounts, const QString &parent, const QString &type,
                            const QString &currency);

// The display name of a typed id as the command core gives it, the main data module's when the
// core is not running.
QString TypedIdName(TD &td, const QString &typedId);

} // namespace tolmar
