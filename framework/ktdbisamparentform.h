#pragma once

#include "ktdbparentform.h"

#include <QSet>

namespace tolmar {

class SqlConnection;
class TPageQuery;

// A newer list page over a read-only query of the open company: BuildSQL selects the whole table,
// RunSQL runs the statement into Query, which the grid shows, and acRefresh runs it again. A
// failing statement is reported in a message and leaves the query closed; nothing is raised.
//
// Query reads the company's connection of the registered page services when the page is created;
// SetConnection gives it another (tests, or a page created before the company opened).
class TKTDBISAMParentForm : public TKTDBParentForm
{
    Q_OBJECT
public:
    explicit TKTDBISAMParentForm(QWidget *parent = nullptr);
    ~TKTDBISAMParentForm() override;

    TPageQuery *Query() const { return m_query; }
    void SetConnection(SqlConnection *db);
    // The page follows the data: once a write to one of these tables of its connection is durable
    // the query runs again, at once while the page is shown, else when it is next activated.
    void FollowTables(const QStringList &tables);

    void Activate() override;
    void BuildSQL() override;
    void RunSQL() override;
    void PrepareView() override { TKTDBParentForm::PrepareView(); }

protected:
    void Refresh() override;
    bool CurrentRowValue(const QString &fieldName, QVariant *value) override;

private:
    void ListenForChanges();
    void TablesWritten(const QSet<QString> &tables);

    TPageQuery *m_query = nullptr;
    QSet<QString> m_followed; // lower case
    QMetaObject::Connection m_changes;
    bool m_stale = false;
    bool m_refreshQueued = false;
};

// The message of a statement a list page could not read.
QString ReadFailureText(const std::exception &e);

} // namespace tolmar
