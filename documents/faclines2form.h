#pragma once

#include "ktdbisameditparent.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tolmar {

class ProductLookup;
class TD;
class TFAC;

// "Detalhes da linha" of "COMERCIAL" companies: the current line of TD's document with its
// description, prices, quantity and product, valued again as the quantity is entered and left.
// The caller puts the line in place (appended or located) before showing it.
class TFACLines2Form : public TktDBISAMEditParent
{
    Q_OBJECT
public:
    TFACLines2Form(TD &td, TFAC &fac, QWidget *parent = nullptr);
    ~TFACLines2Form() override;

    // The line is TD's current one: opens the product list with it.
    void OpenData() override;

    QGroupBox *const DesignacaoGroup;
    QGroupBox *const ValoresGroup;
    QGroupBox *const QuantidadeGroup;
    QGroupBox *const ProdutoGroup;
    QPlainTextEdit *const DescricaoEdit;
    QLabel *const PrecunitLabel;
    QLabel *const ValorLabel;
    QLabel *const DescontoLabel;
    QLineEdit *const PrecunitEdit;
    QLineEdit *const ValorEdit;
    QLineEdit *const DescontoEdit;
    QLineEdit *const QuantEdit;
    ProductLookup *const ProductByCode;
    ProductLookup *const ProductByName;

protected:
    void PostClick() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ChooseProduct(qint64 product);

    TD &m_td;
    TFAC &m_fac;
    QString m_type;
};

} // namespace tolmar
