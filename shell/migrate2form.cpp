/*
 * Runs Migrate2Process from a small progress window on the user interface thread. The first
 * showEvent() queues RunAfterShow(), which marks the window busy, does the work and closes the
 * window. Progress texts come back through a callback that also lets the window repaint.
 */
#include "migrate2form.h"

#include "ktlog2.h"
#include "ktwin7.h"
#include "migrate2.h"
#include "prompter.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace tolmar {

TMigrate2Form::TMigrate2Form(TD &td, QWidget *parent)
    : BusyDialog(parent)
    , m_td(td)
{
    setWindowTitle(QStringLiteral("Migração"));
    resize(420, 110);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("A concluir processo de migração, aguarde..."), this));
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("Progresso"));
    layout->addWidget(m_progress);
    SetVistaFonts(this);
}

void TMigrate2Form::showEvent(QShowEvent *event)
{
    BusyDialog::showEvent(event);
    // A window can get more than one show event, for example after being hidden and shown again;
    // the flag keeps the work from starting twice.
    if (m_started)
        return;
    m_started = true;
    // The work starts once the window is on screen, so its text shows while it runs.
    QTimer::singleShot(0, this, [this] { RunAfterShow(); });
}

void TMigrate2Form::RunAfterShow()
{
    {
        BusyScope busy(*this);
        try {
            Migrate2Process process(m_td);
            process.onProgress = [this](const QString &text) {
                m_progress->setText(text);
                // The work blocks this thread, so the label repaints only if events are processed
                // here. User input is held back, so no click or key is handled in the middle of a
                // batch.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            };
            process.Processa();
        } catch (const std::exception &e) {
            // Caught here because this runs from a timer, and an exception must not travel through
            // Qt's event loop.
            ShowMessage(QStringLiteral("Ocorreu um erro ao terminar o processo de importação:\r") + ExceptionMessage(e)
                        + QStringLiteral("\r(") + ExceptionClassName(e) + QLatin1Char(')'));
        }
    }
    // The busy scope has ended by now, also after an error, so the window is free to close.
    accept();
}

} // namespace tolmar
