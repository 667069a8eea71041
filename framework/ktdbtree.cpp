/*
 * Shows the rows of a parent-key table as a tree and keeps its check boxes and a text value in
 * step both ways. A change of the bound field reaches SetValue, which sets the checks; a click
 * reaches NodeChecked, which changes the value and writes it to the field. m_updating marks the
 * changes the tree makes itself, so that one direction does not set off the other. A node stores
 * only its position in m_keys, so PopulateTree rebuilds nodes and key lists together.
 */
#include "ktdbtree.h"

#include "dataset.h"
#include "datasource.h"
#include "dbtreelogic.h"
#include "field.h"

namespace tolmar {

namespace {

// The node's entry in the key lists; the root has none.
constexpr int kKeyIndexRole = Qt::UserRole;
// The check state the node had before the last change, to tell a click from a caption change.
constexpr int kLastCheckRole = Qt::UserRole + 1;

// Raises the flag and stops repainting for the length of a block, also when the block is left by
// an exception. It puts back the former flag rather than false because scopes nest: SyncChecks
// runs inside PopulateTree, and the flag must stay set until the outer one ends.
class UpdatingScope
{
public:
    UpdatingScope(QTreeWidget *tree, bool &flag) : m_tree(tree), m_flag(flag), m_was(flag)
    {
        m_flag = true;
        m_tree->setUpdatesEnabled(false);
    }
    ~UpdatingScope()
    {
        m_tree->setUpdatesEnabled(true);
        m_flag = m_was;
    }

private:
    QTreeWidget *m_tree;
    bool &m_flag;
    bool m_was;
};

} // namespace

TKTDBTree::TKTDBTree(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemChanged, this, &TKTDBTree::ItemChanged);
}

TKTDBTree::~TKTDBTree()
{
    for (const QMetaObject::Connection &c : std::as_const(m_sourceConnections))
        disconnect(c);
}

void TKTDBTree::SetDataSource(TDataSource *source, const QString &dataField)
{
    for (const QMetaObject::Connection &c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    m_source = source;
    m_dataField = dataField;
    if (!source)
        return;
    m_sourceConnections << connect(source, &TDataSource::DataChanged, this, &TKTDBTree::FieldChanged);
    // A null field stands for the whole record, so the tree takes the field's present value at
    // once instead of waiting for the next change.
    FieldChanged(nullptr);
}

void TKTDBTree::FieldChanged(TField *field)
{
    // A write by NodeChecked that comes back through DataChanged is dropped here, since
    // NodeChecked stores the value itself.
    if (m_updating || !m_source)
        return;
    // Another record, or the bound field itself changed: its text is the value. A source that
    // cannot give it (closed, no such field) leaves the tree as it is.
    try {
        TField *bound = m_source->FindField(m_dataField);
        if (!bound || (field && field != bound))
            return;
        SetValue(bound->AsString());
    } catch (const std::exception &) {
    }
}

void TKTDBTree::PopulateTree()
{
    UpdatingScope scope(this, m_updating);
    clear();
    m_keys.clear();
    m_parentKeys.clear();
    m_root = new QTreeWidgetItem(this, {Caption});
    // The -1 is needed: a missing entry would read as 0, and the root would answer with the first
    // row's key.
    m_root->setData(0, kKeyIndexRole, -1);
    // Items are checkable by default: only data nodes of a tree with check boxes may be.
    m_root->setFlags(m_root->flags() & ~Qt::ItemIsUserCheckable);

    QList<TreeRow> rows;
    TDataSet *data = m_treeSource ? m_treeSource->DataSet() : nullptr;
    if (data && data->Active()) {
        // This moves the dataset's own cursor, and it ends on the first row rather than where it
        // stood before.
        for (data->First(); !data->Eof(); data->Next())
            rows.push_back({data->FieldByName(TreeIndexField)->AsString(),
                            data->FieldByName(TreeParentField)->AsString(),
                            data->FieldByName(TreeCaptionField)->AsString()});
        data->First();
    }
    // Every node exists before any is placed, so a parent listed after its child is still found.
    QList<QTreeWidgetItem *> nodes;
    for (int i = 0; i < rows.size(); ++i) {
        auto *node = new QTreeWidgetItem({rows.at(i).caption});
        node->setData(0, kKeyIndexRole, i);
        node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);
        if (m_checkBoxes) {
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
            node->setCheckState(0, Qt::Unchecked);
            node->setData(0, kLastCheckRole, int(Qt::Unchecked));
        }
        m_keys << rows.at(i).key;
        m_parentKeys << rows.at(i).parent;
        nodes << node;
    }
    // Parents come back as positions in rows, parallel to nodes; a negative one hangs the node
    // under the root. With parents -1, 0, 0, rows 1 and 2 become children of row 0.
    const QList<int> parents = ResolveTreeParents(rows);
    for (int i = 0; i < nodes.size(); ++i)
        (parents.at(i) < 0 ? m_root : nodes.at(parents.at(i)))->addChild(nodes.at(i));
    expandAll();
    scrollToItem(m_root);
    // Has to follow the placing of the nodes: AllNodes walks the tree and would miss those not yet
    // attached.
    if (m_checkBoxes)
        SyncChecks();
}

QString TKTDBTree::GetNodeKey(QTreeWidgetItem *node) const
{
    if (!node)
        return QString();
    const int index = node->data(0, kKeyIndexRole).toInt();
    return index >= 0 && index < m_keys.size() ? m_keys.at(index) : QString();
}

QString TKTDBTree::GetSelectedKey() const
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? QString() : GetNodeKey(selected.first());
}

// Searches the tree from the top, so of several nodes with the same key the first in display order
// is returned.
QTreeWidgetItem *TKTDBTree::NodeOfKey(const QString &key) const
{
    for (QTreeWidgetItem *node : AllNodes())
        if (node != m_root && GetNodeKey(node) == key)
            return node;
    return nullptr;
}

QList<QTreeWidgetItem *> TKTDBTree::AllNodes() const
{
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(const_cast<TKTDBTree *>(this)); *it; ++it)
        nodes << *it;
    return nodes;
}

void TKTDBTree::SetValue(const QString &value)
{
    m_value = value;
    if (!m_updating)
        SyncChecks();
}

void TKTDBTree::SyncChecks()
{
    if (!m_checkBoxes)
        return;
    // Setting a check state fires itemChanged; the scope keeps ItemChanged from taking it for a
    // click.
    UpdatingScope scope(this, m_updating);
    for (QTreeWidgetItem *node : AllNodes()) {
        if (node == m_root)
            continue;
        // Prefix and suffix are part of the search: with the value "[3][12]", key 1 looks for
        // "[1]" and stays unchecked, though the digit occurs in 12.
        const bool on = HasTreeToken(m_value, TreeToken(TreeItemPrefix, GetNodeKey(node), TreeItemSuffix));
        node->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        node->setData(0, kLastCheckRole, int(node->checkState(0)));
    }
}

void TKTDBTree::ItemChanged(QTreeWidgetItem *item, int column)
{
    if (m_updating || column != 0 || !m_checkBoxes || item == m_root)
        return;
    if (item->data(0, kLastCheckRole).toInt() == int(item->checkState(0)))
        return;
    // Storing the role fires itemChanged again. That nested call finds both states equal and
    // returns at the test above, so this must be done before NodeChecked.
    item->setData(0, kLastCheckRole, int(item->checkState(0)));
    // A refused edit must not travel through Qt's dispatch: the check goes back to the value.
    try {
        NodeChecked(item);
    } catch (...) {
        SyncChecks();
        HandleDataControlError();
    }
}

void TKTDBTree::NodeChecked(QTreeWidgetItem *node)
{
    UpdatingScope scope(this, m_updating);
    const QString token = TreeToken(TreeItemPrefix, GetNodeKey(node), TreeItemSuffix);
    // Starting from "[3]", checking the node with key 12 gives "[3][12]"; unchecking 3 then leaves
    // "[12]".
    const QString value = node->checkState(0) == Qt::Checked ? AddTreeToken(m_value, token)
                                                             : RemoveTreeToken(m_value, token);
    if (m_source && m_source->DataSet()) {
        TDataSet *data = m_source->DataSet();
        if (!IsEditing(*data))
            data->Edit();
        data->FieldByName(m_dataField)->SetAsString(value);
    }
    // Stored last: if Edit or the field write throws, m_value still holds the value from before
    // the click, and SyncChecks in ItemChanged can restore the check from it.
    m_value = value;
}

} // namespace tolmar
