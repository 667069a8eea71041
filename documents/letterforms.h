#pragma once

#include "letters.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTreeWidget;

namespace tolmar {

class TD;
class TEditableDataSetModel;

// "Novo Documento (MS Word)": makes a letter to the main data module's current entity from one of
// the company's templates, fills its fields, saves and opens it, and registers it in `docs`.
class TNewWordDoc : public QDialog
{
    Q_OBJECT
public:
    explicit TNewWordDoc(TD &td, QWidget *parent = nullptr);

    // What a commercial document passes: its text, total and date texts.
    void SetDocumentTexts(const LetterDocumentTexts &texts) { m_document = texts; }

    QLineEdit *RefEdit() const { return m_ref; }
    QLineEdit *SubjectEdit() const { return m_subject; }
    QDateEdit *DateEdit() const { return m_date; }
    QLineEdit *EntityEdit() const { return m_entity; }
    QTreeWidget *Templates() const { return m_templates; }
    QLabel *StatusLabel() const { return m_status; }
    QPushButton *CreateButton() const { return m_create; }

    // "Criar".
    void CreateClick();
    // "?": the list of fields a template may hold.
    void HelpClick();

private:
    TD &m_td;
    int m_entitySerie = 0;
    int m_refNumber = 0;
    LetterDocumentTexts m_document;
    QLineEdit *m_ref;
    QLineEdit *m_subject;
    QDateEdit *m_date;
    QLineEdit *m_entity;
    QTreeWidget *m_templates;
    QLabel *m_status;
    QPushButton *m_create;
};

// "A procurar documentos...": registers the letters found in the company's documents folder, by
// itself once shown, and closes.
class TFindDocs : public QDialog
{
    Q_OBJECT
public:
    explicit TFindDocs(TD &td, QWidget *parent = nullptr);

    QLabel *Label() const { return m_label; }
    QProgressBar *Progress() const { return m_progress; }
    // Runs the scan; a failure is reported and ends it, rows registered before it stay.
    void ScanDocuments();

protected:
    void showEvent(QShowEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    TD &m_td;
    QLabel *m_label;
    QProgressBar *m_animation;
    QProgressBar *m_progress;
};

// The entity editor's letters: the entity's `docs` rows (the subject editable), a new letter, and
// opening the current one on the desktop.
class TLettersPage : public QWidget
{
    Q_OBJECT
public:
    explicit TLettersPage(TD &td, QWidget *parent = nullptr);

    QTableView *Grid() const { return m_grid; }
    // "Novo documento": the letter dialog, modally, then the letters again with the last current.
    void NewClick();
    // "Abrir".
    void OpenClick();
    // How the dialog runs; tests replace it.
    std::function<int(TNewWordDoc &)> runDialog;

private:
    TD &m_td;
    TEditableDataSetModel *m_model;
    QTableView *m_grid;
};

} // namespace tolmar
