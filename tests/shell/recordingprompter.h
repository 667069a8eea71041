#pragma once

#include "prompter.h"

#include <QStringList>

#include <deque>

namespace tolmar::test {

// Takes the next scripted answer; the fallback when the script has run out.
template <typename T> T NextScripted(std::deque<T> &queue, T otherwise)
{
    if (queue.empty())
        return otherwise;
    T value = queue.front();
    queue.pop_front();
    return value;
}

// A prompter that records every box as "kind:text" in `shown` and answers questions from
// `answers` (No once they have run out). Both must outlive it.
inline Prompter RecordingPrompter(QStringList &shown, std::deque<bool> &answers)
{
    Prompter ui;
    ui.message = [&shown](const QString &text) { shown << "message:" + text; };
    ui.warning = [&shown](const QString &text) { shown << "warning:" + text; };
    ui.error = [&shown](const QString &text) { shown << "error:" + text; };
    ui.beep = [&shown] { shown << "beep"; };
    ui.askYesNo = [&shown, &answers](const QString &text) {
        shown << "ask:" + text;
        return NextScripted(answers, false);
    };
    return ui;
}

} // namespace tolmar::test
