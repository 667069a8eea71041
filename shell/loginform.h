#pragma once


#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tolmar {

class TEControl;

// The login dialog: user name and password, "Entrar" tries them against the control database
// until they are accepted or the user cancels. There is no limit on attempts.
class TloginForm : public QDialog
{
    Q_OBJECT
public:
    static const QString kWrongCredentials;

    explicit TloginForm(TEControl &control, QWidget *parent = nullptr);

    QLineEdit *un() const { return m_un; }
    QLineEdit *pw() const { return m_pw; }
    QPushButton *EntrarButton() const { return m_entrar; }
    QPushButton *CancelarButton() const { return m_cancelar; }
    // Refused attempts so far (kept, not acted upon).
    int Failures() const { return m_failures; }

private:
    void Entrar();

    TEControl &m_control;
    QLineEdit *m_un = nullptr;
    QLineEdit *m_pw = nullptr;
    QPushButton *m_entrar = nullptr;
    QPushButton *m_cancelar = nullptr;
    int m_failures = 0;
};

} // namespace tolmar
