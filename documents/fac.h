#pragma once

#include "ktobject.h"
#include "printgrid.h"

#include <QObject>
#include <memory>

namespace tolmar {

class TD;
class TKTConfig;

// The invoicing data module: values the lines of the current document, keeps its print grid and
// signs posted documents into their series' chain. One instance, created after the main data
// module, whose line table it values before every post.
class TFAC : public QObject, public KTObject
{
    Q_OBJECT
public:
    explicit TFAC(TD &td, QObject *parent = nullptr);
    ~TFAC() override;

    QString className() const override { return QStringLiteral("TFAC"); }

    // Values TD's current FAClines row in place when it is being inserted or edited; a refusal
    // raises with its message and writes nothing.
    void CalcLine();

    // The ten display texts of every line of the current document.
    void BuildPrintGrid();
    int GridRowCount() const { return m_grid.GridRowCount(); }
    QString GridRowKey(int row) const { return m_grid.GridRowKey(row); }
    QString GetGridCell(int row, int column) const { return m_grid.GetGridCell(row, column); }
    void SetGridCell(int row, int column, const QString &text) { m_grid.SetGridCell(row, column, text); }

    // The hidden-column settings of the current document's template (empty when it has none).
    void LoadTemplateHiddenColumns();
    TKTConfig &TemplateHiddenColumns() const { return *m_hiddenColumns; }

    // Signs TD's current FAC row, which must be posted and being edited; the caller stores it.
    void SignPostedDocument();

private:
    TD &m_td;
    PrintGrid m_grid;
    std::unique_ptr<TKTConfig> m_hiddenColumns;
};

} // namespace tolmar
