#pragma once

#include <QString>
#include <QVariant>

namespace tolmar {

class TDataSet;

// Puts a shared table back on the record it showed when the scope began, found again by its key:
// an operation that must move a cursor other windows show does not leave it elsewhere. Nothing
// moves while the table is being edited, nor when the record is gone.
class KeepCurrentRecord
{
public:
    KeepCurrentRecord(TDataSet &table, const QString &keyField);
    ~KeepCurrentRecord();

    KeepCurrentRecord(const KeepCurrentRecord &) = delete;
    KeepCurrentRecord &operator=(const KeepCurrentRecord &) = delete;

private:
    TDataSet &m_table;
    QString m_keyField;
    QVariant m_key;
};

} // namespace tolmar
