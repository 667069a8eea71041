// The table the binding and grid tests work on, in both stores: a database table and a memory table.
#pragma once

#include "ktmemtable.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <memory>

namespace tolmar::test {

// An auto-numbered key, a short required text, money, a date, a flag, a whole number, a real and
// a memo.
struct SqlBoundStore
{
    std::unique_ptr<SqlConnection> db = SqlConnection::OpenInMemory("bound-test");
    std::unique_ptr<TDataSet> Make()
    {
        if (!db->TableExists("T")) {
            db->ExecScript("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, NOME VARCHAR(10) NOT NULL, VALOR MONEY, "
                           "DATA DATE, ACTIVO BOOLEAN, GRUPO INTEGER, TAXA FLOAT, NOTAS MEMO)");
        }
        return std::make_unique<TSqlTable>(*db, "T");
    }
};

struct MemBoundStore
{
    std::unique_ptr<TDataSet> Make()
    {
        auto table = std::make_unique<TKTMemTable>();
        table->AddFieldDef("ID", TFieldType::ftAutoInc);
        table->AddFieldDef("NOME", TFieldType::ftString, 10, true);
        table->AddFieldDef("VALOR", TFieldType::ftCurrency);
        table->AddFieldDef("DATA", TFieldType::ftDate);
        table->AddFieldDef("ACTIVO", TFieldType::ftBoolean);
        table->AddFieldDef("GRUPO", TFieldType::ftInteger);
        table->AddFieldDef("TAXA", TFieldType::ftFloat);
        table->AddFieldDef("NOTAS", TFieldType::ftMemo);
        table->AddIndexDef({"PrimaryKey", {"ID"}, false, true, false});
        return table;
    }
};

// Appends and posts one record.
inline void AddRecord(TDataSet &ds, const QString &nome, const QString &valor, const QDate &data, bool activo, const QVariant &grupo)
{
    ds.Append();
    ds.FieldByName("NOME")->SetAsString(nome);
    ds.FieldByName("VALOR")->SetValue(valor.isEmpty() ? QVariant() : QVariant::fromValue(Currency::fromString(valor)));
    ds.FieldByName("DATA")->SetValue(data.isValid() ? QVariant(data) : QVariant());
    ds.FieldByName("ACTIVO")->SetAsBoolean(activo);
    ds.FieldByName("GRUPO")->SetValue(grupo);
    ds.Post();
}

// A lookup field: the result field of the record of `from` whose key fields equal the key fields.
inline TFieldDef LookupField(const QString &name, const QStringList &keyFields, TDataSet *from, const QStringList &fromKeys,
                             const QString &result)
{
    TFieldDef def;
    def.name = name;
    def.kind = TFieldKind::Lookup;
    def.type = TFieldType::ftString;
    def.keyFields = keyFields;
    def.lookupDataSet = from;
    def.lookupKeyFields = fromKeys;
    def.lookupResultField = result;
    return def;
}

} // namespace tolmar::test
