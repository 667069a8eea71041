/*
 * Shows a small window that drives one update run and reports on it. The first showing posts
 * kStartEvent; customEvent answers it by calling RunPelvane with the window itself as notifier,
 * and the overrides below turn the calls that come back into label, gauge and box changes. The run
 * occupies the window's own thread, so painting meanwhile depends on Repaint pumping events.
 * Afterwards the outcome is stored and the close is queued.
 */
#include "pelvaneform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace tolmar::pelvane {

namespace {

// Posted when the window is first shown, so that the work starts after it is painted.
const QEvent::Type kStartEvent = QEvent::Type(QEvent::User + 1);

} // namespace

BoxPresenter DefaultBoxPresenter()
{
    const QString record = qEnvironmentVariable("TOLMAR_PELVANE_TEST_BOXES");
    if (!record.isEmpty()) {
        return [record](QWidget *, const QString &kind, const QString &text) {
            // Opened anew for each box, so the line is flushed and the file closed when the lambda
            // returns.
            QFile file(record);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write((kind + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8());
            return false;
        };
    }
    // Only Yes gives true; No is the default button, so a stray Enter declines. The parent must
    // not be null, as its title is read.
    return [](QWidget *parent, const QString &kind, const QString &text) {
        if (kind == QLatin1String("question"))
            return QMessageBox::question(parent, parent->windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::No)
                == QMessageBox::Yes;
        if (kind == QLatin1String("error"))
            QMessageBox::critical(parent, parent->windowTitle(), text, QMessageBox::Ok);
        else
            QMessageBox::information(parent, parent->windowTitle(), text, QMessageBox::Ok);
        return false;
    };
}

// An empty `boxes` selects the default presenter, so m_boxes can be called without a check.
TMainForm::TMainForm(QString folder, BoxPresenter boxes, QWidget *parent)
    : QWidget(parent)
    , m_folder(std::move(folder))
    , m_boxes(boxes ? std::move(boxes) : DefaultBoxPresenter())
{
    setWindowTitle(QStringLiteral("brenquista Pelvane"));
    setFixedSize(477, 114);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_label1 = new QLabel(QStringLiteral("Checking for updates..."), this);
    m_label1->setAlignment(Qt::AlignCenter);
    m_label2 = new QLabel(this);
    m_label2->setAlignment(Qt::AlignCenter);
    QFont bold = m_label2->font();
    bold.setBold(true);
    m_label2->setFont(bold);
    m_gauge = new QProgressBar(this);
    m_gauge->setRange(0, 0); // no end known: the bar only shows activity
    m_gauge->setTextVisible(false);
    m_gauge->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label1);
    layout->addWidget(m_label2);
    layout->addWidget(m_gauge);

    // Needs the fixed size set above: on a 1920x1040 area at the origin, (959, 519) minus (238,
    // 56) puts the corner at (721, 463).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window hidden and shown again must not start a second run.
    if (!m_started) {
        m_started = true;
        QCoreApplication::postEvent(this, new QEvent(kStartEvent));
    }
}

void TMainForm::customEvent(QEvent *event)
{
    if (event->type() != kStartEvent)
        return QWidget::customEvent(event);
    // RunPelvane raises nothing: its error boxes are part of the run.
    m_outcome = RunPelvane(m_folder, *this);
    m_hasRun = true;
    // Queued, so the window closes only after this handler has returned to the event loop.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainForm::Repaint()
{
    // Key and mouse input stays queued, so it cannot re-enter the window in the middle of a run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TMainForm::Phase(const QString &text)
{
    m_label1->setText(text);
    Repaint();
}

void TMainForm::Progress(const QString &text, qint64 progress)
{
    m_label2->setText(text);
    // Only zero or non-zero matters here: the bar has no range in which to show the number.
    m_gauge->setVisible(progress != 0);
    Repaint();
}

void TMainForm::ShowGauge(bool visible)
{
    m_gauge->setVisible(visible);
    Repaint();
}

void TMainForm::Information(const QString &text)
{
    m_boxes(this, QStringLiteral("information"), text);
}

void TMainForm::Error(const QString &text)
{
    m_boxes(this, QStringLiteral("error"), text);
}

bool TMainForm::Question(const QString &text)
{
    return m_boxes(this, QStringLiteral("question"), text);
}

} // namespace tolmar::pelvane
