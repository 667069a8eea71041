#pragma once

#include "facreportoutput.h"

#include <QDialog>

class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tolmar {

class TD;

// "Listagem de Entidades": the range of entity numbers and the order of the printed entity list,
// which goes straight to the printer.
class TEntReportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEntReportForm(TD &td, QWidget *parent = nullptr);
    ~TEntReportForm() override;

    // Where the list goes: the default printer; tests print into files.
    PrintSink printSink;

    QSpinBox *De() const { return m_de; }
    QSpinBox *A() const { return m_a; }
    QRadioButton *PorNome() const { return m_porNome; }
    QRadioButton *PorPaisNome() const { return m_porPaisNome; }
    QRadioButton *PorNumero() const { return m_porNumero; }
    QPushButton *Imprimir() const { return m_imprimir; }
    QPushButton *Cancelar() const { return m_cancelar; }

    // Prints the list as chosen and closes.
    void ImprimirExecute();

private:
    TD &m_td;
    QSpinBox *m_de;
    QSpinBox *m_a;
    QRadioButton *m_porNome;
    QRadioButton *m_porPaisNome;
    QRadioButton *m_porNumero;
    QPushButton *m_imprimir;
    QPushButton *m_cancelar;
};

// The entity list's dialog over the open company's data, modal; nothing while no company is open.
void RunEntReportForm(QWidget *parent = nullptr);

} // namespace tolmar
