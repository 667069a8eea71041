#pragma once

#include "ktdbisamparentform.h"
#include "productlist.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStyledItemDelegate;
class QTimer;
class QTreeWidgetItem;

namespace tolmar {

class TD;
class TDSTK;
class TKTDBTree;
class TSqlQuery;

// The products list ("SPR"): every product with its brand, type, stock flag and the price of the
// chosen price table, narrowed by the family chosen in the tree on the left and by a search on
// name and code. The families are managed from the tree's popup. A user who is not an
// administrator sees no prices and cannot export.
class TSPRForm : public TKTDBISAMParentForm
{
    Q_OBJECT
public:
    TSPRForm(TD &td, bool administrator, QWidget *parent = nullptr);
    ~TSPRForm() override;

    TKTDBTree *FamTree() const { return m_famTree; }
    QLineEdit *Procurar() const { return m_search; }
    QTimer *SearchTimer() const { return m_searchTimer; }
    QLabel *PrecosLabel() const { return m_pricesLabel; }
    QComboBox *Precos() const { return m_priceTables; }
    QAction *acStocks() const { return m_acStocks; }
    QAction *InserirMovimento() const { return m_insertMovement; }
    QMenu *FamilyPopup() const { return m_familyPopup; }
    const ProductListFilter &Filter() const { return m_filter; }
    // How many times the list was read: a value set again must not read it again.
    int Runs() const { return m_runs; }

    void Activate() override;
    void BuildSQL() override;
    void RunSQL() override;

    // The search box's text applied now instead of when the timer fires.
    void ApplySearchNow();
    // The family chosen in the tree applied.
    void FamilyChanged();
    // The price table chosen in "Preços" applied.
    void PriceTableChanged();
    // Fills the family popup for the node (the root included) as a right click on it does.
    void PrepareFamilyPopup(QTreeWidgetItem *node);
    void EditFamilyExecute();
    void CreateFamilyExecute();
    void DeleteFamilyExecute();
    void StocksExecute();
    // The new stock movement's dialog on the current product.
    void InsertMovementExecute();
    // The stock ledger new movements go through; without one they cannot be added from here.
    void SetStockLedger(TDSTK *stock);
    // The family table read again and the tree rebuilt.
    void RebuildTree();

protected:
    void Refresh() override;
    void ExportExcelExecute() override;

private:
    void BuildTopPanel();
    void BuildCommands();
    void BuildGridColumns();
    void FillPriceTables();
    void ApplyRights();
    void Rerun();
    int PopupFamily() const;

    TD &m_td;
    TDSTK *m_stock = nullptr;
    bool m_administrator;
    ProductListFilter m_filter;
    ProductListSql m_sql;
    TSqlQuery *m_families = nullptr;
    TKTDBTree *m_famTree = nullptr;
    QLineEdit *m_search = nullptr;
    QTimer *m_searchTimer = nullptr;
    QLabel *m_pricesLabel = nullptr;
    QComboBox *m_priceTables = nullptr;
    QAction *m_acStocks = nullptr;
    QAction *m_editCard = nullptr;
    QAction *m_popupStocks = nullptr;
    QAction *m_insertMovement = nullptr;
    QMenu *m_familyPopup = nullptr;
    QStyledItemDelegate *m_checkMarks = nullptr;
    QAction *m_familyCaption = nullptr;
    QAction *m_editFamily = nullptr;
    QAction *m_deleteFamily = nullptr;
    QAction *m_createFamily = nullptr;
    QTreeWidgetItem *m_popupNode = nullptr;
    int m_runs = 0;
};

// The products list of the open company, for the main window's "SPR" command, adding stock
// movements through the given ledger; null while no company is open.
QWidget *MakeProductsPage(TDSTK *stock = nullptr);

} // namespace tolmar
