/*
 * Shows a failure to the user and lets the program decide how. RunErrorDialog is the entry: it
 * prefers a registered runner, falls back to the prompter when there is no widget application, and
 * otherwise runs TKTErrorDialogForm modally. The form fills both memos when it is built, and its
 * three actions go through Guarded to close it, toggle the details or call the registered support
 * opener. The opener and the runner are held for the whole process, and neither is guarded by a
 * lock.
 */
#include "errordialog.h"

#include "ktlog2.h"
#include "ktwin7.h"
#include "prompter.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// A static inside the function is built on first use, so registering is possible even while other
// files' globals are still being initialised.
SupportWizardOpener &Opener()
{
    static SupportWizardOpener opener;
    return opener;
}

ErrorDialogRunner &Runner()
{
    static ErrorDialogRunner runner;
    return runner;
}

// The button takes its text, tooltip and enabled state from the action and follows later changes.
// Its name swaps the two-letter prefix: "acExit" gives "btExit", so action names need exactly two
// letters in front.
QToolButton *ActionButton(QAction *action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setObjectName(QStringLiteral("bt") + action->objectName().mid(2));
    return button;
}

// Every handler of the dialog: a failure inside it goes to the application's handler instead of
// Qt's event dispatch.
template <typename F>
void Guarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    } catch (...) {
    }
}

} // namespace

// With text "Saving" and message "Disk full" the result is "Saving", a line break, "Disk full";
// with no text it is the message alone.
QString ErrorDialogMessage(const std::exception &e, const QString &text)
{
    const QString message = ExceptionMessage(e);
    return text.isEmpty() ? message : text + QLatin1Char('\n') + message;
}

// Only a reference to the exception is kept, for OpenSupport; both memos take their text here and
// don't read it again.
TKTErrorDialogForm::TKTErrorDialogForm(const std::exception &e, const QString &text, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_exception(e)
{
    setObjectName(QStringLiteral("KTErrorDialogForm"));
    setWindowTitle(QStringLiteral("Error"));

    m_acExit = new QAction(QStringLiteral("Close"), this);
    m_acExit->setObjectName(QStringLiteral("acExit"));
    m_acDetails = new QAction(QStringLiteral("Details"), this);
    m_acDetails->setObjectName(QStringLiteral("acDetails"));
    m_acSupport = new QAction(QStringLiteral("Send technical support request"), this);
    m_acSupport->setObjectName(QStringLiteral("acSupport"));
    m_acSupport->setToolTip(QStringLiteral("Sends a technical support request via internet"));
    m_acSupport->setStatusTip(m_acSupport->toolTip());
    // Read once: an opener registered while this dialog is open does not enable the action.
    m_acSupport->setEnabled(HasSupportWizardOpener());
    connect(m_acExit, &QAction::triggered, this, [this] { Guarded([this] { reject(); }); });
    connect(m_acDetails, &QAction::triggered, this, [this] { Guarded([this] { ToggleDetails(); }); });
    connect(m_acSupport, &QAction::triggered, this, [this] { Guarded([this] { OpenSupport(); }); });

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    image->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    m_memo1 = new QPlainTextEdit(this);
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    m_memo1->setReadOnly(true);
    m_memo1->setPlainText(ErrorDialogMessage(e, text));

    m_memo2 = new QPlainTextEdit(this);
    m_memo2->setObjectName(QStringLiteral("Memo2"));
    m_memo2->setReadOnly(true);
    // The optional text is left out here; it appears only in Memo1.
    m_memo2->setPlainText(QStringLiteral("Class: ") + ExceptionClassName(e) + QStringLiteral("\nMessage: ")
                          + ExceptionMessage(e));
    m_memo2->setVisible(false);

    // The compact view is exactly the upper part; the details area only adds height below it.
    auto *upper = new QWidget(this);
    upper->setFixedHeight(kCompactHeight);
    auto *message = new QHBoxLayout;
    message->addWidget(image);
    message->addWidget(m_memo1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ActionButton(m_acSupport, upper));
    buttons->addStretch();
    buttons->addWidget(ActionButton(m_acDetails, upper));
    buttons->addWidget(ActionButton(m_acExit, upper));
    auto *upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(8, 8, 8, 8);
    upperLayout->addLayout(message, 1);
    upperLayout->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Keeps the layout from imposing its own minimum size on the window, whose size is set by
    // setFixedSize alone.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(upper);
    auto *lower = new QVBoxLayout;
    lower->setContentsMargins(8, 0, 8, 8);
    lower->addWidget(m_memo2);
    layout->addLayout(lower, 1);

    SetVistaFonts(this);
    setFixedSize(kClientWidth, kCompactHeight);
}

void TKTErrorDialogForm::ToggleDetails()
{
    m_detailsShown = !m_detailsShown;
    m_memo2->setVisible(m_detailsShown);
    // A fixed size can't be changed by a plain resize, so it is fixed anew. Going from 144 to 270
    // adds 126 pixels, all of them below the upper part, whose height is fixed too.
    setFixedSize(kClientWidth, m_detailsShown ? kDetailsHeight : kCompactHeight);
}

void TKTErrorDialogForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Guarded([this] {
        Beep();
        QApplication::alert(this);
    });
}

void TKTErrorDialogForm::OpenSupport()
{
    // Works on a copy, so an opener that registers another or unregisters itself does not destroy
    // the function being run.
    if (const SupportWizardOpener opener = Opener())
        opener(&m_exception);
}

void SetSupportWizardOpener(SupportWizardOpener opener)
{
    Opener() = std::move(opener);
}

bool HasSupportWizardOpener()
{
    return bool(Opener());
}

void SetErrorDialogRunner(ErrorDialogRunner runner)
{
    Runner() = std::move(runner);
}

void RunErrorDialog(const std::exception &e, const QString &text)
{
    // Copied for the same reason as in OpenSupport: the runner may replace itself while it runs.
    if (const ErrorDialogRunner runner = Runner()) {
        runner(e, text);
        return;
    }
    // A program without widgets (a console tool) still tells the user, through its prompter.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Also reached when no application object exists at all, since the cast of a null pointer
        // is null.
        ShowError(ErrorDialogMessage(e, text));
        return;
    }
    // exec() returns only once the dialog is closed, so the form is gone before the caller's
    // exception is.
    TKTErrorDialogForm form(e, text, QApplication::activeWindow());
    form.exec();
}

} // namespace tolmar
