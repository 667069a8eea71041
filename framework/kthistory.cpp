/*
 * Keeps visited links as comma text on a stack, with the top one also parsed into "name=value"
 * items. Navigating parses the link, pushes it and then runs the callback, which can read and
 * change parameters; each change is written back to the top entry, so a later return finds it.
 */
#include "kthistory.h"

#include "commatext.h"
#include "ktlog2.h"
#include "ktstrings.h"

#include <QElapsedTimer>
#include <QTime>

namespace tolmar {

namespace {

// The value of a "name=value" item whose name matches without regard to case; -1 when absent.
qsizetype IndexOfName(const QStringList &items, const QString &name)
{
    // Returns the item's position, not its value. Items without "=" never match, and the first
    // match wins.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qsizetype eq = items.at(i).indexOf(QLatin1Char('='));
        if (eq >= 0 && items.at(i).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IsUrl(const QString &link)
{
    return link.contains(QLatin1String("://")) || link.contains(QLatin1String("mailto:"));
}

} // namespace

TKTHistory::TKTHistory(std::function<void()> callback)
    : m_callback(std::move(callback))
{
}

void TKTHistory::Navigate(const QString &link)
{
    if (link.isEmpty())
        return;
    QElapsedTimer timer;
    timer.start();
    m_current.clear();
    const auto logTime = [&] {
        // The hour has no leading zero: 1250 ms is logged as "0:00:01.250".
        const QTime elapsed = QTime(0, 0).addMSecs(static_cast<int>(timer.elapsed()));
        LogNamed(QStringLiteral("BENCH"), QString::number(elapsed.hour()) + elapsed.toString(QStringLiteral(":mm:ss.zzz"))
                     + QStringLiteral(": ") + link);
    };
    try {
        // A bare link such as Page becomes the single item "!=Page", so GetParam("!") returns
        // Page. Links that start with "!" or a quote are taken as comma text already, which lets
        // stored entries be navigated again.
        if (IsUrl(link) || link.startsWith(QLatin1Char('!')) || link.startsWith(QLatin1Char('"')))
            m_current = FromCommaText(link);
        else
            m_current = QStringList{QStringLiteral("!=") + link};
        // Pushed before the callback runs, so that a SetParam made inside it updates this entry
        // and not the previous one.
        m_stack << ToCommaText(m_current);
        if (m_callback)
            m_callback();
        // Read after the callback, so a "$" set there is the one shown.
        if (!IsUrl(link) && m_captionSink)
            m_captionSink(GetParam(QStringLiteral("$")) + QStringLiteral("  "));
    } catch (...) {
        logTime();
        throw;
    }
    logTime();
}

QString TKTHistory::GetParam(const QString &name) const
{
    const qsizetype i = IndexOfName(m_current, name);
    if (i < 0)
        return QString();
    const QString &item = m_current.at(i);
    // Cuts at the first "=", so "a=b=c" gives "b=c".
    return item.mid(item.indexOf(QLatin1Char('=')) + 1);
}

int TKTHistory::GetParamInt(const QString &name) const
{
    return StrToIntLenient(GetParam(name));
}

void TKTHistory::SetParam(const QString &name, const QString &value)
{
    if (m_current.isEmpty())
        return;
    const qsizetype i = IndexOfName(m_current, name);
    if (i < 0)
        m_current << name + QLatin1Char('=') + value;
    else
        m_current[i] = m_current.at(i).left(m_current.at(i).indexOf(QLatin1Char('='))) + QLatin1Char('=') + value;
    StoreCurrent();
    if (name == QLatin1String("$") && m_captionSink)
        m_captionSink(value + QStringLiteral("  "));
}

QString TKTHistory::GetCurrentLink() const
{
    return ToCommaText(m_current);
}

void TKTHistory::PopAndRestore()
{
    if (m_stack.isEmpty())
        return;
    m_stack.removeLast();
    // The callback is not run here. When the last entry is removed, the current items stay as they
    // were.
    if (!m_stack.isEmpty())
        m_current = FromCommaText(m_stack.last());
}

void TKTHistory::StoreCurrent()
{
    if (!m_stack.isEmpty())
        m_stack.last() = GetCurrentLink();
}

void TKTHistory::Back()
{
    if (m_stack.size() <= 1)
        return;
    // Navigate pushes its link again, so the target is taken off as well: from A, B, C both C and
    // B are removed, and navigating to B leaves A, B.
    m_stack.removeLast();
    const QString previous = m_stack.takeLast();
    Navigate(previous);
}

} // namespace tolmar
