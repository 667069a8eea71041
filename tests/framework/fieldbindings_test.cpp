// Controls bound to fields: what they show, when they start an edit, and what reaches the field.
#include "boundtables.h"
#include "datasource.h"
#include "fieldbindings.h"
#include "ktdates.h"
#include "prompter.h"
#include "sandbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Key presses as the user makes them.
void Type(QWidget *widget, const QString &text)
{
    // The key code is 0 and the character travels as the event's text, which is what the edits
    // insert, so letters such as é need no key of their own. sendEvent delivers at once: when Type
    // returns, the control has handled every character.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// For keys that act by their code and not by a text, here Backspace and Return.
void PressKey(QWidget *widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Typing over a selection replaces it with the first character, so the control never passes
// through an empty text, which would make the field null on the way. For an empty text nothing
// would be typed and the old one would stay, hence the Backspace.
void Retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    if (text.isEmpty())
        PressKey(edit, Qt::Key_Backspace);
    Type(edit, text);
}

// The user picks an item of a combo box.
void Choose(QComboBox *combo, int index)
{
    // The index is set first, so that whoever hears activated finds the new item. Qt sends
    // activated only for a choice made by the user, not for setCurrentIndex, so it has to be
    // emitted by hand.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Collects what reaches the application's error handler during a test.
struct ErrorCatcher
{
    QStringList errors;
    ErrorCatcher()
    {
        // The handler holds this object's address, so the catcher must stay where it is, and its
        // destructor has to take the handler out before the list goes.
        SetApplicationErrorHandler([this](const std::exception &e) {
            const auto *ours = dynamic_cast<const Exception *>(&e);
            // The program's own exceptions are noted with their class, as in EDatabaseError:
            // Registo bloqueado; others with what() alone.
            errors << (ours ? ours->className() + ": " + ours->message() : QString::fromUtf8(e.what()));
        });
    }
    ~ErrorCatcher() { SetApplicationErrorHandler({}); }
};

// Each test written on this fixture runs once per store, over a SQL table and over a memory table,
// so both kinds of dataset must treat controls alike.
template <typename Store>
class BindingTest : public ::testing::Test
{
protected:
    // The order of the members matters: they are destroyed from the last to the first, so the form
    // and its controls go before the source, the source before the dataset, and the dataset before
    // its store.
    Store store;
    std::unique_ptr<TDataSet> ds = store.Make();
    TDataSource source{ds.get()};
    QWidget form;

    void SetUp() override
    {
        ds->Open();
        // The two records are opposites: ana has a value for each argument, bruno has zero money,
        // no date, a false flag and a null group. First() then leaves ana as the current record,
        // where the tests begin.
        AddRecord(*ds, "ana", "1234.5678", QDate(2024, 2, 29), true, 7);
        AddRecord(*ds, "bruno", "0", QDate(), false, QVariant());
        ds->First();
    }
    template <typename W>
    W *Make()
    {
        // The form owns the control and deletes it, so tests hold plain pointers.
        return new W(&form);
    }
};

using Stores = ::testing::Types<SqlBoundStore, MemBoundStore>;
TYPED_TEST_SUITE(BindingTest, Stores);

TYPED_TEST(BindingTest, TypingEditsTheRecordAndPostStoresIt)
{
    TDataSet &ds = *this->ds;
    auto *nome = this->template Make<QLineEdit>();
    BindLineEdit(nome, &this->source, "NOME");
    EXPECT_EQ(nome->text(), "ana");
    // Binding fills the control from the record, and that must not count as a change by the user.
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);

    Retype(nome, QString::fromUtf8("Zé"));
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    // In the field at once: a Post from anywhere finds it.
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), QString::fromUtf8("Zé"));
    EXPECT_EQ(nome->text(), QString::fromUtf8("Zé"));
    ds.Post();
    // Refresh and First make the dataset fetch the record again, so the checks below see what was
    // stored and not what was left in the edit buffer.
    ds.Refresh();
    ds.First();
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), QString::fromUtf8("Zé"));
    EXPECT_EQ(nome->text(), QString::fromUtf8("Zé"));
}

TYPED_TEST(BindingTest, MovingAndCancellingShowTheRecord)
{
    TDataSet &ds = *this->ds;
    auto *nome = this->template Make<QLineEdit>();
    auto *valor = this->template Make<QLineEdit>();
    BindLineEdit(nome, &this->source, "NOME");
    BindLineEdit(valor, &this->source, "VALOR");
    ds.Next();
    EXPECT_EQ(nome->text(), "bruno");
    // A zero amount is shown as 0,00; only a null shows nothing.
    EXPECT_EQ(valor->text(), "0,00");
    ds.Prior();
    EXPECT_EQ(nome->text(), "ana");
    // Shown with two decimals, a point for thousands and a comma for decimals: 1234.5678 is
    // rounded to 1.234,57.
    EXPECT_EQ(valor->text(), "1.234,57");

    Retype(nome, "outro");
    Retype(valor, "9");
    ds.Cancel();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(nome->text(), "ana");
    EXPECT_EQ(valor->text(), "1.234,57");
    // The field still has all four decimals after Cancel: the rounded text is for display and must
    // not find its way back into the record.
    EXPECT_EQ(ds.FieldByName("VALOR")->AsCurrency(), Currency::fromString("1234.5678"));

    // A change made by code while editing shows in the control.
    ds.Edit();
    ds.FieldByName("NOME")->SetAsString("codigo");
    EXPECT_EQ(nome->text(), "codigo");
}

TYPED_TEST(BindingTest, RefreshingControlsNeverStartsAnEdit)
{
    TDataSet &ds = *this->ds;
    TDataSource &src = this->source;
    auto *check = this->template Make<QCheckBox>();
    auto *date = this->template Make<QDateEdit>();
    auto *spin = this->template Make<QSpinBox>();
    auto *money = this->template Make<QDoubleSpinBox>();
    auto *combo = this->template Make<QComboBox>();
    auto *memo = this->template Make<QPlainTextEdit>();
    auto *line = this->template Make<QLineEdit>();
    // The ranges are set before binding because a spin box clamps what it is given. With Qt's
    // default upper limits of 99 and 99.99 the amount 1234.5678 couldn't be shown.
    spin->setRange(-1000, 1000);
    money->setRange(-1e6, 1e6);
    combo->addItems({"um", "sete"});
    BindCheckBox(check, &src, "ACTIVO");
    BindDateEdit(date, &src, "DATA");
    BindSpinBox(spin, &src, "GRUPO");
    BindDoubleSpinBox(money, &src, "VALOR");
    // The list gives the field value of each item by position, so the stored 7 selects index 1.
    // GRUPO is bound to the spin box as well, and DATA to two controls: several bindings may share
    // a field.
    BindComboBox(combo, &src, "GRUPO", {1, 7});
    BindPlainTextEdit(memo, &src, "NOTAS");
    BindLineEdit(line, &src, "DATA");
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(date->date(), QDate(2024, 2, 29));
    EXPECT_EQ(date->text(), "2024/02/29"); // the program's date format, whatever the desktop's language
    EXPECT_EQ(spin->value(), 7);
    // Unlike the line edit, the spin box shows no thousands point.
    EXPECT_EQ(money->text(), "1234,57");
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(line->text(), "2024/02/29");

    ds.Next();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(date->text(), " "); // a null date looks empty
    // A spin box can't be empty, so a null number appears as 0; the combo box can, and shows no
    // item. Neither display may be written back.
    EXPECT_EQ(spin->value(), 0);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(line->text(), "");
    // Reloading, moving, closing and opening each refill the controls. If one of them took that
    // for user input, the state or the stored values checked below would give it away.
    ds.Refresh();
    ds.First();
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(ds.FieldByName("DATA")->AsDate().isValid());
    EXPECT_EQ(ds.FieldByName("GRUPO")->AsInteger(), 7);
}

TYPED_TEST(BindingTest, ControlsWriteWhatTheUserChose)
{
    TDataSet &ds = *this->ds;
    TDataSource &src = this->source;
    auto *check = this->template Make<QCheckBox>();
    auto *date = this->template Make<QDateEdit>();
    auto *spin = this->template Make<QSpinBox>();
    auto *money = this->template Make<QDoubleSpinBox>();
    auto *taxa = this->template Make<QDoubleSpinBox>();
    auto *memo = this->template Make<QPlainTextEdit>();
    spin->setRange(-1000, 1000);
    money->setRange(-1e6, 1e6);
    // A double spin box rounds to its decimals, two by default, so 0.125 would not survive without
    // a third.
    taxa->setDecimals(3);
    BindCheckBox(check, &src, "ACTIVO");
    BindDateEdit(date, &src, "DATA");
    BindSpinBox(spin, &src, "GRUPO");
    BindDoubleSpinBox(money, &src, "VALOR");
    BindDoubleSpinBox(taxa, &src, "TAXA");
    BindPlainTextEdit(memo, &src, "NOTAS");

    check->click();
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_FALSE(ds.FieldByName("ACTIVO")->AsBoolean());
    // The control's minimum date stands for null: choosing it clears the field, and the control
    // then shows a single space.
    date->setDate(date->minimumDate()); // the blank entry
    EXPECT_TRUE(ds.FieldByName("DATA")->IsNull());
    spin->stepBy(3);
    // The step starts from the record's own value: 7 + 3 = 10.
    EXPECT_EQ(ds.FieldByName("GRUPO")->AsInteger(), 10);
    money->setValue(12.5);
    EXPECT_EQ(ds.FieldByName("VALOR")->AsCurrency(), Currency::fromString("12.5"));
    EXPECT_EQ(money->text(), "12,50");
    taxa->setValue(0.125);
    memo->setFocus();
    Type(memo, "linha");
    EXPECT_EQ(ds.FieldByName("NOTAS")->AsString(), "linha");
    ds.Post();
    ds.Refresh();
    // Leaving the record and coming back refills all the controls, so what they show below comes
    // from the stored record and not from the user's input.
    ds.Next();
    ds.First();
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(date->text(), " ");
    EXPECT_TRUE(ds.FieldByName("DATA")->IsNull());
    EXPECT_EQ(spin->value(), 10);
    EXPECT_EQ(ds.FieldByName("VALOR")->AsCurrency(), Currency::fromString("12.5"));
    EXPECT_DOUBLE_EQ(ds.FieldByName("TAXA")->AsFloat(), 0.125);
    EXPECT_EQ(memo->toPlainText(), "linha");

    // And back from null to a date, through a posted record.
    date->setDate(QDate(2023, 12, 31));
    ds.Post();
    ds.Refresh();
    EXPECT_EQ(ds.FieldByName("DATA")->AsDate(), QDate(2023, 12, 31));
    EXPECT_EQ(date->date(), QDate(2023, 12, 31));
}

TYPED_TEST(BindingTest, ComboBoxesWithAndWithoutValues)
{
    TDataSet &ds = *this->ds;
    auto *grupo = this->template Make<QComboBox>();
    grupo->addItems({"um", "sete", "nove"});
    // With a list of values the field gets the value at the item's position: index 2 writes 9.
    // Without one, as for NOME below, the item's text is itself the value.
    BindComboBox(grupo, &this->source, "GRUPO", {1, 7, 9});
    auto *nome = this->template Make<QComboBox>();
    nome->setEditable(true);
    nome->addItems({"ana", "carla"});
    BindComboBox(nome, &this->source, "NOME");
    EXPECT_EQ(grupo->currentIndex(), 1);
    EXPECT_EQ(nome->currentText(), "ana");

    Choose(grupo, 2);
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds.FieldByName("GRUPO")->AsInteger(), 9);
    Choose(nome, 1);
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "carla");
    nome->lineEdit()->selectAll();
    Type(nome->lineEdit(), "dora");
    // Text typed into an editable combo box is written like a chosen item, even if no item has it.
    EXPECT_EQ(ds.FieldByName("NOME")->AsString(), "dora");
    ds.Post();
    ds.Next();
    // The group of bruno is null and matches none of the values, so nothing is selected.
    EXPECT_EQ(grupo->currentIndex(), -1);
    EXPECT_EQ(nome->currentText(), "bruno"); // a text no item has still shows
    ds.First();
    EXPECT_EQ(grupo->currentIndex(), 2);
    EXPECT_EQ(nome->currentText(), "dora");
}

TYPED_TEST(BindingTest, TypingIntoAnEmptyDataSetInserts)
{
    TDataSet &ds = *this->ds;
    // Each store is emptied in its own way: the SQL table by a filter no record meets, the memory
    // table by a call only TKTMemTable has, which is why the branch is chosen at compile time. The
    // name typed below is the filter's own value, so that the new record passes the filter and is
    // counted.
    if constexpr (std::is_same_v<TypeParam, SqlBoundStore>)
        ds.SetFilter("NOME = ?", {"ninguem"});
    else
        static_cast<TKTMemTable &>(ds).EmptyTable();
    ASSERT_TRUE(ds.IsEmpty());
    auto *nome = this->template Make<QLineEdit>();
    BindLineEdit(nome, &this->source, "NOME");
    // An empty dataset that can be changed leaves the control enabled, since the first key is what
    // starts the new record.
    EXPECT_TRUE(nome->isEnabled());
    Type(nome, "ninguem");
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(nome->text(), "ninguem");
}

// --- line edits over numbers and texts -----------------------------------------------------------

class LineEditTest : public ::testing::Test
{
protected:
    MemBoundStore store;
    std::unique_ptr<TDataSet> ds = store.Make();
    TDataSource source{ds.get()};
    QWidget form;
    // The form owns this edit. It is declared after the source and the dataset, so the edit is
    // destroyed while both still exist.
    QLineEdit *edit = new QLineEdit(&form);

    void SetUp() override
    {
        ds->Open();
        AddRecord(*ds, "ana", "1234.5678", QDate(2024, 2, 29), true, 7);
    }
};

TEST_F(LineEditTest, MoneyKeepsTwoDecimalsAndZeroShows)
{
    BindLineEdit(edit, &source, "VALOR");
    const struct
    {
        QVariant value;
        const char *shown;
    } cases[] = {
        {QVariant::fromValue(Currency::fromString("1234.5678")), "1.234,57"},
        {QVariant::fromValue(Currency::fromString("-0.5")), "-0,50"},
        {QVariant::fromValue(Currency()), "0,00"},
        {QVariant(), ""},
    };
    // The values are set by code, so the control formats each at once: -0.5 is filled up to -0,50,
    // and null stays empty, unlike zero.
    for (const auto &c : cases) {
        ds->Edit();
        ds->FieldByName("VALOR")->SetValue(c.value);
        EXPECT_EQ(edit->text(), c.shown);
    }
    // Brings the stored 1234.5678 back, so the typing below starts from a clean record.
    ds->Cancel();

    Retype(edit, "1.234,5");
    // The point is read as a thousands mark and the comma as the decimal mark, so 1.234,5 is
    // 1234.5 and not 1.2345.
    EXPECT_EQ(ds->FieldByName("VALOR")->AsCurrency(), Currency::fromString("1234.5"));
    EXPECT_EQ(edit->text(), "1.234,5"); // not formatted under the user's hands
    PressKey(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "1.234,50");

    // Half a number leaves the field alone; letters are refused; an empty text is null.
    Retype(edit, "-");
    // A lone minus is the start of a number but not yet one, so the field keeps the last value
    // that could be read.
    EXPECT_EQ(ds->FieldByName("VALOR")->AsCurrency(), Currency::fromString("1234.5"));
    Type(edit, "x");
    EXPECT_EQ(edit->text(), "-");
    PressKey(edit, Qt::Key_Return);
    // Return shows the field's value again, formatted; the unfinished minus is dropped.
    EXPECT_EQ(edit->text(), "1.234,50");
    Retype(edit, "");
    EXPECT_TRUE(ds->FieldByName("VALOR")->IsNull());
    Type(edit, "0");
    ds->Post();
    // Post formats the text just as Return does.
    EXPECT_EQ(edit->text(), "0,00");
}

TEST_F(LineEditTest, NumbersDatesAndTextLimits)
{
    BindLineEdit(edit, &source, "GRUPO");
    Retype(edit, "-42");
    EXPECT_EQ(edit->text(), "-42");
    // Each key is taken in turn: the minus alone changes nothing, then -4 and at last -42 reach
    // the field.
    EXPECT_EQ(ds->FieldByName("GRUPO")->AsInteger(), -42);
    Retype(edit, "1,5"); // whole numbers take no decimal point
    EXPECT_EQ(edit->text(), "15");
    EXPECT_EQ(ds->FieldByName("GRUPO")->AsInteger(), 15);

    // Binding the same edit again replaces its former binding, so from here on the keys go to TAXA
    // and no longer to GRUPO.
    BindLineEdit(edit, &source, "TAXA");
    Retype(edit, "0,125");
    EXPECT_DOUBLE_EQ(ds->FieldByName("TAXA")->AsFloat(), 0.125);
    PressKey(edit, Qt::Key_Return);
    // TAXA keeps its three decimals after Return; the two fixed decimals apply to the money field.
    EXPECT_EQ(edit->text(), "0,125");

    BindLineEdit(edit, &source, "DATA");
    Retype(edit, "2025/01/31");
    EXPECT_EQ(ds->FieldByName("DATA")->AsDate(), QDate(2025, 1, 31));
    // The text is well formed but names no real day, so the field keeps the last valid date, 31
    // January.
    Retype(edit, "2025/02/30"); // no such day
    EXPECT_EQ(ds->FieldByName("DATA")->AsDate(), QDate(2025, 1, 31));

    BindLineEdit(edit, &source, "NOME");
    // The limit comes from the field's size: of the thirteen letters typed below, ten get in.
    EXPECT_EQ(edit->maxLength(), 10);
    Retype(edit, "abcdefghijklm");
    EXPECT_EQ(ds->FieldByName("NOME")->AsString(), "abcdefghij");
    // A control that left a sized text gives up the limit.
    BindLineEdit(edit, &source, "NOTAS");
    // This is the length a QLineEdit allows by default.
    EXPECT_EQ(edit->maxLength(), 32767);
    EXPECT_EQ(FieldBindingOf(edit)->FieldName(), "NOTAS"); // one binding per control
    // The edit has been bound five times by now; each new binding must have removed the one
    // before, or old ones would go on writing to their fields.
    EXPECT_EQ(edit->findChildren<TFieldBinding *>().size(), 1);
}

// --- when controls cannot edit ---------------------------------------------------------------------

TEST(BindingReadOnly, QueriesBindingsAutoEditAndCalculatedFields)
{
    SqlBoundStore store;
    auto table = store.Make();
    table->Open();
    AddRecord(*table, "ana", "1", QDate(2024, 1, 1), true, 1);
    TSqlQuery query(*store.db);
    query.SetSQL("SELECT NOME, ACTIVO FROM T");
    // Set before Open, so that the query's ACTIVO is taken as a boolean like the table's own.
    query.SetFieldType("ACTIVO", TFieldType::ftBoolean);
    query.Open();
    TDataSource source(&query);
    QWidget form;
    auto *nome = new QLineEdit(&form);
    auto *activo = new QCheckBox(&form);
    BindLineEdit(nome, &source, "NOME");
    BindCheckBox(activo, &source, "ACTIVO");
    EXPECT_TRUE(nome->isEnabled());
    // Read-only rather than disabled: the text can still be selected and copied.
    EXPECT_TRUE(nome->isReadOnly());
    EXPECT_FALSE(FieldBindingOf(nome)->CanEdit());
    // A check box has no read-only mode, so the click does toggle it, and the binding has to put
    // the mark back from the field.
    activo->click();
    EXPECT_TRUE(activo->isChecked()); // the click is undone
    EXPECT_EQ(query.State(), TDataSetState::dsBrowse);

    // A binding set read-only over a table that can be changed.
    TDataSource tableSource(table.get());
    BindLineEdit(nome, &tableSource, "NOME");
    BindCheckBox(activo, &tableSource, "ACTIVO");
    EXPECT_FALSE(nome->isReadOnly());
    // Applies to this one binding; the line edit on the same source stays editable, as the steps
    // below use it.
    FieldBindingOf(activo)->SetReadOnly(true);
    activo->click();
    EXPECT_TRUE(activo->isChecked());
    EXPECT_EQ(table->State(), TDataSetState::dsBrowse);

    // Without AutoEdit controls edit only what the program put into edit state.
    tableSource.SetAutoEdit(false);
    // With AutoEdit off the control follows the dataset's state: read-only while browsing, open to
    // typing after Edit(), read-only again after Post.
    EXPECT_TRUE(nome->isReadOnly());
    table->Edit();
    EXPECT_FALSE(nome->isReadOnly());
    Retype(nome, "bia");
    EXPECT_EQ(table->FieldByName("NOME")->AsString(), "bia");
    table->Post();
    EXPECT_TRUE(nome->isReadOnly());

    // The auto-numbered key is never typed over.
    BindLineEdit(nome, &tableSource, "ID");
    EXPECT_TRUE(nome->isReadOnly());
}

TEST(BindingReadOnly, CalculatedFieldsFollowTheirSources)
{
    MemBoundStore store;
    auto ds = store.Make();
    TFieldDef calc;
    calc.name = "DOBRO";
    calc.type = TFieldType::ftCurrency;
    calc.kind = TFieldKind::Calculated;
    // The field is added before Open, and its value comes from OnCalcFields, which reads VALOR and
    // writes twice that amount.
    ds->AddField(calc);
    ds->OnCalcFields = [](TDataSet &d) { d.FieldByName("DOBRO")->SetAsCurrency(d.FieldByName("VALOR")->AsCurrency() * 2); };
    ds->Open();
    AddRecord(*ds, "ana", "1", QDate(), false, 1);
    TDataSource source(ds.get());
    QWidget form;
    auto *valor = new QLineEdit(&form);
    auto *dobro = new QLineEdit(&form);
    BindLineEdit(valor, &source, "VALOR");
    BindLineEdit(dobro, &source, "DOBRO");
    EXPECT_EQ(dobro->text(), "2,00");
    EXPECT_TRUE(dobro->isReadOnly());
    Retype(valor, "5");
    // Recalculated while the record is still being edited, without a Post: typing 5 into VALOR
    // gives 10,00 here.
    EXPECT_EQ(dobro->text(), "10,00");
}

// --- sources without an open dataset -----------------------------------------------------------------

TEST(BindingSources, InactiveDisabledSwappedAndDestroyedDataSets)
{
    MemBoundStore store;
    auto first = store.Make();
    auto second = store.Make();
    TDataSource source(first.get());
    QWidget form;
    auto *nome = new QLineEdit(&form);
    auto *activo = new QCheckBox(&form);
    BindLineEdit(nome, &source, "NOME");
    BindCheckBox(activo, &source, "ACTIVO");
    // Binding to a closed dataset is allowed. The control waits disabled and comes to life when
    // the dataset opens, with no second call to bind.
    EXPECT_FALSE(nome->isEnabled()); // closed
    EXPECT_FALSE(activo->isEnabled());

    first->Open();
    AddRecord(*first, "ana", "1", QDate(), true, 1);
    EXPECT_TRUE(nome->isEnabled());
    EXPECT_EQ(nome->text(), "ana");
    EXPECT_TRUE(activo->isChecked());

    source.SetEnabled(false);
    EXPECT_FALSE(nome->isEnabled());
    EXPECT_EQ(nome->text(), "");
    // The source reports itself inactive while its dataset stays open: the state seen by controls
    // is the source's, not the dataset's.
    EXPECT_EQ(source.State(), TDataSetState::dsInactive);
    first->Edit(); // a disabled source passes nothing on
    first->FieldByName("NOME")->SetAsString("x");
    EXPECT_EQ(nome->text(), "");
    first->Cancel();
    source.SetEnabled(true);
    // Enabling reads the record afresh. The x written meanwhile was cancelled before, so ana is
    // right.
    EXPECT_EQ(nome->text(), "ana");

    second->Open();
    AddRecord(*second, "bruno", "2", QDate(), false, 2);
    source.SetDataSet(second.get());
    // The controls follow the new dataset at once, without being bound again.
    EXPECT_EQ(nome->text(), "bruno");
    EXPECT_FALSE(activo->isChecked());
    first->Edit(); // the old dataset is no longer watched
    first->FieldByName("NOME")->SetAsString("y");
    EXPECT_EQ(nome->text(), "bruno");
    first->Cancel();

    // A field the dataset lacks: nothing to show or edit.
    BindLineEdit(nome, &source, "NADA");
    EXPECT_FALSE(nome->isEnabled());
    // The new name is given to the existing binding, which looks the field up again and enables
    // the control.
    FieldBindingOf(nome)->SetFieldName("NOME");
    EXPECT_TRUE(nome->isEnabled());

    // The dataset goes before its source. The source has to drop its pointer and have the controls
    // emptied, or the key typed below would reach a destroyed object.
    second.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(nome->isEnabled());
    EXPECT_EQ(nome->text(), "");
    Type(nome, "z"); // nothing to write into, and nothing breaks
}

TEST(BindingSources, DeletingTheBindingUnbinds)
{
    MemBoundStore store;
    auto ds = store.Make();
    ds->Open();
    AddRecord(*ds, "ana", "1", QDate(), true, 1);
    TDataSource source(ds.get());
    QWidget form;
    auto *nome = new QLineEdit(&form);
    // Deleting the binding frees the control without deleting it; what is typed afterwards stays
    // in the control and the record keeps ana.
    delete BindLineEdit(nome, &source, "NOME");
    Retype(nome, "livre");
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds->FieldByName("NOME")->AsString(), "ana");
    ds->Next();
    EXPECT_EQ(nome->text(), "livre");
    // And the control dying takes its binding along.
    BindLineEdit(nome, &source, "NOME");
    delete nome;
    // No expectation follows: the changes and the Post would notify the deleted edit if its
    // binding were still listening, so running through to the end is the test.
    ds->Edit();
    ds->FieldByName("NOME")->SetAsString("sem controlo");
    ds->Post();
}

TEST(BindingSources, RefusedEditsGoToTheErrorHandler)
{
    // Declared first and so destroyed last: errors raised while the other objects go would still
    // be caught.
    ErrorCatcher catcher;
    MemBoundStore store;
    auto ds = store.Make();
    ds->Open();
    AddRecord(*ds, "ana", "1", QDate(), true, 1);
    TDataSource source(ds.get());
    QWidget form;
    auto *nome = new QLineEdit(&form);
    auto *activo = new QCheckBox(&form);
    BindLineEdit(nome, &source, "NOME");
    BindCheckBox(activo, &source, "ACTIVO");
    // Thrown before the edit begins, so the dataset stays in browse state. The binding has to
    // catch it, report it and put ana back into the control, which already took the key.
    ds->BeforeEdit = [](TDataSet &) { throw EDatabaseError("Registo bloqueado"); };
    Type(nome, "x");
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(nome->text(), "ana");
    ASSERT_EQ(catcher.errors.size(), 1);
    EXPECT_EQ(catcher.errors.at(0), "EDatabaseError: Registo bloqueado");

    // EAbort refuses without a word.
    ds->BeforeEdit = [](TDataSet &) { throw EAbort("silencio"); };
    activo->click();
    EXPECT_TRUE(activo->isChecked());
    // Still the one error from before: the click was undone but nothing was reported.
    EXPECT_EQ(catcher.errors.size(), 1);
}

} // namespace
