#pragma once

#include "entreportlogic.h"
#include "parentlistreport.h"

namespace tolmar {

class TD;

// "Listagem de Entidades": number, name, the address on one line and the tax number of each
// entity, with its phones on a second line.
class TEntReport : public TParentListReport
{
public:
    // The query is run at every layout on the company's connection.
    TEntReport(TD &td, EntReportQuery query);
    ~TEntReport() override;

protected:
    void BeforePrint() override;
    bool PrintRow(rpt::Band &detail) override;

private:
    QList<EntPhone> Phones(int entity) const;

    TD &m_td;
    EntReportQuery m_query;
};

} // namespace tolmar
