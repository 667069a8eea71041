/*
 * Exports a small model to an .xlsx workbook and reads the stored sheet back as raw XML, so that
 * cell types, styled numbers and left-out cells are judged from the file itself. The failure test
 * feeds the same model to paths that cannot be written and expects an exception, with the old file
 * untouched.
 */
#include "currency.h"
#include "sandbox.h"
#include "xlsxexport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

QByteArray SheetXml(const QString &archive)
{
    // Needs the unzip program on the PATH; -p sends the entry to standard output, so nothing is
    // unpacked to disk.
    QProcess unzip;
    unzip.start("unzip", {"-p", archive, "xl/worksheets/sheet1.xml"});
    EXPECT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0);
    return unzip.readAllStandardOutput();
}

std::unique_ptr<QStandardItemModel> SmallModel()
{
    // The header takes sheet row 1, so model row 0 becomes row 2, and the null name and invalid
    // date of model row 1 belong to cells A3 and C3.
    auto model = std::make_unique<QStandardItemModel>(2, 5);
    model->setHorizontalHeaderLabels({"Nome", "Valor", "Data", "Activo", "Saldo"});
    const QVariantList first{"Ana", 12.5, QDate(2026, 3, 1), true, QVariant::fromValue(Currency(1234.5))};
    const QVariantList second{QVariant(), -3, QDate(), false, QVariant::fromValue(Currency(-0.01))};
    for (int c = 0; c < 5; ++c) {
        model->setData(model->index(0, c), first[c], Qt::EditRole);
        model->setData(model->index(1, c), second[c], Qt::EditRole);
    }
    return model;
}

} // namespace

TEST(XlsxExport, CellsKeepTheirTypes)
{
    const auto model = SmallModel();
    const QString path = SandboxDir() + "/tipos.xlsx";
    exportModelToXlsx(model.get(), path);
    const QString sheet = QString::fromUtf8(SheetXml(path));
    EXPECT_TRUE(sheet.contains("<c r=\"B2\"><v>12.5</v></c>")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<c r=\"B3\"><v>-3</v></c>"));
    // 2026-03-01 is day 46082 of the sheet's calendar, shown through a date format.
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"C2\" s=\"\\d+\"><v>46082</v></c>"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<c r=\"D2\" t=\"b\"><v>1</v></c>"));
    EXPECT_TRUE(sheet.contains("<c r=\"D3\" t=\"b\"><v>0</v></c>"));
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"E2\" s=\"\\d+\"><v>1234.5</v></c>"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"E3\" s=\"\\d+\"><v>-0.01</v></c>")));
    // Empty values leave their cells out.
    EXPECT_FALSE(sheet.contains("r=\"A3\""));
    EXPECT_FALSE(sheet.contains("r=\"C3\""));
    EXPECT_FALSE(QFile::exists(path + ".partial"));
}

TEST(XlsxExport, AFailureRaisesAndKeepsTheOldFile)
{
    const auto model = SmallModel();
    EXPECT_THROW(exportModelToXlsx(model.get(), SandboxDir() + "/nao/existe/lista.xlsx"), EXlsxExport);

    const QString path = WriteFile(SandboxDir() + "/antiga.xlsx", "old");
    // A directory holding the temporary name makes the write fail even for a superuser, whom file
    // permissions would not stop.
    QDir().mkpath(path + ".partial"); // the workbook cannot be written beside it
    EXPECT_THROW(exportModelToXlsx(model.get(), path), EXlsxExport);
    EXPECT_EQ(ReadFile(path), "old");
}
