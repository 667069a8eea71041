/*
 * Declares the password dialog, whose constructor creates the widgets that the accessors hand out
 * and whose OK button leads to Confirm.
 */
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tolmar {

class TEControl;

// "Alterar palavra-passe": the logged-in user changes their own password, typing the current one.
class TchangePassForm : public QDialog
{
    Q_OBJECT
public:
    explicit TchangePassForm(TEControl &control, QWidget *parent = nullptr);

    QLineEdit *Current() const { return m_current; }
    QLineEdit *NewPassword() const { return m_new; }
    QLineEdit *Confirmation() const { return m_confirmation; }
    QPushButton *OK() const { return m_ok; }
    QPushButton *Cancelar() const { return m_cancelar; }

private:
    // Throws when the entries are refused, leaving the dialog open.
    void Confirm();

    // Held by reference, so it must outlive the dialog.
    TEControl &m_control;
    QLineEdit *m_current = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_confirmation = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancelar = nullptr;
};

} // namespace tolmar
