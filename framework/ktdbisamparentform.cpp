/*
 * Feeds a list page's grid from a query it owns and runs that query again when followed tables are
 * written. A write signalled by the connection is ignored while the query is closed, remembered as
 * stale while the content panel is hidden, or turned into one queued refresh while it is visible.
 * Activate settles the stale case. The signal link depends on both the connection and the followed
 * tables, so both setters end in ListenForChanges.
 */
#include "ktdbisamparentform.h"

#include "ktlog2.h"
#include "pagequery.h"
#include "pageservices.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqlconnection.h"

#include <QTableView>
#include <QTimer>

namespace tolmar {

QString ReadFailureText(const std::exception &e)
{
    return QStringLiteral("Erro ao ler de base de dados:\r") + ExceptionClassName(e) + QLatin1Char('\r') +
           ExceptionMessage(e);
}

TKTDBISAMParentForm::TKTDBISAMParentForm(QWidget *parent)
    : TKTDBParentForm(parent)
    , m_query(new TPageQuery(this))
{
    m_query->setObjectName(QStringLiteral("Query"));
    if (IPageServices *services = PageServices())
        m_query->SetConnection(services->CompanyConnection());
    SetGridModel(m_query);
}

TKTDBISAMParentForm::~TKTDBISAMParentForm() = default;

void TKTDBISAMParentForm::SetConnection(SqlConnection *db)
{
    m_query->Close();
    m_query->SetConnection(db);
    ListenForChanges();
}

void TKTDBISAMParentForm::FollowTables(const QStringList &tables)
{
    m_followed.clear();
    for (const QString &table : tables)
        m_followed.insert(table.toLower());
    ListenForChanges();
}

void TKTDBISAMParentForm::ListenForChanges()
{
    // Dropping the former link first keeps a second call from delivering each write twice.
    disconnect(m_changes);
    if (SqlConnection *db = m_query->Connection(); db && !m_followed.isEmpty())
        m_changes = connect(db, &SqlConnection::TablesChanged, this,
                            [this](const QSet<QString> &tables) { TablesWritten(tables); });
}

void TKTDBISAMParentForm::TablesWritten(const QSet<QString> &tables)
{
    // The signal's names are compared as they come, so only lower-case ones can match m_followed.
    if (!m_query->Active() || !tables.intersects(m_followed))
        return;
    // The main window shows a page by hosting its content panel.
    if (!ContentPanel()->isVisible()) {
        m_stale = true;
        return;
    }
    // Many writes in a row (a posting) read the list once, after the writer is done.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a write that arrives during it can queue another. Active
        // is tested again because the query may have been closed since the timer was set.
        m_refreshQueued = false;
        if (m_query->Active())
            RunGuarded([this] { Refresh(); });
    });
}

void TKTDBISAMParentForm::Activate()
{
    TKTDBParentForm::Activate();
    if (m_stale) {
        m_stale = false;
        if (m_query->Active())
            Refresh();
    }
}

void TKTDBISAMParentForm::BuildSQL()
{
    TKTDBParentForm::BuildSQL();
    BuildSelect(QStringLiteral("*"), {QString()}, QString());
}

void TKTDBISAMParentForm::RunSQL()
{
    m_query->Close();
    m_query->SetSQL(SQL());
    try {
        m_query->Open();
    } catch (const std::exception &e) {
        m_query->Close();
        ShowError(ReadFailureText(e));
    }
}

void TKTDBISAMParentForm::Refresh()
{
    m_query->Refresh();
}

// Without a chosen row currentIndex() gives row -1, which qMax turns into 0. On false the caller's
// value is left untouched.
bool TKTDBISAMParentForm::CurrentRowValue(const QString &fieldName, QVariant *value)
{
    if (!m_query->Active() || m_query->rowCount() == 0)
        return false;
    // Like a dataset, the query always stands on a row: the first until one is chosen.
    const int row = qMax(0, grid()->currentIndex().row());
    *value = m_query->Value(row, fieldName);
    return true;
}

} // namespace tolmar
