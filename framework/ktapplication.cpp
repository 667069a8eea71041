/*
 * Runs each event delivery inside one try block, so an exception ends at the application's error
 * handler and Qt sees the event as not handled.
 */
#include "ktapplication.h"

#include "ktexception.h"
#include "prompter.h"

namespace tolmar {

bool DeliverGuarded(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    } catch (...) {
        // A thrown value outside std::exception has no message to show.
        HandleApplicationError(Exception(QStringLiteral("Erro desconhecido")));
    }
    return false;
}

TKTApplication::TKTApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TKTApplication::notify(QObject *receiver, QEvent *event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}

} // namespace tolmar
