/*
 * Drives the parameter dialog through real widgets and checks what it reads from and writes to a
 * config. A test stores text under the common prefix, adds fields by type name and parameter
 * string, and shows the form, which builds the editors and loads them. It then changes the
 * editors, closes the form with a button or key and compares the stored text. Message boxes and
 * reported exceptions land in the fixture's lists, and an error still listed at teardown fails the
 * test. Modal runs need their action armed beforehand, because Execute blocks.
 */
#include "ktparamsform.h"

#include "artifacts.h"
#include "datasource.h"
#include "ktconfig.h"
#include "paramlookup.h"
#include "prompter.h"
#include "sandbox.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

using namespace tolmar;

namespace {

// Goes in front of the field name to form the stored key, so field "v" is kept under "mapa\v".
const QString kPrefix = QStringLiteral("mapa\\");

// Records the information boxes; restores the desktop prompter afterwards.
class ParamsForm : public ::testing::Test
{
protected:
    // Both handlers capture this fixture and are installed for the whole application, so TearDown
    // has to replace them before the fixture is destroyed.
    void SetUp() override
    {
        Prompter p;
        p.message = [this](const QString &text) { messages << text; };
        SetPrompter(p);
        SetApplicationErrorHandler([this](const std::exception &e) { errors << QString::fromUtf8(e.what()); });
    }
    void TearDown() override
    {
        SetPrompter(Prompter::Desktop());
        SetApplicationErrorHandler({});
        // A test that provokes an error on purpose must clear the list itself, as the 1E300 test
        // does; whatever remains here counts as unexpected.
        EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    }

    // Shows the form (which builds its rows and loads the values) and waits until it is up.
    static void Show(TKTParamsForm &form)
    {
        form.show();
        // A failed ASSERT leaves only this helper: the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    QStringList messages;
    QStringList errors;
    // The form writes into this object when OK is pressed. Tests that loop over cases clear it
    // between rounds, since the fixture is built once per test and not once per case.
    TKTConfig values;
};

QString CaptionText(const QWidget *row)
{
    // The label is found by its object name. The row must contain a QLabel called "Caption",
    // because the result is used without a null check.
    return row->findChild<QLabel *>(QStringLiteral("Caption"))->text();
}

// Acts on the modal dialog once it runs (Execute blocks until it closes).
void WhenDialogShows(std::function<void(TKTParamsForm *)> act)
{
    // Lives on the heap because it must outlast this function: the caller goes on to Execute,
    // whose own event loop then fires the timer.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        // Until the dialog is up there is no active modal widget, the cast gives null and the next
        // tick tries again.
        if (auto *form = qobject_cast<TKTParamsForm *>(QApplication::activeModalWidget())) {
            // Stops the polling after the first hit. The deletion is deferred to the event loop,
            // so the timer and the captured action still exist while act runs.
            poll->deleteLater();
            act(form);
        }
    });
    poll->start(5);
}

// A database file with a table of collectors, opened as a dataset behind a data source.
struct CollectorsTable
{
    CollectorsTable()
    {
        // The insert that follows counts from 1 while i is below the bound 300, so the last record
        // is 300. Keys are padded to three digits and names are not: record 4 is "C004" and
        // "Cobrador 4".
        db->ExecScript("CREATE TABLE COBRADORES (CODIGO VARCHAR(10) PRIMARY KEY, NOME VARCHAR(40))");
        // One statement: a file database syncs every write.
        db->Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                 "INSERT INTO COBRADORES (CODIGO, NOME) SELECT printf('C%03d', i), 'Cobrador ' || i FROM n",
                 {300});
        // Has to come last: the table object is constructed before this body runs, when COBRADORES
        // does not exist yet.
        table.Open();
    }

    // The declaration order matters. The table refers to the connection and the source to the
    // table, so they are built in this order and destroyed in reverse.
    std::unique_ptr<SqlConnection> db =
        std::make_unique<SqlConnection>("params-lookup", test::SandboxDir(), QStringLiteral("lookup.db"));
    TSqlTable table{*db, "COBRADORES"};
    TDataSource source{&table};
};

} // namespace

// --- every type through its editor ------------------------------------------------------------------

namespace {

// One round trip: "stored" is loaded, checkLoaded inspects the editor, edit changes it, and
// storedAfterOK is the text expected behind "v=" once OK is pressed.
struct TypeCase
{
    const char *label;
    const char *type;
    // Held as UTF-8 bytes and converted with fromUtf8 when the field is added, which the euro sign
    // in the currency case needs.
    const char *params;
    QString stored;
    std::function<void(const TKTParamsForm::Editors &)> checkLoaded;
    std::function<void(const TKTParamsForm::Editors &)> edit;
    QString storedAfterOK; // empty: no line
};

} // namespace

TEST_F(ParamsForm, EachTypeIsShownAndWrittenBackOnOK)
{
    // Numbers are written back with the system's decimal sign, so the expected texts are built
    // from it. Reading is more tolerant: the cases load both "12,5" and "0.1".
    const QString p = QLocale::system().decimalPoint();
    // Dates are stored as day numbers: 45292 is 1 January 2024, and 90 days later 45382 is 31
    // March. The currency case adds 0.2 to 0.1, which is not exactly 0.3 in binary, and still
    // expects 0.3 without a tail of digits. The quotes around the items parameter keep its commas
    // from splitting it into several parameters.
    const TypeCase cases[] = {
        {"edit", "edit", "", "Lisboa",
         [](const auto &e) { EXPECT_EQ(e.edit->text(), "Lisboa"); },
         [](const auto &e) { e.edit->clear(); QTest::keyClicks(e.edit, "Porto"); }, "Porto"},
        {"date", "date", "", "45292",
         [](const auto &e) { EXPECT_EQ(e.date->date(), QDate(2024, 1, 1)); },
         [](const auto &e) { e.date->setDate(QDate(2024, 3, 31)); }, "45382"},
        {"number", "number", "decimals=3,moe=kg", "12,5",
         [](const auto &e) {
             EXPECT_DOUBLE_EQ(e.number->value(), 12.5);
             EXPECT_EQ(e.number->decimals(), 3);
             EXPECT_EQ(e.number->suffix(), " kg");
             // Grouping is for display only: 1234.567 is expected back without a thousands
             // separator.
             EXPECT_TRUE(e.number->isGroupSeparatorShown());
         },
         [](const auto &e) { e.number->setValue(1234.567); }, "1234" + p + "567"},
        {"currency", "currency", "moe=€", "0.1",
         [](const auto &e) { EXPECT_DOUBLE_EQ(e.number->value(), 0.1); },
         [](const auto &e) { e.number->setValue(e.number->value() + 0.2); }, "0" + p + "3"},
        {"check", "check", "", "F",
         [](const auto &e) { EXPECT_FALSE(e.check->isChecked()); },
         [](const auto &e) { e.check->click(); }, "T"},
        {"rgroup", "rgroup", "\"items=Mensal,Trimestral,Anual\"", "1",
         [](const auto &e) {
             // The stored number is the zero-based position of the choice, so "1" selects
             // Trimestral and a click on button 2 stores "2".
             EXPECT_EQ(e.radios->checkedId(), 1);
             EXPECT_EQ(e.radios->checkedButton()->text(), "Trimestral");
         },
         [](const auto &e) { e.radios->button(2)->click(); }, "2"},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.label);
        values.Clear();
        values.WriteString(kPrefix + "v", c.stored);
        TKTParamsForm form("Mapa", values, kPrefix);
        form.AddField("v", "Valor", c.type, QString::fromUtf8(c.params), "");
        Show(form);
        // Fetched after Show, because the editors do not exist until the form has built its rows.
        const TKTParamsForm::Editors &e = form.FieldEditors(0);
        c.checkLoaded(e);
        c.edit(e);
        QTest::mouseClick(form.OKButton(), Qt::LeftButton);
        EXPECT_EQ(form.Result(), 1);
        EXPECT_FALSE(form.isVisible());
        // Comparing the whole list, not just the one key, also catches stray lines written by the
        // form.
        EXPECT_EQ(values.Items(), QStringList{kPrefix + "v=" + c.storedAfterOK});
    }
}

TEST_F(ParamsForm, RowsAreLaidOutOneBelowTheOther)
{
    TKTParamsForm form("Listagem", values, kPrefix);
    form.AddField("nome", "Nome do cliente", "edit", "", "O nome como está na ficha");
    form.AddField("periodo", "Periodo", "rgroup", "\"items=Janeiro,Fevereiro,Março,Abril\"", "");
    form.AddField("activo", "Só activos", "check", "", "");
    form.AddField("data", "Data", "date", "", "");
    form.AddField("nota", "Nota", "memo", "", "");
    Show(form);

    EXPECT_EQ(form.windowTitle(), "Listagem");
    EXPECT_EQ(form.size(), QSize(420, 405));
    EXPECT_EQ(form.OKButton()->text(), "OK");
    EXPECT_EQ(form.CancelButton()->text(), "Cancelar");

    // Each top is the sum of the heights before it: 0, 30, 30 + 80 = 110, 140, 170. With the last
    // row's 30 this gives the content height of 200 checked below.
    const int tops[] = {0, 30, 110, 140, 170};
    const int heights[] = {30, 80, 30, 30, 30};
    for (int i = 0; i < form.FieldCount(); ++i) {
        EXPECT_EQ(form.Row(i)->geometry(), QRect(0, tops[i], 400, heights[i])) << i;
        EXPECT_TRUE(form.Row(i)->isVisible()) << i;
    }
    EXPECT_TRUE(form.FieldEditors(0).edit->isVisible());
    EXPECT_EQ(form.ScrollBox()->widget()->height(), 200);

    // Caption column, editor and help button.
    EXPECT_EQ(CaptionText(form.Row(0)), "Nome do cliente ");
    EXPECT_EQ(form.FieldEditors(0).edit->geometry().topLeft(), QPoint(104, 3));
    // The editor covers x from 104 up to 373, which leaves a gap of two pixels before the help
    // button at 375.
    EXPECT_EQ(form.FieldEditors(0).edit->width(), 269);
    ASSERT_NE(form.HelpButton(0), nullptr);
    EXPECT_EQ(form.HelpButton(0)->geometry().topLeft(), QPoint(375, 2));
    // This field was added with an empty help text, and such a row gets no button at all.
    EXPECT_EQ(form.HelpButton(1), nullptr);

    // A radio group of four choices sits above its row's top.
    EXPECT_EQ(form.FieldEditors(1).radioBox->geometry(), QRect(104, -3, 269, 80));
    EXPECT_EQ(form.FieldEditors(1).radios->buttons().size(), 4);

    // The check box carries the caption; the caption column stays blank.
    EXPECT_EQ(CaptionText(form.Row(2)), "");
    EXPECT_EQ(form.FieldEditors(2).check->text(), "Só activos");

    // A date box keeps its natural width.
    EXPECT_EQ(form.FieldEditors(3).date->width(), form.FieldEditors(3).date->sizeHint().width());

    // An unknown type shows only its caption.
    EXPECT_EQ(CaptionText(form.Row(4)), "Nota ");
    // findChildren searches all levels below the row, so a count of two proves that no editor was
    // created anywhere in it.
    EXPECT_EQ(form.Row(4)->findChildren<QWidget *>().size(), 2); // the caption and the separator

    // The help text goes out through the prompter's message function, which the fixture replaced,
    // so it lands in the list instead of opening a box.
    QTest::mouseClick(form.HelpButton(0), Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{"O nome como está na ficha"});
}

// Captions are not cut at the desktop's font: the caption column widens for the widest one (up to
// half the row) and a caption that still wraps makes its row taller.
TEST_F(ParamsForm, CaptionsAreNeverCut)
{
    TKTParamsForm form("Listagem", values, kPrefix);
    form.AddField("cp", "Código postal da sede", "edit", "", "");
    // Contains no space, so the word check below treats it as a single word that the column must
    // be wide enough to hold.
    form.AddField("nif", "Contribuinte/Identificação", "edit", "", "");
    form.AddField("nota", "Observações que o cliente pediu que constem de todos os documentos emitidos", "edit", "", "");
    Show(form);
    for (int i = 0; i < form.FieldCount(); ++i) {
        const auto *caption = form.Row(i)->findChild<QLabel *>(QStringLiteral("Caption"));
        ASSERT_NE(caption, nullptr);
        // heightForWidth gives the height the wrapped text needs at the column's actual width; a
        // smaller label would cut off lines.
        EXPECT_GE(caption->height(), caption->heightForWidth(caption->width())) << i;
        EXPECT_LE(caption->geometry().bottom(), form.Row(i)->height()) << i;
        // No single word is wider than the column.
        for (const QString &word : caption->text().split(' ', Qt::SkipEmptyParts))
            EXPECT_LE(caption->fontMetrics().horizontalAdvance(word), caption->width()) << word.toStdString();
    }
    EXPECT_GT(form.Row(2)->height(), 30);
    // Rows are stacked by their measured heights, so a row that grows pushes down those after it
    // without gap or overlap.
    EXPECT_EQ(form.Row(2)->y(), form.Row(0)->height() + form.Row(1)->height());
}

TEST_F(ParamsForm, CurrencyWithoutDecimalsShowsTwo)
{
    values.WriteString(kPrefix + "total", "1234.5");
    TKTParamsForm form("Mapa", values, kPrefix);
    form.AddField("total", "Total", "currency", "", "");
    // The default is already filled in by AddField, before the form is shown.
    EXPECT_EQ(form.Field(0).Param("decimals"), "2");
    Show(form);
    QDoubleSpinBox *box = form.FieldEditors(0).number;
    EXPECT_EQ(box->decimals(), 2);
    EXPECT_EQ(box->property("displayFormat").toString(), ",0.00;-,0.00");
    // Only the end of the text is compared, since the grouping of the thousands depends on the
    // locale.
    EXPECT_TRUE(box->text().endsWith(QString(QLocale().decimalPoint()) + "50")) << box->text().toStdString();
}

TEST_F(ParamsForm, DateZeroIsLeftAloneUnlessADateIsChosen)
{
    // Both spellings of "no date" must survive: a stored "0" may not turn into an empty text, nor
    // the reverse.
    for (const QString stored : {"0", ""}) {
        SCOPED_TRACE(stored.toStdString());
        values.Clear();
        values.WriteString(kPrefix + "mes", stored);
        const QStringList before = values.Items();
        {
            TKTParamsForm form("Mapa", values, kPrefix);
            form.AddField("mes", "Mês", "date", "", "");
            Show(form);
            // The box may hold blanks to show that no date is set, hence the trimming.
            EXPECT_EQ(form.FieldEditors(0).date->text().trimmed(), "");
            QTest::mouseClick(form.OKButton(), Qt::LeftButton);
            EXPECT_EQ(form.Result(), 1);
            EXPECT_EQ(values.Items(), before);
        }
        // A second form loads the same untouched value, and this time a date is chosen, so the
        // write has to happen.
        TKTParamsForm form("Mapa", values, kPrefix);
        form.AddField("mes", "Mês", "date", "", "");
        Show(form);
        form.FieldEditors(0).date->setDate(QDate(2026, 12, 1));
        QTest::mouseClick(form.OKButton(), Qt::LeftButton);
        EXPECT_EQ(values.ReadDate(kPrefix + "mes"), QDate(2026, 12, 1));
    }
}

TEST_F(ParamsForm, CancelWritesNothing)
{
    values.WriteString(kPrefix + "nome", "Lisboa");
    values.WriteString(kPrefix + "data", "45292");
    values.WriteString(kPrefix + "valor", "10");
    values.WriteString(kPrefix + "tipo", "0");
    const QStringList before = values.Items(); // "activo" is missing: loading must not add it

    TKTParamsForm form("Mapa", values, kPrefix);
    form.AddField("nome", "Nome", "edit", "", "");
    form.AddField("data", "Data", "date", "", "");
    form.AddField("valor", "Valor", "currency", "", "");
    form.AddField("activo", "Activo", "check", "", "");
    form.AddField("tipo", "Tipo", "rgroup", "\"items=A,B\"", "");
    Show(form);
    // Every editor is moved away from its stored value, for instance 10 becomes 99 and choice 0
    // becomes 1, so a single write on Cancel would change the list.
    QTest::keyClicks(form.FieldEditors(0).edit, "XYZ");
    form.FieldEditors(1).date->setDate(QDate(2025, 5, 5));
    form.FieldEditors(2).number->setValue(99);
    form.FieldEditors(3).check->setChecked(true);
    form.FieldEditors(4).radios->button(1)->click();

    QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(form.Result(), 0);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(values.Items(), before);
}

TEST_F(ParamsForm, AValueThatCannotBeShownIsReportedAndKept)
{
    values.WriteString(kPrefix + "limite", "1E300"); // beyond what money holds
    values.WriteString(kPrefix + "nome", "Lisboa");
    TKTParamsForm form("Mapa", values, kPrefix);
    form.AddField("limite", "Limite", "currency", "", "");
    form.AddField("nome", "Nome", "edit", "", "");
    Show(form);
    // Loading raises the error while the form is being shown. Exactly one report is expected, and
    // the list is then cleared so that TearDown does not fail.
    ASSERT_EQ(errors.size(), 1);
    errors.clear();
    // The failure of one field does not stop the loading of those after it.
    EXPECT_EQ(form.FieldEditors(1).edit->text(), "Lisboa");
    QTest::keyClicks(form.FieldEditors(1).edit, " Norte");
    QTest::mouseClick(form.OKButton(), Qt::LeftButton);
    EXPECT_EQ(form.Result(), 1);
    // The field that could not be loaded keeps its original text on OK, while the edited neighbour
    // is saved.
    EXPECT_EQ(values.Items(), (QStringList{kPrefix + "limite=1E300", kPrefix + "nome=Lisboa Norte"}));
}

TEST_F(ParamsForm, ExecuteAnswersOneAfterOKAndZeroOtherwise)
{
    const struct
    {
        const char *how;
        std::function<void(TKTParamsForm *)> close;
        int result;
    } cases[] = {
        {"OK", [](TKTParamsForm *f) { QTest::mouseClick(f->OKButton(), Qt::LeftButton); }, 1},
        {"Cancelar", [](TKTParamsForm *f) { QTest::mouseClick(f->CancelButton(), Qt::LeftButton); }, 0},
        {"Escape", [](TKTParamsForm *f) { QTest::keyClick(f, Qt::Key_Escape); }, 0},
        {"Enter", [](TKTParamsForm *f) { QTest::keyClick(f->FieldEditors(0).edit, Qt::Key_Return); }, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // Without this the "Faro" saved by the OK case would still be there when the Cancel case
        // checks for an empty value.
        values.Clear();
        auto form = KTNewParamsForm("Mapa de cobranças", values, kPrefix);
        form->AddField("nome", "Nome", "edit", "", "");
        // Must be armed before Execute, which returns only after the dialog has closed. The
        // references captured here stay valid because that happens within the same round.
        WhenDialogShows([&](TKTParamsForm *f) {
            // The text is typed in all four cases, so the ones answering 0 also show that typed
            // input is dropped.
            QTest::keyClicks(f->FieldEditors(0).edit, "Faro");
            c.close(f);
        });
        EXPECT_EQ(form->Execute(), c.result);
        EXPECT_EQ(values.ReadString(kPrefix + "nome"), c.result == 1 ? "Faro" : "");
    }
}

TEST_F(ParamsForm, NoFieldsShowsAnEmptyBoxAndWritesNothing)
{
    // Has no prefix, so it belongs to no field of this form and must come through OK unchanged.
    values.WriteString("outro", "1");
    auto form = KTNewParamsForm("Vazio", values, kPrefix);
    WhenDialogShows([](TKTParamsForm *f) {
        EXPECT_EQ(f->ScrollBox()->widget()->height(), 0);
        QTest::mouseClick(f->OKButton(), Qt::LeftButton);
    });
    EXPECT_EQ(form->Execute(), 1);
    EXPECT_EQ(values.Items(), QStringList{"outro=1"});
}

// --- lookups ------------------------------------------------------------------------------------------

TEST_F(ParamsForm, LookupListsARealTableAndWritesTheChosenKey)
{
    // Declared before the form so that it is destroyed after it; the lookup reads through its data
    // source.
    CollectorsTable collectors;
    values.WriteString(kPrefix + "cobrador", "C250"); // beyond the first page of records
    TKTParamsForm form("Mapa", values, kPrefix);
    form.AddField("cobrador", "Cobrador", "rxlookup", "lookdisplay=NOME,lookfield=CODIGO,emptyvalue=*,\"emptyname=(Todos)\"",
                  "", &collectors.source);
    Show(form);
    QComboBox *box = form.FieldEditors(0).lookup;
    EXPECT_EQ(box->currentText(), "Cobrador 250");
    // The empty choice takes row 0, which puts record n on row n. Index 3 below is therefore the
    // third collector, and its key C003 is stored, not its name.
    EXPECT_EQ(box->itemText(0), "(Todos)");
    EXPECT_EQ(box->itemText(1), "Cobrador 1");

    box->setCurrentIndex(3);
    QTest::mouseClick(form.OKButton(), Qt::LeftButton);
    EXPECT_EQ(values.ReadString(kPrefix + "cobrador"), "C003");
}

TEST_F(ParamsForm, LookupEmptyChoiceAndUnknownKeys)
{
    CollectorsTable collectors;
    const struct
    {
        const char *stored;
        // The combo box reports -1 when no entry is selected.
        int shownRow;
        std::function<void(QComboBox *)> choose;
        const char *written;
    } cases[] = {
        {"*", 0, [](QComboBox *) {}, "*"},
        // A key no record has shows nothing and stays as it was.
        {"X99", -1, [](QComboBox *) {}, "X99"},
        {"X99", -1, [](QComboBox *b) { b->setCurrentIndex(0); }, "*"},
        {"C002", 2, [](QComboBox *b) { b->setCurrentIndex(0); }, "*"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        values.Clear();
        values.WriteString(kPrefix + "cobrador", c.stored);
        TKTParamsForm form("Mapa", values, kPrefix);
        form.AddField("cobrador", "Cobrador", "rxlookup", "lookdisplay=NOME,lookfield=CODIGO,emptyvalue=*,emptyname=Todos", "",
                      &collectors.source);
        Show(form);
        QComboBox *box = form.FieldEditors(0).lookup;
        EXPECT_EQ(box->currentIndex(), c.shownRow);
        // An empty choose function means OK is pressed without touching the box, which must leave
        // the stored key alone.
        c.choose(box);
        QTest::mouseClick(form.OKButton(), Qt::LeftButton);
        EXPECT_EQ(values.ReadString(kPrefix + "cobrador"), c.written);
    }
}

TEST_F(ParamsForm, LookupWithoutASourceOffersOnlyTheEmptyChoice)
{
    values.WriteString(kPrefix + "cobrador", "C001");
    TKTParamsForm form("Mapa", values, kPrefix);
    form.AddField("cobrador", "Cobrador", "rxlookup", "lookdisplay=NOME,lookfield=CODIGO,emptyname=Todos", "");
    Show(form);
    EXPECT_EQ(form.FieldEditors(0).lookup->count(), 1);
    QTest::mouseClick(form.OKButton(), Qt::LeftButton);
    // The key cannot be found in a list without records, yet OK keeps it, just like an unknown key
    // with a real table.
    EXPECT_EQ(values.ReadString(kPrefix + "cobrador"), "C001");
}

// --- picture -----------------------------------------------------------------------------------------

TEST_F(ParamsForm, EveryTypeInOneDialog)
{
    CollectorsTable collectors;
    values.WriteString(kPrefix + "nome", "Maria Silva");
    // Day number 46357 is 1 December 2026.
    values.WriteString(kPrefix + "mes", "46357");
    values.WriteString(kPrefix + "quantidade", "1500,25");
    values.WriteString(kPrefix + "limite", "25000");
    values.WriteString(kPrefix + "activos", "T");
    values.WriteString(kPrefix + "ordem", "1");
    values.WriteString(kPrefix + "cobrador", "C004");
    TKTParamsForm form("Mapa de cobranças", values, kPrefix);
    form.AddField("nome", "Nome", "edit", "", "Parte do nome do cliente");
    form.AddField("mes", "Mês", "date", "", "");
    form.AddField("quantidade", "Quantidade", "number", "decimals=2,moe=kg", "");
    form.AddField("limite", "Limite de crédito por cliente", "currency", "moe=€", "");
    form.AddField("activos", "Só clientes activos", "check", "", "");
    form.AddField("ordem", "Ordenar por", "rgroup", "\"items=Código,Nome,Saldo\"", "Ordem da listagem");
    form.AddField("cobrador", "Cobrador", "rxlookup", "lookdisplay=NOME,lookfield=CODIGO,emptyname=(Todos)", "",
                  &collectors.source);
    form.AddField("notas", "Notas", "memo", "", "");
    Show(form);
    // Confirms that the lookup has found its record before the picture is taken; the index counts
    // the fields from 0.
    EXPECT_EQ(form.FieldEditors(6).lookup->currentText(), "Cobrador 4");
    // Checks just that the picture could be saved. Its content is left for a person to judge.
    EXPECT_TRUE(form.grab().save(test::ArtifactPath("params-form.png")));
}
