// The line editors of both company profiles, the product price rule, the product search and the
// copying of lines from other documents, on a real company driven offscreen.
#include "../framework/artifacts.h"
#include "../framework/modalwait.h"
#include "faccopylines.h"
#include "faclineeditform.h"
#include "faclinerules.h"
#include "faclines2form.h"
#include "linecopy.h"
#include "productlookup.h"
#include "productprice.h"
#include "prosearchform.h"
#include "sessionfixture.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Expected amounts are written with a decimal point here, whereas text typed into the editors and
// read back from them uses a comma, as in "34,00".
Currency Money(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

// Drives the editors against a real database: SetUp seeds one client and three products, Current
// picks the document to work in, and the tests then check the lines table, the widgets or the rows
// read back by SQL. The base fixture records the beeps, messages, questions and handled errors,
// and answerYes decides how the next question is answered.
class LineEditorTest : public SessionTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because everything below it already uses the
        // session's database.
        SessionTest::SetUp();
        RecordApplicationErrors();
        client = AddEntity("Cliente da Tabela 3");
        // A table other than 1 lets the tests tell the client's own price from the fallback to
        // table 1.
        Db().Exec("UPDATE ENT SET PROTBL = 3 WHERE Serie = ?", {client});
        // A product with a price in table 3 and in table 1, one only in table 1, one with none.
        stone = AddProduct("MARM01", "Mármore branco", "Mármore branco polido", "M2");
        // The three prices of this product all differ, so a lookup in the wrong table or currency
        // shows up as a different number: 8.5, 10 or 7.
        AddPrice(stone, 3, "EUR", "8.5");
        AddPrice(stone, 1, "EUR", "10");
        AddPrice(stone, 3, "USD", "7");
        // The second name is two spaces rather than empty, to check that a blank one is passed
        // over in favour of the first name.
        slab = AddProduct("GRAN02", "Granito", "  ", "UN");
        AddPrice(slab, 1, "EUR", "20");
        sand = AddProduct("AREIA", "Areia", "", "TN");
    }

    // Returns the key of the new product. last_insert_rowid gives the latest insert on the
    // connection, so it must be read before anything else is inserted.
    qint64 AddProduct(const QString &code, const QString &nome, const QString &nome2, const QString &un)
    {
        Db().Exec("INSERT INTO PRO (CODE, NOME, NOME2, UN) VALUES (?, ?, ?, ?)", {code, nome, nome2, un});
        return Db().SelectValue("SELECT last_insert_rowid()").toLongLong();
    }
    void AddPrice(qint64 product, int table, const QString &currency, const char *price)
    {
        Db().Exec("INSERT INTO PROPRC (PRO, TBL, MOE, PRECO) VALUES (?, ?, ?, ?)",
                  {product, table, currency, QString::fromLatin1(price)});
    }

    // A document of the client in the currency, made current in the main data module.
    int Current(const QString &type, const QString &currency = "EUR", QVariant number = 12, int entity = -1)
    {
        // A negative entity stands for the fixture's client. Any other value is used as it is,
        // even one with no row in ENT, which the last test relies on.
        const int serie = AddDoc({.tipo = type, .numero = number, .entidade = entity < 0 ? client : entity});
        // The document is left as a draft, Lancado = 0, whatever number it was given; Post turns
        // it into a posted one.
        Db().Exec("UPDATE FAC SET Moeda = ?, Lancado = 0 WHERE Serie = ?", {currency, serie});
        // The row was written by SQL behind the table's back, so the table has to be reread before
        // Locate can find it. Locate then makes it the current document, which decides where
        // appended and copied lines go.
        td->FACTable().Refresh();
        EXPECT_TRUE(td->FACTable().Locate("Serie", serie));
        // The lines table is opened by the first call only and stays open for later calls in the
        // same test.
        if (!td->FacLinesTable().Active())
            td->FacLinesTable().Open();
        return serie;
    }

    // Marks the document as posted by SQL and rereads the table, so that the module does not go on
    // showing the draft state.
    void Post(int document)
    {
        Db().Exec("UPDATE FAC SET Lancado = 1 WHERE Serie = ?", {document});
        td->FACTable().Refresh();
    }

    // A line stored straight into a document.
    qint64 AddStoredLine(int document, const QString &description, const char *price, qint64 product = 0,
                         double quant = 1)
    {
        // The price goes into both Precunit and Valor without regard to the quantity, so the two
        // agree only for the default quantity of 1. A product of 0 is stored as NULL, meaning no
        // link, and Vols is a fixed 2 that the copying test looks for.
        Db().Exec("INSERT INTO faclines (Parent, Descricao, Quant, Precunit, Valor, PRO, UN, Vols) "
                  "VALUES (?, ?, ?, ?, ?, ?, 'UN', 2)",
                  {document, description, quant, QString::fromLatin1(price), QString::fromLatin1(price),
                   product ? QVariant(product) : QVariant()});
        return Db().SelectValue("SELECT last_insert_rowid()").toLongLong();
    }

    // This is the same dataset the editors write to, so a test can see a field change before the
    // line is saved.
    TSqlTable &Lines() { return td->FacLinesTable(); }
    Currency LineMoney(const char *field) { return Lines().FieldByName(field)->AsCurrency(); }

    // Selecting everything first makes the keys replace the old content instead of being added to
    // it. The edit is not left: a test that needs the leaving step calls Leave afterwards.
    static void Type(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Sends the focus-out event straight to the edit, so its leaving code runs without depending
    // on which window really holds the focus offscreen.
    static void Leave(QWidget *edit)
    {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(edit, &out);
    }

    int client = 0;
    qint64 stone = 0, slab = 0, sand = 0;
};

// --- the product price rule ------------------------------------------------------------------

TEST_F(LineEditorTest, ThePriceComesFromTheClientsTableThenTableOne)
{
    struct Case
    {
        const char *name;
        qint64 product;
        int table;
        const char *currency;
        // No value means that no price was found, which is different from a price of zero.
        std::optional<Currency> expected;
    };
    // The client's table is tried first, then table 1, always within the currency asked for. The
    // slab in USD finds nothing in table 3 and only a EUR price of 20 in table 1, so the result is
    // empty rather than 20.
    const Case cases[] = {
        {"the client's table", stone, 3, "EUR", Money("8.5")},
        {"table 0 reads as table 1", stone, 0, "EUR", Money("10")},
        {"no price in the client's table: table 1", slab, 3, "EUR", Money("20")},
        {"the document's currency", stone, 3, "USD", Money("7")},
        {"no price in the currency at all", slab, 3, "USD", std::nullopt},
        {"a product without prices", sand, 1, "EUR", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProductPrice(Db(), c.product, c.table, c.currency), c.expected) << c.name;

    EXPECT_EQ(EntityPriceTable(Db(), client), 3);
    // An unknown entity gives no table at all, not a default of 1, so a caller can tell the two
    // apart.
    EXPECT_EQ(EntityPriceTable(Db(), 999), std::nullopt);
    EXPECT_EQ(FindProduct(Db(), stone)->LineDescription(), QString::fromUtf8("Mármore branco polido"));
    EXPECT_EQ(FindProduct(Db(), slab)->LineDescription(), "Granito") << "a blank second name is not used";
    EXPECT_FALSE(FindProduct(Db(), 999));
}

// --- the "COMERCIAL" editor --------------------------------------------------------------------

TEST_F(LineEditorTest, ComercialEditorEntersValuesAndStoresALine)
{
    const int invoice = Current("FT");
    // The line is appended before the editor is built: the form edits whatever line the table is
    // on, here a new one in insert state.
    Lines().Append();
    TFACLines2Form editor(*td, *fac);
    editor.show();
    EXPECT_EQ(editor.windowTitle(), QString::fromUtf8("Linha de descrição (") + td->DocTypeName("FT") + " Nº 12)");

    // Choosing a product in the code look-up: description, the client's price, the line valued.
    const int row = editor.ProductByCode->findText("MARM01");
    // findText gives -1 when the code is not in the list, so the test stops here instead of
    // choosing a row that does not exist.
    ASSERT_GE(row, 0);
    editor.ProductByCode->ChooseRow(row);
    EXPECT_EQ(Lines().FieldByName("PRO")->AsLargeInt(), stone);
    EXPECT_EQ(Lines().FieldByName("Descricao")->AsString(), QString::fromUtf8("Mármore branco polido"));
    EXPECT_EQ(editor.DescricaoEdit->toPlainText(), QString::fromUtf8("Mármore branco polido"));
    EXPECT_EQ(LineMoney("Precunit"), Money("8.5"));

    // Typing the quantity and leaving it values the line.
    Type(editor.QuantEdit, "4");
    // The price of 8.5 and the quantity are both entered by now, yet the value is still zero.
    EXPECT_EQ(LineMoney("Valor"), Currency()) << "valued only on leaving the quantity";
    Leave(editor.QuantEdit);
    // 4 x 8.5 = 34, worked out by the leaving step.
    EXPECT_EQ(LineMoney("Valor"), Money("34"));
    EXPECT_EQ(editor.ValorEdit->text(), "34,00");
    editor.grab().save(ArtifactPath("faclines2form.png"));

    editor._btnPost->click();
    EXPECT_TRUE(handled.isEmpty()) << handled.join("; ");
    // A quantity of 4 does not round to zero, so saving raises no question.
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(Lines().State(), TDataSetState::dsBrowse);
    // Reads the row back by SQL, which proves that the line reached the database under the right
    // parent and not just the dataset.
    const QList<QVariantList> stored = Db().Select("SELECT Quant, Valor, PRO FROM faclines WHERE Parent = ?", {invoice});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toDouble(), 4.0);
    EXPECT_EQ(stored[0][1].toDouble(), 34.0);
    EXPECT_EQ(stored[0][2].toLongLong(), stone);
}

TEST_F(LineEditorTest, ComercialSaveAsksAboutAQuantityThatRoundsToZero)
{
    struct Case
    {
        const char *type;
        const char *quant;
        bool asks;
    };
    // A half goes to zero here, so 0,5 asks while 0,6, which rounds to 1, does not. The last case
    // has the same 0,3 as the first and stays silent, because a GR does not ask.
    const Case cases[] = {{"FT", "0,3", true}, {"FT", "0,5", true}, {"FT", "0,6", false},
                          {"VD", "0", true},   {"FT", "2,5", false}, {"GR", "0,3", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.quant);
        // Each pass works in a new document, so a line stored by an earlier case cannot affect the
        // next one.
        Current(c.type);
        Lines().Append();
        TFACLines2Form editor(*td, *fac);
        editor.show();
        // The quantity is typed without leaving the edit, and click() moves no focus, so saving
        // must see the typed text without a focus-out.
        Type(editor.QuantEdit, c.quant);
        questions.clear();
        // The first click is answered No, which must keep the line unsaved; the second is answered
        // Yes and must store it. Cases that do not ask are stored by the first click.
        answerYes = false;
        editor._btnPost->click();
        EXPECT_EQ(questions.size(), c.asks ? 1 : 0);
        if (c.asks) {
            EXPECT_EQ(questions.value(0), QString::fromUtf8("A quantidade está a zero. Deseja gravar mesmo assim?"));
            EXPECT_EQ(Lines().State(), TDataSetState::dsInsert) << "No returns to the editor";
            answerYes = true;
            editor._btnPost->click();
        }
        EXPECT_EQ(Lines().State(), TDataSetState::dsBrowse);
    }
    // The sign does not matter to the rule: -0.4 rounds to zero just as 0.4 would, while 1.5
    // rounds to 2.
    EXPECT_TRUE(QuantityRoundsToZero(-0.4));
    EXPECT_FALSE(QuantityRoundsToZero(1.5));
}

TEST_F(LineEditorTest, ComercialSaveRefusesNegativeValues)
{
    struct Case
    {
        const char *field;
        const char *message;
    };
    const Case cases[] = {{"Quant", "Quantidade inválida"},
                          {"Precunit", "Preço unitário inválido"},
                          {"Valor", "Valor inválido"}};
    Current("FT");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        Lines().Append();
        TFACLines2Form editor(*td, *fac);
        editor.show();
        // A valid quantity keeps the question about a zero quantity out of the way. In the first
        // case the next line overwrites it with -1.
        Lines().FieldByName("Quant")->SetAsFloat(1);
        // The field is set directly rather than through its edit, so no leaving step runs and
        // recalculates the other values.
        Lines().FieldByName(c.field)->SetValue(-1);
        messages.clear();
        editor._btnPost->click();
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(handled.isEmpty());
        EXPECT_EQ(Lines().State(), TDataSetState::dsInsert) << "the line stays in the editor";
        // The refused line is still being inserted, so it is dropped before the next pass appends
        // its own.
        Lines().Cancel();
    }
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM faclines").toInt(), 0);
}

TEST_F(LineEditorTest, ComercialEditorShowsWhatTheDocumentTypeUses)
{
    // A transport note shows no values, and a product chosen there carries no price.
    Current("GT");
    Lines().Append();
    {
        TFACLines2Form editor(*td, *fac);
        editor.show();
        // isVisible is true only for widgets whose window is shown too, which is why show() comes
        // before these checks.
        EXPECT_FALSE(editor.ValoresGroup->isVisible());
        EXPECT_TRUE(editor.QuantidadeGroup->isVisible());
        editor.ProductByName->ChooseRow(editor.ProductByName->findText("Granito"));
        EXPECT_EQ(Lines().FieldByName("Descricao")->AsString(), "Granito");
        // In an invoice this product would get 20 from table 1, so the zero comes from the
        // document type and not from a missing price.
        EXPECT_EQ(LineMoney("Precunit"), Currency());
        Lines().Cancel();
    }

    // A receipt: the description and the value only.
    Current("RC");
    Lines().Append();
    {
        TFACLines2Form editor(*td, *fac);
        editor.show();
        EXPECT_TRUE(editor.DescricaoEdit->isVisible());
        EXPECT_TRUE(editor.ValorEdit->isVisible());
        EXPECT_FALSE(editor.QuantEdit->isVisible());
        EXPECT_FALSE(editor.PrecunitEdit->isVisible());
        EXPECT_FALSE(editor.DescontoEdit->isVisible());
        Lines().Cancel();
    }

    // Prices with VAT included: no discount, and the captions say so.
    const ComercialLineLook pvp = ComercialLineLookFor("FT", true);
    EXPECT_FALSE(pvp.discount);
    EXPECT_TRUE(pvp.unitPrice);
    EXPECT_EQ(pvp.priceCaption, QString::fromUtf8("Preço unitário (IVA incluído)"));
    EXPECT_EQ(pvp.valueCaption, QString::fromUtf8("Valor total (IVA incluído)"));
    EXPECT_EQ(ComercialLineLookFor("FT", false).priceCaption, QString::fromUtf8("Preço unitário"));
}

// --- the "RORN" editor -------------------------------------------------------------------------

class RornLineEditorTest : public LineEditorTest
{
protected:
    // The profile is switched after the data is in place and before a test builds its editor.
    void SetUp() override
    {
        LineEditorTest::SetUp();
        company->SetKind("RORN");
    }
};

TEST_F(RornLineEditorTest, LookUpFillsTheLineAndLeavingAnEditValuesIt)
{
    Current("FT");
    TFacLineEditForm editor(*td, *fac);
    // This editor needs its own data opened before it is used, and the tests open it before
    // appending the line.
    ASSERT_TRUE(editor.OpenData());
    Lines().Append();
    editor.show();

    editor.ProductByCode->ChooseRow(editor.ProductByCode->findText("MARM01"));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Lines().FieldByName("Prod")->AsString(), "MARM01");
    EXPECT_EQ(Lines().FieldByName("UN")->AsString(), "M2");
    // The box shows the unit's code with its name, while the field holds the code alone.
    EXPECT_EQ(editor.UNBox->currentText(), "M2 - Metros Quadrados");
    EXPECT_EQ(LineMoney("Precunit"), Money("8.5"));
    EXPECT_EQ(Lines().FieldByName("PRO")->AsLargeInt(), stone);

    // 250 x 120 cm, two slabs: 6 m2 once the last edit is left.
    Type(editor.Med1Edit, "250");
    Type(editor.Med2Edit, "120");
    Type(editor.QuantEdit, "2");
    // The three edits are filled without being left one by one; a single leave is enough to work
    // out both the total measure and the value.
    Leave(editor.QuantEdit);
    EXPECT_EQ(Lines().FieldByName("TotalMed")->AsFloat(), 6.0);
    // The price applies to the total measure and not to the number of slabs: 6 m2 x 8.5 = 51,
    // where 2 x 8.5 would give 17.
    EXPECT_EQ(LineMoney("Valor"), Money("51"));
    EXPECT_EQ(editor.TotalMedEdit->text(), "6");
    editor.grab().save(ArtifactPath("faclineeditform.png"));

    // Saving values the line again and stores it; the base editor offers another line.
    answerYes = false;
    editor.PostButton->click();
    EXPECT_TRUE(handled.isEmpty()) << handled.join("; ");
    // The list must hold exactly this question, so a quantity warning or a second prompt would
    // fail the test too. The No set above ends the entering of lines.
    EXPECT_EQ(questions, QStringList{"Continua a introduzir?"});
    EXPECT_EQ(Db().SelectValue("SELECT TotalMed FROM faclines").toDouble(), 6.0);
}

TEST_F(RornLineEditorTest, ProcurarSetsTheProductKeyAsCodeWithoutLinkingIt)
{
    Current("FT");
    TFacLineEditForm editor(*td, *fac);
    ASSERT_TRUE(editor.OpenData());
    Lines().Append();
    editor.show();
    bool searched = false;
    // The handler must be set before the click, because the search runs modally and the click does
    // not return until it is closed. The flag proves that the handler really ran.
    WhenModalShows<TProSearchForm>([&](TProSearchForm *search) {
        searched = true;
        EXPECT_EQ(search->windowTitle(), "PROCURAR PRODUTOS");
        ASSERT_TRUE(search->Products().Locate("SERIE", slab));
        search->SelectButton()->click();
    });
    editor.ProcurarButton->click();
    EXPECT_TRUE(searched);
    // What goes into Prod is the product's key as text, not its code GRAN02, and the PRO link
    // stays null. Choosing from the look-up in the test above fills both with the code and the
    // key.
    EXPECT_EQ(Lines().FieldByName("Prod")->AsString(), QString::number(slab));
    EXPECT_TRUE(Lines().FieldByName("PRO")->IsNull());

    // Cancelled, nothing changes.
    WhenModalShows<TProSearchForm>([](TProSearchForm *search) { search->reject(); });
    editor.ProcurarButton2->click();
    EXPECT_EQ(Lines().FieldByName("Prod")->AsString(), QString::number(slab));
}

TEST_F(RornLineEditorTest, PanelsFollowTheDocumentTypeAndProfile)
{
    Current("RC");
    {
        TFacLineEditForm editor(*td, *fac);
        editor.show();
        // The casts give all the elements one type, which a braced list in a range-for requires.
        for (QWidget *hidden : {editor.ProdPanel, editor.VolsPanel, editor.QuantPanel, editor.ProdNumPanel,
                                static_cast<QWidget *>(editor.MedidasGroup), editor.TotalMedPanel, editor.UNPanel,
                                editor.PrecunitPanel, static_cast<QWidget *>(editor.ProdutoGroup)})
            EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
        EXPECT_TRUE(editor.DescricaoPanel->isVisible());
        EXPECT_TRUE(editor.ValorPanel->isVisible());
    }
    // The same document type under the other profile loses the code, volumes, measures and unit,
    // but keeps quantity, number, price and the product group.
    const RornLineLook other = RornLineLookFor("FT", "COMERCIAL");
    EXPECT_FALSE(other.productCode || other.volumes || other.measures || other.totalMeasures || other.unit);
    EXPECT_TRUE(other.quantity && other.number && other.unitPrice && other.productGroup);
}

// --- opening the editors from the invoicing module -----------------------------------------------

TEST_F(LineEditorTest, NewAndEditLineDetailsOpenTheProfilesEditor)
{
    const int invoice = Current("FT");
    // The handler is set before NewLineDetails, which blocks while its editor is open. Exit is
    // clicked after Save to end that modal call.
    WhenModalShows<TFACLines2Form>([](TFACLines2Form *editor) {
        editor->DescricaoEdit->setPlainText("Serviço");
        QTest::keyClicks(editor->QuantEdit, "1");
        QTest::keyClicks(editor->PrecunitEdit, "15");
        editor->_btnPost->click();
        editor->_btnExit->click();
    });
    fac->NewLineDetails();
    const qint64 line = Db().SelectValue("SELECT Serie FROM faclines WHERE Parent = ?", {invoice}).toLongLong();
    ASSERT_NE(line, 0);
    EXPECT_EQ(Db().SelectValue("SELECT Valor FROM faclines").toDouble(), 15.0);

    WhenModalShows<TFACLines2Form>([](TFACLines2Form *editor) {
        EXPECT_EQ(editor->DescricaoEdit->toPlainText(), QString::fromUtf8("Serviço"));
        editor->_btnExit->click();
    });
    fac->EditLineDetails(QString::number(line));

    // A line of another document is not found: no editor opens (a shown one would fail here).
    const int other = AddDoc({.tipo = "FT", .entidade = client});
    // The line belongs to one document while Current below moves to another, so its key exists in
    // the database but not among the current document's lines.
    const qint64 foreign = AddStoredLine(other, "alheia", "1");
    Current("FT");
    QTimer guard;
    bool opened = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        // Closing the editor lets the call return, so a wrongly opened one fails the checks below
        // instead of hanging the test.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    guard.start(5);
    // A modal editor would run its own event loop inside the call, where the guard sees it.
    fac->EditLineDetails(QString::number(foreign));
    EXPECT_FALSE(opened);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// --- copying lines ---------------------------------------------------------------------------------

TEST(LineCopyRules, DescriptionsOfTransportNotesNameTheirSource)
{
    struct Case
    {
        const char *type, *number, *suffix, *expected;
    };
    // The type, number and suffix are added in brackets for GR and GT lines only, and an empty
    // suffix leaves no space before the closing bracket.
    const Case cases[] = {{"GR", "15", "A", "Pedra (GR 15 A)"},
                          {"GT", "7", "", "Pedra (GT 7)"},
                          {"FT", "15", "A", "Pedra"},
                          {"VD", "3", "", "Pedra"}};
    for (const Case &c : cases)
        EXPECT_EQ(CopiedLineDescription("Pedra", c.type, c.number, c.suffix), c.expected) << c.type;
}

TEST(LineCopyRules, OnlyPricelessProductLinesOfTransportNotesTakeAPrice)
{
    struct Case
    {
        const char *target, *source;
        qint64 product;
        const char *price;
        bool takes;
    };
    // The first case takes a price, and each of the next four changes one thing that prevents it:
    // the target is a GT, the source is a GR, there is no product, or the line already has a price
    // of 3. The last shows that a GR target still takes one.
    const Case cases[] = {{"FT", "GT", 5, "0", true},   {"GT", "GT", 5, "0", false}, {"FT", "GR", 5, "0", false},
                          {"FT", "GT", 0, "0", false},  {"FT", "GT", 5, "3", false}, {"GR", "GT", 5, "0", true}};
    for (const Case &c : cases)
        EXPECT_EQ(CopiedLineTakesProductPrice(c.target, c.source, c.product, Money(c.price)), c.takes)
            << c.target << " from " << c.source << " product " << c.product << " price " << c.price;
}

TEST_F(LineEditorTest, CopyListHoldsOnlyPostedDocumentsOfTheClientInTheCurrency)
{
    const int other = AddEntity("Outro Cliente");
    // A posted document is made by giving it the number 1, and a draft by giving it none; Lancado
    // is not set here.
    const auto doc = [&](const QString &type, const QString &currency, int entity, bool posted) {
        const int serie = AddDoc({.tipo = type, .numero = posted ? QVariant(1) : QVariant(), .entidade = entity});
        Db().Exec("UPDATE FAC SET Moeda = ? WHERE Serie = ?", {currency, serie});
        return serie;
    };
    // The elements of a braced list are evaluated from left to right, so the keys are in the order
    // the documents were created, and the comparison below checks the order as well as the
    // content.
    const QList<int> listed = {doc("FT", "EUR", client, true), doc("GR", "EUR", client, true),
                               doc("GT", "EUR", client, true), doc("VD", "EUR", client, true),
                               doc("FP", "EUR", client, true)};
    doc("FT", "USD", client, true);  // another currency
    doc("FT", "EUR", other, true);   // another client
    doc("FT", "EUR", client, false); // a draft
    doc("RC", "EUR", client, true);  // a receipt
    // The current document supplies the client and the currency the list is limited to, so it must
    // be in place before the form is built.
    const int self = Current("FT");
    Post(self); // even posted, the document itself is not listed

    TFACCopyLinesForm form(*td, *fac);
    form.show();
    QList<int> shown;
    for (form.Documents().First(); !form.Documents().Eof(); form.Documents().Next())
        shown << form.Documents().FieldByName("Serie")->AsInteger();
    EXPECT_EQ(shown, listed);
}

TEST_F(LineEditorTest, CopyingMarkedLinesOfADeliveryNote)
{
    const int note = AddDoc({.tipo = "GR", .numero = 15, .sufixo = "A", .entidade = client});
    // The currency must match that of the invoice, or the note would not be offered in the list.
    Db().Exec("UPDATE FAC SET Moeda = 'EUR' WHERE Serie = ?", {note});
    const qint64 first = AddStoredLine(note, "Bloco 1", "4");
    AddStoredLine(note, "Bloco 2", "5");
    const qint64 third = AddStoredLine(note, "Bloco 3", "6");
    // The invoice is made current last, because the lines are copied into the current document.
    const int invoice = Current("FT");

    TFACCopyLinesForm form(*td, *fac);
    form.show();
    ASSERT_EQ(form.Documents().FieldByName("Serie")->AsInteger(), note) << "positioned on the last document";
    form.grab().save(ArtifactPath("faccopylines.png"));

    // Nothing marked: a beep and the message, nothing copied.
    form.CopyButton()->click();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("Tem de marcar pelo menos uma linha de descrição para copiar.")});

    // Marking all and answering No copies nothing either.
    form.MarkAllButton()->click();
    // The count in the question comes from the marks: all three lines are marked here, and two in
    // the next attempt.
    answerYes = false;
    form.CopyButton()->click();
    EXPECT_EQ(questions.value(0), QString::fromUtf8("Confirma introduzir as 3 linha(s) de descrição no documento actual?"));
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM faclines WHERE Parent = ?", {invoice}).toInt(), 0);

    // Two lines marked with Ctrl-click.
    form.UnmarkAllButton()->click();
    QItemSelectionModel *marks = form.LineGrid()->selectionModel();
    // Select without Clear adds to the marks already there, so the second call keeps row 0 marked.
    // Row 1 is left out to show that the marked lines need not be adjacent.
    marks->select(form.LineGrid()->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    marks->select(form.LineGrid()->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    answerYes = true;
    form.CopyButton()->click();
    EXPECT_TRUE(handled.isEmpty()) << handled.join("; ");
    // The questions are not cleared between attempts, so this is the second one asked; the attempt
    // with nothing marked gave a message and no question.
    EXPECT_EQ(questions.value(1), QString::fromUtf8("Confirma introduzir as 2 linha(s) de descrição no documento actual?"));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const QList<QVariantList> copied =
        Db().Select("SELECT Descricao, Valor, Vols FROM faclines WHERE Parent = ? ORDER BY Serie", {invoice});
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied[0][0].toString(), "Bloco 1 (GR 15 A)");
    EXPECT_EQ(copied[1][0].toString(), "Bloco 3 (GR 15 A)");
    EXPECT_EQ(copied[1][1].toDouble(), 6.0);
    // The 2 comes from AddStoredLine, so the volumes are carried over along with the text and the
    // value.
    EXPECT_EQ(copied[0][2].toInt(), 2);
    Q_UNUSED(first);
    Q_UNUSED(third);
}

TEST_F(LineEditorTest, ALineOfATransportNoteGetsItsProductPriceInAnInvoice)
{
    // The GT line was entered in the editor: the product chosen, no price.
    const int transport = Current("GT", "EUR", 4);
    Lines().Append();
    {
        TFACLines2Form editor(*td, *fac);
        editor.show();
        editor.ProductByCode->ChooseRow(editor.ProductByCode->findText("MARM01"));
        Type(editor.QuantEdit, "2");
        editor._btnPost->click();
    }
    // The copy takes the product's price only when the line has none, so the rest of the test
    // depends on this zero.
    ASSERT_EQ(Db().SelectValue("SELECT Precunit FROM faclines WHERE Parent = ?", {transport}).toDouble(), 0.0);
    const qint64 line = Db().SelectValue("SELECT Serie FROM faclines WHERE Parent = ?", {transport}).toLongLong();
    Post(transport);

    const int invoice = Current("FT");
    // The source document and the line keys are passed in, while the target is the current
    // document. The result is the number of lines copied.
    EXPECT_EQ(CopyMarkedLines(*td, *fac, transport, {line}), 1);
    const QList<QVariantList> copied =
        Db().Select("SELECT Descricao, Precunit, Valor FROM faclines WHERE Parent = ?", {invoice});
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied[0][0].toString(), QString::fromUtf8("Mármore branco polido (GT 4)"));
    // The price comes from the client's table 3 in EUR, and the value follows from it: 2 x 8.5 =
    // 17.
    EXPECT_EQ(copied[0][1].toDouble(), 8.5);
    EXPECT_EQ(copied[0][2].toDouble(), 17.0) << "valued before it was stored";

    // Into another transport note the price stays empty.
    const int second = Current("GT");
    // The same line can be copied again, since the first copy does not use it up. This time the
    // target is a GT, so no price is looked up.
    CopyMarkedLines(*td, *fac, transport, {line});
    EXPECT_EQ(Db().SelectValue("SELECT Precunit FROM faclines WHERE Parent = ?", {second}).toDouble(), 0.0);
}

TEST_F(LineEditorTest, ADocumentWhoseClientIsGoneCopiesNothing)
{
    const int transport = AddDoc({.tipo = "GT", .numero = 4, .entidade = client});
    // This line has no product, so it needs no price lookup and can be copied first. The next has
    // a product and a zero price, so it is the one that needs the client.
    const qint64 plain = AddStoredLine(transport, "Sem produto", "3");
    const qint64 priced = AddStoredLine(transport, "Com produto", "0", stone);
    // The document points to client key 4242, which the test never adds to ENT.
    const int invoice = Current("FT", "EUR", 12, 4242);
    try {
        CopyMarkedLines(*td, *fac, transport, {plain, priced});
        // FAIL also returns from the test, so the checks after the catch run only when the
        // expected error was thrown.
        FAIL() << "copied without the document's client";
    } catch (const ELineCopyError &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Erro interno: a entidade actual não corresponde com a do documento"));
    }
    // The count is zero even though the first line needed nothing from the client: the lines are
    // copied all together or not at all.
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM faclines WHERE Parent = ?", {invoice}).toInt(), 0)
        << "the line copied before the failure is undone";
    // The failure must not leave a half-filled line in insert state, which the next user of the
    // shared table would inherit.
    EXPECT_EQ(Lines().State(), TDataSetState::dsBrowse);
}

} // namespace
