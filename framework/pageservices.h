#pragma once

#include <QString>

namespace tolmar {

class SqlConnection;
class TKTConfig;

// What module pages need of the open company and of the program: the company's connection their
// read-only queries run on, the program's store "TOLMAR" their sort orders are kept in, and the
// main data module's record editors. The higher library implements it and registers it at
// start-up, so the framework never includes it; the pages also take each one by a setter.
class IPageServices
{
public:
    virtual ~IPageServices() = default;
    // The open company's connection; null while none is open.
    virtual SqlConnection *CompanyConnection() = 0;
    // The program's store "TOLMAR", loaded at start and saved at exit by its owner.
    virtual TKTConfig *ProgramConfig() = 0;
    // Opens the editor of the record class on a new record.
    virtual void NewRecordInEditor(const QString &cls) = 0;
    // Opens the editor of the record class on the record with that key.
    virtual void EditRecord(const QString &cls, const QString &key) = 0;
};

// The registered services, or nullptr (pages then read no company and open no editor).
IPageServices *PageServices();
void SetPageServices(IPageServices *services);

} // namespace tolmar
