#include "updatecheck.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace tolmar {

void TKTPelvane1Thread::Create(QObject *context, const TKTUpdateCallback &callback, const QString &)
{
    // Placeholder until the request is built: answers "UNKNOWN" from the event loop.
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context,
        [guard, callback] {
            if (!guard || !callback)
                return;
            try {
                callback(QStringLiteral("UNKNOWN"));
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

} // namespace tolmar
