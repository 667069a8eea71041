#pragma once

#include "ktdbisamparentform.h"

namespace tolmar {

class CompanySession;
class TD;
class TDSTK;

// The stock movements of one product ("STK", parameter "PRO"), oldest first and standing on the
// newest. A movement that came from a document opens it on a double click. New manual movements
// go through the stock ledger; movements are never deleted.
class TSTKForm : public TKTDBISAMParentForm
{
    Q_OBJECT
public:
    TSTKForm(TD &td, TDSTK &stock, QWidget *parent = nullptr);
    ~TSTKForm() override;

    qint64 Product() const { return m_product; }

    // Reads the product from the current link, titles the page with its name and loads the list.
    void Activate() override;
    void BuildSQL() override;
    void RunSQL() override;
    // The movement shown in that row opened in its document's editor; nothing for a manual one.
    void OpenMovement(int row);

protected:
    void Refresh() override;
    void InsertExecute() override;
    void DeleteExecute() override;
    void ExportExcelExecute() override;

private:
    void Load();
    void ShowColumns();

    TD &m_td;
    TDSTK &m_stock;
    qint64 m_product = 0;
};

// The stock page of the open company, for the main window's "STK" command; null while no company
// is open.
QWidget *MakeStockPage(CompanySession *session);

} // namespace tolmar
