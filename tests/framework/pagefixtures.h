// What the list-page tests share: a host and page services that record what the pages ask, and a
// small table of entities in a real SQLite database.
#pragma once

#include "ktconfig.h"
#include "modulehost.h"
#include "pageservices.h"
#include "sqlconnection.h"

#include <QStringList>

#include <memory>

namespace tolmar::test {

struct RecordingHost : IModuleHost
{
    QStringList titles;
    RecordingHost() { SetModuleHost(this); }
    ~RecordingHost() override { SetModuleHost(nullptr); }
    void ShowModule(QWidget *) override {}
    void SetTitleText(const QString &text) override { titles << text; }
};

struct RecordingServices : IPageServices
{
    SqlConnection *db = nullptr;
    TKTConfig store{QStringLiteral("TOLMAR")};
    QStringList calls;

    explicit RecordingServices(SqlConnection *connection = nullptr) : db(connection) { SetPageServices(this); }
    ~RecordingServices() override { SetPageServices(nullptr); }
    SqlConnection *CompanyConnection() override { return db; }
    TKTConfig *ProgramConfig() override { return &store; }
    void NewRecordInEditor(const QString &cls) override { calls << "new " + cls; }
    void EditRecord(const QString &cls, const QString &key) override { calls << "edit " + cls + " " + key; }
};

// Entities with a number, a name, a town and a series; two of them share a name.
inline std::unique_ptr<SqlConnection> EntityDatabase(const QString &connectionName)
{
    auto db = SqlConnection::OpenInMemory(connectionName);
    db->ExecScript("CREATE TABLE ENT (ID INTEGER PRIMARY KEY, NOME VARCHAR(40) COLLATE NOCASE, CIDADE VARCHAR(40), "
                   "SERIE INTEGER);"
                   "CREATE INDEX ENT_NOME ON ENT (NOME);"
                   "INSERT INTO ENT VALUES (1, 'Duarte', 'Porto', 11);"
                   "INSERT INTO ENT VALUES (2, 'Ana', 'Braga', 12);"
                   "INSERT INTO ENT VALUES (3, 'Carla', 'Faro', 13);"
                   "INSERT INTO ENT VALUES (4, 'Bruno', 'Lisboa', 0);"
                   "INSERT INTO ENT VALUES (5, 'Carla', 'Aveiro', 15);");
    return db;
}

} // namespace tolmar::test
