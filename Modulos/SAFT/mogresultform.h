#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tolmar {

class TD;

// "Importar Resultado de Processamento": takes the authority's processing result (XML or ZIP),
// stores the codes it gives and shows the report and the XML received.
class TMOGResultForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMOGResultForm(TD &td, QWidget *parent = nullptr);
    ~TMOGResultForm() override;

    // Imports a chosen file and shows the form; nothing when the user cancels the choice.
    // Raises for a refused file and a result that stops the import (the form is then not shown).
    void Execute();
    // True when a file was taken and imported, false when the choice was cancelled.
    bool OpenResultFile();

    QTabWidget *Pages() const { return m_pages; }
    QPlainTextEdit *Memo1() const { return m_memo1; }
    QPlainTextEdit *XmlView() const { return m_xml; }
    QLineEdit *LabeledEdit1() const { return m_labeledEdit1; }
    QPushButton *Button1() const { return m_button1; }

private:
    TD &m_td;
    QTabWidget *m_pages = nullptr;
    QPlainTextEdit *m_memo1 = nullptr;
    QPlainTextEdit *m_xml = nullptr;
    QLineEdit *m_labeledEdit1 = nullptr;
    QPushButton *m_button1 = nullptr;
};

} // namespace tolmar
