#pragma once

#include "facreportoutput.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace tolmar {

class TD;
class TDCCO;

// "Extractos": the statements of the entities of a number range, for one account type and
// period, sent to the printer or written as one PDF file per entity; a second page shows the
// progress and "Parar" stops after the entity being printed.
class TExtractosForm : public QDialog
{
    Q_OBJECT
public:
    TExtractosForm(TD &td, TDCCO &ledger, QWidget *parent = nullptr);
    ~TExtractosForm() override;

    // Only that entity, preset to the account type (the current-account window's statement).
    void PresetEntity(int entity, const QString &type);
    // The printers installed: with none, the PDF files are the destination chosen at first.
    void SetPrinters(const QStringList &names);

    // Where printed statements go: the default printer; tests print into files.
    PrintSink printSink;
    // The folder of the PDF files.
    QString pdfFolder;

    QSpinBox *Ent1() const { return m_ent1; }
    QSpinBox *Ent2() const { return m_ent2; }
    QDateEdit *Data1() const { return m_data1; }
    QDateEdit *Data2() const { return m_data2; }
    QComboBox *Tipo() const { return m_tipo; }
    QCheckBox *Logotipo() const { return m_logotipo; }
    QRadioButton *Impressora() const { return m_impressora; }
    QRadioButton *Pdf() const { return m_pdf; }
    QPushButton *Imprimir() const { return m_imprimir; }
    QPushButton *Parar() const { return m_parar; }
    QPushButton *Cancelar() const { return m_cancelar; }
    QStackedWidget *Pages() const { return m_pages; }
    QLabel *Nome() const { return m_nome; }
    QProgressBar *Progress() const { return m_progress; }

    void ImprimirExecute();

private:
    void SetType(const QString &type);
    // The options page again, with "Imprimir" and "Cancelar" usable and "Parar" not.
    void GiveBackOptions();

    TD &m_td;
    TDCCO &m_ledger;
    bool m_stop = false;
    QSpinBox *m_ent1;
    QSpinBox *m_ent2;
    QDateEdit *m_data1;
    QDateEdit *m_data2;
    QComboBox *m_tipo;
    QCheckBox *m_logotipo;
    QRadioButton *m_impressora;
    QRadioButton *m_pdf;
    QPushButton *m_imprimir;
    QPushButton *m_parar;
    QPushButton *m_cancelar;
    QStackedWidget *m_pages;
    QLabel *m_nome;
    QLabel *m_estado;
    QProgressBar *m_progress;
};

// A date box of the statement and listing dialogs (yyyy/MM/dd, calendar popup).
QDateEdit *ListingDateBox(QWidget *parent, const QString &name, const QDate &value);
// A push button found by its text.
QPushButton *NamedButton(QWidget *parent, const QString &text);

// The account types (ENTROL) for a choice: name shown, code as the item's data; none chosen.
void FillAccountTypes(QComboBox &combo, TD &td);
// The code of the chosen account type; empty when none.
QString ChosenType(const QComboBox &combo);

// The statements dialog over the open company, modal: for every entity, or preset to one.
void RunExtractosForm(TD &td, TDCCO &ledger, QWidget *parent = nullptr, int entity = -1,
                      const QString &type = QString());

} // namespace tolmar
