#pragma once

#include <QDialog>

#include <memory>

class QPushButton;
class QTableView;

namespace tolmar {

class TD;
class TDataSetModel;
class TFAC;
class TSqlTable;

// "Copiar linhas de descrição": copies marked lines of another posted document of the same client
// and currency into the current document. Modal; works on TD's current document.
class TFACCopyLinesForm : public QDialog
{
    Q_OBJECT
public:
    TFACCopyLinesForm(TD &td, TFAC &fac, QWidget *parent = nullptr);
    ~TFACCopyLinesForm() override;

    // The documents to copy from and the lines of the chosen one (open once shown).
    TSqlTable &Documents() const { return *m_documents; }
    TSqlTable &Lines() const { return *m_lines; }
    QTableView *DocumentGrid() const { return m_documentGrid; }
    QTableView *LineGrid() const { return m_lineGrid; }
    QPushButton *CopyButton() const { return m_copy; }
    QPushButton *MarkAllButton() const { return m_markAll; }
    QPushButton *UnmarkAllButton() const { return m_unmarkAll; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OpenDocuments();
    void CopyClick();
    void MarkAll();

    TD &m_td;
    TFAC &m_fac;
    std::unique_ptr<TSqlTable> m_documents;
    std::unique_ptr<TSqlTable> m_lines;
    TDataSetModel *m_documentModel = nullptr;
    TDataSetModel *m_lineModel = nullptr;
    QTableView *m_documentGrid = nullptr;
    QTableView *m_lineGrid = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_markAll = nullptr;
    QPushButton *m_unmarkAll = nullptr;
};

} // namespace tolmar
