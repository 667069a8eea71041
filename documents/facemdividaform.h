#pragma once

#include <QDialog>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace tolmar {

class TD;

// The unpaid-invoices picker: the entity's posted documents that still owe something, from
// which the document editor takes the invoice a receipt, credit or debit note refers to.
class TFACEmDivida : public QDialog
{
    Q_OBJECT
public:
    explicit TFACEmDivida(QWidget *parent = nullptr);

    // The key (Serie) of the document the user chose, or -1: when the entity owes nothing (a
    // message says so and no window is shown) or when the user closed the window.
    static int SelectUnpaidInvoice(TD &td, int entity, QWidget *parent = nullptr);

    QTreeWidget *List() const { return m_list; }

private:
    void AcceptRow(QTreeWidgetItem *item);

    QLabel *m_header = nullptr;
    QTreeWidget *m_list = nullptr;
    int m_result = -1;
};

} // namespace tolmar
