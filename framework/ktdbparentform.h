#pragma once

#include "ktparent.h"
#include "pagelogic.h"

#include <QStringList>
#include <QVariant>

class QAbstractItemModel;
class QMenu;
class QTableView;

namespace tolmar {

class TDataSetModel;

// The newer list page: a read-only grid over Source with actions to insert, edit, delete and
// export, the links that open its records in their editors, and the select it builds for the
// page's table. Derived pages set the table, key field and object name, build their statement in
// BuildSQL and run it in RunSQL.
//
// New list pages derive from this family, through TKTDBISAMParentForm when they list one query of
// the company (most do). dbparentform.h says why the older page remains.
class TKTDBParentForm : public TKTParent
{
    Q_OBJECT
public:
    explicit TKTDBParentForm(QWidget *parent = nullptr);
    ~TKTDBParentForm() override;

    QWidget *cxGrid1() const { return m_gridPanel; }
    QTableView *grid() const { return m_grid; }
    QAction *acInsert() const { return m_acInsert; }
    QAction *acEdit() const { return m_acEdit; }
    QAction *acDelete() const { return m_acDelete; }
    QAction *acExportExcel() const { return m_acExportExcel; }
    QMenu *_DefaultPopup() const { return m_defaultPopup; }
    QAction *Editar1() const { return m_editar1; }
    QAction *Apagar1() const { return m_apagar1; }

    QString TableName() const { return m_tableName; }
    void SetTableName(const QString &name) { m_tableName = name; }
    QString KeyField() const { return m_keyField; }
    void SetKeyField(const QString &name) { m_keyField = name; }
    QString ObjectName() const { return m_objectName; }
    void SetObjectName(const QString &name) { m_objectName = name; }
    void SetEditLink(const QString &link) { m_editLinkOverride = link; }
    void SetInsertLink(const QString &link) { m_insertLinkOverride = link; }

    // The link that opens the current row in its editor.
    QString EditLink();
    // The link that opens the editor on a new record.
    QString InsertLink() const;
    // The current row's key as text; empty without rows or when it is "0".
    QString GetKeyValue();

    // The statement under construction.
    QString SQL() const { return m_sql.text; }
    int ConditionCount() const { return m_sql.conditions; }
    void ClearSQL() { m_sql.Clear(); }
    void AddWhere(const QString &condition) { m_sql.AddWhere(condition); }
    void BuildSelect(const QString &fields, const QStringList &conditions, const QString &order)
    {
        m_sql.BuildSelect(m_tableName, fields, conditions, order);
    }

    // Derived pages build their statement here; the base empties it.
    virtual void BuildSQL() { ClearSQL(); }
    virtual void RunSQL() {}
    virtual void PrepareView() {}

    // The save dialog of the export (XLSDialog) and the grid's shown columns written to the chosen
    // file under their captions: the file written, empty when the user cancels. Pages that export
    // call it from their export.
    QString ExportGridToExcel();

protected:
    // What the grid shows: the dataset behind Source at creation.
    void SetGridModel(QAbstractItemModel *model);
    QAbstractItemModel *GridModel() const;
    // The current row's value of a field; false when there are no rows.
    virtual bool CurrentRowValue(const QString &fieldName, QVariant *value);

    // The editor on a new record (queued), then a refresh: the refresh runs before the editor.
    virtual void InsertExecute();
    // The editor on the current row (inside this call), then a refresh; nothing without a key.
    virtual void EditExecute();
    // Nothing here: pages that delete give it their own.
    virtual void DeleteExecute() {}
    // Nothing here: pages that export call ExportGridToExcel.
    virtual void ExportExcelExecute() {}

private:
    QWidget *m_gridPanel = nullptr;
    QTableView *m_grid = nullptr;
    TDataSetModel *m_sourceModel = nullptr;
    QAction *m_acInsert = nullptr;
    QAction *m_acEdit = nullptr;
    QAction *m_acDelete = nullptr;
    QAction *m_acExportExcel = nullptr;
    QMenu *m_defaultPopup = nullptr;
    QAction *m_editar1 = nullptr;
    QAction *m_apagar1 = nullptr;

    QString m_tableName;
    QString m_keyField;
    QString m_objectName;
    QString m_editLinkOverride;
    QString m_insertLinkOverride;
    PageSqlText m_sql;
};

} // namespace tolmar
