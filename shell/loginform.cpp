/*
 * Asks for a user name and password and ends as accepted only when the control database takes
 * them. The constructor builds the fields and wires the buttons; Entrar stops at a blank field,
 * calls Login, and then closes the dialog or tells the user and leaves it open. A refusal arrives
 * either as false or as an exception, and only false adds to m_failures.
 */
#include "loginform.h"

#include "prompter.h"

#include "econtrol.h"
#include "ktlog2.h"
#include "ktwin7.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tolmar {

const QString TloginForm::kWrongCredentials =
    QStringLiteral("O seu nome de utilizador ou palavra-passe estão incorrectos.");

TloginForm::TloginForm(TEControl &control, QWidget *parent)
    : QDialog(parent)
    , m_control(control)
{
    // A title and nothing else: the dialog ends through its own buttons only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Entrar"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Introduza o seu nome de utilizador e palavra-passe"), this));
    auto *fields = new QFormLayout;
    m_un = new QLineEdit(this);
    m_un->setObjectName(QStringLiteral("un"));
    m_pw = new QLineEdit(this);
    m_pw->setObjectName(QStringLiteral("pw"));
    m_pw->setEchoMode(QLineEdit::Password);
    fields->addRow(QStringLiteral("Nome de Utilizador"), m_un);
    fields->addRow(QStringLiteral("Palavra-passe"), m_pw);
    layout->addLayout(fields);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_entrar = new QPushButton(QStringLiteral("Entrar"), this);
    // The default button, so Enter in either field tries the login.
    m_entrar->setDefault(true);
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(m_entrar);
    buttons->addWidget(m_cancelar);
    layout->addLayout(buttons);

    connect(m_entrar, &QPushButton::clicked, this, [this] { Entrar(); });
    connect(m_cancelar, &QPushButton::clicked, this, &QDialog::reject);

    SetVistaFonts(this);
    // The size must be settled before centring, which subtracts half of it. With the available
    // area centred at (960, 520), a 300 by 160 dialog has its own centre at (149, 79) and is moved
    // to (811, 441).
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_un->setFocus();
}

void TloginForm::Entrar()
{
    // Trimming serves only this test: Login gets both texts as typed, outer spaces included.
    if (m_un->text().trimmed().isEmpty()) {
        m_un->setFocus();
        return;
    }
    if (m_pw->text().trimmed().isEmpty()) {
        m_pw->setFocus();
        return;
    }
    bool accepted = false;
    try {
        accepted = m_control.Login(m_un->text(), m_pw->text());
    } catch (const std::exception &e) {
        // A refusal of the outside system: shown, and the dialog stays for another try.
        LogException(e, QStringLiteral("TloginForm.Entrar"));
        ShowError(ExceptionMessage(e));
        return;
    }
    if (accepted) {
        accept();
        return;
    }
    Beep();
    ShowMessage(kWrongCredentials);
    ++m_failures;
}

} // namespace tolmar
