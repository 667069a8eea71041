// The workbook writer: cell names and addresses, named columns, and files that are either whole or
// absent, read back by openpyxl.
#include "ktxls.h"
#include "sandbox.h"
#include "scopedumask.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tolmar;

namespace {

// Runs a short Python program on the workbook; its printed output.
QString ReadBack(const QString &path, const QString &program)
{
    QProcess python;
    // With -c, Python sees the path as sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), program, path});
    python.waitForFinished(60000);
    // Error output is appended, so a Python traceback makes the comparison fail and shows in its
    // message.
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed() + QString::fromUtf8(python.readAllStandardError());
}

TEST(KTXLS, CellNames)
{
    struct Case { int column, line; const char *name; };
    // Both numbers count from zero. Column 51 is 1 x 26 + 25, giving A then Z; 52 is 2 x 26 + 0,
    // giving B then A.
    const Case cases[] = {{0, 0, "A1"}, {25, 9, "Z10"}, {26, 0, "AA1"}, {51, 0, "AZ1"}, {52, 1, "BA2"}};
    for (const Case &c : cases)
        EXPECT_EQ(KTXLSCellName(c.column, c.line), QLatin1String(c.name));
}

TEST(KTXLS, AddressesResolveAgainstTheCurrentLine)
{
    TKTXLS book;
    book.NewWorkbook();
    book.AddColumn("Code", "Código");
    book.AddColumn("Nome", "");
    book.SetCurrentLine(6);
    struct Case { const char *address; int column, row; };
    // Typed row numbers count from one, while ** takes the current line, which counts from zero:
    // B5 gives row 4 and A** gives row 6. Field names match whatever their case.
    const Case cases[] = {{"B5", 1, 4}, {"b5", 1, 4}, {"A**", 0, 6}, {"AA1", 26, 0}, {"f:NOME", 1, 6}, {"f:code", 0, 6}, {"", 0, 0}};
    for (const Case &c : cases) {
        const TKTXLS::Address a = book.Resolve(QLatin1String(c.address));
        EXPECT_EQ(a.column, c.column) << c.address;
        EXPECT_EQ(a.row, c.row) << c.address;
    }
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared; it quotes
    // the letters without the row.
    try {
        book.Resolve("ABC1");
        ADD_FAILURE();
    } catch (const EXlsxExport &e) {
        EXPECT_EQ(e.message(), "Cell column out of range (ABC)");
    }
    try {
        book.Resolve("f:preco9");
        ADD_FAILURE();
    } catch (const EXlsxExport &e) {
        EXPECT_EQ(e.message(), "TKTXLS field \"preco9\" not found");
    }
}

// The headings take row 1, so the two NextLine calls put the records in rows 2 and 3. Turning
// amount formats off affects later writes alone: B2 keeps its two decimals and B3 reads General.
// A3 is never written and comes back as None.
TEST(KTXLS, TextNumbersAndAmountsReadBack)
{
    const QString path = test::SandboxDir() + "/book.xlsx";
    TKTXLS book;
    book.WriteString("A1", "before the workbook"); // nothing yet
    book.NewWorkbook();
    book.AddColumn("CODE", "Código");
    book.AddColumn("PRECO1", "Venda");
    book.NextLine();
    book.WriteString("f:CODE", "P-01");
    book.WriteCurrency("f:PRECO1", Currency::fromString("1234.5"));
    book.NextLine();
    book.SetFormatAmounts(false);
    book.WriteCurrency("f:PRECO1", Currency::fromString("-2"));
    book.AutoWidth("A1");
    book.SaveToFile(path);
    EXPECT_EQ(ReadBack(path, "import sys, openpyxl\n"
                             "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                             "print([[c.value for c in r] for r in ws.iter_rows()])\n"
                             "print(ws['B2'].number_format, ws['B3'].number_format)"),
              "[['Código', 'Venda'], ['P-01', 1234.5], [None, -2]]\n#,##0.00;[RED]-#,##0.00 General");
}

TEST(KTXLS, TheWorkbookIsTheUsersAloneWhateverTheUmask)
{
    // A zero umask takes no permission bits away, so the 0600 checked below has to come from the
    // save.
    const test::ScopedUmask open(0);
    const QString path = test::SandboxDir() + "/emails.xlsx";
    // A copy left by a save that was killed, readable by all, is not reused as it is.
    test::WriteFile(path + ".partial", "left behind");
    // Qt keeps one hex digit per class of user, and 6 is read plus write.
    QFile::setPermissions(path + ".partial", QFileDevice::Permissions(0x6666));
    TKTXLS book;
    book.NewWorkbook();
    book.WriteString("A1", "x");
    book.SaveToFile(path);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that stat also returns.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(QFile::exists(path + ".partial"));
}

TEST(KTXLS, AFailedSaveLeavesNoFile)
{
    // Nothing makes this folder, so the save cannot create its file.
    const QString path = test::SandboxDir() + "/missing-folder/book.xlsx";
    TKTXLS book;
    book.NewWorkbook();
    book.WriteString("A1", "x");
    EXPECT_THROW(book.SaveToFile(path), EXlsxExport);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + ".partial"));
}

} // namespace
