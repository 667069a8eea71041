#pragma once

#include <QList>
#include <QString>

namespace tolmar {

// One statement of a script, with the line (1-based) where it starts.
struct SqlScriptStatement
{
    QString text;
    int line = 0;
};

// Splits a script at its terminator (";" until a "SET TERM <t> <old>" changes it), outside quotes
// and comments; the SET TERM lines themselves are not returned. An unterminated quote or comment
// is a parse error: false, with the line and text of the statement where it starts.
bool SplitSqlScript(const QString &script, QList<SqlScriptStatement> *statements, SqlScriptStatement *error,
                    QString *message);

} // namespace tolmar
