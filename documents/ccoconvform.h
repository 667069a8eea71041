#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tolmar {

class TD;
class TDCCO;

// "Conversão de conta corrente": moves one entity's (or a range's) movements from one account
// type to another, optionally swapping debits and credits.
class TDCCOCONVForm : public QDialog
{
    Q_OBJECT
public:
    TDCCOCONVForm(TD &td, TDCCO &ledger, QWidget *parent = nullptr);

    QRadioButton *SingleChoice() const { return m_single; }
    QRadioButton *RangeChoice() const { return m_range; }
    QLineEdit *EntityEdit() const { return m_entity; }
    QLineEdit *FromEdit() const { return m_from; }
    QLineEdit *ToEdit() const { return m_to; }
    QComboBox *OriginList() const { return m_origin; }
    QComboBox *DestinationList() const { return m_destination; }
    QCheckBox *SwapBox() const { return m_swap; }
    QLabel *StateLabel() const { return m_state; }
    // "OK": checks, asks, converts; the dialog stays open.
    void OkClick();

private:
    TD &m_td;
    TDCCO &m_ledger;
    QRadioButton *m_single, *m_range;
    QLineEdit *m_entity, *m_from, *m_to;
    QComboBox *m_origin, *m_destination;
    QCheckBox *m_swap;
    QLabel *m_state;
};

// "A recalcular saldos de clientes...": every entity's accounts follow its roles and their
// balances are rebuilt, with a stop button. Closing the window while it runs stops it.
class TRecalcSaldos : public QDialog
{
    Q_OBJECT
public:
    TRecalcSaldos(TD &td, TDCCO &ledger, QWidget *parent = nullptr);

    QPushButton *StartButton() const { return m_start; }
    QPushButton *StopButton() const { return m_stop; }
    QPushButton *ExitButton() const { return m_exit; }
    QLabel *StateLabel() const { return m_state; }
    QProgressBar *Gauge() const { return m_gauge; }
    bool Running() const { return m_running; }
    // "Começar".
    void StartClick();
    // What the stop check runs between steps; tests press "Parar" here.
    std::function<void()> onStep;

protected:
    void reject() override;

private:
    bool StopRequested();

    TD &m_td;
    TDCCO &m_ledger;
    bool m_running = false;
    bool m_stopRequested = false;
    QProgressBar *m_gauge;
    QLabel *m_name;
    QLabel *m_state;
    QPushButton *m_start;
    QPushButton *m_stop;
    QPushButton *m_exit;
};

} // namespace tolmar
