/*
 * Cuts a script into statements in a single pass. Text gathers in one buffer, which is emitted
 * whenever the current terminator turns up, while a line counter runs alongside to give each
 * statement its place in the source. Quoted strings and comments are consumed whole before the
 * terminator is looked for, so a terminator inside them has no effect.
 */
#include "sqlscript.h"

#include <QRegularExpression>

namespace tolmar {

bool SplitSqlScript(const QString &script, QList<SqlScriptStatement> *statements, SqlScriptStatement *error,
                    QString *message)
{
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString terminator = QStringLiteral(";");
    QString current;
    int line = 1;
    int startLine = 0;
    const int n = int(script.size());
    auto fail = [&](const QString &why) {
        error->text = current.trimmed();
        error->line = startLine ? startLine : line;
        *message = why;
        return false;
    };
    for (int i = 0; i < n;) {
        const QChar c = script[i];
        if (startLine == 0 && !c.isSpace())
            startLine = line;
        // A doubled quote needs no special case: 'it''s' is read as 'it' followed at once by 's',
        // and both pieces are copied unchanged.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int close = script.indexOf(c, i + 1);
            if (close < 0) {
                current += script.mid(i);
                return fail(QStringLiteral("Unterminated string"));
            }
            const QString quoted = script.mid(i, close - i + 1);
            line += int(quoted.count(QLatin1Char('\n')));
            current += quoted;
            i = close + 1;
            continue;
        }
        if (script.mid(i, 2) == QLatin1String("/*")) {
            const int close = script.indexOf(QLatin1String("*/"), i + 2);
            if (close < 0) {
                current += script.mid(i);
                return fail(QStringLiteral("Unterminated comment"));
            }
            line += int(script.mid(i, close + 2 - i).count(QLatin1Char('\n')));
            if (current.trimmed().isEmpty())
                startLine = 0;
            else
                current += QLatin1Char(' ');
            i = close + 2;
            continue;
        }
        if (script.mid(i, 2) == QLatin1String("--")) {
            const int eol = script.indexOf(QLatin1Char('\n'), i);
            // Stops on the newline rather than past it, so the main path counts the line and keeps
            // the break between tokens.
            i = eol < 0 ? n : eol;
            if (current.trimmed().isEmpty())
                startLine = 0;
            continue;
        }
        if (script.mid(i, terminator.size()) == terminator) {
            i += int(terminator.size());
            const QString text = current.trimmed();
            // The terminator is already cut off here: "SET TERM ^ ;" arrives as "SET TERM ^", and
            // "^" ends statements from then on.
            const auto match = setTerm.match(text);
            if (match.hasMatch())
                terminator = match.captured(1);
            else if (!text.isEmpty())
                statements->append({text, startLine});
            current.clear();
            startLine = 0;
            continue;
        }
        if (c == QLatin1Char('\n'))
            ++line;
        current += c;
        ++i;
    }
    const QString rest = current.trimmed();
    if (!rest.isEmpty())
        statements->append({rest, startLine});
    return true;
}

} // namespace tolmar
