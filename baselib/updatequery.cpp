/*
 * Builds the query string of a version check and extracts the version from the answer; sending and
 * receiving are left to the caller. On the way out each field is cleaned, dropped if empty, and
 * encoded. On the way back the bytes are split into lines, the version line is looked up, and an
 * empty result becomes kUnknownVersion.
 */
#include "updatequery.h"

#include "textcodec.h"

#include <QRegularExpression>
#include <QUrl>

#include <utility>

namespace tolmar {

QByteArray BuildUpdateQuery(quint32 tick, const UpdateRequestFields &fields, UpdateValueRules rules)
{
    // The order of this table is the order in the query.
    const std::pair<const char *, const QString *> parameters[] = {
        {"sys", &fields.sys}, {"cname", &fields.cname}, {"own", &fields.own},
        {"company", &fields.company}, {"un", &fields.un}, {"hds", &fields.hds},
        {"exe", &fields.exe}, {"id", &fields.id}, {"appver", &fields.appver},
    };
    QByteArray query = QByteArrayLiteral("ck=") + QByteArray::number(tick);
    for (const auto &[name, value] : parameters) {
        QString text = *value;
        text.replace(QLatin1Char(' '), QLatin1Char('-'));
        if (rules == UpdateValueRules::BlanksAsDashesNoParensOrCommas) {
            text.remove(QLatin1Char('('));
            text.remove(QLatin1Char(')'));
            text.remove(QLatin1Char(','));
        }
        // Tested after cleaning, so a value of only "(,)" is left out too under the stricter rule.
        if (text.isEmpty())
            continue;
        query += '&';
        query += name;
        query += '=';
        // Encoding comes last, so the cleaning sees plain characters: "Silva & Filhos" becomes
        // "Silva-%26-Filhos".
        query += QUrl::toPercentEncoding(text, QByteArrayLiteral("/"));
    }
    return query;
}

QStringList VersionReplyLines(const QByteArray &reply)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = DecodeLegacyText(reply).split(breaks);
    // An empty reply splits into one empty string, which goes here and leaves no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString VersionReplyValue(const QStringList &lines)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without "=" or with nothing before it are skipped. The first "version" line ends
        // the search even when its value is empty.
        if (eq <= 0 || line.left(eq).trimmed().compare(QLatin1String("version"), Qt::CaseInsensitive) != 0)
            continue;
        return line.mid(eq + 1).trimmed();
    }
    return {};
}

QString ParseVersionReply(const QStringList &lines)
{
    const QString version = VersionReplyValue(lines);
    return version.isEmpty() ? kUnknownVersion : version;
}

} // namespace tolmar
