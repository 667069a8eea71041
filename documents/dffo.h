#pragma once

#include "ktobject.h"

#include <QObject>

#include <memory>

namespace tolmar {

class SqlConnection;
class TSqlQuery;
class TSqlTable;

// The supplier documents of the open company: the documents (FFO), their lines (FFOLINES, the
// lines of the document in view) and the document types (FFOTYPES), with a query for the pages
// that list them. It opens the tables when created and does nothing else.
class TDFFO : public QObject, public KTObject
{
    Q_OBJECT
public:
    explicit TDFFO(SqlConnection &db, QObject *parent = nullptr);
    ~TDFFO() override;

    QString className() const override { return QStringLiteral("TDFFO"); }

    TSqlTable &FFO() const { return *m_ffo; }
    TSqlTable &FFOLINES() const { return *m_lines; }
    TSqlTable &FFOTYPES() const { return *m_types; }
    TSqlQuery &Query() const { return *m_query; }

private:
    std::unique_ptr<TSqlTable> m_ffo;
    std::unique_ptr<TSqlTable> m_lines;
    std::unique_ptr<TSqlTable> m_types;
    std::unique_ptr<TSqlQuery> m_query;
};

} // namespace tolmar
