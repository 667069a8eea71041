// The two spreadsheet exports on a real company, read back by openpyxl.
#include "ktdialogs.h"
#include "ktxls.h"
#include "sessionfixture.h"
#include "spreadsheetexports.h"

#include <QProcess>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Reads the workbook with a separate library and prints each row as a Python list. The text
// therefore shows the cell types: strings are quoted, numbers are not, and an empty cell is None.
QString ReadRows(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, openpyxl\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "for r in ws.iter_rows(values_only=True): print(list(r))"),
                  path});
    python.waitForFinished(60000);
    // The error output is appended, so a missing file or a Python error appears in the failed
    // comparison instead of as an empty result.
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed() + QString::fromUtf8(python.readAllStandardError());
}

class SpreadsheetExportsTest : public SessionTest
{
protected:
    void TearDown() override
    {
        // The dialog services outlive the test, and the replaced one holds a pointer to this
        // fixture. They must be put back before the fixture goes away.
        SetFileDialogServices(FileDialogServices::Desktop());
        SessionTest::TearDown();
    }
    void ChooseFile(const QString &path)
    {
        FileDialogServices s;
        // The path is captured by value because the export calls this after ChooseFile has
        // returned. The filters add up over the calls of one test.
        s.chooseSave = [this, path](const QString &, const QString &filter, const QString &, const QString &) {
            filters << filter;
            return path;
        };
        s.askYesNo = [](const QString &) { return true; };
        SetFileDialogServices(s);
    }
    QStringList filters; // as the desktop's dialog shows them
};

TEST_F(SpreadsheetExportsTest, EmailsOfEntitiesOneLineEach)
{
    const int ana = AddEntity("Ana Lda");
    const int rui = AddEntity("Rui SA");
    AddEntity("Sem Emails");
    Db().Exec("UPDATE ENT SET Contacto = ' Rui Costa ' WHERE Serie = ?", {rui});
    // Ana's second address is blank and gives no row. Rui's has no description, so the name falls
    // back to the contact ' Rui Costa ', trimmed.
    Db().Exec("INSERT INTO entemails (Parent, Descr, Email) VALUES (?, 'Geral', 'geral@ana.pt'), (?, '', '   '), "
              "(?, '', 'rui@rui.pt')",
              {ana, ana, rui});
    // Given without an extension: the export adds .xlsx, as the question and the file read below
    // show.
    const QString path = SandboxDir() + "/emails";
    ChooseFile(path);
    answerYes = false;
    ExportEntityEmailsToExcel(*td);
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters.first().startsWith("Ficheiros Excel (")) << filters.first().toStdString();
    EXPECT_EQ(questions.value(0), "Quer abrir o ficheiro exportado?\r\r(" + path + ".xlsx)");
    EXPECT_EQ(ReadRows(path + ".xlsx"), QString("['Nome', 'EMail', 'Entidade', 'EntName']\n"
                                                "['Geral', 'geral@ana.pt', %1, 'Ana Lda']\n"
                                                "['Rui Costa', 'rui@rui.pt', %2, 'Rui SA']")
                                            .arg(ana)
                                            .arg(rui));
}

TEST_F(SpreadsheetExportsTest, ProductsWithPricesPerTableAndFamilyPaths)
{
    // The tables and families a new company may already hold are removed, so the columns and paths
    // below come from these rows alone.
    Db().Exec("DELETE FROM PROTBL");
    Db().Exec("DELETE FROM PROFAM");
    // The numbers leave a gap at 2: price columns follow the tables that exist and take their
    // names, not a run of numbers.
    Db().Exec("INSERT INTO PROTBL (SERIE, NOME) VALUES (1, 'Venda'), (3, 'Revenda')");
    Db().Exec("INSERT INTO PROFAM (SERIE, PARENT, NOME) VALUES (1, 0, 'Bebidas'), (2, 1, 'Vinhos'), (3, 0, 'Pão'), "
              "(4, NULL, 'Solta'), (5, 4, 'Filha da solta')");
    Db().Exec("INSERT INTO PROMAR (SERIE, NOME) VALUES (7, 'Marca X')");
    // V1 names family 2 twice, but its path is written once. B1's family 1 has a subfamily, and
    // S1's family 5 lies under 4, whose parent is NULL instead of 0; both products get an empty
    // family cell.
    Db().Exec("INSERT INTO PRO (SERIE, CODE, NOME, UN, MAR, FAM) VALUES (10, 'V1', 'Vinho tinto', 'UN', 7, '[2][3][2]'), "
              "(11, 'B1', 'Bebida qualquer', 'UN', NULL, '[1]'), (12, 'S1', 'Sem família', 'KG', NULL, '[5]')");
    // Table 3 has two prices for the product; the catalogue shows 3.25 from the EUR row, not the 9
    // in USD.
    Db().Exec("INSERT INTO PROPRC (PRO, TBL, MOE, PRECO) VALUES (10, 1, 'EUR', 4.5), (10, 3, 'EUR', 3.25), "
              "(10, 3, 'USD', 9)");
    TKTXLS book;
    WriteProductCatalogue(*td, book);
    const QString path = SandboxDir() + "/produtos.xlsx";
    book.SaveToFile(path);
    // The rows come out by code, not in the order of insertion. The cell holds a single backslash
    // between the families: Python prints it doubled, and the C++ literal doubles it again.
    EXPECT_EQ(ReadRows(path), QString("['Código', 'Marca', 'Designação', 'Unid.', 'Família(s)', 'Venda', 'Revenda']\n"
                                      "['B1', None, 'Bebida qualquer', 'UN', None, None, None]\n"
                                      "['S1', None, 'Sem família', 'KG', None, None, None]\n"
                                      "['V1', 'Marca X', 'Vinho tinto', 'UN', 'Bebidas\\\\Vinhos; Pão; ', 4.5, 3.25]"));
}

TEST_F(SpreadsheetExportsTest, TheCatalogueIsWrittenWhicheverPriceTablesAreMissing)
{
    // A new company before its first price table: a product priced in the table a new price takes.
    Db().Exec("DELETE FROM PROTBL");
    Db().Exec("INSERT INTO PRO (SERIE, CODE, NOME, UN) VALUES (10, 'V1', 'Vinho tinto', 'UN')");
    // No PROTBL row has number 1, so this price has no column to go to. The export must still list
    // the product.
    Db().Exec("INSERT INTO PROPRC (PRO, TBL, MOE, PRECO) VALUES (10, 1, 'EUR', 4.5)");
    const QString first = SandboxDir() + "/sem_tabelas";
    ChooseFile(first);
    answerYes = false;
    ExportProductsToExcel(*td);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(ReadRows(first + ".xlsx"), QString("['Código', 'Marca', 'Designação', 'Unid.', 'Família(s)']\n"
                                                 "['V1', None, 'Vinho tinto', 'UN', None]"));

    // Tables 2 and 3, then table 2 deleted the way its window deletes it: its prices go with it.
    Db().Exec("INSERT INTO PROTBL (SERIE, NOME) VALUES (2, 'Venda'), (3, 'Revenda')");
    Db().Exec("INSERT INTO PROPRC (PRO, TBL, MOE, PRECO) VALUES (10, 2, 'EUR', 4), (10, 3, 'EUR', 3.25)");
    // The deletion goes through the table object instead of plain SQL, so that what the program
    // does on deleting a price table takes place.
    TSqlTable &tables = td->PROTBL();
    if (!tables.Active())
        tables.Open();
    // The two tables were added by SQL, so a table that was already open has to read them before
    // Locate can find number 2.
    tables.Refresh();
    ASSERT_TRUE(tables.Locate("SERIE", 2));
    tables.Delete();
    // The price in table 2 is gone, while the one in table 1, which never had a PROTBL row, stays.
    // The inner query sorts the numbers so that the joined text has a fixed order.
    EXPECT_EQ(Db().SelectValue("SELECT group_concat(TBL, ' ') FROM (SELECT TBL FROM PROPRC ORDER BY TBL)").toString(),
              "1 3");
    const QString second = SandboxDir() + "/tabela_apagada";
    ChooseFile(second);
    ExportProductsToExcel(*td);
    // One price column is left: table 3 with 3.25. The 4.5 of table 1 is still stored and still
    // has no column.
    EXPECT_EQ(ReadRows(second + ".xlsx"), QString("['Código', 'Marca', 'Designação', 'Unid.', 'Família(s)', 'Revenda']\n"
                                                  "['V1', None, 'Vinho tinto', 'UN', None, 3.25]"));
}

} // namespace
