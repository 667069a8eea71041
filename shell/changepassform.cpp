/*
 * Builds the password dialog and carries out the change when OK is pressed. Confirm checks the
 * three texts first, then hands the current and new passwords to the control, and closes the
 * dialog only after that call has returned.
 */
#include "changepassform.h"

#include "adminwindows.h"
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
    // Each field hides what is typed and carries an object name by which it can be found.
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
    const OkCancelButtons buttons = AddOkCancel(*this, *form, [this] { Confirm(); });
    m_ok = buttons.ok;
    m_cancelar = buttons.cancelar;
    SetVistaFonts(this);
}

void TchangePassForm::Confirm()
{
    if (const auto problem = ValidatePasswordChange(m_current->text(), m_new->text(), m_confirmation->text())) {
        // The problem's field number indexes this array, so its order must match that enumeration:
        // current, new, confirmation.
        QLineEdit *const fields[] = {m_current, m_new, m_confirmation};
        fields[static_cast<int>(problem->field)]->setFocus();
        // Throwing skips accept(), so the dialog stays open with the focus on the field to
        // correct.
        throw EKTRefusal(problem->message);
    }
    m_control.ChangePassword(m_current->text(), m_new->text());
    ShowMessage(QStringLiteral("A sua palavra-passe foi alterada com sucesso"));
    accept();
}

} // namespace tolmar
