/*
 * Puts a modal warning in front of the user and reduces the outcome to a bool.
 * ConfirmPostingWarning packs the texts, hands them to the installed runner or else to
 * RunWarningForm, and tests the caption that comes back. Inside the form both buttons go through
 * Answer, which leaves the caption as the window title and ends the modal run, while a timer
 * drives Blink. The installed runner is shared by the whole process.
 */
#include "warningform.h"

#include "ktwin7.h"
#include "prompter.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// The comparison with this value is exact, so a replacement runner must return this very spelling:
// "ok" would count as a refusal.
const QString kConfirmed = QStringLiteral("OK");
const QString kCancelled = QStringLiteral("CANCEL");

void Colour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The font comes in by value, so the caller's own is untouched; a pointSize of 0 keeps the size it
// came with.
QFont Bold(QFont font, int pointSize = 0)
{
    font.setBold(true);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return font;
}

QString RunWarningForm(const WarningTexts &texts)
{
    TWarningForm form;
    form.SetTexts(texts);
    form.exec();
    // The result code of exec() is not used. The title outlives the modal run, and after Escape it
    // still reads "Atenção", which does not confirm.
    return form.windowTitle();
}

WarningRunner &Runner()
{
    // Built on first use and returned by reference, so that SetWarningRunner can assign to the
    // same object ConfirmPostingWarning reads.
    static WarningRunner runner;
    return runner;
}

} // namespace

TWarningForm::TWarningForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // The style sheet below selects the window by this name; changing one without the other loses
    // the border.
    setObjectName(QStringLiteral("WarningForm"));
    setWindowTitle(QStringLiteral("Atenção"));
    setFixedSize(kWidth, kHeight);
    setFont(QFont(QStringLiteral("Arial"), 8));
    // A borderless window needs a line of its own to stand out from what lies behind it.
    setStyleSheet(QStringLiteral("#WarningForm { border: 1px solid #808080; }"));

    m_title = new QLabel(QStringLiteral("ATENÇÃO"), this);
    m_title->setObjectName(QStringLiteral("XLABEL"));
    m_title->setFont(Bold(font(), 14));
    m_title->setAlignment(Qt::AlignCenter);
    Colour(m_title, Qt::red);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(8, 6, 8, 6);
    panelLayout->setSpacing(2);
    static const char *const names[] = {"L1", "L2", "L3", "L4", "l5"};
    for (int i = 0; i < 5; ++i) {
        m_lines[i] = new QLabel(panel);
        m_lines[i]->setObjectName(QLatin1String(names[i]));
        m_lines[i]->setWordWrap(true);
        m_lines[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        panelLayout->addWidget(m_lines[i]);
    }
    // L2() and L4() read m_lines, so this has to follow the loop that fills it.
    for (QLabel *emphasised : {L2(), L4()}) {
        emphasised->setFont(Bold(font()));
        Colour(emphasised, Qt::red);
    }
    m_query = new QLabel(panel);
    m_query->setObjectName(QStringLiteral("query"));
    m_query->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(m_query);
    panelLayout->addStretch();

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKButton"));
    m_ok->setFont(Bold(font()));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->addWidget(m_title);
    // The stretch factor gives the panel whatever height the title and the buttons leave over.
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, [this] { Answer(kConfirmed); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { Answer(kCancelled); });

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(kBlinkMs);
    // An exception must not leave a slot and travel through Qt's event loop, so it is reported
    // here; Answer does the same for the buttons.
    connect(m_timer, &QTimer::timeout, this, [this] {
        try {
            Blink();
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        }
    });
    // The title starts red with the tag at 0, so the first tick, at 500 ms, sets the tag to 1 and
    // leaves it red; black first shows at the second tick, after about a second.
    m_timer->start();

    SetVistaFonts(this);
}

void TWarningForm::SetTexts(const WarningTexts &texts)
{
    L1()->setText(texts.document);
    L2()->setText(texts.number);
    L3()->setText(texts.clientLabel);
    L4()->setText(texts.client);
    l5()->setText(texts.consequence);
}

bool TWarningForm::Confirmed() const
{
    return IsWarningConfirmed(windowTitle());
}

void TWarningForm::Blink()
{
    m_tag = m_tag == 0 ? 1 : 0;
    Colour(m_title, m_tag == 1 ? QColor(Qt::red) : QColor(Qt::black));
}

void TWarningForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // move() places the top left corner, so the form's own centre, (212, 114) for 426 by 230, is
    // subtracted from the screen's. With no primary screen the position is left alone.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TWarningForm::Answer(const QString &caption)
{
    try {
        // The caption has to be in place before the modal run ends, because RunWarningForm reads
        // it straight afterwards.
        setWindowTitle(caption);
        // done() rather than close(): a modal run ends with the caption set, whatever the result code.
        done(caption == kConfirmed ? QDialog::Accepted : QDialog::Rejected);
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    }
}

bool IsWarningConfirmed(const QString &caption)
{
    return caption == kConfirmed;
}

void SetWarningRunner(WarningRunner runner)
{
    Runner() = std::move(runner);
}

bool ConfirmPostingWarning(const QString &documentLabel, const QString &number, const QString &clientLabel,
                           const QString &client, const QString &consequence)
{
    const WarningTexts texts{documentLabel, number, clientLabel, client, consequence};
    // An empty std::function tests false and selects the built-in window. The runner is looked up
    // on each call, so a new one counts from the next warning.
    const QString caption = Runner() ? Runner()(texts) : RunWarningForm(texts);
    return IsWarningConfirmed(caption);
}

} // namespace tolmar
