#pragma once

#include "dbparentform.h"
#include "entitylogic.h"

#include <QHash>

#include <memory>

class QAction;
class QRadioButton;
class QTimer;

namespace tolmar {

class TD;
class TKTConfig;
class TSqlTable;

// The entity list ("ENT"): every entity of the company under one tab per role, ordered by number
// or by name, filtered as the user types, with the links to an entity's current accounts, its
// documents and its overview, and the creation of documents for it. A click on a row makes that
// entity the program's current one. The list reads its own copy of the entity table, so the
// editor's moves never disturb it; it follows every write of the company's connection.
class Tentform : public TDBParentForm
{
    Q_OBJECT
public:
    // `store` keeps the order between runs ("forms\entform\indexbyname"); may be null.
    Tentform(TD &td, TKTConfig *store, QWidget *parent = nullptr);
    ~Tentform() override;

    QRadioButton *Numero() const { return m_byNumber; }
    QRadioButton *Nome() const { return m_byName; }
    QLineEdit *FilterEdit() const { return m_filterEdit; }
    QTimer *FilterTimer() const { return m_filterTimer; }
    QAction *contascorrentes() const { return m_contasCorrentes; }
    QAction *VerFaturas() const { return m_verFaturas; }
    QAction *VerEmDivida() const { return m_verEmDivida; }
    QAction *DocumentosFornecedores() const { return m_documentosFornecedores; }
    // The print menu's entity list ("Listagem de Entidades").
    QAction *Listagem() const { return m_listagem; }
    QToolButton *NovoDocButton() const { return m_novoDocButton; }
    QMenu *NovoDocMenu() const { return m_novoDocMenu; }
    // The drop-down's item that creates a document of the type; null for another type.
    QAction *DocumentAction(const QString &type) const { return m_documentActions.value(type); }
    TSqlTable &Entities() const { return *m_ent; }

    // The filter the list shows now: the chosen tab's role and the search text.
    EntityFilter Filter() const { return m_filter; }
    // The selected entity's number; 0 when the list is empty.
    int SelectedEntity() const;

    void Activate() override;
    void ApplyTab() override;

    // The commands, on the selected entity.
    void ContasCorrentesExecute();
    void VerFaturasExecute();
    void VerEmDividaExecute();
    void CreateDocumentExecute(const QString &type);
    void DocumentosFornecedoresExecute();
    void GridClicked(int row);
    void GridDoubleClicked(int row);

    // The search edit's text is applied now instead of when the timer fires.
    void ApplySearchNow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildTopPanel();
    void BuildCommands();
    void BuildGrid();
    void LoadRoleTabs();
    void ApplyUserRights();
    void UpdateLinkAvailability();
    void SetOrder(bool byName);
    void ApplyFilter();
    void SearchTyped();
    void IncrementalSearch(const QString &typed);
    void SendLink(const QString &link) const;
    int EntityOfRow(int row) const;

    TD &m_td;
    TKTConfig *m_store;
    std::unique_ptr<TSqlTable> m_ent;
    EntityFilter m_filter;
    QRadioButton *m_byNumber = nullptr;
    QRadioButton *m_byName = nullptr;
    QLineEdit *m_filterEdit = nullptr;
    QTimer *m_filterTimer = nullptr;
    QAction *m_contasCorrentes = nullptr;
    QAction *m_verFaturas = nullptr;
    QAction *m_verEmDivida = nullptr;
    QAction *m_documentosFornecedores = nullptr;
    QAction *m_fornecedoresSeparator = nullptr;
    QAction *m_listagem = nullptr;
    QToolButton *m_novoDocButton = nullptr;
    QMenu *m_novoDocMenu = nullptr;
    QHash<QString, QAction *> m_documentActions;
    QString m_typed;       // what was typed on the grid for the name search
    qint64 m_typedAt = 0;  // when, in ms since the epoch
};

// The entity list of the open company, for the main window's "ENT" command; null while no
// company is open.
QWidget *MakeEntityPage();

} // namespace tolmar
