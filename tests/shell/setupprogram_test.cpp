// The program's setup pages: what they show of the company settings, what they write back, and
// how the main window reaches them.
#include "artifacts.h"
#include "commatext.h"
#include "mainformfixture.h"
#include "integqor.h"
#include "setuplogic.h"
#include "setupprogramform.h"
#include "sqltable.h"
#include "tdfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace tolmar::test {
namespace {

// --- the values between a setting and its control ------------------------------------------------------

TEST(SetupValues, MemoLinesAndTheirCommaText)
{
    // Each row is checked both ways: memo to stored, then stored back to memo lines.
    struct Case
    {
        const char *memo;
        const char *stored;
    };
    const Case cases[] = {
        {"", ""},
        {"Pagamento a 30 dias", "\"Pagamento a 30 dias\""},
        {"um\ndois", "um,dois"},
        {"um\ndois\n", "um,dois"}, // a closing line break starts no line
        {"IBAN: PT50, 0002\n\"nota\"", "\"IBAN: PT50, 0002\",\"\"\"nota\"\"\""},
        {"a\n\nb", "a,,b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.memo);
        // A line with a space, a comma or a quote is wrapped in quotes and its own quotes are
        // doubled, so the line "nota", quotes included, is stored with three quotes on each side.
        // Plain lines such as um and dois are only joined by a comma.
        const QString stored = MemoLinesToSetting(QString::fromUtf8(c.memo));
        EXPECT_EQ(stored, QString::fromUtf8(c.stored));
        QString back = QString::fromUtf8(c.memo);
        // The closing line break is not stored, so it cannot come back: "um\ndois\n" is stored as
        // um,dois and returns as "um\ndois".
        if (back.endsWith('\n'))
            back.chop(1);
        EXPECT_EQ(SettingToMemoLines(stored).join('\n'), back);
    }
}

// The comparison is on the exact text, not on a number: "0" turns into a dash, while "00" and the
// empty text pass through unchanged.
TEST(SetupValues, OnlyAZeroSeparatorIsShownAsADash)
{
    const std::pair<const char *, const char *> cases[] = {{"0", "-"}, {"-", "-"}, {"/", "/"}, {"", ""}, {"00", "00"}};
    for (const auto &[stored, shown] : cases)
        EXPECT_EQ(SeparatorShown(stored), shown) << stored;
}

TEST(SetupValues, TheQorPasswordIsMaskedAndKeptUnlessANewOneIsTyped)
{
    const QString stored = "dbname=/srv/qor/QOR.FDB,username=SYSDBA,password=s3gr3do";
    // Only the password value is replaced; the database and user parts stay readable so that they
    // can be edited in place.
    const QString shown = MaskedConnectionText(stored);
    EXPECT_EQ(shown, "dbname=/srv/qor/QOR.FDB,username=SYSDBA,password=********");
    EXPECT_FALSE(shown.contains("s3gr3do"));

    // typed is the text in the edit when it is saved, and kept is what has to end up in the
    // settings.
    struct Case
    {
        const char *what;
        QString typed;
        QString kept;
    };
    const Case cases[] = {
        {"unchanged", shown, stored},
        {"another database, same password", "dbname=/srv/qor/OUTRA.FDB,username=SYSDBA,password=********",
         "dbname=/srv/qor/OUTRA.FDB,username=SYSDBA,password=s3gr3do"},
        {"a new password", "dbname=/srv/qor/QOR.FDB,username=SYSDBA,password=novo",
         "dbname=/srv/qor/QOR.FDB,username=SYSDBA,password=novo"},
        {"the password removed", "dbname=/srv/qor/QOR.FDB,username=SYSDBA", "dbname=/srv/qor/QOR.FDB,username=SYSDBA"},
        {"emptied", "", ""},
    };
    // The mask in the typed text means "as before" and is swapped for the stored password, even
    // when another part of the text changed. A password typed anew, a removed token or an emptied
    // field is taken literally.
    for (const Case &c : cases)
        EXPECT_EQ(ConnectionTextToStore(c.typed, stored), c.kept) << c.what;

    // Nothing to hide: the text is shown as stored, token included.
    EXPECT_EQ(MaskedConnectionText("dbname=x.fdb,username=SYSDBA"), "dbname=x.fdb,username=SYSDBA");
    // An empty setting stays empty; no password token is made up for it.
    EXPECT_EQ(MaskedConnectionText(""), "");
    // The token is found whatever its case and keeps the case it had. The mask is again eight
    // stars, though this value is longer than the one above, so it does not tell the length.
    EXPECT_EQ(MaskedConnectionText("dbname=x,PASSWORD=HPMAORNNUGGSIR"), "dbname=x,PASSWORD=********");
}

// --- the window over a company -----------------------------------------------------------------------

class SetupProgramTest : public TDTest
{
protected:
    // The base class goes first, since it prepares the company the tests work on. The current
    // prompter is then copied and only its input box replaced, which leaves its other boxes as
    // they were.
    void SetUp() override
    {
        TDTest::SetUp();
        RecordApplicationErrors();
        Prompter p = CurrentPrompter();
        p.input = [this](const QString &caption, const QString &prompt, QString &value) {
            inputs << caption + "|" + prompt;
            // A null string means the user cancelled, while an empty but non-null one is a box
            // accepted blank. That is why isNull() is asked here and not isEmpty().
            if (typed.isNull())
                return false;
            value = typed;
            return true;
        };
        SetPrompter(p);
    }
    void TearDown() override
    {
        // Openers registered by a test capture its local variables by reference, so they must be
        // gone before another test can call them.
        Openers().Clear();
        TDTest::TearDown();
    }

    // Builds the form without showing it. Its controls are already filled on return, so a test has
    // to write the settings it wants shown before calling this.
    std::unique_ptr<TSetupProgramForm> MakeForm()
    {
        auto form = std::make_unique<TSetupProgramForm>(*td);
        // Replaces the font dialog, which would otherwise wait for a user: chosenFont is handed
        // over, and true tells the panel that the choice was accepted.
        form->chooseFont = [this](QFont &font, QWidget *) {
            if (chosenFont.family().isEmpty())
                return false;
            font = chosenFont;
            return true;
        };
        return form;
    }

    // Finds the control that edits a setting, by the key of that setting. A missing control or one
    // of another type is reported with its key; the check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    template <typename T> T *Control(TSetupProgramForm &form, const QString &key)
    {
        auto *control = qobject_cast<T *>(form.ControlFor(key));
        EXPECT_NE(control, nullptr) << key;
        return control;
    }

    // The name is appended directly, which relies on Folder() ending in a separator.
    QString ConfigFile() const { return company->Folder() + "config.def"; }

    // One "caption|prompt" entry for each input box, recorded before the answer is looked at, so
    // cancelled boxes are listed too.
    QStringList inputs;
    QString typed; // what the input box answers; null: cancelled
    QFont chosenFont;
};

// Each row makes a round trip: write the setting, open a new form, read the control, save without
// touching it and read the setting again.
TEST_F(SetupProgramTest, EveryKindOfControlShowsItsSettingAndWritesItBack)
{
    using Shown = std::function<QString(TSetupProgramForm &)>;
    // written is kept apart from stored because a round trip may change the text: a missing check
    // box setting is written as "F", and a separator "0" as "-".
    struct Case
    {
        const char *key;
        const char *stored; // null: the key is missing
        Shown shown;
        const char *expectedShown;
        const char *written;
    };
    // Builds the reader for a check box row. The key is captured by value, because the reader runs
    // later, in the loop, when this call has long returned.
    auto checked = [this](const char *key) -> Shown {
        return [this, key](TSetupProgramForm &f) {
            return QString(Control<QCheckBox>(f, key)->isChecked() ? "checked" : "unchecked");
        };
    };
    auto text = [this](const char *key) -> Shown {
        return [this, key](TSetupProgramForm &f) { return Control<QLineEdit>(f, key)->text(); };
    };
    const Case cases[] = {
        // First, while no window has read it yet.
        {"fac\\totalmed", nullptr, checked("fac\\totalmed"), "unchecked", "F"},
        {"fac\\originais", "T", checked("fac\\originais"), "checked", "T"},
        {"fac\\linhas", "F", checked("fac\\linhas"), "unchecked", "F"},
        {"fac\\grayscale", "T", checked("fac\\grayscale"), "checked", "T"}, // disabled, still carried
        {"fac\\precunit_decimals", "3", text("fac\\precunit_decimals"), "3", "3"},
        {"fac\\iva", "23", text("fac\\iva"), "23", "23"}, // hidden, still carried
        // "0" is "no suffix": it stays "0"...
        {"fac\\sufix\\nac", "0", text("fac\\sufix\\nac"), "0", "0"},
        {"fac\\sufix\\exp", "EX", text("fac\\sufix\\exp"), "EX", "EX"},
        // ...while a "0" separator is shown and written back as "-".
        {"pro\\codigos\\separador", "0", text("pro\\codigos\\separador"), "-", "-"},
        {"integ\\xneturl", "http://xnet.example/api", text("integ\\xneturl"), "http://xnet.example/api",
         "http://xnet.example/api"},
        {"fac\\obsnac", "\"Pagamento a 30 dias\",\"IBAN PT50\"",
         [this](TSetupProgramForm &f) { return Control<QPlainTextEdit>(f, "fac\\obsnac")->toPlainText(); },
         "Pagamento a 30 dias\nIBAN PT50", "\"Pagamento a 30 dias\",\"IBAN PT50\""},
        {"integ\\type", "3",
         [](TSetupProgramForm &f) {
             // Reads both the group's index and the state of the fourth button, so the row fails
             // if the two disagree.
             return QString::number(f.IntegrationType()->ItemIndex()) +
                    (f.IntegrationType()->Item(3)->isChecked() ? " XNET" : "");
         },
         "3 XNET", "3"},
        // The grouping has no items to choose from: what was read is what is written.
        {"fac\\agrupar", "2",
         [this](TSetupProgramForm &f) { return QString::number(Control<SetupRadioGroup>(f, "fac\\agrupar")->ItemIndex()); },
         "2", "2"},
        {"fac\\fonte", "\"Courier New\",11,255,\"Y\",\"N\"",
         [this](TSetupProgramForm &f) {
             // The colour comes from the panel, as a QFont carries none. The stored parts are
             // family, size, colour, bold and italic, so "Y","N" reads as bold upright.
             const auto *panel = Control<SetupFontPanel>(f, "fac\\fonte");
             return QString("%1 %2 %3 %4 %5")
                 .arg(panel->font().family())
                 .arg(panel->font().pointSize())
                 .arg(panel->Colour())
                 .arg(panel->font().bold() ? "bold" : "regular")
                 .arg(panel->font().italic() ? "italic" : "upright");
         },
         "Courier New 11 255 bold upright", "\"Courier New\",11,255,\"Y\",\"N\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        if (c.stored)
            Config().WriteString(c.key, c.stored);
        else
            ASSERT_EQ(Config().IndexOfName(c.key), -1);
        // A new form for each row, made after the setting is written, since the controls are
        // filled while it is built.
        auto form = MakeForm();
        EXPECT_EQ(c.shown(*form), c.expectedShown);
        form->SaveControls();
        EXPECT_EQ(Config().ReadString(c.key), c.written);
    }
}

TEST_F(SetupProgramTest, WhatTheUserChangesReachesTheSettings)
{
    auto form = MakeForm();
    Control<QCheckBox>(*form, "fac\\resetnumano")->setChecked(true);
    // The apostrophe has to arrive unchanged, neither doubled nor cut.
    Control<QLineEdit>(*form, "integ\\fimserie")->setText("FII'01");
    // The comma inside the first line must not split it: it is stored as "Export, isento", in
    // quotes, followed by the second line as its own part.
    Control<QPlainTextEdit>(*form, "fac\\obsexp")->setPlainText("Export, isento\nArtigo 14");
    // A click rather than setChecked(), so that whatever the form ties to a click runs as it does
    // for a user.
    form->IntegrationType()->Item(2)->click();
    form->SaveControls();
    EXPECT_EQ(Config().ReadString("fac\\resetnumano"), "T");
    EXPECT_EQ(Config().ReadString("integ\\fimserie"), "FII'01");
    EXPECT_EQ(Config().ReadString("fac\\obsexp"), "\"Export, isento\",\"Artigo 14\"");
    EXPECT_EQ(Config().ReadString("integ\\type"), "2");
}

TEST_F(SetupProgramTest, AChosenFontIsStoredAsFivePartsAndShownNextTime)
{
    chosenFont = QFont("DejaVu Serif", 12);
    chosenFont.setItalic(true);
    {
        // The block destroys this form before the second one is built, so the font seen later can
        // only have come from the settings.
        auto form = MakeForm();
        form->show();
        // The font panel has to be on the current page to be on screen when it is clicked.
        form->Pages()->setCurrentIndex(2);
        auto *panel = Control<SetupFontPanel>(*form, "fac\\fonte");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QTest::mouseClick(panel, Qt::LeftButton);
        form->OkButton()->click();
    }
    const QString stored = Config().ReadString("fac\\fonte");
    // Family, size, colour, bold and italic, in that order: 12 points, colour 0 because none was
    // picked, not bold, italic.
    EXPECT_EQ(stored, "\"DejaVu Serif\",12,0,\"N\",\"Y\"");
    // The space in the family name does not add a part, because the name is quoted.
    EXPECT_EQ(FromCommaText(stored).size(), 5);

    auto again = MakeForm();
    const QFont shown = Control<SetupFontPanel>(*again, "fac\\fonte")->font();
    EXPECT_EQ(shown.family(), "DejaVu Serif");
    EXPECT_EQ(shown.pointSize(), 12);
    EXPECT_TRUE(shown.italic());
    EXPECT_FALSE(shown.bold());
}

TEST_F(SetupProgramTest, RornCompaniesDoNotSeePricesWithVatIncluded)
{
    {
        auto form = MakeForm();
        // isHidden() tells whether the control itself was hidden. isVisible() would be false here
        // in any case, since the form has not been shown.
        EXPECT_FALSE(Control<QCheckBox>(*form, "fac\\calcpvp")->isHidden());
    }
    // The kind is set before the second form is built, and the first form, made under the former
    // kind, is already gone.
    company->SetKind("RORN");
    // Set to "T" so that a save which skipped or cleared the hidden box would be noticed at the
    // end.
    Config().WriteString("fac\\calcpvp", "T");
    auto form = MakeForm();
    auto *box = Control<QCheckBox>(*form, "fac\\calcpvp");
    EXPECT_TRUE(box->isHidden());
    EXPECT_EQ(box->text(), "Permitir a emissão de facturas c/IVA incluído");
    form->SaveControls();
    EXPECT_EQ(Config().ReadString("fac\\calcpvp"), "T"); // hidden, not cleared
}

TEST_F(SetupProgramTest, TheIntegrationGroupsFollowTheType)
{
    // Each pair says whether the Qor group and then the XNet group is to be seen. Only types 2 and
    // 3 have a group; a missing setting behaves like "0".
    const std::pair<const char *, std::pair<bool, bool>> cases[] = {
        {nullptr, {false, false}}, {"0", {false, false}}, {"1", {false, false}}, {"2", {true, false}}, {"3", {false, true}}};
    for (const auto &[stored, groups] : cases) {
        SCOPED_TRACE(stored ? stored : "missing");
        // The row with no setting has to come first: the configuration is shared by the whole
        // loop, and a key written by one row is still there for the next.
        if (stored)
            Config().WriteString("integ\\type", stored);
        auto form = MakeForm();
        EXPECT_EQ(!form->QorGroup()->isHidden(), groups.first);
        EXPECT_EQ(!form->XNetGroup()->isHidden(), groups.second);
    }

    // And on every click of the type.
    auto form = MakeForm();
    // The clicks go from one group to the other, to none and back, so a group that was hidden must
    // also be able to return.
    const std::pair<int, std::pair<bool, bool>> clicks[] = {{2, {true, false}}, {3, {false, true}}, {0, {false, false}}, {2, {true, false}}};
    for (const auto &[item, groups] : clicks) {
        form->IntegrationType()->Item(item)->click();
        EXPECT_EQ(!form->QorGroup()->isHidden(), groups.first) << item;
        EXPECT_EQ(!form->XNetGroup()->isHidden(), groups.second) << item;
    }
}

TEST_F(SetupProgramTest, OkSavesTheSettingsFileAndCancelDoesNot)
{
    // The file as it is now; null when there is none yet.
    auto fileText = [this] {
        // Reads the file from disk instead of asking Config(), because the settings in memory may
        // change without being saved.
        QFile f(ConfigFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString before = fileText();
    {
        auto form = MakeForm();
        // The same edit is made under Cancel and under OK, so the button is the only difference
        // between the two halves.
        Control<QLineEdit>(*form, "fac\\sufix\\com")->setText("UE");
        form->CancelButton()->click();
        EXPECT_EQ(form->result(), QDialog::Rejected);
    }
    EXPECT_EQ(fileText(), before);
    {
        auto form = MakeForm();
        Control<QLineEdit>(*form, "fac\\sufix\\com")->setText("UE");
        form->OkButton()->click();
        EXPECT_EQ(form->result(), QDialog::Accepted);
    }
    // Settings are saved as key=value lines ending in a carriage return and a line feed.
    EXPECT_TRUE(fileText().contains("fac\\sufix\\com=UE\r\n"));
    EXPECT_TRUE(handled.isEmpty()) << handled.join('|');
}

TEST_F(SetupProgramTest, TheQorPasswordIsNeverShownAndStaysUnlessRetyped)
{
    const QString stored = "dbname=/srv/qor/QOR.FDB,username=SYSDBA,password=s3gr3do";
    Config().WriteString("integ\\qordb", stored);
    Config().WriteString("integ\\type", "2");
    {
        auto form = MakeForm();
        auto *edit = Control<QLineEdit>(*form, "integ\\qordb");
        EXPECT_EQ(edit->text(), "dbname=/srv/qor/QOR.FDB,username=SYSDBA,password=********");
        // Nothing was typed, so the edit still holds the mask. Saving must put the stored password
        // back in its place and not write the stars.
        form->OkButton()->click();
    }
    // An older plain password is kept, now as the user's secret: not in the clear in the file.
    EXPECT_FALSE(Config().ReadString("integ\\qordb").contains("s3gr3do"));
    // Taking the protection off must give back the full text, password included; checking only
    // that it is absent would also pass if it had been lost.
    EXPECT_EQ(UnprotectQorConnectionText(Config().ReadString("integ\\qordb")), stored);
    {
        // This time the setting is in its protected form, and the edit must look just as it did
        // for the plain one.
        auto form = MakeForm();
        EXPECT_EQ(Control<QLineEdit>(*form, "integ\\qordb")->text(),
                  "dbname=/srv/qor/QOR.FDB,username=SYSDBA,password=********");
        Control<QLineEdit>(*form, "integ\\qordb")->setText("dbname=/srv/qor/QOR.FDB,username=SYSDBA,password=novo");
        form->OkButton()->click();
    }
    // A new password is protected on its first save as well.
    EXPECT_FALSE(Config().ReadString("integ\\qordb").contains("novo"));
    EXPECT_EQ(UnprotectQorConnectionText(Config().ReadString("integ\\qordb")),
              "dbname=/srv/qor/QOR.FDB,username=SYSDBA,password=novo");
}

// --- "Testar" ------------------------------------------------------------------------------------------

TEST_F(SetupProgramTest, TestingUsesThePageValuesAndShowsTheAnswer)
{
    // Type 2 is the one whose page shows the Qor group.
    Config().WriteString("integ\\type", "2");
    Config().WriteString("integ\\qordb", "dbname=/srv/qor/QOR.FDB,username=SYSDBA,password=s3gr3do");
    auto form = MakeForm();
    Control<QLineEdit>(*form, "integ\\fimserie")->setText("FII01");
    QStringList seen;
    // Replaces the real connection and notes what it would have been given. It must be set before
    // the button is clicked.
    form->testConnection = [&seen](const TKTConfig &settings) {
        seen << settings.ReadString("integ\\fimserie") << settings.ReadString("integ\\qordb");
        return QString("Ligação OK. Fundo: \"Fundo Um\"");
    };
    form->TestButton()->click();
    // The stored password, not the mask, reaches the connection.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], "FII01");
    EXPECT_EQ(UnprotectQorConnectionText(seen[1]), "dbname=/srv/qor/QOR.FDB,username=SYSDBA,password=s3gr3do");
    // The text returned by the connection test is shown as it is, in a message box.
    EXPECT_EQ(messages, QStringList{"Ligação OK. Fundo: \"Fundo Um\""});

    // The values stay in memory though the window is cancelled; the file is not written.
    form->CancelButton()->click();
    EXPECT_EQ(Config().ReadString("integ\\fimserie"), "FII01");
    QFile file(ConfigFile());
    // The file may not exist at all, which is fine: the check fails only if it can be read and
    // holds the new value.
    EXPECT_FALSE(file.open(QIODevice::ReadOnly) && file.readAll().contains("FII01"));
}

TEST_F(SetupProgramTest, ATestThatFailsShowsItsErrorAndKeepsTheWindowOpen)
{
    Config().WriteString("integ\\type", "2");
    auto form = MakeForm();
    form->show();
    Control<QLineEdit>(*form, "integ\\fimserie")->setText("NAOHA");
    // The return type is spelled out because the body only throws; without it the lambda would
    // return void and not fit the callback.
    form->testConnection = [](const TKTConfig &settings) -> QString {
        throw Exception("A ligação foi estabelecida com sucesso, mas o FII \"" + settings.ReadString("integ\\fimserie") +
                        "\" não foi encontrado");
    };
    form->TestButton()->click();
    // The name typed on the page appears in the error, so the page values had reached the settings
    // before the test ran.
    EXPECT_EQ(handled, QStringList{"A ligação foi estabelecida com sucesso, mas o FII \"NAOHA\" não foi encontrado"});
    // A failure goes through the error handler only; no answer box follows it.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(form->isVisible());
}

// --- "Tipos de Facturas" -------------------------------------------------------------------------------

TEST_F(SetupProgramTest, NewTemplateAsksItsNameAndOpensItInTheEditor)
{
    // The opener notes the name in the current record of FACTempl(), so the test also sees that
    // the table stands on the right template when the editor opens.
    QStringList opened;
    Openers().RegisterOpener("TFacTemplForm",
                             [&] { opened << td->FACTempl().FieldByName("NOME")->AsString().trimmed(); });
    auto form = MakeForm();
    const int before = Db().SelectValue("SELECT COUNT(*) FROM FACTEMPL").toInt();

    // First a cancelled box, then one accepted blank. Neither may add a row or open the editor.
    typed = QString(); // cancelled
    form->NewTemplateButton()->click();
    typed = "";
    form->NewTemplateButton()->click();
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM FACTEMPL").toInt(), before);
    EXPECT_TRUE(opened.isEmpty());

    typed = "Obras";
    form->NewTemplateButton()->click();
    // Three entries: the two refused attempts had asked for a name as well.
    EXPECT_EQ(inputs, QStringList(3, "Novo tipo de factura|Nome"));
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM FACTEMPL WHERE NOME = 'Obras'").toInt(), 1);
    EXPECT_EQ(opened, QStringList{"Obras"});
    EXPECT_TRUE(handled.isEmpty()) << handled.join('|');
}

TEST_F(SetupProgramTest, EditOpensTheTemplateChosenInTheGrid)
{
    Db().Exec("INSERT INTO FACTEMPL (NOME) VALUES ('Alfa')");
    Db().Exec("INSERT INTO FACTEMPL (NOME) VALUES ('Beta')");
    // The rows were inserted straight into the database, so the open table has to read them again
    // before the grid is built on it.
    td->FACTempl().Refresh();
    QStringList opened;
    Openers().RegisterOpener("TFacTemplForm",
                             [&] { opened << td->FACTempl().FieldByName("NOME")->AsString().trimmed(); });
    auto form = MakeForm();
    QTableView *grid = form->TemplateGrid();
    const int rows = grid->model()->rowCount();
    ASSERT_GE(rows, 2);
    // The row is looked up by name, as other templates may be present and their order is not
    // assumed. It stays -1 if Beta is not listed.
    int beta = -1;
    for (int row = 0; row < rows; ++row)
        if (grid->model()->index(row, 0).data().toString().trimmed() == "Beta")
            beta = row;
    ASSERT_GE(beta, 0);
    // Only the grid's current row is moved; the button has to open that template and not the first
    // one.
    grid->setCurrentIndex(grid->model()->index(beta, 0));
    form->EditTemplateButton()->click();
    EXPECT_EQ(opened, QStringList{"Beta"});
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// --- pictures ------------------------------------------------------------------------------------------

TEST_F(SetupProgramTest, PicturesOfEveryPage)
{
    // The settings and the template row give the pages something to show in the pictures.
    Config().WriteString("integ\\type", "2");
    Config().WriteString("integ\\qordb", "dbname=/srv/qor/QOR.FDB,username=SYSDBA,password=s3gr3do");
    Config().WriteString("integ\\fimserie", "FII01");
    Config().WriteString("fac\\obsnac", "\"Pagamento a 30 dias\"");
    Db().Exec("INSERT INTO FACTEMPL (NOME, SERIEFAC) VALUES ('Obras', 'OB')");
    td->FACTempl().Refresh();
    auto form = MakeForm();
    form->Pages()->setTabVisible(0, true); // the hidden page too, for the record
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (int i = 0; i < form->Pages()->count(); ++i) {
        form->Pages()->setCurrentIndex(i);
        // The page's object name goes into the file name, so pages need distinct names or one
        // picture replaces another.
        const QString name = form->Pages()->widget(i)->objectName();
        EXPECT_TRUE(form->grab().save(ArtifactPath("setupprogram-" + name + ".png"))) << name;
    }
    EXPECT_EQ(form->windowTitle(), "Configurações: Geral");
}

// --- the main window's entry ---------------------------------------------------------------------------

TEST_F(MainFormTest, TheSetupEntryOpensTheSetupPagesOnTheOpenCompany)
{
    TMainForm &f = ShownForm();
    RegisterSetupWindows();
    // The entry's state is worked out anew after the windows are registered; a refresh made
    // earlier would not know them.
    f.RefreshAvailability();
    QAction *entry = f.Action("SetupProgram");
    ASSERT_TRUE(entry->isEnabled());
    EXPECT_EQ(TitleOfWindowOpenedBy<TSetupProgramForm>(entry), "Configurações: Geral");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

} // namespace
} // namespace tolmar::test
