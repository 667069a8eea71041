#pragma once

#include "dataset.h"

#include <unordered_map>

namespace tolmar {

TOLMAR_DECLARE_EXCEPTION(EKTMemTable, Exception)

// A dataset held in memory: field and index definitions given by its owner, records kept in a list
// ordered by the current index. Listings, statements and the integration build their working
// tables with it.
class TKTMemTable : public TDataSet
{
    Q_OBJECT
public:
    explicit TKTMemTable(QObject *parent = nullptr);

    QString className() const override { return QStringLiteral("TKTMemTable"); }

    // Definitions are given while the table is closed.
    void AddFieldDef(const TFieldDef &def);
    void AddFieldDef(const QString &name, TFieldType type, int size = 0, bool required = false);
    void AddIndexDef(const TIndexDef &def);
    QList<TFieldDef> FieldDefs() const { return m_fieldDefs; }
    // Removes every record (the table stays open).
    void EmptyTable();

protected:
    // Replaces the definitions and every record (stores that read their records elsewhere).
    void LoadRows(const QList<TFieldDef> &defs, const QList<QVariantList> &rows);

    QList<TFieldDef> DoFieldDefs() override { return m_fieldDefs; }
    QList<TIndexDef> DoIndexDefs() const override { return m_indexDefs; }
    QStringList DoPrimaryOrder() const override;
    void DoOpenView(const TViewSpec &spec) override;
    void DoCloseView() override;
    int DoViewCount() override { return static_cast<int>(m_view.size()); }
    QVariantList DoViewRow(int position) override;
    int DoInsertRow(const QVariantList &values) override;
    int DoUpdateRow(int position, const QVariantList &oldValues, const QVariantList &values) override;
    void DoDeleteRow(int position) override;
    int DoFindRow(const QStringList &fields, const QVariantList &values, FindMode mode, LocateOptions options) override;
    QVariant DoRowIdentity(int position) override;
    int DoPositionOfIdentity(const QVariant &identity) override;

private:
    int FieldIndex(const QString &name) const;
    bool InView(const QVariantList &values) const;
    // Negative when record a comes before b in the view's order (ids break ties).
    int CompareRows(qint64 a, qint64 b) const;
    int PlaceInView(qint64 id);
    void CheckUnique(const QVariantList &values, qint64 self) const;

    QList<TFieldDef> m_fieldDefs;
    QList<TIndexDef> m_indexDefs;
    std::unordered_map<qint64, QVariantList> m_rows;
    qint64 m_nextId = 1;
    std::vector<qint64> m_view;
    TViewSpec m_viewSpec;
    QList<int> m_orderIndexes;
};

} // namespace tolmar
