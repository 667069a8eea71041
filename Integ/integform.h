#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableView;

namespace tolmar {

class TDataSetModel;
class TEditableDataSetModel;
class TIntegBase;

// "Emissão de Documentos": the documents an integrator read from its outside system, for the user
// to tick and create, date by date, with their PDF files in a folder of their choice. Created for
// one integration run: documents are created once per opening, after which the integration is
// started again so the pending documents are read afresh.
class TInteg : public QDialog
{
    Q_OBJECT
public:
    explicit TInteg(QWidget *parent = nullptr);
    ~TInteg() override;

    // Binds the window to the integrator (owned by the caller, outliving the window).
    void SetIntegrator(TIntegBase *integ);
    TIntegBase *Integrator() const { return m_integ; }

    // The folder field; an empty text gives the default folder (created).
    void SetPDFFolderText(const QString &text);
    QString GetPDFFolderText() const;

    // Ticks ("Marcar todos") or unticks ("Desmarcar todos") every pending document.
    void SetAllTicks(bool ticked);
    void CreateCurrentDocument();
    // Creates the ticked documents; answers how many were created.
    int CreateTickedDocuments();

    QPushButton *CreateButton() const { return m_create; }
    QTableView *DocumentsGrid() const { return m_docsGrid; }
    QTableView *LinesGrid() const { return m_linesGrid; }
    QLineEdit *FolderEdit() const { return m_folder; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What showing the window does once: the remembered folder, then the check of the documents.
    void CheckOnShow();
    // "Criar Documentos".
    void CreateDocumentsClick();

    TIntegBase *m_integ = nullptr;
    TEditableDataSetModel *m_docsModel = nullptr;
    TDataSetModel *m_linesModel = nullptr;
    QTableView *m_docsGrid = nullptr;
    QTableView *m_linesGrid = nullptr;
    QLineEdit *m_folder = nullptr;
    QPushButton *m_create = nullptr;
    bool m_checked = false;
};

} // namespace tolmar
