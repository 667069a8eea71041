#pragma once

#include <QApplication>

#include <functional>

namespace tolmar {

// Runs one delivery of an event; an exception it raises goes to the application's error handler
// instead of unwinding through Qt's event dispatch (which cannot carry it). Answers false then.
bool DeliverGuarded(const std::function<bool()> &deliver);

// The program's application object: every event is delivered through DeliverGuarded, the last
// net under the entry points that catch their own errors.
class TKTApplication : public QApplication
{
public:
    TKTApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace tolmar
