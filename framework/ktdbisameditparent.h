#pragma once

#include "ktcustomeditparent.h"

namespace tolmar {

class SqlConnection;
class TSqlTable;

// A newer record editor over one table of the company database: it opens the record named by the
// "id" parameter, or a new one for "-1".
class TktDBISAMEditParent : public TKTCustomEditParent
{
    Q_OBJECT
public:
    TktDBISAMEditParent(SqlConnection &db, const QString &tableName, const QString &caption = QString(),
                        QWidget *parent = nullptr);
    ~TktDBISAMEditParent() override;

    // Opens Query on the record of the "id" parameter (a missing one is reported and the editor
    // closes), or appends a record when "id" is "-1".
    void OpenData() override;

    TSqlTable *const Query;
};

} // namespace tolmar
