#pragma once

#include "maintenancewindows.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tolmar {

class TEControl;

// "Manutenção de Base de Dados": an administrator checks one company's database, and has it
// repaired on request; the report grows in the window as the check goes. One run per opening.
class TDBManutForm : public BusyDialog
{
    Q_OBJECT
public:
    // Refuses a user who is not an administrator ("Acesso negado").
    TDBManutForm(TEControl &control, const QString &id, QWidget *parent = nullptr);

    // Opens the window for the company modally.
    static void Show(TEControl &control, const QString &id, QWidget *parent = nullptr);

    QCheckBox *Corrigir() const { return m_repair; }
    QPlainTextEdit *Relatorio() const { return m_report; }
    QLabel *Erros() const { return m_errors; }
    QPushButton *Iniciar() const { return m_start; }
    QPushButton *Cancelar() const { return m_cancel; }

private:
    void StartVerification();

    QString m_folder;
    QCheckBox *m_repair = nullptr;
    QPlainTextEdit *m_report = nullptr;
    QLabel *m_errors = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace tolmar
