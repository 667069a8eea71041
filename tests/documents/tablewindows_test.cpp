// The reference-table windows: their rules as plain functions and the windows on a real company.
#include "../framework/artifacts.h"
#include "detailgrid.h"
#include "sessionfixture.h"
#include "sqltable.h"
#include "tablewindows.h"
#include "tablewindowslogic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

using namespace tolmar;
using namespace tolmar::test;

namespace {

TEST(TableWindowRules, HiddenColumnsAreWrittenInListOrder)
{
    // col4 is passed as true yet does not appear in the text: only the eight columns of the list
    // are written, and a key outside it is dropped. Each listed column gets a line, so those
    // absent from the hash come out as F.
    const QString text = HiddenColumnsText({{"col3", true}, {"col9", true}, {"col4", true}});
    EXPECT_EQ(text, "col1=F\r\ncol2=F\r\ncol3=T\r\ncol5=F\r\ncol6=F\r\ncol7=F\r\ncol8=F\r\ncol9=T");
    // Out of order, incomplete and with mixed line endings, as the parser must cope with both \n
    // and \r\n.
    const QHash<QString, bool> back = ParseHiddenColumns("col3=T\ncol9=T\r\ncol1=F");
    EXPECT_TRUE(back.value("col3"));
    EXPECT_TRUE(back.value("col9"));
    EXPECT_FALSE(back.value("col1"));
    EXPECT_FALSE(back.value("col2")); // missing counts as not hidden
    EXPECT_EQ(HiddenColumnsText(back), text);
}

TEST(TableWindowRules, TheSeriesFieldKeepsThreeLettersInUpperCase)
{
    // Only letters survive, and the cut to three comes after that: "a1b" gives AB, "abcd" gives
    // ABC. The ç shows that a letter need not be ASCII, which is why both sides go through
    // fromUtf8.
    const std::pair<const char *, const char *> cases[] = {
        {"a1b", "AB"}, {"abcd", "ABC"}, {"", ""}, {"12", ""}, {"ç-x", "ÇX"}, {"AB", "AB"},
    };
    for (const auto &[typed, kept] : cases)
        EXPECT_EQ(FilterSeriesText(QString::fromUtf8(typed)), QString::fromUtf8(kept)) << typed;
}

class TableWindowsTest : public SessionTest
{
};

TEST_F(TableWindowsTest, TheConverterRoundsToTheTargetCurrency)
{
    // 100 / 200.482 = 0.4988, shown with the two decimals of EUR. The other way 200.482 becomes
    // 200, since PTE shows none.
    EXPECT_EQ(ConvertedAmountText(*td, "100", "PTE", "EUR"), "0.50");
    EXPECT_EQ(ConvertedAmountText(*td, "1", "EUR", "PTE"), "200");
    // Text that is not a number gives an empty result, not a zero.
    EXPECT_EQ(ConvertedAmountText(*td, "abc", "PTE", "EUR"), "");
    TMOEForm form(*td);
    EXPECT_EQ(form.FromList()->currentText(), "PTE");
    EXPECT_EQ(form.ToList()->currentText(), "EUR");
    EXPECT_EQ(form.ResultLabel()->text(), "1.00"); // 200.482 PTE
    // Changing the amount is enough to recompute the result; no button is pressed.
    form.AmountEdit()->setText("100");
    EXPECT_EQ(form.ResultLabel()->text(), "0.50");
}

TEST_F(TableWindowsTest, CurrenciesAreForAdministratorsOnly)
{
    LogInRestrictedUser();
    try {
        // The refusal comes out of the constructor, so no window exists for a restricted user.
        TMOEForm form(*td);
        ADD_FAILURE() << "opened";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Acesso negado");
    }
}

TEST_F(TableWindowsTest, NewExemptionIsNumberedAfterTheLastAndNeedsADescription)
{
    TIVAISEForm form(*td);
    form.NewClick();
    TSqlTable &ise = td->IVAISE();
    EXPECT_EQ(ise.FieldByName("SERIE")->AsInteger(), 3);
    try {
        // The refused row stays pending with its number, so the fields set below complete that
        // same row.
        ise.Post();
        ADD_FAILURE() << "a blank description was stored";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Preencha o descritivo da isenção");
    }
    ise.FieldByName("NOME")->SetAsString("Artigo 53");
    ise.FieldByName("ATCODE")->SetAsString("M10");
    form.NewClick(); // the pending row is stored first
    EXPECT_EQ(ise.FieldByName("SERIE")->AsInteger(), 4);
    // Row 4 is still blank and is dropped on exit without an error, which leaves the two rows
    // there were at the start plus number 3.
    form.ExitClick();
    EXPECT_EQ(Db().SelectValue("SELECT ATCODE FROM IVAISE WHERE SERIE = 3").toString(), "M10");
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM IVAISE").toInt(), 3);
}

TEST_F(TableWindowsTest, CashVatAdherenceIsTickedPerYear)
{
    // The row is written behind the table's back, so the Refresh below is needed before the form
    // can show it.
    Db().Exec("INSERT OR REPLACE INTO RIC (ANO, ADESAO) VALUES (2024, 0)");
    td->RIC().Refresh();
    TRICForm form(*td);
    QAbstractItemModel *model = form.Grid()->Grid()->model();
    int row = -1;
    // The row is looked up by its year because its position depends on the other years in the
    // table.
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data(Qt::EditRole).toInt() == 2024)
            row = r;
    ASSERT_GE(row, 0);
    // The year identifies the row and is read-only; only the tick in column 1 can change.
    EXPECT_FALSE(model->flags(model->index(row, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(model->index(row, 1).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    ASSERT_TRUE(model->setData(model->index(row, 1), Qt::Checked, Qt::CheckStateRole));
    form.OkClick();
    EXPECT_EQ(Db().SelectValue("SELECT ADESAO FROM RIC WHERE ANO = 2024").toInt(), 1);
}

TEST_F(TableWindowsTest, TheTemplateEditorStoresWhatItShows)
{
    Db().Exec("INSERT INTO FACTEMPL (NOME, HIDDENCOLS) VALUES ('Obras', 'col8=T')");
    td->FACTempl().Refresh();
    // The form edits the current record of the table, so the template has to be located before the
    // form is built.
    ASSERT_TRUE(td->FACTempl().Locate("NOME", "Obras"));
    TFacTemplForm form(*td);
    QTreeWidget *list = form.ColumnList();
    // There is no col4, so from the fourth item on the index and the column number differ by two:
    // item 6 is col8 and item 7 is col9, while item 2 is col3.
    ASSERT_EQ(list->topLevelItemCount(), 8);
    EXPECT_EQ(list->topLevelItem(6)->text(1), "Esconder coluna \"Preço Unitário\"");
    EXPECT_EQ(list->topLevelItem(6)->checkState(0), Qt::Checked);
    list->topLevelItem(6)->setCheckState(0, Qt::Unchecked);
    list->topLevelItem(2)->setCheckState(0, Qt::Checked);
    list->topLevelItem(7)->setCheckState(0, Qt::Checked);
    form.SeriesEdit()->setFocus();
    // Real key events, so the series filter is tested as the user types.
    QTest::keyClicks(form.SeriesEdit(), "a1b");
    EXPECT_EQ(form.SeriesEdit()->text(), "AB");
    form.SelectableBox()->setChecked(true);
    form.FooterEdit()->setPlainText("Obrigado");
    form.show();
    form.grab().save(ArtifactPath("factemplform.png"));
    form.OkClick();
    const QVariantList row = Db().Select("SELECT HIDDENCOLS, SERIEFAC, SELECCIONAVEL, RODAPE FROM FACTEMPL WHERE NOME = 'Obras'")
                                 .value(0);
    // The stored text named only col8; saving writes all eight columns, with the unticked ones as
    // F.
    EXPECT_EQ(row.value(0).toString(), "col1=F\r\ncol2=F\r\ncol3=T\r\ncol5=F\r\ncol6=F\r\ncol7=F\r\ncol8=F\r\ncol9=T");
    EXPECT_EQ(row.value(1).toString(), "AB");
    EXPECT_TRUE(row.value(2).toBool());
    EXPECT_EQ(row.value(3).toString(), "Obrigado");
}

TEST_F(TableWindowsTest, PictureOfTheCurrencies)
{
    TMOEForm form(*td);
    form.show();
    form.grab().save(ArtifactPath("moeform.png"));
    EXPECT_FALSE(form.grab().isNull());
}

} // namespace
