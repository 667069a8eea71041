/*
 * Converts settings between their stored comma text and what the setup controls show, working on
 * strings alone. A connection text is masked on its way to the screen and merged with the stored
 * text on its way back, where the mask stands for a password left as it was.
 */
#include "setuplogic.h"

#include "commatext.h"

namespace tolmar {

namespace {

const QLatin1String kPasswordName("password");

bool IsPasswordItem(const QString &item)
{
    // An item without "=" is never a password; the name ignores case and surrounding spaces, so
    // "Password =x" counts.
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    return eq >= 0 && item.left(eq).trimmed().compare(kPasswordName, Qt::CaseInsensitive) == 0;
}

QString ItemValue(const QString &item)
{
    // Cuts at the first "=", so "password=a=b" yields "a=b".
    return item.mid(item.indexOf(QLatin1Char('=')) + 1);
}

// The password of a connection text; empty when it has none.
QString StoredPassword(const QString &stored)
{
    for (const QString &item : FromCommaText(stored))
        if (IsPasswordItem(item))
            return ItemValue(item);
    return QString();
}

} // namespace

QStringList SettingToMemoLines(const QString &commaText)
{
    return commaText.isEmpty() ? QStringList() : FromCommaText(commaText);
}

QString MemoLinesToSetting(const QString &plainText)
{
    QString text = plainText;
    // A closing line break ends the last line; it does not start another one.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Only a memo with no text at all stores nothing; a lone line break is one empty line and
    // still goes through ToCommaText().
    if (text.isEmpty() && plainText.isEmpty())
        return QString();
    return ToCommaText(text.split(QLatin1Char('\n')));
}

QString SeparatorShown(const QString &stored)
{
    return stored == QLatin1String("0") ? QStringLiteral("-") : stored;
}

QString MaskedConnectionText(const QString &stored)
{
    QStringList items = FromCommaText(stored);
    bool masked = false;
    for (QString &item : items) {
        if (IsPasswordItem(item) && !ItemValue(item).isEmpty()) {
            item = item.left(item.indexOf(QLatin1Char('=')) + 1) + kMaskedPassword;
            masked = true;
        }
    }
    // The text is rebuilt only if something was masked, so one without a password keeps its exact
    // spelling.
    return masked ? ToCommaText(items) : stored;
}

QString ConnectionTextToStore(const QString &shown, const QString &stored)
{
    if (shown == MaskedConnectionText(stored))
        return stored;
    QStringList items = FromCommaText(shown);
    bool kept = false;
    for (QString &item : items) {
        if (IsPasswordItem(item) && ItemValue(item) == kMaskedPassword) {
            item = item.left(item.indexOf(QLatin1Char('=')) + 1) + StoredPassword(stored);
            kept = true;
        }
    }
    return kept ? ToCommaText(items) : shown;
}

} // namespace tolmar
