#pragma once

#include "ktdbisameditparent.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tolmar {

class TD;
class TKTDBTree;
class TDataSetModel;
class TSqlQuery;
class TSqlTable;

// The product card ("SPR", object "PRO"): the product's code, names, type, brand, unit, stock
// flag, the families it belongs to (check boxes bound to FAM) and its prices per table, which are
// saved and cancelled together with the product. Prices are never shown to a user who is not an
// administrator, and not before the product exists.
class TSPREditForm : public TktDBISAMEditParent
{
    Q_OBJECT
public:
    TSPREditForm(TD &td, bool administrator, QWidget *parent = nullptr);
    ~TSPREditForm() override;

    void OpenData() override;
    void PostAll() override;
    void CancelAll() override;

    QLineEdit *CodeEdit() const { return m_code; }
    QLineEdit *NomeEdit() const { return m_nome; }
    QLineEdit *Nome2Edit() const { return m_nome2; }
    QComboBox *TipoCombo() const { return m_tipo; }
    QComboBox *MarcaCombo() const { return m_marca; }
    QComboBox *UnidadeCombo() const { return m_un; }
    QCheckBox *HasStk() const { return m_hasStk; }
    TKTDBTree *FamTree() const { return m_famTree; }
    QGroupBox *PrecosGroup() const { return m_pricesGroup; }
    QPushButton *Adicionar() const { return m_add; }
    QTableView *PricesGrid() const { return m_pricesGrid; }
    TSqlTable &Prices() const { return *m_prices; }

    // A price row added for the user to fill in: EUR in the first table it has no price in yet.
    void AddPrice();

private:
    void BuildControls();
    QWidget *BuildGeneralPage();
    void FillLookup(QComboBox *combo, const QString &sql, const QString &field, const QString &emptyText,
                    const QVariant &emptyValue);
    void UpdateStockFlag();

    TD &m_td;
    bool m_administrator;
    TSqlTable *m_prices = nullptr;
    TDataSource *m_pricesSource = nullptr;
    TSqlQuery *m_families = nullptr;
    TDataSetModel *m_pricesModel = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_nome = nullptr;
    QLineEdit *m_nome2 = nullptr;
    QComboBox *m_tipo = nullptr;
    QComboBox *m_marca = nullptr;
    QComboBox *m_un = nullptr;
    QCheckBox *m_hasStk = nullptr;
    TKTDBTree *m_famTree = nullptr;
    QGroupBox *m_pricesGroup = nullptr;
    QPushButton *m_add = nullptr;
    QTableView *m_pricesGrid = nullptr;
    QList<qint64> m_addedPrices; // rows added since the last save, gone if the card is cancelled
};

} // namespace tolmar
