/*
 * A table model that reads a statement's result page by page. Open fetches the column names and
 * the first page; a view then calls canFetchMore and fetchMore, which append pages until one comes
 * back short. The number of rows held is also the offset of the next page. Refresh closes and
 * opens again, so it goes back to the first page alone.
 */
#include "pagequery.h"

#include "ktexception.h"
#include "prompter.h"
#include "sqlconnection.h"

namespace tolmar {

namespace {
TOLMAR_DECLARE_EXCEPTION(EPageQuery, Exception)
}

TPageQuery::TPageQuery(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString TPageQuery::PagedSql() const
{
    // A semicolon would end the statement inside the brackets, so trailing ones are removed, along
    // with blanks between them.
    QString inner = m_sql.trimmed();
    while (inner.endsWith(QLatin1Char(';')))
        inner = inner.chopped(1).trimmed();
    // Wrapping the statement lets it keep an ORDER BY or LIMIT of its own. The line break stops a
    // "--" comment on its last line from swallowing the closing bracket.
    return QStringLiteral("SELECT * FROM (") + inner + QStringLiteral("\n) LIMIT ? OFFSET ?");
}

QList<QVariantList> TPageQuery::ReadPage(int offset) const
{
    // The page values come after the statement's own parameters because their question marks stand
    // last, the limit before the offset.
    return m_db->Select(PagedSql(), m_params + QVariantList{kPageRows, offset});
}

void TPageQuery::Open()
{
    if (m_active)
        return;
    if (!m_db)
        throw EPageQuery(QStringLiteral("Não há base de dados aberta."));
    // LIMIT 0 names the columns without running the statement through.
    QStringList columns = m_db->ColumnNames(PagedSql(), m_params + QVariantList{0, 0});
    // Both reads are done before the reset begins, so a statement that fails leaves the model
    // closed and its views undisturbed.
    QList<QVariantList> rows = ReadPage(0);
    beginResetModel();
    m_columns = std::move(columns);
    m_atEnd = rows.size() < kPageRows;
    m_rows = std::move(rows);
    m_active = true;
    endResetModel();
}

void TPageQuery::Close()
{
    beginResetModel();
    m_active = false;
    m_atEnd = true;
    m_rows.clear();
    m_columns.clear();
    endResetModel();
}

void TPageQuery::Refresh()
{
    if (!m_active)
        return;
    // Open does nothing on an active model, so Close has to come first; if Open then throws, the
    // model stays closed and empty.
    Close();
    Open();
}

int TPageQuery::FieldIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant TPageQuery::Value(int row, const QString &fieldName) const
{
    const int column = FieldIndex(fieldName);
    if (row < 0 || row >= m_rows.size() || column < 0)
        return QVariant();
    return m_rows.at(row).value(column);
}

int TPageQuery::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TPageQuery::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TPageQuery::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const QVariant value = m_rows.at(index.row()).value(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return value.toString();
    case Qt::EditRole:
        return value;
    case Qt::TextAlignmentRole:
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ||
            value.typeId() == QMetaType::Double)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant TPageQuery::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Labels are looked up by the upper-case column name, so they must be stored that way; a
    // column without one shows its own name.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_labels.value(m_columns.at(section).toUpper(), m_columns.at(section));
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TPageQuery::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_active && !m_atEnd;
}

void TPageQuery::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // Grids fetch while they paint: a failure goes to the application's handler, never through
    // the event loop, and the list ends where it was read.
    QList<QVariantList> rows;
    try {
        rows = ReadPage(int(m_rows.size()));
    } catch (const std::exception &e) {
        // Set before the handler runs, so a repaint during it does not ask for the failing page
        // again.
        m_atEnd = true;
        HandleApplicationError(e);
        return;
    }
    // When the total is an exact multiple of kPageRows the last page is full, and one more read,
    // returning nothing, ends the list.
    m_atEnd = rows.size() < kPageRows;
    if (rows.isEmpty())
        return;
    // The range includes both ends: with 100 rows held and 50 read it is 100 to 149. An empty page
    // would turn it around, hence the return above.
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    m_rows += rows;
    endInsertRows();
}

} // namespace tolmar
