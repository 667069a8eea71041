// The product windows over a real company: the list's family, search and price-table filters, the
// family popup's deletion checks, the product card with its prices and families, the name-table
// editor, and the list's export to a workbook.
#include "datasetmodel.h"
#include "controlfixture.h"
#include "detailgrid.h"
#include "globals.h"
#include "ktcore.h"
#include "ktdbtree.h"
#include "ktdialogs.h"
#include "ktfiles.h"
#include "pagequery.h"
#include "productlist.h"
#include "productwindows.h"
#include "profamform.h"
#include "protblform.h"
#include "spreditform.h"
#include "sprform.h"
#include "sqltable.h"
#include "tdfixture.h"

#include "../framework/artifacts.h"
#include "../framework/editorharness.h"
#include "../framework/modalwait.h"
#include "xlsxrows.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Qt emits activated when the user picks an item, not when code sets the index. The helper
// therefore emits it by hand; otherwise slots connected to that signal would not run.
void Choose(QComboBox *combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Fixture with a small seeded catalogue. A test either opens the list through Page() and reads it
// back with Listed() and Price(), or builds a card or editor directly on td.
class ProductsTest : public TDTest
{
protected:
    void SetUp() override
    {
        TDTest::SetUp();
        RecordApplicationErrors();
        // FAM holds the family keys in brackets, one after another, and ESM1 carries both the
        // parent 3 and its subfamily 12. ESM1 also has a euro and a dollar price in the same
        // table, so a price lookup that ignores the currency would list it twice.
        Db().ExecScript(
            "INSERT INTO PROTBL (SERIE, NOME) VALUES (1, 'Revenda'), (2, 'Público');"
            "INSERT INTO PROMAR (SERIE, NOME) VALUES (1, 'Genérica');"
            "INSERT INTO PROFAM (SERIE, PARENT, SORTER, NOME) VALUES (1, 0, 0, 'Ferragens'), (3, 0, 1, 'Tintas'),"
            " (12, 3, 0, 'Esmaltes'), (13, 0, 2, 'Vernizes');"
            "INSERT INTO PRO (SERIE, CODE, UN, NOME, MAR, FAM, TIPO, HASSTK) VALUES"
            " (1, 'ESM1', 'UN', 'Esmalte branco', 1, '[3][12]', 'P', 1),"
            " (2, 'VER1', 'UN', 'Verniz mate', 1, '[13]', 'P', 0),"
            " (3, 'TAG', 'UN', 'Tinta d''água', 1, '', 'P', 0),"
            " (4, 'MO', 'HR', 'Mão de obra', 1, '', 'S', 0);"
            "INSERT INTO PROPRC (PRO, TBL, MOE, PRECO) VALUES (1, 1, 'EUR', 2.5), (1, 1, 'USD', 2.9), (2, 2, 'EUR', 7);");
    }
    void TearDown() override
    {
        // The page works on td, so it must be destroyed before the base fixture tears the company
        // down.
        page.reset();
        TDTest::TearDown();
    }

    TSPRForm &Page(bool administrator = true)
    {
        // A second call replaces the page, so a reference returned earlier is no longer valid.
        page = std::make_unique<TSPRForm>(*td, administrator);
        return *page;
    }
    // The codes the list shows, in its order.
    QStringList Listed() const
    {
        QStringList codes;
        for (int row = 0; row < page->Query()->rowCount(); ++row)
            codes << page->Query()->Value(row, "CODE").toString();
        return codes;
    }
    // An empty key stands for the root node, which means no family filter.
    void ChooseFamily(const QString &key)
    {
        TKTDBTree *tree = page->FamTree();
        tree->setCurrentItem(key.isEmpty() ? tree->Root() : tree->NodeOfKey(key));
    }
    // Applies the text at once, so the caller can read the filtered list on its next line.
    void Search(const QString &text)
    {
        page->Procurar()->setText(text);
        page->ApplySearchNow();
    }
    QVariant Price(const QString &code)
    {
        for (int row = 0; row < page->Query()->rowCount(); ++row)
            if (page->Query()->Value(row, "CODE").toString() == code)
                return page->Query()->Value(row, "PRECO");
        // A product missing from the list returns this text, which is not null. A test expecting a
        // null price therefore fails if the product itself was filtered out.
        return "absent";
    }

    std::unique_ptr<TSPRForm> page;
};

// --- the list ------------------------------------------------------------------------------------

struct FilterCase
{
    // Becomes part of the generated test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char *name;
    const char *family;
    const char *search;
    QStringList codes;
};

class ProductFilterTest : public ProductsTest, public ::testing::WithParamInterface<FilterCase>
{
};

// The family is set first and the search second, so the cases with both prove that a new search
// keeps the family filter.
TEST_P(ProductFilterTest, FamilyAndSearchNarrowTheList)
{
    Page();
    ChooseFamily(GetParam().family);
    Search(GetParam().search);
    EXPECT_EQ(Listed(), GetParam().codes);
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n').toStdString();
}

// Results come in order of name, not code: Esmalte, Mão, Tinta, Verniz gives ESM1, MO, TAG, VER1.
// Filtering by family 3 finds ESM1 because its FAM, '[3][12]', names the parent too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductFilterTest,
    ::testing::Values(FilterCase{"AllByName", "", "", {"ESM1", "MO", "TAG", "VER1"}},
                      FilterCase{"ParentFamily", "3", "", {"ESM1"}},
                      FilterCase{"SubFamily", "12", "", {"ESM1"}},
                      // [13] holds neither [1] nor [3].
                      FilterCase{"BracketsKeepKeysApart", "1", "", {}},
                      FilterCase{"SearchWithoutFamily", "", "verniz", {"VER1"}},
                      FilterCase{"SearchByCode", "", "MO", {"MO"}},
                      FilterCase{"SearchWithAQuote", "", "d'água", {"TAG"}},
                      FilterCase{"FamilyAndSearch", "13", "mate", {"VER1"}},
                      FilterCase{"FamilyAndSearchExcludes", "3", "mate", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProductsTest, TheLogShowsTheStatementWithItsValuesQuoted)
{
    ProductListFilter filter;
    filter.SetFamily("12");
    filter.SetSearch("d'a");
    const ProductListSql sql = BuildProductListSql(filter);
    // The log text has the values written in with their quotes doubled, so d'a appears as d''a. It
    // is for reading; the statement itself takes its values as parameters.
    EXPECT_TRUE(sql.logText.contains("WHERE (FAM LIKE '%[12]%') AND ((NOME LIKE '%d''a%') OR (CODE LIKE '%d''a%'))"))
        << sql.logText.toStdString();
    EXPECT_FALSE(sql.text.contains("d'a"));
    // Parameters follow the order of their places in the statement: the price table, the family
    // pattern, then the search pattern twice, for NOME and for CODE.
    EXPECT_EQ(sql.params, (QVariantList{kNewPriceTable, "%[12]%", "%d'a%", "%d'a%"})); // no table chosen
}

TEST_F(ProductsTest, TheSameValueAgainDoesNotReadTheListAgain)
{
    Page();
    // Runs() counts the reads of the list. The first search and the first family choice add one
    // each; their repeats, and index 0 of the price tables, which was already in force, add none.
    const int first = page->Runs();
    Search("esm");
    Search("esm");
    ChooseFamily("3");
    ChooseFamily("3");
    page->Precos()->setCurrentIndex(0);
    page->PriceTableChanged();
    EXPECT_EQ(page->Runs(), first + 2);
}

TEST_F(ProductsTest, PricesComeFromTheChosenTableInEurosOneRowPerProduct)
{
    // Before a table is chosen: the table new prices go to.
    Page();
    // With no table chosen the filter falls back to kNewPriceTable. That gives ESM1 its price from
    // table 1, while VER1, priced in table 2, has none.
    EXPECT_DOUBLE_EQ(Price("ESM1").toDouble(), 2.5);
    EXPECT_TRUE(Price("VER1").isNull());
    // The item is looked up by its data, the table's SERIE, so the test does not depend on the
    // order of the combo.
    page->Precos()->setCurrentIndex(page->Precos()->findData(2));
    page->PriceTableChanged();
    EXPECT_TRUE(Price("ESM1").isNull());
    EXPECT_DOUBLE_EQ(Price("VER1").toDouble(), 7);
    page->Precos()->setCurrentIndex(page->Precos()->findData(1));
    page->PriceTableChanged();
    // Products without a price in the chosen table stay listed with a null price, and the dollar
    // price of ESM1 adds no second row.
    EXPECT_EQ(Listed(), (QStringList{"ESM1", "MO", "TAG", "VER1"}));
    EXPECT_DOUBLE_EQ(Price("ESM1").toDouble(), 2.5);
    EXPECT_TRUE(Price("VER1").isNull());
    EXPECT_EQ(page->Precos()->itemText(0), "Qualquer");
}

TEST_F(ProductsTest, ANonAdministratorSeesNoPricesAndCannotExport)
{
    Page(false);
    // isVisible() is false for every child of a window that was not shown, so without this call
    // the visibility checks below would pass whatever the page did.
    page->show();
    EXPECT_FALSE(page->Precos()->isVisible());
    EXPECT_FALSE(page->PrecosLabel()->isVisible());
    // The query still has the PRECO field; what keeps it from the user is the hidden grid column.
    EXPECT_TRUE(page->grid()->isColumnHidden(page->Query()->FieldIndex("PRECO")));
    EXPECT_FALSE(page->acExportExcel()->isEnabled());
    EXPECT_FALSE(page->acStocks()->isEnabled());
    EXPECT_FALSE(page->InserirMovimento()->isVisible());
    EXPECT_FALSE(page->acDelete()->isVisible());
}

// --- families --------------------------------------------------------------------------------------

TEST_F(ProductsTest, TheFamilyPopupNamesItsNode)
{
    Page();
    page->PrepareFamilyPopup(page->FamTree()->NodeOfKey("3"));
    // This list of actions is read again after the popup is prepared for the root. It holds
    // because PrepareFamilyPopup changes the texts and visibility of the same actions instead of
    // building new ones.
    const QList<QAction *> items = page->FamilyPopup()->actions();
    EXPECT_EQ(items.first()->text(), "Tintas");
    EXPECT_FALSE(items.first()->isEnabled());
    EXPECT_EQ(items.last()->text(), "Criar subfamília de \"Tintas\"");
    page->PrepareFamilyPopup(page->FamTree()->Root());
    EXPECT_EQ(items.last()->text(), "Criar Família");
    EXPECT_FALSE(items.at(2)->isVisible()); // "Editar família"
}

TEST_F(ProductsTest, AFamilyIsDeletedOnlyWithoutSubFamiliesAndProducts)
{
    Page();
    // The popup must be prepared first, since that call tells DeleteFamilyExecute which family is
    // meant.
    const auto deleteFamily = [&](const QString &key) {
        page->PrepareFamilyPopup(page->FamTree()->NodeOfKey(key));
        page->DeleteFamilyExecute();
    };
    // Family 3 is refused for its subfamily 12 and family 13 for its product VER1; each refusal
    // beeps once.
    deleteFamily("3");
    deleteFamily("13");
    EXPECT_EQ(beeps, 2);
    // The product is moved out behind the page's back, without reloading the list. The next
    // deletion goes through, so the check looks at the database and not at the rows on screen.
    Db().Exec("UPDATE PRO SET FAM = '' WHERE SERIE = 2");
    deleteFamily("13");
    // The question comes before the checks, so the two refused deletions asked as well.
    EXPECT_EQ(questions, (QStringList{"Confirma apagar a família seleccionada?\r(Tintas)",
                                      "Confirma apagar a família seleccionada?\r(Vernizes)",
                                      "Confirma apagar a família seleccionada?\r(Vernizes)"}));
    EXPECT_EQ(messages, (QStringList{"Não pode apagar famílias que contenham subfamílias.",
                                     "A família que pretende apagar tem produtos assignados.\r"
                                     "Mova os produtos para outra família antes de apagar.",
                                     "Família eliminada."}));
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM PROFAM").toInt(), 3);
    EXPECT_EQ(page->FamTree()->NodeOfKey("13"), nullptr);
}

// --- the card ------------------------------------------------------------------------------------

TEST_F(ProductsTest, ANewProductIsSavedWithItsFamiliesAndDefaults)
{
    TSPREditForm card(*td, true);
    // An id of -1 opens the card on a new product. The parameter has to be written before the card
    // is shown.
    card.Params().WriteString("id", "-1");
    card.show();
    // Prices wait until the product is saved, and the stock box waits until a type that can hold
    // stock is chosen.
    EXPECT_FALSE(card.PrecosGroup()->isVisible());
    EXPECT_FALSE(card.HasStk()->isVisible());
    // Typed in small letters, the code is stored in capitals: the row is looked up below as PRG9.
    Retype(card.CodeEdit(), "prg9");
    Retype(card.NomeEdit(), "Prego 9");
    Choose(card.TipoCombo(), 0);
    EXPECT_TRUE(card.HasStk()->isVisible());
    // Ticking 12 and clearing it again must leave no trace: the saved FAM is "[1]", with neither
    // 12 nor its parent 3.
    card.FamTree()->NodeOfKey("12")->setCheckState(0, Qt::Checked);
    card.FamTree()->NodeOfKey("1")->setCheckState(0, Qt::Checked);
    card.FamTree()->NodeOfKey("12")->setCheckState(0, Qt::Unchecked);
    card._btnPost->click();
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n').toStdString();
    const QVariantList row = Db().Select("SELECT UN, MAR, FAM, TIPO FROM PRO WHERE CODE = 'PRG9'").value(0);
    // The unit and the brand were never entered, so "UN" and 1 are the card's defaults.
    EXPECT_EQ(row, (QVariantList{"UN", 1, "[1]", "P"}));
    // Saved, the product has prices to give.
    EXPECT_TRUE(card.PrecosGroup()->isVisible());
    Choose(card.TipoCombo(), 1);
    EXPECT_FALSE(card.HasStk()->isVisible());
    card.grab().save(ArtifactPath("product-card.png"));
}

TEST_F(ProductsTest, PricesAreSavedAndCancelledWithTheCard)
{
    TSPREditForm card(*td, true);
    card.Params().WriteString("id", "3");
    card.show();
    // Each new row takes a table that the product has no price in yet, with EUR as currency:
    // Revenda here, then Público once Revenda is used.
    card.Adicionar()->click();
    // The same model pointer is used after saving and after cancelling, so the card must keep its
    // model through both.
    QAbstractItemModel *model = card.PricesGrid()->model();
    ASSERT_EQ(model->rowCount(), 1) << handled.join('\n').toStdString();
    EXPECT_EQ(model->index(0, 0).data().toString(), "Revenda");
    EXPECT_EQ(model->index(0, 2).data().toString(), "EUR");
    // Column 0 is the table's name, 1 the price and 2 the currency.
    model->setData(model->index(0, 1), 4.2, Qt::EditRole);
    card._btnPost->click();
    EXPECT_EQ(Db().Select("SELECT TBL, MOE, PRECO FROM PROPRC WHERE PRO = 3").value(0),
              (QVariantList{1, "EUR", 4.2}));

    // An added row and the price typed into it go when the card is cancelled.
    card.Adicionar()->click();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, 0).data().toString(), "Público");
    model->setData(model->index(1, 1), 9, Qt::EditRole);
    // Cancelling goes back to the last save, not to an empty card: the Público row goes and the
    // Revenda row, already posted, stays.
    card._btnCancel->click();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(Db().Select("SELECT TBL, MOE, PRECO FROM PROPRC WHERE PRO = 3"), (QList<QVariantList>{{1, "EUR", 4.2}}));
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n').toStdString();
}

TEST_F(ProductsTest, ANonAdministratorsCardShowsNoPrices)
{
    TSPREditForm card(*td, false);
    card.Params().WriteString("id", "1");
    card.show();
    EXPECT_FALSE(card.PrecosGroup()->isVisible());
    // The families are still loaded for this user; 12 is ticked because FAM is '[3][12]'.
    EXPECT_TRUE(card.FamTree()->NodeOfKey("12")->checkState(0) == Qt::Checked);
}

// --- the name-table editor ---------------------------------------------------------------------------

TEST_F(ProductsTest, AFailedSaveOfTheNameTableIsShownAndTheDialogStaysOpen)
{
    TPROTBLForm editor(*td, "PROMAR");
    EXPECT_EQ(editor.windowTitle(), "Tabela de Marcas");
    editor.show();
    td->PROMAR().Edit();
    td->PROMAR().FieldByName("NOME")->SetAsString("Outra");
    // BeforePost runs before the record is written, so throwing here makes the save fail with the
    // edit still pending.
    td->PROMAR().BeforePost = [](TDataSet &) { throw Exception("disco cheio"); };
    editor.OkClick();
    td->PROMAR().BeforePost = nullptr;
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("disco cheio"));
    EXPECT_TRUE(editor.isVisible());
    // The record is still being edited, so the second OkClick can save the same "Outra" without it
    // being typed again.
    EXPECT_TRUE(IsEditing(td->PROMAR()));
    editor.OkClick();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(Db().SelectValue("SELECT NOME FROM PROMAR WHERE SERIE = 1").toString(), "Outra");
}

// --- the export ----------------------------------------------------------------------------------

TEST_F(ProductsTest, TheExportWritesTheShownColumnsUnderTheirCaptions)
{
    Page();
    page->Precos()->setCurrentIndex(page->Precos()->findData(1));
    page->PriceTableChanged();
    page->show();
    page->ContentPanel()->resize(900, 400);
    page->ContentPanel()->grab().save(ArtifactPath("products-list.png"));

    const QString path = SandboxDir() + "/produtos.xlsx";
    FileDialogServices dialogs;
    // Answers the save dialog with a fixed path, so no window opens to block the test.
    dialogs.chooseSave = [&](const QString &, const QString &, const QString &, const QString &) { return path; };
    SetFileDialogServices(dialogs);
    QStringList opened;
    // Both services outlive the test unless they are put back, and their lambdas refer to local
    // variables. They are restored right after the export, before those variables go out of scope.
    const OpenUrlService previous = SetOpenUrlService([&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    page->acExportExcel()->trigger();
    SetFileDialogServices(FileDialogServices::Desktop());
    SetOpenUrlService(previous);
    // The export opens the finished workbook, and does so once.
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n').toStdString();

    // Read back by another program: the header row, a price as a number, accented text.
    QString errors;
    const QStringList lines = XlsxRows(path, &errors);
    // One header row and four products. The assertion stops the test here because the next lines
    // index into the list.
    ASSERT_EQ(lines.size(), 5) << errors.toStdString();
    EXPECT_EQ(lines[0], "Código|Designação|UN|Marca|Tipo|Stk.|Preço");
    EXPECT_TRUE(lines[1].startsWith("ESM1|Esmalte branco|UN|Genérica|Produto|")) << lines[1].toStdString();
    // The reader marks numeric cells with "n:", so this fails if the price was exported as text
    // such as "2,50".
    EXPECT_TRUE(lines[1].endsWith("|n:2.5")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("MO|Mão de obra|HR|Genérica|Serviço")) << lines[2].toStdString();
}

} // namespace

// --- families through their links ------------------------------------------------------------------

namespace {

// Adds what opening a card through a link needs: the core, the global data module and the
// registered product editors. These are set up over the seeded company and taken down in reverse.
class FamilyLinksTest : public ProductsTest
{
protected:
    void SetUp() override
    {
        ProductsTest::SetUp();
        logs = std::make_unique<ScopedLogs>();
        InitKTCore();
        core = std::make_unique<TC>();
        Globals().MainData = td;
        RegisterProductEditors();
    }
    void TearDown() override
    {
        // Both windows go first, while the data module and the core they were opened with still
        // exist.
        page.reset();
        families.reset();
        Globals().MainData = nullptr;
        core.reset();
        DoneKTCore();
        logs.reset();
        ProductsTest::TearDown();
    }

    std::unique_ptr<ScopedLogs> logs;
    std::unique_ptr<TC> core;
    std::unique_ptr<TPROFAMForm> families;
};

TEST_F(FamilyLinksTest, ASubFamilyCreatedFromTheTreeHangsUnderItsNode)
{
    Page();
    // The handler must be in place before CreateFamilyExecute, which does not return until the
    // modal card is closed. Posting saves the family and the exit button then ends the wait.
    WhenModalShows<TPROFAMEditForm>([](TPROFAMEditForm *card) {
        Retype(card->findChild<QLineEdit *>("NOME"), "Primários");
        card->_btnPost->click();
        card->_btnExit->click();
    });
    page->PrepareFamilyPopup(page->FamTree()->NodeOfKey("3"));
    page->CreateFamilyExecute();
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n').toStdString();
    // The query asks for PARENT = 3, so a family saved at the root would give no row and an
    // invalid key.
    const QVariant key = Db().SelectValue("SELECT SERIE FROM PROFAM WHERE NOME = 'Primários' AND PARENT = 3");
    ASSERT_TRUE(key.isValid());
    // The node is found without reopening the page, so creating the family also refreshed the
    // tree.
    QTreeWidgetItem *node = page->FamTree()->NodeOfKey(key.toString());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent()->text(0), "Tintas");
}

TEST_F(FamilyLinksTest, TheFamiliesListShowsRootFamiliesAndRefusesDeletingOneInUse)
{
    families = std::make_unique<TPROFAMForm>(*td);
    families->Activate();
    QStringList names;
    for (int row = 0; row < families->Query()->rowCount(); ++row)
        names << families->Query()->Value(row, "NOME").toString();
    // Esmaltes is left out because its parent is 3; only families with PARENT 0 are listed.
    EXPECT_EQ(names, (QStringList{"Ferragens", "Tintas", "Vernizes"}));
    // Row 2 is Vernizes, which VER1 uses. Row 0, Ferragens, has neither products nor subfamilies
    // and can go.
    families->grid()->setCurrentIndex(families->Query()->index(2, 0));
    families->acDelete()->trigger();
    EXPECT_EQ(messages, QStringList{"A família que pretende apagar tem produtos assignados.\r"
                                    "Mova os produtos para outra família antes de apagar."});
    families->grid()->setCurrentIndex(families->Query()->index(0, 0));
    families->acDelete()->trigger();
    EXPECT_EQ(messages.last(), "Família eliminada.");
    EXPECT_EQ(families->Query()->rowCount(), 2);
}

} // namespace

// --- a new company: no price table yet --------------------------------------------------------------

namespace {

// A company with one product and no price tables at all, to check that the card and the list agree
// on where a first price is kept.
class NewCompanyPricesTest : public TDTest
{
protected:
    void SetUp() override
    {
        TDTest::SetUp();
        RecordApplicationErrors();
        Db().Exec("INSERT INTO PRO (SERIE, CODE, UN, NOME, MAR, FAM, TIPO, HASSTK) VALUES (7, 'PRG', 'UN', 'Prego', 1, "
                  "'', 'P', 0)");
    }
    // The price cell of the first row typed as a user types it: the grid's editor, then "Gravar".
    static void TypePrice(TSPREditForm &card, double value, const QString &startsWith)
    {
        QTableView *grid = card.PricesGrid();
        const QModelIndex cell = grid->model()->index(0, 1);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        // The view may not report the open editor for this cell; the focused widget is then taken
        // instead, since editing moves the focus there.
        QWidget *editor = grid->indexWidget(cell);
        if (!editor)
            editor = QApplication::focusWidget();
        // A failed assertion in this helper leaves the helper alone, and the calling test carries
        // on after it.
        ASSERT_NE(editor, nullptr);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            EXPECT_EQ(line->text(), startsWith); // the editor starts from what the cell shows
        // The value goes in by the kind of editor found: a number into a spin box, or text with a
        // decimal comma into a line edit, so 12.5 is typed as "12,50".
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor))
            spin->setValue(value);
        else if (auto *line = editor->findChild<QLineEdit *>(); line || qobject_cast<QLineEdit *>(editor))
            (line ? line : qobject_cast<QLineEdit *>(editor))->setText(QString::number(value, 'f', 2).replace('.', ','));
        else
            FAIL() << editor->metaObject()->className();
        // The click takes the focus from the editor first, as the mouse does.
        card._btnPost->setFocus();
        card._btnPost->click();
    }
};

} // namespace

TEST_F(NewCompanyPricesTest, APriceTypedOnTheCardIsWhatTheCardAndTheListShow)
{
    ASSERT_EQ(Db().SelectValue("SELECT COUNT(*) FROM PROTBL").toInt(), 0);
    {
        TSPREditForm card(*td, true);
        card.Params().WriteString("id", "7");
        card.show();
        // Keyboard focus needs an active window; without it the search for the focused editor
        // could find nothing.
        QApplication::setActiveWindow(&card);
        card.Adicionar()->click();
        ASSERT_EQ(card.PricesGrid()->model()->rowCount(), 1);
        TypePrice(card, 12.5, "0,00");
        EXPECT_EQ(card.PricesGrid()->model()->index(0, 1).data().toString(), "12,50");
    }
    // The price is stored under table 1 although PROTBL has no rows.
    EXPECT_EQ(Db().Select("SELECT TBL, MOE, PRECO FROM PROPRC WHERE PRO = 7"), (QList<QVariantList>{{1, "EUR", 12.5}}));

    // Reopened, the card shows it...
    TSPREditForm again(*td, true);
    again.Params().WriteString("id", "7");
    again.show();
    ASSERT_EQ(again.PricesGrid()->model()->rowCount(), 1);
    EXPECT_EQ(again.PricesGrid()->model()->index(0, 1).data().toString(), "12,50");
    again.close();

    // ...and so does the list, before any table is chosen: the prices new rows are given.
    TSPRForm list(*td, true);
    const QAbstractItemModel *rows = list.Query();
    ASSERT_EQ(rows->rowCount(), 1);
    // The list reads the same table that the card wrote to, so the price appears with no table to
    // choose from.
    EXPECT_DOUBLE_EQ(list.Query()->Value(0, "PRECO").toDouble(), 12.5);
    const int price = list.Query()->FieldIndex("PRECO");
    // The model holds the plain number 12.5 and the column's delegate turns it into "12,50", so
    // the shown text has to be asked of the delegate.
    auto *shown = qobject_cast<QStyledItemDelegate *>(list.grid()->itemDelegateForColumn(price));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->displayText(list.Query()->index(0, price).data(Qt::EditRole), QLocale()), "12,50");
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n').toStdString();
}
