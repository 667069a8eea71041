/*
 * Keeps a small modal wait window on screen while a document is checked. RunValidationWindow sets
 * the mode and calls exec; showing the window posts a private event, customEvent runs Validate on
 * receiving it, and a queued reject ends exec. The caller learns the outcome from m_error, which
 * starts true and is cleared once Validate returns without throwing.
 */
#include "facvalidform.h"

#include "empresa.h"
#include "ktwin7.h"
#include "prompter.h"
#include "td.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>

namespace tolmar {

static_assert(TFACValidForm::kValidateEvent == QEvent::User + 1);

TFACValidForm::TFACValidForm(TD &td, const FacValidationDoc &doc, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      m_td(td), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Aguarde"));
    setModal(true);
    auto *label = new QLabel(QStringLiteral("A validar documento..."), this);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    SetVistaFonts(this);
}

void TFACValidForm::SetMode(const QString &mode)
{
    // Checked before it is stored, so a refused mode leaves the earlier one in place.
    CheckValidationMode(mode);
    m_mode = mode;
}

void TFACValidForm::Validate()
{
    ValidateDocument(m_td.Company().Database(), m_doc, m_mode);
}

void TFACValidForm::RaiseIfRows(const QString &message, const QString &sql, const QVariantList &params)
{
    tolmar::RaiseIfRows(m_td.Company().Database(), message, sql, params);
}

void TFACValidForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Posted rather than called, because checks run here would hold up the show that is still in
    // progress.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kValidateEvent)));
}

void TFACValidForm::customEvent(QEvent *event)
{
    if (event->type() != static_cast<QEvent::Type>(kValidateEvent)) {
        QDialog::customEvent(event);
        return;
    }
    try {
        Validate();
        m_error = false;
    } catch (const std::exception &e) {
        // The user reads why with no "Aguarde" left behind the message.
        hide();
        HandleApplicationError(e);
    }
    // Closing is posted too, so the window never closes inside its own show.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

bool RunValidationWindow(TD &td, const FacValidationDoc &doc, const QString &mode)
{
    TFACValidForm form(td, doc);
    form.SetMode(mode);
    form.exec();
    // The window closes through reject whether or not the checks passed, so the result of exec
    // cannot tell them apart.
    return !form.Error();
}

} // namespace tolmar
