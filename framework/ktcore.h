#pragma once

#include "ktexception.h"
#include "ktobject.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace tolmar {

class TKTHistory;

TOLMAR_DECLARE_EXCEPTION(EBrenquista, Exception)
TOLMAR_DECLARE_EXCEPTION(EKTCoreException, EBrenquista)
TOLMAR_DECLARE_EXCEPTION(EKTCoreNoHandler, EKTCoreException)
// Raised by a handler whose object is already gone: the core drops it silently.
TOLMAR_DECLARE_EXCEPTION(EInvalidPointer, Exception)

using TKTCommandHandler = std::function<void(const QString &link)>;
using TKTDOBJHandler = std::function<void(const QString &cls, const QString &key, const QString &field, QString &result)>;
using TKTModuleHandler = std::function<void(const QString &module, const QString &command, QString &result)>;
using TKTEventCallback = std::function<void()>;

// The registries and the history of the program: created before any module registers, freed at
// the end. Modules register their handlers by explicit calls, in a fixed order, at start-up.
void InitKTCore();
void DoneKTCore();
TKTHistory &History();

void registerCommandHandler(const QString &name, TKTCommandHandler handler);
void RegisterEditHandler(const QString &objectCode, TKTCommandHandler handler);
void RegisterDOBJHandler(const QString &classCode, TKTDOBJHandler handler);
void RegisterSchemeHandler(const QString &prefix, TKTCommandHandler handler);
void RegisterEventCallback(int number, TKTEventCallback callback);
// Whether a link to the command or to the record editor of the object would find a handler, so
// that a window can offer only what leads somewhere.
bool HasCommandHandler(const QString &name);
bool HasEditHandler(const QString &objectCode);

// A typed object id split into its class and key ("ENT:12" or "ENT12").
void SplitDOBJ(const QString &typedId, QString &cls, QString &key);

// The command core: every module asks for another module, a record editor, a page or a shell
// command by sending it a link. Links are queued in one slot (the last one wins) and dispatched
// from the event loop, so a handler that sends a link returns before the new page opens.
class TC : public QObject, public KTObject
{
    Q_OBJECT
public:
    static constexpr int kLinkEvent = 3; // QEvent::User + 3

    // Created once by the program body after the main window; registers the built-in schemes.
    TC();
    ~TC() override;

    QString className() const override { return QStringLiteral("TC"); }
    static TC *Instance();

    void Link(const QString &link);
    void LinkDirect(const QString &link);
    void EditLink(const QString &objectCode, const QString &key, const QString &extra = QString());
    void Dispatch();

    QString DOBJString(const QString &typedId, const QString &field);
    QString DOBJName(const QString &typedId);
    QString DefaultAction(const QString &typedId);
    void RunDefaultAction(const QString &typedId);
    void CallModule(const QString &module, const QString &command, QString &result);

    QString PendingLink() const { return m_pending; }

protected:
    void customEvent(QEvent *event) override;

private:
    QString m_pending;
};

} // namespace tolmar
