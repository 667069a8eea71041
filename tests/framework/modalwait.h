#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

namespace tolmar::test {

// Acts on a modal window of that class once it is up: exec() blocks the test until it closes, so
// a timer looks for it.
template <typename Window>
void WhenModalShows(std::function<void(Window *)> act)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto *window = qobject_cast<Window *>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            act(window);
        }
    });
    poll->start(5);
}

} // namespace tolmar::test
