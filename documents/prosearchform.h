#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QPushButton;
class QTableView;

namespace tolmar {

class SqlConnection;
class TDataSetModel;
class TSqlTable;

// "PROCURAR PRODUTOS": picks a product from the list of PRO. Modal; Result() is the chosen
// product's key as text, empty when cancelled.
class TProSearchForm : public QDialog
{
    Q_OBJECT
public:
    explicit TProSearchForm(SqlConnection &db, QWidget *parent = nullptr);
    ~TProSearchForm() override;

    QString Result() const { return m_result; }

    TSqlTable &Products() const { return *m_products; }
    QTableView *Grid() const { return m_grid; }
    QPushButton *SelectButton() const { return m_select; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SelectClick();

    std::unique_ptr<TSqlTable> m_products;
    TDataSetModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QPushButton *m_select = nullptr;
    QString m_result;
};

} // namespace tolmar
