// What the record-editor tests share: a user who answers from a script, and a way to work a modal
// editor from inside its own event loop.
#pragma once

#include "prompter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

namespace tolmar::test {

// Records every message, question and error the editors put to the user; questions are answered
// from `answers` in order, No once they run out.
struct ScriptedUser
{
    QStringList messages;
    QStringList questions;
    QStringList errors;
    QList<bool> answers;

    ScriptedUser()
    {
        Prompter p;
        p.message = [this](const QString &t) { messages << t; };
        p.warning = p.message;
        p.error = p.message;
        p.askYesNo = [this](const QString &t) {
            questions << t;
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        p.beep = [] {};
        SetPrompter(p);
        SetApplicationErrorHandler([this](const std::exception &e) { errors << QString::fromUtf8(e.what()); });
    }
    ~ScriptedUser()
    {
        SetApplicationErrorHandler({});
        SetPrompter(Prompter::Desktop());
    }
};

// Replaces what a line edit holds by typing, as the user does.
inline void Retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

inline void PressKey(QWidget *widget, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

struct ModalRun
{
    bool shown = false;    // the dialog was open when its loop first turned
    bool leftOpen = false; // still open after the last step (it was closed by force)
};

// Calls `open`, which shows the dialog modally, and runs the steps one per turn of the dialog's
// loop while it stays open; whatever the dialog posts to itself is handled before the next step.
inline ModalRun RunModal(QDialog &dialog, const std::function<void()> &open,
                         const std::vector<std::function<void()>> &steps = {})
{
    ModalRun run;
    bool finished = false;
    std::size_t next = 0;
    bool settled = false;
    std::function<void()> tick;
    const auto later = [&tick] { QMetaObject::invokeMethod(qApp, [&tick] { tick(); }, Qt::QueuedConnection); };
    tick = [&] {
        if (!dialog.isVisible()) {
            finished = true;
            return;
        }
        run.shown = true;
        if (!settled) {
            // Let what the dialog posted while it opened (a close request) run first.
            settled = true;
        } else if (next < steps.size()) {
            steps[next++]();
        } else {
            run.leftOpen = true;
            finished = true;
            dialog.done(QDialog::Rejected);
            return;
        }
        later();
    };
    later();
    open();
    while (!finished)
        QCoreApplication::processEvents();
    return run;
}

} // namespace tolmar::test
