#pragma once

#include "parenteditrecord.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tolmar {

class ProductLookup;
class TD;
class TFAC;

// "Linha de descrição" of "RORN" companies, which sell by measure: the current line of TD's
// document with product code, volumes, quantity, block or slab number, measures in centimetres,
// unit, prices and product, valued again whenever an edit is left.
class TFacLineEditForm : public TParentEditRecord
{
    Q_OBJECT
public:
    TFacLineEditForm(TD &td, TFAC &fac, QWidget *parent = nullptr);
    ~TFacLineEditForm() override;

    // Opens the line table and the product lists.
    bool OpenData() override;

    // One panel per value (a caption over its edit), shown or hidden as a whole; made once at
    // creation.
    QWidget *ProdPanel = nullptr;
    QWidget *VolsPanel = nullptr;
    QWidget *QuantPanel = nullptr;
    QWidget *ProdNumPanel = nullptr;
    QWidget *DescricaoPanel = nullptr;
    QGroupBox *MedidasGroup = nullptr;
    QWidget *UNPanel = nullptr;
    QWidget *TotalMedPanel = nullptr;
    QWidget *PrecunitPanel = nullptr;
    QWidget *ValorPanel = nullptr;
    QWidget *DescontoPanel = nullptr;
    QGroupBox *ProdutoGroup = nullptr;

    QLineEdit *ProdEdit = nullptr;
    QPushButton *ProcurarButton = nullptr;
    QLineEdit *VolsEdit = nullptr;
    QLineEdit *QuantEdit = nullptr;
    QLineEdit *ProdNumEdit = nullptr;
    QPlainTextEdit *DescricaoEdit = nullptr;
    QLineEdit *Med1Edit = nullptr;
    QLineEdit *Med2Edit = nullptr;
    QLineEdit *Med3Edit = nullptr;
    QComboBox *UNBox = nullptr;
    QLineEdit *TotalMedEdit = nullptr;
    QLineEdit *PrecunitEdit = nullptr;
    QLineEdit *ValorEdit = nullptr;
    QLineEdit *DescontoEdit = nullptr;
    ProductLookup *ProductByCode = nullptr;
    ProductLookup *ProductByName = nullptr;
    QPushButton *ProcurarButton2 = nullptr;

protected:
    void PostClick() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SearchProduct();

    TD &m_td;
    TFAC &m_fac;
    QString m_type;
    QList<QWidget *> m_edits;
};

} // namespace tolmar
