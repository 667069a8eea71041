#include "changepassform.h"

#include "econtrol.h"
#include "ktexception.h"
#include "ktwin7.h"
#include "prompter.h"
#include "useradminlogic.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace tolmar {

TchangePassForm::TchangePassForm(TEControl &control, QWidget *parent)
    : QDialog(parent)
    , m_control(control)
{
    setWindowTitle(QStringLiteral("Alterar palavra-passe"));
    auto *form = new QFormLayout(this);
    const auto secret = [this](const QString &name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    };
    m_current = secret(QStringLiteral("Current"));
    m_new = secret(QStringLiteral("NewPassword"));
    m_confirmation = secret(QStringLiteral("Confirmation"));
    form->addRow(QStringLiteral("Palavra-passe actual"), m_current);
    form->addRow(QStringLiteral("Nova palavra-passe"), m_new);
    form->addRow(QStringLiteral("Confirmação"), m_confirmation);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancelar->setObjectName(QStringLiteral("Cancelar"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancelar);
    form->addRow(buttons);
    SetVistaFonts(this);

    connect(m_ok, &QPushButton::clicked, this, [this] {
        try {
            Confirm();
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        }
    });
    connect(m_cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TchangePassForm::Confirm()
{
    if (const auto problem = ValidatePasswordChange(m_current->text(), m_new->text(), m_confirmation->text())) {
        QLineEdit *const fields[] = {m_current, m_new, m_confirmation};
        fields[static_cast<int>(problem->field)]->setFocus();
        throw Exception(problem->message);
    }
    m_control.ChangePassword(m_current->text(), m_new->text());
    ShowMessage(QStringLiteral("A sua palavra-passe foi alterada com sucesso"));
    accept();
}

} // namespace tolmar
