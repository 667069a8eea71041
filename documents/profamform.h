#pragma once

#include "ktdbisamparentform.h"

namespace tolmar {

class TD;

// The families list ("PROFAM"): the root families, with their sub-families created from the
// popup; deleting a family is refused while it has sub-families or products.
class TPROFAMForm : public TKTDBISAMParentForm
{
    Q_OBJECT
public:
    explicit TPROFAMForm(TD &td, QWidget *parent = nullptr);

    QAction *InserirSubFamilia() const { return m_insertSub; }

    void Activate() override;
    void BuildSQL() override;
    void InsertSubFamilyExecute();

protected:
    void DeleteExecute() override;

private:
    TD &m_td;
    QAction *m_insertSub = nullptr;
};

// The families list of the open company, for the "PROFAM" command; null while no company is open.
QWidget *MakeFamiliesPage();

} // namespace tolmar
