#pragma once

#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

namespace tolmar {

class TDataSource;
class TField;

// A tree of the rows of a self-referencing table (product families) under one root node, with
// optional check boxes bound to a text field of another dataset: the field holds the tokens
// (prefix + key + suffix) of the checked nodes in the order they were checked. A click toggles its
// node alone: checking adds the token once, unchecking removes it; the root has no check box.
class TKTDBTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TKTDBTree(QWidget *parent = nullptr);
    ~TKTDBTree() override;

    // The rows of the tree: read from the first to the last when PopulateTree runs.
    void SetTreeDataSource(TDataSource *source) { m_treeSource = source; }
    TDataSource *TreeDataSource() const { return m_treeSource; }
    QString TreeIndexField = QStringLiteral("Serie");
    QString TreeParentField = QStringLiteral("Parent");
    QString TreeCaptionField = QStringLiteral("Nome");
    QString TreeItemPrefix = QStringLiteral("[");
    QString TreeItemSuffix = QStringLiteral("]");
    // The root node's caption.
    QString Caption;
    // Whether the data nodes carry check boxes (the card's tree) or are only chosen (the list's).
    void SetCheckBoxes(bool on) { m_checkBoxes = on; }
    bool CheckBoxes() const { return m_checkBoxes; }

    // The field the checks follow and write; without one the checks live in Value alone.
    void SetDataSource(TDataSource *source, const QString &dataField);
    TDataSource *DataSource() const { return m_source; }
    QString DataField() const { return m_dataField; }

    // Rebuilds the tree from TreeDataSource's rows.
    void PopulateTree();
    // The node's key; empty for the root or no node.
    QString GetNodeKey(QTreeWidgetItem *node) const;
    // The selected node's key; empty when nothing or the root is selected.
    QString GetSelectedKey() const;
    QTreeWidgetItem *Root() const { return m_root; }
    // The data node of that key, or null.
    QTreeWidgetItem *NodeOfKey(const QString &key) const;

    QString Value() const { return m_value; }
    // Stores the value and sets the checks from it.
    void SetValue(const QString &value);
    // Every data node checked exactly when its token occurs in the value.
    void SyncChecks();

private:
    void NodeChecked(QTreeWidgetItem *node);
    void ItemChanged(QTreeWidgetItem *item, int column);
    void FieldChanged(TField *field);
    QList<QTreeWidgetItem *> AllNodes() const;

    QPointer<TDataSource> m_treeSource;
    QPointer<TDataSource> m_source;
    QString m_dataField;
    QList<QMetaObject::Connection> m_sourceConnections;
    QStringList m_keys;
    QStringList m_parentKeys;
    QTreeWidgetItem *m_root = nullptr;
    QString m_value;
    bool m_checkBoxes = false;
    bool m_updating = false;
};

} // namespace tolmar
