#pragma once

#include "ktdbisameditparent.h"

#include <QDialog>

class QPushButton;
class QToolButton;

namespace tolmar {

class TD;
class TDetailGrid;
class TSqlTable;

// The small editor of a table of names: the price tables ("PROTBL") or the brands ("PROMAR").
// A save that fails is shown and the dialog stays open with the edit.
class TPROTBLForm : public QDialog
{
    Q_OBJECT
public:
    // `table` is "PROTBL" or "PROMAR".
    TPROTBLForm(TD &td, const QString &table, QWidget *parent = nullptr);
    ~TPROTBLForm() override;

    TSqlTable &Table() const { return m_table; }
    TDetailGrid *Grid() const { return m_grid; }
    QToolButton *PostButton() const { return m_post; }
    QToolButton *CancelButton() const { return m_cancel; }
    QToolButton *RefreshButton() const { return m_refresh; }
    QPushButton *OkButton() const { return m_ok; }

    // Saves the edit in progress and closes; a failed save stays open.
    void OkClick();

private:
    TSqlTable &m_table;
    TDetailGrid *m_grid = nullptr;
    QToolButton *m_post = nullptr;
    QToolButton *m_cancel = nullptr;
    QToolButton *m_refresh = nullptr;
    QPushButton *m_ok = nullptr;
};

// The family card ("PROFAM"): the family's name; a new family hangs under the "parent" parameter.
class TPROFAMEditForm : public TktDBISAMEditParent
{
    Q_OBJECT
public:
    explicit TPROFAMEditForm(TD &td, QWidget *parent = nullptr);
    void OpenData() override;
};

} // namespace tolmar
