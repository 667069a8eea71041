#include "tdpageservices.h"

#include "empresa.h"
#include "globals.h"
#include "td.h"

namespace tolmar {

TDPageServices::TDPageServices(TD &td)
    : m_td(td)
    , m_previous(PageServices())
{
    SetPageServices(this);
}

TDPageServices::~TDPageServices()
{
    if (PageServices() == this)
        SetPageServices(m_previous);
}

SqlConnection *TDPageServices::CompanyConnection()
{
    return &m_td.Company().Database();
}

TKTConfig *TDPageServices::ProgramConfig()
{
    return Globals().ProgramConfig.get();
}

void TDPageServices::NewRecordInEditor(const QString &cls)
{
    m_td.NewRecordInEditor(cls);
}

void TDPageServices::EditRecord(const QString &cls, const QString &key)
{
    m_td.EditRecord(cls, key);
}

} // namespace tolmar
