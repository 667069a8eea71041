#pragma once

#include "ktobject.h"

#include <QStringList>
#include <functional>

namespace tolmar {

// The stack of links the user followed and the parameters of the current one. Pages read their
// parameters from it and write back what the user changes, so that coming back restores them;
// Back walks it.
class TKTHistory : public KTObject
{
public:
    explicit TKTHistory(std::function<void()> callback = {});

    QString className() const override { return QStringLiteral("TKTHistory"); }

    // Makes the link current, pushes it and runs the callback (the core's dispatch).
    void Navigate(const QString &link);
    QString GetParam(const QString &name) const;
    int GetParamInt(const QString &name) const;
    void SetParam(const QString &name, const QString &value);
    QString GetCurrentLink() const;
    QStringList CurrentItems() const { return m_current; }
    void PopAndRestore();
    void StoreCurrent();
    void Back();

    QStringList Stack() const { return m_stack; }
    void SetCallback(std::function<void()> callback) { m_callback = std::move(callback); }
    // A caption sink: shows "$" of each navigated link.
    void SetCaptionSink(std::function<void(const QString &)> sink) { m_captionSink = std::move(sink); }

private:
    QStringList m_stack;
    QStringList m_current;
    std::function<void()> m_callback;
    std::function<void(const QString &)> m_captionSink;
};

} // namespace tolmar
