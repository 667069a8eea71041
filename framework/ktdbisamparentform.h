#pragma once

#include "ktdbparentform.h"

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

    void BuildSQL() override;
    void RunSQL() override;
    void PrepareView() override { TKTDBParentForm::PrepareView(); }

protected:
    void Refresh() override;
    bool CurrentRowValue(const QString &fieldName, QVariant *value) override;

private:
    TPageQuery *m_query = nullptr;
};

// The message of a statement a list page could not read.
QString ReadFailureText(const std::exception &e);

} // namespace tolmar
