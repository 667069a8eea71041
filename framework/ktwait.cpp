/*
 * Shows one window with a stacked panel for each running task, for work that keeps the event loop
 * from running. The KTWait functions and WaitPanelProgress all lead to a single TWaitForm, which
 * KTWaitStart() creates and the other calls use only if it exists. Start() hands back an id by
 * which Update() and Stop() find the panel; an unknown id is ignored. Changes are painted at once
 * with repaint(), since a queued update would wait for the loop. These are widgets, so the calls
 * belong on the GUI thread.
 */
#include "ktwait.h"

#include "ktlog2.h"
#include "ktwin7.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>


namespace tolmar {

// With maximum 100, position 25 and 60000 ms gone, 75 * 60000 / 25 = 180000 ms are left, shown as
// "Est 00h03m00 ". A position past the maximum gives a negative rest, which is raised to zero. The
// first test also keeps a position of 0 out of the division.
QString FormatEstimate(int maximum, int position, qint64 elapsedMs)
{
    if (position <= 1)
        return QStringLiteral(" ");
    const qint64 remainingMs = static_cast<qint64>(maximum - position) * elapsedMs / position;
    const qint64 totalSeconds = qMax<qint64>(0, remainingMs / 1000);
    const qint64 hours = (totalSeconds / 3600) % 24;
    const qint64 minutes = (totalSeconds / 60) % 60;
    const qint64 seconds = totalSeconds % 60;
    return QStringLiteral("Est %1h%2m%3 ")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

TKTWaitPanel::TKTWaitPanel(QWidget *parent, const QString &title, int maximum, bool showEstimate)
    : QFrame(parent)
    , m_showEstimate(showEstimate)
{
    setFixedHeight(kHeight);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    QFont uiFont = font();
    uiFont.setFamily(UIFontName());
    setFont(uiFont);

    m_title = new QLabel(title, this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setGeometry(4, 2, width() - 8, 16);

    m_estimate = new QLabel(QStringLiteral(" "), this);
    QFont mono(QStringLiteral("Courier New"), 8);
    m_estimate->setFont(mono);
    m_estimate->setAlignment(Qt::AlignRight | Qt::AlignTop);

    m_message = new QLabel(QStringLiteral("...."), this);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    // A maximum of 0 or less gives the range 0 to 0, which QProgressBar shows as a busy indicator.
    m_progress->setRange(0, qMax(0, maximum));
    m_progress->setValue(0);

    // 368 - 10 - 8 - 2 = 348. The title takes 238 from x = 4 and the estimate 110 from x = 242, so
    // they meet without overlapping and end at 352, level with the message and the bar. The form's
    // constant is used because the panel gets its own width only later, in Relayout().
    const int inner = TWaitForm::kWidth - 2 * 5 - 2 * 4 - 2;
    m_title->setGeometry(4, 2, inner - 110, 16);
    m_estimate->setGeometry(inner - 106, 2, 110, 14);
    m_message->setGeometry(4, 20, inner, 14);
    m_progress->setGeometry(4, 36, inner, 16);
    // The estimate counts from here, the panel's creation, not from the first SetPosition().
    m_started.start();
}

QString TKTWaitPanel::Message() const
{
    return m_message->text();
}

void TKTWaitPanel::SetMessage(const QString &message)
{
    m_message->setText(message);
    m_message->repaint();
}

// The bar gets the bounded value while m_progressPosition keeps the one given, so Position() can
// exceed Maximum(). It must be stored before RefreshEstimate(), which reads it.
void TKTWaitPanel::SetPosition(int position)
{
    m_progress->setValue(qBound(m_progress->minimum(), position, m_progress->maximum()));
    m_progressPosition = position;
    RefreshEstimate();
}

int TKTWaitPanel::Position() const
{
    return m_progressPosition;
}

int TKTWaitPanel::Maximum() const
{
    return m_progress->maximum();
}

QString TKTWaitPanel::EstimateText() const
{
    return m_estimate->text();
}

QString TKTWaitPanel::Title() const
{
    return m_title->text();
}

void TKTWaitPanel::RefreshEstimate()
{
    if (!m_showEstimate)
        return;
    const QString text = FormatEstimate(m_progress->maximum(), m_progressPosition, m_started.elapsed());
    // Positions can change far more often than the text, which counts whole seconds; repainting
    // only on a difference spares the work in between.
    if (text != m_estimate->text()) {
        m_estimate->setText(text);
        m_estimate->repaint();
    }
}

TWaitForm::TWaitForm()
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WaitForm"));
    m_content = new QFrame(this);
    m_content->setFrameShape(QFrame::Box);
    m_content->setLineWidth(1);
    setFixedWidth(kWidth);
    setFixedHeight(2);
    Relayout();
    // No panel exists yet, so this reaches only the window and its frame; each panel picks its
    // face in its own constructor.
    SetVistaFonts(this);
}

void TWaitForm::Relayout()
{
    // Placed by hand: no event loop runs while the work goes on, so nothing may wait for a layout pass.
    m_content->setGeometry(0, 0, width(), height());
    // Panels follow without gaps: the tops are 5, 65, 125 and so on.
    int top = kBorder;
    for (TKTWaitPanel *panel : std::as_const(m_order)) {
        panel->setGeometry(kBorder, top, width() - 2 * kBorder, TKTWaitPanel::kHeight);
        top += TKTWaitPanel::kHeight;
    }
}

TWaitForm::~TWaitForm() = default;

int TWaitForm::Start(const QString &title, int maximum, bool showEstimate)
{
    // The first id is 129. The counter is not reset by StopAll(), so an id from before it cannot
    // hit a newer panel.
    const int id = ++m_lastId;
    auto *panel = new TKTWaitPanel(m_content, title, maximum, showEstimate);
    m_panels.insert(QString::number(id), panel);
    m_order << panel; // stacked under the panels already running

    // One panel needs 72, two need 132. The window only grows here; Stop() leaves the height as it
    // is and StopAll() brings it back to 2.
    const int wanted = PanelCount() * TKTWaitPanel::kHeight + 12;
    if (height() < wanted)
        setFixedHeight(wanted);
    Relayout();
    panel->show();
    // Centred after the height is set, as the position is worked out from the final size.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    // No event loop runs while the work goes on: paint now.
    repaint();
    return id;
}

void TWaitForm::Update(int id, const QString &message, int position)
{
    if (id <= 0)
        return;
    TKTWaitPanel *panel = Panel(id);
    if (!panel)
        return;
    // An unchanged message is not painted again, but the position is passed on regardless, since
    // that also refreshes the estimate.
    if (panel->Message() != message)
        panel->SetMessage(message);
    panel->SetPosition(position);
}

void TWaitForm::Stop(int id)
{
    // take() drops the map entry and the next step the list entry, so neither keeps a pointer to
    // the deleted panel. An id already stopped yields null.
    TKTWaitPanel *panel = m_panels.take(QString::number(id));
    if (!panel)
        return;
    m_order.removeOne(panel);
    delete panel;
    Relayout();
    if (m_panels.isEmpty())
        hide();
    else
        repaint();
}

void TWaitForm::StopAll()
{
    hide();
    setFixedHeight(2);
    // Map and list hold the same pointers, so they are deleted through one only. Both must be
    // empty before Relayout(), which walks the list.
    qDeleteAll(m_order);
    m_order.clear();
    m_panels.clear();
    Relayout();
}

TKTWaitPanel *TWaitForm::Panel(int id) const
{
    return m_panels.value(QString::number(id), nullptr);
}

namespace {
// The window belongs to the application, not to the process: it goes when the program finalises
// or, at the latest, first thing when the application object is destroyed, while Qt's platform
// still exists. A program that ends with exit() from inside its loop leaves it to the system; a
// global that deleted a window from the exit handlers would reach a platform plugin already gone.
QPointer<TWaitForm> g_waitForm;

TWaitForm &EnsureWaitForm()
{
    // The QPointer turns null when the window is deleted, so a start after DoneWaitPanels() builds
    // a new one. The static below keeps the clean-up routine registered once even then.
    if (!g_waitForm) {
        static const bool goesWithTheApplication = (qAddPostRoutine(&DoneWaitPanels), true);
        Q_UNUSED(goesWithTheApplication);
        g_waitForm = new TWaitForm();
    }
    return *g_waitForm;
}
} // namespace

int KTWaitStart(const QString &title, int maximum, bool showEstimate)
{
    return EnsureWaitForm().Start(title, maximum, showEstimate);
}

void KTWaitUpdate(int id, const QString &message, int position)
{
    if (g_waitForm)
        g_waitForm->Update(id, message, position);
}

void KTWaitStop(int id)
{
    if (g_waitForm)
        g_waitForm->Stop(id);
}

void KTWaitStopAll()
{
    try {
        if (g_waitForm)
            g_waitForm->StopAll();
    } catch (const std::exception &e) {
        LogException(e, QStringLiteral("KTWaitStopAll"));
    }
}

TWaitForm *WaitForm()
{
    return g_waitForm.data();
}

// May run twice, by a direct call and again as the application's post routine: the second time the
// pointer is null and delete does nothing.
void DoneWaitPanels()
{
    delete g_waitForm.data();
}

int WaitPanelProgress::Start(const QString &title, int maximum, bool showEstimate)
{
    return KTWaitStart(title, maximum, showEstimate);
}

void WaitPanelProgress::Update(int id, const QString &message, int position)
{
    KTWaitUpdate(id, message, position);
}

void WaitPanelProgress::Stop(int id)
{
    KTWaitStop(id);
}

} // namespace tolmar
