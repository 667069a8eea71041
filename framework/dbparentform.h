#pragma once

#include "parentform.h"

#include <QColor>
#include <QFont>
#include <QStringList>

#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QTabBar;
class QTableView;
class QToolButton;

namespace tolmar {

class TDataSet;
class TDataSetModel;
class TDataSource;
class TKTConfig;

// A look derived pages give grid columns: font, text colour and background.
struct TGridCellStyle
{
    QFont font;
    QColor textColor;
    QColor color;
};

// A list's grid: read-only, whole rows chosen one at a time, the popup on a right click.
void SetUpListGrid(QTableView *grid, QMenu *popup);

// The older list page (entities, documents): a table of the company shown in a grid under tabs,
// with buttons to enter, open and delete records, a print drop-down and a nearest-key search. The
// table is open only while the page is shown; its sort order and position are kept in the
// program's store between showings, under the page's object name.
//
// Derived pages give the table (SetTable), the object code of their records, the columns of the
// grid and the items of ImprimirPopup, and may change the tab list and filter in ApplyTab.
//
// Which list page a new window derives from: TKTDBISAMParentForm (ktdbisamparentform.h), a query
// of its own that follows the tables it names. This page remains for the two lists that show the
// main data module's shared datasets themselves (documents, entities): their editors write through
// those datasets, and the grid pages them by index around the current record, which keeps the
// lists flat at any size. A list that only reads belongs on a query.
class TDBParentForm : public TParentForm
{
    Q_OBJECT
public:
    explicit TDBParentForm(QWidget *parent = nullptr);
    ~TDBParentForm() override;

    // The table listed; not owned (the company's data modules own their tables).
    TDataSet *Table() const;
    void SetTable(TDataSet *table);
    TDataSource *Source() const { return m_source; }
    TDataSetModel *GridModel() const { return m_model; }
    QTabBar *TabControl1() const { return m_tabs; }
    QTableView *grid2() const { return m_grid; }
    QLineEdit *SearchEdit() const { return m_searchEdit; }
    QToolButton *imprimirButton() const { return m_imprimirButton; }
    QMenu *ImprimirPopup() const { return m_imprimirPopup; }
    QMenu *PopupMenu() const { return m_popup; }
    QAction *Introduzir() const { return m_introduzir; }
    QAction *Consultar() const { return m_consultar; }
    QAction *Apagar() const { return m_apagar; }
    QAction *_Imprimir() const { return m_imprimir; }

    // The record class listed ("ENT", "FAC"): the editors open on it.
    QString ObjectCode() const { return m_objectCode; }
    void SetObjectCode(const QString &code) { m_objectCode = code; }
    // Whether the sort order and position survive from one showing to the next (on at creation).
    bool SaveIndex() const { return m_saveIndex; }
    void SetSaveIndex(bool on) { m_saveIndex = on; }
    // Whether showing the page opens the table (on at creation).
    bool AutoOpen() const { return m_autoOpen; }
    void SetAutoOpen(bool on) { m_autoOpen = on; }
    // "name=caption" lines, one per tab; "*=Tudo" at creation. Call RebuildTabs after changing it.
    QStringList &TabList() { return m_tabList; }
    // The items of the link that showed the page; never loaded nor saved.
    TKTConfig &FormConfig() const { return *m_formConfig; }
    // The caption of the chosen tab; empty for the first.
    QString FilterText() const { return m_filterText; }
    // The store the sort order is kept in; without one, the registered page services' store.
    void SetProgramConfig(TKTConfig *store) { m_programConfig = store; }

    void Activate() override;
    void Deactivate() override;
    // The tab changed: the filter becomes the tab's caption (none for the first) and the title
    // shows it after the page caption. Derived pages filter their table here.
    virtual void ApplyTab();
    // The tabs from the tab list, in order.
    void RebuildTabs();

    // The looks derived pages give their columns, all Arial 8; the grid's sheet "Normal"
    // (cxEstiloGrid) shows cxCellNormal.
    TGridCellStyle cxCellNormal, cxCellBold, cxCellRed, cxXStyle1, cxXStyle2, cxXStyle3, cxXStyle4, cxXStyle8,
        cxXStyle9;

protected:
    // The editor on a new record of the object code.
    virtual void IntroduzirExecute();
    // The editor on the row's record, by its field "serie".
    virtual void ConsultarExecute();
    // Nothing here: pages that delete give it their own.
    virtual void ApagarExecute() {}
    // Moves to the first row whose value in the current order equals or follows the text.
    virtual void SearchChanged(const QString &text);

private:
    TKTConfig *StoreOrNull() const;
    void SaveSortMemory();
    void RestoreSortMemory();
    void SetUpStyles();

    TDataSource *m_source = nullptr;
    TDataSetModel *m_model = nullptr;
    QTabBar *m_tabs = nullptr;
    QTableView *m_grid = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QToolButton *m_imprimirButton = nullptr;
    QMenu *m_imprimirPopup = nullptr;
    QMenu *m_popup = nullptr;
    QAction *m_introduzir = nullptr;
    QAction *m_consultar = nullptr;
    QAction *m_apagar = nullptr;
    QAction *m_imprimir = nullptr;

    QString m_objectCode;
    bool m_saveIndex = true;
    bool m_autoOpen = true;
    QStringList m_tabList;
    std::unique_ptr<TKTConfig> m_formConfig;
    QString m_filterText;
    TKTConfig *m_programConfig = nullptr;
};

} // namespace tolmar
