/*
 * Shows a company's record for correction and writes back its name and tax number. The constructor
 * reads the record by id and fills the widgets; the event filter screens keys typed into the tax
 * number; Confirm checks the texts, asks, writes and closes, in that order.
 */
#include "companyeditform.h"

#include "adminwindows.h"
#include "econtrol.h"
#include "ktexception.h"
#include "ktwin7.h"
#include "prompter.h"
#include "useradminlogic.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace tolmar {

TcompanyEditForm::TcompanyEditForm(TEControl &control, const QString &id, QWidget *parent)
    : QDialog(parent)
    , m_control(control)
    , m_id(id)
{
    // Comes before the record is read and any widget is built.
    RequireAdministrator(control);
    const CompanyRecord record = ReadCompanyRecord(control, id);
    setWindowTitle(QStringLiteral("Empresa"));

    auto *form = new QFormLayout(this);
    m_nome = new QLineEdit(record.nome, this);
    m_nome->setObjectName(QStringLiteral("Nome"));
    m_nif = new QLineEdit(record.nif, this);
    m_nif->setObjectName(QStringLiteral("NIF"));
    // The validator also stops pasted letters; the filter beeps at a typed one.
    m_nif->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_nif));
    m_nif->installEventFilter(this);
    form->addRow(QStringLiteral("Nome da Empresa"), m_nome);
    form->addRow(QStringLiteral("NIF"), m_nif);

    m_tipo = new QGroupBox(QStringLiteral("Tipo"), this);
    m_tipo->setObjectName(QStringLiteral("Tipo"));
    auto *tipoLayout = new QHBoxLayout(m_tipo);
    m_comercial = new QRadioButton(QStringLiteral("Comercial"), m_tipo);
    m_rorn = new QRadioButton(QStringLiteral("RORN"), m_tipo);
    tipoLayout->addWidget(m_comercial);
    tipoLayout->addWidget(m_rorn);
    // A record of neither type leaves both buttons unchecked.
    m_comercial->setChecked(record.tipo == QLatin1String("COMERCIAL"));
    m_rorn->setChecked(record.tipo == QLatin1String("RORN"));
    m_tipo->setEnabled(false); // shown, not changed here
    form->addRow(m_tipo);

    const OkCancelButtons buttons = AddOkCancel(*this, *form, [this] { Confirm(); });
    m_ok = buttons.ok;
    m_cancelar = buttons.cancelar;
    SetVistaFonts(this);
}

bool TcompanyEditForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only printable non-digits are swallowed: "a" beeps, while Backspace, Ctrl+V and "7" pass on
    // to the field. isDigit also accepts digits of other scripts, which the validator then stops.
    if (watched == m_nif && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Shortcuts may carry a letter as their text, so they are let through before it is looked
        // at.
        const bool control = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!control && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isDigit()) {
            Beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TcompanyEditForm::Confirm()
{
    if (const QString problem = CompanyEditProblem(m_nome->text(), m_nif->text()); !problem.isEmpty())
        throw EKTRefusal(problem);
    // Answering No returns to the open dialog with the typed texts kept and nothing written.
    if (!AskYesNo(QStringLiteral("Gravar as alterações")))
        return;
    // Written before accept(), so an exception here leaves the dialog open with the entries
    // intact.
    WriteCompanyRecord(m_control, m_id, m_nome->text(), m_nif->text());
    accept();
}

} // namespace tolmar
