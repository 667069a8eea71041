#pragma once

#include "accountlistings.h"
#include "facreportoutput.h"

#include <QDialog>

class QCalendarWidget;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;

namespace tolmar {

class TD;

// Where a listing's preview goes: the print preview; tests write files.
PrintSink PreviewSink(QWidget *parent);

// "Listagem de Saldos": the type and the day of the balances list, previewed on "OK".
class TListSaldosForm : public QDialog
{
    Q_OBJECT
public:
    explicit TListSaldosForm(TD &td, QWidget *parent = nullptr);

    PrintSink previewSink;
    QComboBox *Tipo() const { return m_tipo; }
    QCalendarWidget *Data() const { return m_data; }
    QPushButton *OK() const { return m_ok; }
    void OKExecute();

private:
    TD &m_td;
    QComboBox *m_tipo;
    QCalendarWidget *m_data;
    QRadioButton *m_porNumero;
    QPushButton *m_ok;
};

// "Saldos Recapitulativos": period, currency, type, the amount filter and the order.
class TRecapForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRecapForm(TD &td, QWidget *parent = nullptr);

    PrintSink previewSink;
    QDateEdit *Date1() const { return m_date1; }
    QDateEdit *Date2() const { return m_date2; }
    QComboBox *Moeda() const { return m_moeda; }
    QComboBox *Tipo() const { return m_tipo; }
    QRadioButton *ImprimirTudo() const { return m_tudo; }
    QRadioButton *ImprimirQuando() const { return m_quando; }
    QComboBox *Filtro() const { return m_filtro; }
    QDoubleSpinBox *Valor() const { return m_valor; }
    QComboBox *Ordem() const { return m_ordem; }
    QRadioButton *Decrescente() const { return m_decrescente; }
    QPushButton *Imprimir() const { return m_imprimir; }
    // What the form's choices ask for.
    RecapOptions Options() const;
    void ImprimirExecute();

private:
    TD &m_td;
    QDateEdit *m_date1;
    QDateEdit *m_date2;
    QComboBox *m_moeda;
    QComboBox *m_tipo;
    QRadioButton *m_tudo;
    QRadioButton *m_quando;
    QComboBox *m_filtro;
    QDoubleSpinBox *m_valor;
    QComboBox *m_ordem;
    QRadioButton *m_decrescente;
    QPushButton *m_imprimir;
};

// "Listagem de Movimentos de Conta Corrente": the list built on "OK" and shown in a grid,
// previewed on "Imprimir".
class TListMovsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TListMovsForm(TD &td, QWidget *parent = nullptr);

    PrintSink previewSink;
    QDateEdit *De() const { return m_de; }
    QDateEdit *Ate() const { return m_ate; }
    QComboBox *Tipo() const { return m_tipo; }
    QComboBox *Moeda() const { return m_moeda; }
    QLabel *Heading() const { return m_heading; }
    QTableView *Grid() const { return m_grid; }
    QPushButton *OK() const { return m_ok; }
    QPushButton *Imprimir() const { return m_imprimir; }
    const QList<MovementRow> &Rows() const { return m_rows; }
    void OKExecute();
    void ImprimirExecute();

private:
    TD &m_td;
    QDateEdit *m_de;
    QDateEdit *m_ate;
    QComboBox *m_tipo;
    QComboBox *m_moeda;
    QLabel *m_heading;
    QStandardItemModel *m_model;
    QTableView *m_grid;
    QPushButton *m_ok;
    QPushButton *m_imprimir;
    QList<MovementRow> m_rows;
};

// The listings' dialogs over the open company, modal; nothing while no company is open.
void RunListSaldosForm(QWidget *parent = nullptr);
void RunRecapForm(QWidget *parent = nullptr);
void RunListMovsForm(QWidget *parent = nullptr);

} // namespace tolmar
