/*
 * Builds and shows a modal, read-only list of error lines under an explanatory text. ShowErrors is
 * the entry point: it clears the wait panels, fills a dialog from its arguments and blocks until
 * the user closes it. Nothing is returned to the caller.
 */
#include "integerrors.h"

#include "ktwait.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolmar {

TintegErrorsForm::TintegErrorsForm(const QString &text, const QStringList &lines, QWidget *parent)
    : QDialog(parent), m_label(new QLabel(text, this)), m_lines(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("integErrorsForm"));
    setWindowTitle(text);
    m_label->setWordWrap(true);
    m_lines->setObjectName(QStringLiteral("Memo1"));
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lines->setPlainText(lines.join(QLatin1Char('\n')));

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    // The list alone has a stretch factor, so it takes the extra height when the dialog grows.
    layout->addWidget(m_lines, 1);
    layout->addWidget(buttons);
    resize(640, 400);
}

void TintegErrorsForm::ShowErrors(const QString &text, const QStringList &lines)
{
    KTWaitStopAll();
    QCoreApplication::processEvents();
    // The parent is looked up after the panels are closed and events processed, so a closing panel
    // is not picked. With no active window it is null and the dialog simply has no parent.
    TintegErrorsForm form(text, lines, QApplication::activeWindow());
    form.exec();
}

} // namespace tolmar
