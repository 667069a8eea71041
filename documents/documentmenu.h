#pragma once

#include "entitylogic.h"

#include <QHash>

#include <functional>

class QAction;
class QMenu;

namespace tolmar {

// Adds the new-document items to a list page's drop-down, separators as the items ask; each item
// (named "NovoDoc" + type) runs `create` with its type, its errors handed to the application.
// The actions by type.
QHash<QString, QAction *> AddDocumentItems(QMenu *menu, const QList<EntityDocumentItem> &items,
                                           std::function<void(const QString &type)> create);

} // namespace tolmar
