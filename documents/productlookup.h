#pragma once

#include <QComboBox>

#include <functional>
#include <memory>

namespace tolmar {

class SqlConnection;
class TDataSetModel;
class TDataSource;
class TSqlTable;

// A product look-up of the line editors: the products of PRO by code or by name, read a page at a
// time as the list scrolls, showing the product of the current line (its PRO field). Choosing a
// product hands its key to OnChosen; the editor decides what the line takes from it.
class ProductLookup : public QComboBox
{
    Q_OBJECT
public:
    // shownField: "CODE" or "NOME", the text shown and the order of the list.
    ProductLookup(SqlConnection &db, const QString &shownField, QWidget *parent = nullptr);
    ~ProductLookup() override;

    // The lines whose current PRO is shown.
    void SetDataSource(TDataSource *lines);
    // Opens the product list (the editors open it with their data).
    void OpenProducts();
    // Chooses the product shown in a row of the list, as a click on it does.
    void ChooseRow(int row);

    std::function<void(qint64 product)> OnChosen;

private:
    void ShowCurrent();

    SqlConnection &m_db;
    QString m_shownField;
    std::unique_ptr<TSqlTable> m_products;
    TDataSetModel *m_model = nullptr;
    TDataSource *m_lines = nullptr;
};

} // namespace tolmar
