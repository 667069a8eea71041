// Queries take each column's type from the table column it reads, not from the values that
// happen to come back.
#include "sqlconnection.h"
#include "sqltable.h"

#include <gtest/gtest.h>

using namespace tolmar;

namespace {

// ID is left out of the INSERT, so tests that sort by ID rely on the database numbering the rows
// in insertion order: 'a' first, then 'b'.
std::unique_ptr<SqlConnection> Ledger()
{
    auto db = SqlConnection::OpenInMemory("sqlquery-test");
    db->ExecScript("CREATE TABLE M (ID INTEGER PRIMARY KEY, NOME VARCHAR(20), VALOR MONEY, DATA DATE, PAGO BOOLEAN);"
                   "INSERT INTO M (NOME, VALOR, DATA, PAGO) VALUES ('a', 10, '2025-03-01', 1), ('b', 2.5, '2025-03-02', 0);");
    return db;
}

TEST(SqlQueryTypes, ColumnsOfATableTakeTheirDeclaredTypeWhateverTheRowsHold)
{
    struct Case
    {
        const char *sql;
        // Expected type of the second result column, whatever name the statement gives it.
        TFieldType valor;
    };
    // Only whole amounts, only fractional ones, both, and none at all: always money.
    const Case cases[] = {
        {"SELECT NOME, VALOR, DATA, PAGO FROM M WHERE NOME = 'a'", TFieldType::ftCurrency},
        {"SELECT NOME, VALOR, DATA, PAGO FROM M WHERE NOME = 'b'", TFieldType::ftCurrency},
        {"SELECT NOME, VALOR, DATA, PAGO FROM M ORDER BY NOME", TFieldType::ftCurrency},
        {"SELECT NOME, VALOR, DATA, PAGO FROM M WHERE NOME = 'none'", TFieldType::ftCurrency},
        {"SELECT M.NOME, M.VALOR AS V, M.DATA, M.PAGO FROM M JOIN M AS O ON O.ID = M.ID", TFieldType::ftCurrency},
    };
    auto db = Ledger();
    for (const Case &c : cases) {
        // Adds the statement to a failure message, which would otherwise not say which case broke.
        SCOPED_TRACE(c.sql);
        TSqlQuery query(*db);
        query.SetSQL(c.sql);
        query.Open();
        // Fields are read by position because the join case renames VALOR to V, so a lookup by
        // name would not suit every case.
        EXPECT_EQ(query.Fields(1)->DataType(), c.valor);
        EXPECT_EQ(query.Fields(2)->DataType(), TFieldType::ftDate);
        EXPECT_EQ(query.Fields(3)->DataType(), TFieldType::ftBoolean);
        EXPECT_EQ(query.Fields(0)->DataType(), TFieldType::ftString);
    }
}

TEST(SqlQueryTypes, ValuesComeBackInTheirColumnType)
{
    auto db = Ledger();
    TSqlQuery query(*db);
    query.SetSQL("SELECT VALOR, DATA, PAGO FROM M ORDER BY ID");
    query.Open();
    // Open() leaves the query on the first row, so 'a' is read before Next() moves on to 'b'.
    EXPECT_EQ(query.FieldByName("VALOR")->AsCurrency(), Currency(10));
    EXPECT_EQ(query.FieldByName("DATA")->AsDate(), QDate(2025, 3, 1));
    EXPECT_TRUE(query.FieldByName("PAGO")->AsBoolean());
    query.Next();
    EXPECT_EQ(query.FieldByName("VALOR")->AsCurrency(), Currency::fromString("2.5"));
    EXPECT_FALSE(query.FieldByName("PAGO")->AsBoolean());
}

TEST(SqlQueryTypes, ExpressionsAreTypedByTheirValuesOrByTheCaller)
{
    auto db = Ledger();
    TSqlQuery query(*db);
    query.SetSQL("SELECT COUNT(*) AS N, SUM(VALOR) AS S, MAX(NOME) AS X FROM M");
    // S is a sum, with no column of M behind it, so the caller declares its type under the alias
    // before Open(). N and X get no such help: their values, 2 and 'b', decide integer and string.
    // The sum is 10 + 2.5 = 12.5.
    query.SetFieldType("S", TFieldType::ftCurrency);
    query.Open();
    EXPECT_EQ(query.FieldByName("N")->DataType(), TFieldType::ftInteger);
    EXPECT_EQ(query.FieldByName("S")->AsCurrency(), Currency::fromString("12.5"));
    EXPECT_EQ(query.FieldByName("X")->DataType(), TFieldType::ftString);
}

TEST(SqlQueryTypes, AStatementThatDoesNotCompileNamesItself)
{
    auto db = Ledger();
    TSqlQuery query(*db);
    query.SetSQL("SELECT NADA FROM M");
    try {
        query.Open();
        // Reached only if Open() accepts the unknown column NADA. An exception of another type
        // passes the handler below and also fails the test.
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Statement().contains("SELECT NADA FROM M"));
    }
}

} // namespace
