#pragma once

#include "pageservices.h"

namespace tolmar {

class TD;

// The page services of the open company: its connection, the program's store "TOLMAR" of the
// globals, and the main data module's record editors. Registered for the pages while it lives;
// whoever opens the company makes one beside its data modules and frees it before them.
class TDPageServices : public IPageServices
{
public:
    explicit TDPageServices(TD &td);
    ~TDPageServices() override;

    TDPageServices(const TDPageServices &) = delete;
    TDPageServices &operator=(const TDPageServices &) = delete;

    SqlConnection *CompanyConnection() override;
    TKTConfig *ProgramConfig() override;
    void NewRecordInEditor(const QString &cls) override;
    void EditRecord(const QString &cls, const QString &key) override;

private:
    TD &m_td;
    IPageServices *m_previous = nullptr;
};

} // namespace tolmar
