/*
 * Adds one menu action per document item, in list order, and returns the actions by type.
 */
#include "documentmenu.h"

#include "parenteditrecord.h"

#include <QAction>
#include <QMenu>

namespace tolmar {

QHash<QString, QAction *> AddDocumentItems(QMenu *menu, const QList<EntityDocumentItem> &items,
                                           std::function<void(const QString &type)> create)
{
    QHash<QString, QAction *> actions;
    for (const EntityDocumentItem &item : items) {
        if (item.separatorBefore)
            menu->addSeparator();
        QAction *action = menu->addAction(item.caption);
        action->setObjectName(QStringLiteral("NovoDoc") + item.type);
        // The lambda holds copies of create and the type, because the parameters and the loop item
        // are gone by the time the action is triggered.
        QObject::connect(action, &QAction::triggered, menu,
                         [create, type = item.type] { RunGuarded([&create, &type] { create(type); }); });
        actions.insert(item.type, action);
    }
    return actions;
}

} // namespace tolmar
