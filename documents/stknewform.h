#pragma once

#include <QDialog>

class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tolmar {

class TD;
class TDSTK;

// "Stocks: Novo movimento": one manual entry or exit of a product, posted through the stock
// ledger with its value (quantity times the optional unit price).
class TSTKNewForm : public QDialog
{
    Q_OBJECT
public:
    TSTKNewForm(TD &td, TDSTK &stock, qint64 product, QWidget *parent = nullptr);
    ~TSTKNewForm() override;

    QLineEdit *Produto() const { return m_product; }
    QRadioButton *Entrada() const { return m_in; }
    QRadioButton *Saida() const { return m_out; }
    QDateEdit *Data() const { return m_date; }
    QLineEdit *Descricao() const { return m_description; }
    QDoubleSpinBox *PrecoUnitario() const { return m_unitPrice; }
    QDoubleSpinBox *Quantidade() const { return m_quantity; }
    QPushButton *Lancar() const { return m_post; }
    QPushButton *Cancelar() const { return m_cancel; }

    // Posts the movement and closes; a quantity not above zero is refused and the dialog stays.
    void LancarClick();

private:
    TD &m_td;
    TDSTK &m_stock;
    qint64 m_productKey;
    QLineEdit *m_product = nullptr;
    QRadioButton *m_in = nullptr;
    QRadioButton *m_out = nullptr;
    QDateEdit *m_date = nullptr;
    QLineEdit *m_description = nullptr;
    QDoubleSpinBox *m_unitPrice = nullptr;
    QDoubleSpinBox *m_quantity = nullptr;
    QPushButton *m_post = nullptr;
    QPushButton *m_cancel = nullptr;
};

// The new movement's dialog on the product, shown modally; nothing for product 0.
void ShowNewStockMovement(TD &td, TDSTK &stock, qint64 product, QWidget *parent = nullptr);

} // namespace tolmar
