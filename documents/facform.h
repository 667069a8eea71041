#pragma once

#include "currencybook.h"
#include "dbparentform.h"

#include <QHash>

#include <memory>
#include <optional>

class QAction;
class QSplitter;

namespace tolmar {

class TD;
class TDataSetModel;
class TDataSource;
class TKTConfig;
class TSqlTable;

// The documents window ("FAC"): the company's documents under entity tabs (which grow as links
// bring entities and are never removed) and type tabs, with the overdue days of posted invoices,
// a side panel with the chosen document's lines, and the menu that creates documents for the
// entity of the chosen tab. A user who is not an administrator sees only transport notes. The
// page reads its own copy of the document table, so the editor's moves never disturb it.
class TFACForm : public TDBParentForm
{
    Q_OBJECT
public:
    // `store` keeps "fac\hideresumo" and is read for it; may be null.
    TFACForm(TD &td, TKTConfig *store, QWidget *parent = nullptr);
    ~TFACForm() override;

    QTabBar *TypeTabs() const { return m_typeTabs; }
    QSplitter *Splitter() const { return m_splitter; }
    QTableView *LinesGrid() const { return m_linesGrid; }
    QAction *ResumoToggle() const { return m_resumoToggle; }
    QToolButton *NovoDocButton() const { return m_novoDocButton; }
    QMenu *NovoDocMenu() const { return m_novoDocMenu; }
    QAction *VerFicha() const { return m_verFicha; }
    QAction *VerEmDivida() const { return m_verEmDivida; }
    QAction *Listagem() const { return m_listagem; }
    // The create menu's item of the type; null for another type.
    QAction *DocumentAction(const QString &type) const { return m_documentActions.value(type); }
    TSqlTable &Documents() const { return *m_fac; }
    TSqlTable &Lines() const { return *m_lines; }

    // The entity of the chosen tab; 0 on "Tudo".
    int TabEntity() const;
    // The type code the list is filtered by; empty for every type.
    QString TypeFilter() const { return m_type; }
    // What the title shows after the caption.
    QString FacFilterTitle() const { return m_facFilterText; }

    void Activate() override;
    void ApplyTab() override;

    void CreateDocumentExecute(const QString &type);
    void VerFichaExecute();
    void VerEmDividaExecute();
    // The document listing's dialog, for the entity of the chosen tab when there is one.
    void ListagemExecute();
    void GridClicked(int row);
    void GridDoubleClicked(int row);
    void ShowLines(bool show);

protected:
    // A document needs its type and its client: "Introduzir" offers the create menu for the
    // entity of the chosen tab, and is not offered on "Tudo".
    void IntroduzirExecute() override;
    // A draft goes after a question; a posted document is refused with the reason.
    void ApagarExecute() override;

private:
    void BuildTypeTabs();
    void BuildLinesPanel();
    void BuildCommands();
    void BuildGrid();
    void CalcFields(TDataSet &fac);
    void TypeTabClicked(int index);
    void MakeDocumentEntityCurrent();

    TD &m_td;
    TKTConfig *m_store;
    std::unique_ptr<TSqlTable> m_fac;
    std::unique_ptr<TSqlTable> m_lines;
    TDataSource *m_linesSource = nullptr;
    TDataSetModel *m_linesModel = nullptr;
    QTabBar *m_typeTabs = nullptr;
    QSplitter *m_splitter = nullptr;
    QTableView *m_linesGrid = nullptr;
    QAction *m_resumoToggle = nullptr;
    QToolButton *m_novoDocButton = nullptr;
    QMenu *m_novoDocMenu = nullptr;
    QAction *m_verFicha = nullptr;
    QAction *m_verEmDivida = nullptr;
    QAction *m_listagem = nullptr;
    QHash<QString, QAction *> m_documentActions;
    QString m_type;
    QString m_facFilterText;
    // The grid's amounts: the currencies are read once each time the page shows or changes tab,
    // not twice for every row painted.
    CurrencyBook m_money;
    std::optional<CurrencyBook::CacheScope> m_moneyCache;
};

// The documents window of the open company, for the main window's "FAC" command; null while no
// company is open.
QWidget *MakeDocumentsPage();

} // namespace tolmar
