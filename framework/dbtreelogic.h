#pragma once

#include <QList>
#include <QString>

namespace tolmar {

// One row of a self-referencing table as a tree shows it: its key, its parent's key, its caption.
struct TreeRow
{
    QString key;
    QString parent;
    QString caption;
};

// Where each row hangs: the index of its parent row, or -1 for the root. A parent is found by its
// key without regard to case (the first row with that key), wherever it stands in the list; a row
// whose parent is missing, or that lies on a loop of parents (its own parent included), hangs under
// the root so that no node is ever moved under itself.
QList<int> ResolveTreeParents(const QList<TreeRow> &rows);

// The checked nodes of a bound tree are kept as one text of tokens, each a key wrapped in a prefix
// and a suffix ("[3][12]"): wrapping keeps "[1]" from matching inside "[11]".
QString TreeToken(const QString &prefix, const QString &key, const QString &suffix);
bool HasTreeToken(const QString &value, const QString &token);
// The value with the token appended, unless it already holds it.
QString AddTreeToken(const QString &value, const QString &token);
// The value without any occurrence of the token.
QString RemoveTreeToken(const QString &value, const QString &token);

} // namespace tolmar
