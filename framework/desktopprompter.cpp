// The prompter of the desktop: message boxes and an input box. Kept apart from prompter.cpp so
// that the engine, which only asks through the prompter, links no widgets.
#include "prompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace tolmar {

Prompter Prompter::Desktop()
{
    Prompter p;
    p.message = [](const QString &text) { QMessageBox::information(nullptr, QStringLiteral("TOLMAR"), MessageBoxText(text)); };
    p.warning = [](const QString &text) { QMessageBox::warning(nullptr, QStringLiteral("TOLMAR"), MessageBoxText(text)); };
    p.error = [](const QString &text) { QMessageBox::critical(nullptr, QStringLiteral("TOLMAR"), MessageBoxText(text)); };
    p.askYesNo = [](const QString &text) {
        return QMessageBox::question(nullptr, QStringLiteral("TOLMAR"), MessageBoxText(text), QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    };
    p.beep = [] { QApplication::beep(); };
    p.input = [](const QString &caption, const QString &prompt, QString &value) {
        bool ok = false;
        const QString typed = QInputDialog::getText(nullptr, caption, MessageBoxText(prompt), QLineEdit::Normal, value, &ok);
        if (ok)
            value = typed;
        return ok;
    };
    return p;
}

} // namespace tolmar
