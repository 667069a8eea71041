/*
 * Drives TStartForm with simulated clicks and keys over a sandbox control database and compares
 * what it shows, opens and leaves in Globals(). A test logs in, creates companies and calls
 * Show(), which holds back the update check; Answer() then delivers its result, without which no
 * company can be entered. The boxes the form puts up are listed in shown, in order, while answers
 * and typing feed its questions and input boxes. SetUp() sets the program-wide state, such as the
 * prompter and the registered windows, and TearDown() resets it for the next test.
 */
#include "startform.h"

#include "../framework/artifacts.h"
#include "controlfixture.h"
#include "econtrol.h"
#include "empresa.h"
#include "globals.h"
#include "ktappdata.h"
#include "ktconfig.h"
#include "ktfiles.h"
#include "programfolder.h"
#include "prompter.h"
#include "recordingprompter.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <deque>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Texts expected in shown. The part before the colon names the kind of box, here a message or a
// question; a sound is recorded as "beep".
const QString kWaitForUpdate = QStringLiteral("message:Por favor aguarde pela verificação de novas versões");
const QString kSelectCompany = QStringLiteral("message:Seleccione uma empresa.");
// The \r characters belong to the expected text, which is compared character by character.
const QString kNeverQuestion =
    QStringLiteral("ask:Ainda não fez cópias de segurança desta empresa.\rContinua sem fazer cópia de segurança?");
const QString kMaintenanceWarning =
    QStringLiteral("ask:ATENÇÃO: É RECOMENDADO QUE FAÇA UMA CÓPIA DE SEGURANÇA ANTES DE CORRER ESTA ROTINA.\r"
                   "Continua com a manutenção?\r(se não fez uma cópia de segurança clique em NO)");

// Names under which the administration windows are registered. SetUp() and TearDown() go through
// this list to empty the registrations.
const QString kAdminWindows[] = {kMaintenanceWindow, kBackupWindow, kCompanyEditWindow, kChangePasswordWindow,
                                 kUserAdminWindow};

// The start form over a real control database in the sandbox, with every box, question and input
// box scripted and recorded, and the update check answered by the test.
class StartFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteInstallation();
        // Start-up registers the program's windows; these tests choose their own.
        for (const QString &name : kAdminWindows)
            RegisterStartFormWindow(name, {});
        Globals().ProgramConfig = std::make_unique<TKTConfig>(QStringLiteral("TOLMAR"));
        // The prompter works on the fixture's own lists: tests put answers in after this call and
        // read shown later.
        Prompter ui = RecordingPrompter(shown, answers);
        ui.input = [this](const QString &caption, const QString &prompt, QString &value) {
            shown << "input:" + caption + "|" + prompt;
            // Takes the next scripted text. An empty optional is a cancelled box: value is left as
            // it was and false is returned.
            const std::optional<QString> typed = NextScripted(typing, std::optional<QString>());
            if (typed)
                value = *typed;
            return typed.has_value();
        };
        SetPrompter(ui);
        OpenControl();
    }

    void TearDown() override
    {
        // The form goes first because it was built on the control object, which is released
        // further down.
        form.reset();
        for (const QString &name : kAdminWindows)
            RegisterStartFormWindow(name, {});
        SetStartDetachedService({});
        GlobalsState &g = Globals();
        // CompanyConfig points into the company's own configuration, so it is cleared before the
        // company is destroyed.
        g.CompanyConfig = nullptr;
        g.Company.reset();
        g.CompanyCode.clear();
        g.ProgramConfig.reset();
        control.reset();
        // The recording prompter holds this fixture, so it must not stay installed once the test
        // has ended.
        SetPrompter(Prompter::Desktop());
        Installation::Reload();
    }


    // Opens the control database in the sandbox. A test that needs a fresh one resets form and
    // control first and then calls this again.
    void OpenControl()
    {
        control = std::make_unique<TEControl>(SandboxDir() + "/data");
        control->CompanySchemaSource = TestCompanySchema();
    }

    // The administrator already exists in a new control database. The restricted user does not, so
    // that row is added before the login.
    void LogIn(bool admin)
    {
        if (!admin) {
            TSqlTable &u = control->U();
            u.Append();
            u.FieldByName("un")->SetAsString("rita");
            // The password is stored in the form PasswordForm() makes from the user name and the
            // password, not as it is typed at login.
            u.FieldByName("pw")->SetAsString(TEControl::PasswordForm("rita", "Rita1234"));
            u.FieldByName("isenabled")->SetAsInteger(1);
            u.FieldByName("nome")->SetAsString("Rita");
            u.FieldByName("isAdmin")->SetAsBoolean(false);
            u.Post();
        }
        ASSERT_TRUE(admin ? control->Login("admin", kInitialAdminPassword) : control->Login("rita", "Rita1234"));
    }

    // Shows the form as the program does; the update check waits for Answer().
    void Show()
    {
        form = std::make_unique<TStartForm>(*control);
        // Set before show(), so that no real check is started. The callback is kept, and the form
        // goes on waiting until Answer() calls it.
        form->SetUpdateCheckStarter([this](QObject *, const TKTUpdateCallback &callback) { updateCallback = callback; });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Delivers a result as the update check would: a version number, or "UNKNOWN" when none could
    // be had.
    void Answer(const QString &version)
    {
        ASSERT_TRUE(updateCallback) << "the update check was not started";
        updateCallback(version);
    }

    void Select(const QString &code)
    {
        // Matches the whole code in the first column, so that ALFA would not also find a longer
        // code containing it.
        const QList<QTreeWidgetItem *> items = form->LV()->findItems(code, Qt::MatchExactly, 0);
        ASSERT_EQ(items.size(), 1) << code.toStdString();
        form->LV()->setCurrentItem(items.first());
    }

    void ClickFrame()
    {
        // On the frame's title, away from the list inside it.
        QTest::mouseClick(form->GroupBox1(), Qt::LeftButton, {}, QPoint(4, 4));
    }

    // The codes in the order of the rows, so a comparison checks the sorting too.
    QStringList ListedCodes() const
    {
        QStringList codes;
        for (int row = 0; row < form->LV()->topLevelItemCount(); ++row)
            codes << form->LV()->topLevelItem(row)->text(0);
        return codes;
    }

    // Loads a second configuration from storage instead of asking the one in Globals(), so it
    // finds only what was really saved.
    QString SavedLastCompany() const
    {
        TKTConfig stored(QStringLiteral("TOLMAR"));
        stored.Load();
        return stored.ReadString(kLastCompanyKey);
    }

    // The file is written empty: its presence is what counts.
    void SilenceBackupReminder() { WriteFile(ProgramFolder() + "/dontbackup.ini", ""); }

    std::unique_ptr<TEControl> control;
    std::unique_ptr<TStartForm> form;
    // Empty until a form starts its check; a later Show() replaces it with the callback of the new
    // form.
    TKTUpdateCallback updateCallback;
    QStringList shown;
    // Answers to yes/no questions, in the order they are asked; true means Yes.
    std::deque<bool> answers;
    // Texts for the input boxes, in order; an empty optional cancels the box.
    std::deque<std::optional<QString>> typing;
};

// --- The window ------------------------------------------------------------------------------

TEST_F(StartFormTest, WindowControlsAndPlace)
{
    LogIn(true);
    Show();
    EXPECT_EQ(form->windowTitle(), "Início");
    EXPECT_EQ(form->height(), TStartForm::kHeight);
    EXPECT_EQ(form->pos(), QPoint(15, 15));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);

    EXPECT_EQ(form->Label1()->text(), "A procurar actualizações...");
    EXPECT_TRUE(form->Label1()->font().bold());
    EXPECT_EQ(form->GroupBox1()->title(), "Empresas instaladas");
    QTreeWidget *lv = form->LV();
    const QStringList headers = {"ID", "Nome", "Tipo", "NIF"};
    const int widths[] = {100, 200, 80, 100};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(lv->headerItem()->text(column), headers[column]);
        EXPECT_EQ(lv->columnWidth(column), widths[column]);
    }
    EXPECT_EQ(lv->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(lv->editTriggers(), QAbstractItemView::NoEditTriggers);

    // hint is the tool tip; an empty one means that the button has none.
    struct ButtonCase
    {
        QPushButton *button;
        const char *name, *caption, *hint;
    };
    const ButtonCase buttons[] = {
        {form->Button1(), "Button1", "&Entrar", ""},
        {form->Button4(), "Button4", "&Sair", ""},
        {form->Button6(), "Button6", "Manutenção", "Verifica e/ou corrige a base de dados"},
        {form->Button2(), "Button2", "Seguranças", "Cópias de Segurança"},
        {form->Button9(), "Button9", "Editar", "Edita a ficha da empresa"},
        {form->Button7(), "Button7", "Alterar palavra-passe", "Altera a sua palavra-passe actual"},
        {form->Button8(), "Button8", "Gestão de Utilizadores", "Permite criar, altera ou desactivar utilizadores"},
        {form->Button11(), "Button11", "Instalar Actualização", ""},
    };
    for (const ButtonCase &b : buttons) {
        EXPECT_EQ(b.button->objectName(), b.name);
        EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.hint));
    }
    EXPECT_TRUE(form->Button1()->isDefault());
    EXPECT_TRUE(form->Button1()->font().bold());
    EXPECT_FALSE(form->Panel1()->isVisible());
    // The timer runs every 250 ms for as long as the update answer is awaited.
    EXPECT_EQ(form->Timer1()->interval(), 250);
    EXPECT_TRUE(form->Timer1()->isActive());
}

TEST_F(StartFormTest, Label1BlinksUntilTheAnswer)
{
    LogIn(true);
    Show();
    // Waits for hidden, visible and hidden again, which proves a full blink. It also leaves the
    // label hidden just before the answer, so that being visible afterwards is the work of the
    // answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Label1()->isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Label1()->isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Label1()->isVisible(); }, 5000));
    Answer("UNKNOWN");
    EXPECT_TRUE(form->Label1()->isVisible()); // shown whatever the phase of the blinking
    EXPECT_FALSE(form->Timer1()->isActive());
}

TEST_F(StartFormTest, WithoutAnUpdateServerTheFormSaysUpdatesAreNotChecked)
{
    LogIn(true);
    Show();
    Answer("UNKNOWN");
    EXPECT_EQ(form->Label1()->text(), QString::fromUtf8(kUpdatesNotChecked));
    // With no server set, "UNKNOWN" is the normal outcome and must not be worded as an error.
    EXPECT_FALSE(form->Label1()->text().contains("erro"));
    EXPECT_EQ(form->height(), TStartForm::kHeight);
}

TEST_F(StartFormTest, UpdateResultCases)
{
    // A server is set: its silence is an error worth telling.
    WriteInstallation("UpdateServer=http://127.0.0.1:9\r\n");
    LogIn(true);
    // Taken from the running program, so that the "up to date" row holds for whatever version is
    // built.
    const QString running = AppInfo().version;
    struct Case
    {
        QString answer, text;
        QColor colour;
        // True when the update panel opens and the window gets taller to make room for it.
        bool grows;
    };
    const Case cases[] = {
        {"UNKNOWN", "Ocorreu um erro ao verificar a existência de actualizações.(UNKNOWN)", QColor(0, 0, 0x80), false},
        {running, "A aplicação está actualizada", QColor(0, 0x80, 0), false},
        {"99.0.0.1", "Nova versão disponível: 99.0.0.1", QColor(0x80, 0, 0), true},
    };
    for (const Case &c : cases) {
        shown.clear();
        // Builds a new form for each row, so that height, panel and label start from their initial
        // state.
        Show();
        Answer(c.answer);
        EXPECT_TRUE(form->Answered());
        EXPECT_EQ(form->Label1()->text(), c.text);
        EXPECT_EQ(form->Label1()->palette().color(QPalette::WindowText), c.colour) << c.answer.toStdString();
        EXPECT_EQ(form->height(), c.grows ? TStartForm::kHeightWithUpdate : TStartForm::kHeight);
        EXPECT_EQ(form->Panel1()->isVisible(), c.grows);
        // Only a new version sounds a beep; the other two results just change the label.
        EXPECT_EQ(shown, c.grows ? QStringList{"beep"} : QStringList{});
    }
}

TEST_F(StartFormTest, PictureWithTheUpdatePanel)
{
    LogIn(true);
    control->CreateCompany("Alfa Comércio", "COMERCIAL", QString(), "500000001");
    control->CreateCompany("Beta Serviços", "COMERCIAL", QString(), "500000002");
    Show();
    Answer("99.0.0.1");
    // Lets pending layout and paint events run before the window is grabbed.
    QApplication::processEvents();
    const QString path = ArtifactPath("startform.png");
    ASSERT_TRUE(form->grab().save(path));
    // Grabbed pictures are in device pixels, so this equality expects a pixel ratio of 1.
    EXPECT_EQ(QImage(path).height(), TStartForm::kHeightWithUpdate);
}

TEST_F(StartFormTest, InstallingTheUpdateStartsTheUpdaterAndEndsWithoutACompany)
{
    QStringList started;
    // Notes the program that would be started and reports success, so no real process runs.
    SetStartDetachedService([&](const QString &program, const QStringList &arguments) {
        started << program << arguments;
        return true;
    });
    LogIn(true);
    Show();
    Answer("99.0.0.1");
    QTest::mouseClick(form->Button11(), Qt::LeftButton);
    EXPECT_EQ(started, QStringList{ProgramFolder() + "/pelvane"}); // no arguments
    // Installing closes the form as a refusal, so the caller goes on with no company open.
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(Globals().Company);
}

// --- The list --------------------------------------------------------------------------------

TEST_F(StartFormTest, ListInKeyOrderWithTheLastCompanySelected)
{
    LogIn(true);
    // Created out of order, so that the sorted list cannot come from the order of insertion.
    control->CreateCompany("Zeta", "comercial", QString(), "500000003");
    control->CreateCompany("Alfa", "COMERCIAL", QString(), "500000001");
    control->CreateCompany("Beta", "RORN", QString(), "500000002");
    Globals().ProgramConfig->WriteString(kLastCompanyKey, "BETA");
    // A code left from before. The selection must follow the remembered BETA and not this value,
    // which the form is expected to clear.
    Globals().CompanyCode = "ZETA";
    Show();
    EXPECT_EQ(ListedCodes(), QStringList({"ALFA", "BETA", "ZETA"}));
    const QTreeWidgetItem *beta = form->LV()->topLevelItem(1);
    EXPECT_EQ(QStringList({beta->text(0), beta->text(1), beta->text(2), beta->text(3)}),
              QStringList({"BETA", "Beta", "RORN", "500000002"}));
    ASSERT_EQ(form->LV()->selectedItems().size(), 1);
    EXPECT_EQ(form->LV()->selectedItems().first()->text(0), "BETA");
    EXPECT_TRUE(Globals().CompanyCode.isEmpty());
}

TEST_F(StartFormTest, LastCompanyThatNoLongerExistsSelectsNothing)
{
    LogIn(true);
    control->CreateCompany("Alfa", "COMERCIAL", QString(), "500000001");
    // A code with no row in the list. Nothing is selected in its place, not even the only company
    // there.
    Globals().ProgramConfig->WriteString(kLastCompanyKey, "GONE");
    Show();
    EXPECT_EQ(ListedCodes(), QStringList({"ALFA"}));
    EXPECT_TRUE(form->LV()->selectedItems().isEmpty());
}

// --- Entering a company ----------------------------------------------------------------------

TEST_F(StartFormTest, EnteringBeforeTheUpdateAnswerIsRefused)
{
    LogIn(true);
    SilenceBackupReminder();
    control->CreateCompany("Alfa", "COMERCIAL", QString(), "500000001");
    Show();
    Select("ALFA");
    QTest::mouseClick(form->Button1(), Qt::LeftButton);
    // The company was selected and the reminder silenced, so the pending answer is the one thing
    // left that can refuse the entry.
    EXPECT_EQ(shown, QStringList({"beep", kWaitForUpdate}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(Globals().Company);
    EXPECT_TRUE(Globals().CompanyCode.isEmpty());

    // An answer of any kind lets the user in.
    Answer("UNKNOWN");
    QTest::mouseClick(form->Button1(), Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(StartFormTest, EnteringSetsTheCompanyAndRemembersIt)
{
    LogIn(true);
    SilenceBackupReminder();
    control->CreateCompany("Alfa", "COMERCIAL", QString(), "500000001");
    control->CreateCompany("Beta", "COMERCIAL", QString(), "500000002");
    // Another company is remembered at first, so finding BETA at the end shows that entering
    // replaced it.
    Globals().ProgramConfig->WriteString(kLastCompanyKey, "ALFA");
    Show();
    Answer("UNKNOWN");
    // A double click on a row enters it, like the button.
    const QTreeWidgetItem *beta = form->LV()->findItems("BETA", Qt::MatchExactly, 0).first();
    const QRect rect = form->LV()->visualItemRect(beta);
    // A single click comes first, as with a real mouse, and selects the row that the double click
    // then enters.
    QTest::mouseClick(form->LV()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(form->LV()->viewport(), Qt::LeftButton, {}, rect.center());

    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    GlobalsState &g = Globals();
    ASSERT_TRUE(g.Company);
    EXPECT_EQ(g.Company->Code(), "BETA");
    EXPECT_EQ(g.CompanyCode, "BETA");
    // The same object, not a copy: it lives only as long as the company does.
    EXPECT_EQ(g.CompanyConfig, &g.Company->Config());
    EXPECT_EQ(g.Company->EmpresaStore().ReadString("nome"), "Beta");
    EXPECT_EQ(SavedLastCompany(), "BETA"); // saved at once, not only at exit
}

TEST_F(StartFormTest, EnteringWithNothingSelected)
{
    // No company has been created, so the list is empty and there is nothing to select.
    LogIn(false);
    Show();
    Answer("UNKNOWN");
    QTest::mouseClick(form->Button1(), Qt::LeftButton);
    EXPECT_EQ(shown, QStringList({kSelectCompany}));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(StartFormTest, ACompanyGoneSinceTheListWasFilledIsAnInternalError)
{
    LogIn(true);
    control->CreateCompany("Alfa", "COMERCIAL", QString(), "500000001");
    Show();
    Answer("UNKNOWN");
    Select("ALFA");
    // Removes the row behind the form's back: the list still shows ALFA, but the lookup on
    // entering no longer finds it.
    control->Database().Exec("DELETE FROM E WHERE id = ?", {"ALFA"});
    QTest::mouseClick(form->Button1(), Qt::LeftButton);
    // The backup reminder is not silenced here, yet the error is all that appears.
    EXPECT_EQ(shown, QStringList({"error:Erro interno, empresa ALFA não encontrada."}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(Globals().Company);
}

TEST_F(StartFormTest, ACompanyThatCannotOpenIsShownAndTheFormStays)
{
    LogIn(true);
    SilenceBackupReminder();
    control->CreateCompany("Alfa", "COMERCIAL", QString(), ""); // no tax number
    control->CreateCompany("Beta", "COMERCIAL", QString(), "500000002");
    Show();
    Answer("UNKNOWN");
    Select("ALFA");
    QTest::mouseClick(form->Button1(), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith("error:A empresa seleccionada não tem NIF definido."));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(Globals().Company);
    // A failed entry must not be remembered as the last company.
    EXPECT_TRUE(SavedLastCompany().isEmpty());

    // The user may choose again.
    Select("BETA");
    // The failed attempt leaves no trace that would block a second one on the same form.
    QTest::mouseClick(form->Button1(), Qt::LeftButton);
    ASSERT_TRUE(Globals().Company);
    EXPECT_EQ(Globals().Company->Code(), "BETA");
}

// The question is put only to an administrator, and only when dontbackup.ini is absent. No keeps
// the form open; Yes, or not being asked, enters the company.
TEST_F(StartFormTest, BackupReminderBeforeEntering)
{
    struct Case
    {
        const char *label;
        bool admin, silenced;
        std::optional<bool> answer; // the question's answer; none when it must not be asked
    };
    const Case cases[] = {
        {"administrator answers No", true, false, false},
        {"administrator answers Yes", true, false, true},
        {"administrator with dontbackup.ini", true, true, std::nullopt},
        {"restricted user", false, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts from an empty database. Form, company and control are released in that
        // order, and only then is the folder deleted, as they use the files in it.
        form.reset();
        Globals().Company.reset();
        Globals().CompanyConfig = nullptr;
        control.reset();
        QDir(SandboxDir() + "/data").removeRecursively();
        // A file left by the silenced row would otherwise silence the rows after it.
        QFile::remove(ProgramFolder() + "/dontbackup.ini");
        OpenControl();
        LogIn(c.admin);
        if (c.silenced)
            SilenceBackupReminder();
        control->CreateCompany("Alfa", "COMERCIAL", QString(), "500000001"); // never backed up
        Show();
        Answer("UNKNOWN");
        Select("ALFA");
        shown.clear();
        // An answer is scripted only where the question is expected, so an unexpected question
        // shows up in shown.
        if (c.answer)
            answers = {*c.answer};
        QTest::mouseClick(form->Button1(), Qt::LeftButton);

        // With no question there is nothing to refuse, so the missing answer counts as entering.
        const bool enters = c.answer.value_or(true);
        EXPECT_EQ(shown, c.answer ? QStringList({"beep", kNeverQuestion}) : QStringList());
        EXPECT_EQ(bool(Globals().Company), enters);
        EXPECT_EQ(form->isVisible(), !enters);
    }
}

TEST_F(StartFormTest, ARecentBackupIsNotRemindedOf)
{
    LogIn(true);
    control->CreateCompany("Alfa", "COMERCIAL", QString(), "500000001");
    // A backup three days old counts as recent. The date is written directly, so no real backup is
    // needed.
    control->Database().Exec("UPDATE E SET dt_backup = ? WHERE id = ?",
                             {ToSqlValue(QDateTime::currentDateTime().addDays(-3)), "ALFA"});
    Show();
    Answer("UNKNOWN");
    Select("ALFA");
    QTest::mouseClick(form->Button1(), Qt::LeftButton);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_TRUE(Globals().Company);
}

TEST_F(StartFormTest, SairLeavesNoCompany)
{
    LogIn(true);
    control->CreateCompany("Alfa", "COMERCIAL", QString(), "500000001");
    Show();
    Answer("UNKNOWN");
    Select("ALFA");
    // Two clicks on the frame, short of the four that open the new-company entry, so that there is
    // a count for Sair to clear.
    for (int i = 0; i < 2; ++i)
        ClickFrame();
    // Escape would reject an ordinary QDialog; here the form has to stay open.
    QTest::keyClick(form.get(), Qt::Key_Escape); // only Sair and the close box leave
    EXPECT_TRUE(form->isVisible());
    QTest::mouseClick(form->Button4(), Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(form->FrameClicks(), 0);
    EXPECT_FALSE(Globals().Company);
    EXPECT_EQ(Globals().CompanyConfig, nullptr);
    EXPECT_TRUE(Globals().CompanyCode.isEmpty());
    EXPECT_TRUE(shown.isEmpty());
}

// --- The hidden new-company entry ------------------------------------------------------------

TEST_F(StartFormTest, TheFourthFrameClickCreatesACompany)
{
    LogIn(false); // any logged-in user may
    Show();
    // Three clicks must show nothing at all; the fourth asks for the tax number.
    for (int i = 0; i < 3; ++i)
        ClickFrame();
    EXPECT_TRUE(shown.isEmpty());

    // The blanks around both texts must be trimmed: the second prompt already shows the number
    // without them, and the row below holds the clean values.
    typing = {QString("  501234567 "), QString("  Gama Lda  ")};
    ClickFrame();
    EXPECT_EQ(shown, QStringList({"input:Nova empresa|Insira o NIF (nº de contribuinte): SEM ESPAÇOS",
                                  "input:Nova empresa|Insira o nome da empresa (501234567):"}));
    const QList<QVariantList> rows = control->Database().Select("SELECT id, Nome, tipo, NIF FROM E");
    ASSERT_EQ(rows.size(), 1);
    // The code is made from the name: "Gama Lda" without its space and in capitals gives GAMALDA.
    // The type is COMERCIAL without having been asked.
    EXPECT_EQ(rows.first(), QVariantList({"GAMALDA", "Gama Lda", "COMERCIAL", "501234567"}));
    EXPECT_TRUE(QFile::exists(control->CompanyFolder("GAMALDA") + TEmpresa::kDatabaseFile));
    // The list shows it at once, chosen, ready to be entered.
    EXPECT_EQ(ListedCodes(), QStringList{"GAMALDA"});
    ASSERT_EQ(form->LV()->selectedItems().size(), 1);
    EXPECT_EQ(form->LV()->selectedItems().first()->text(0), "GAMALDA");
    EXPECT_TRUE(form->isVisible());
    Answer("UNKNOWN");
    // No backup question comes up, although the company is new, because the user is not an
    // administrator.
    QTest::mouseClick(form->Button1(), Qt::LeftButton);
    ASSERT_TRUE(Globals().Company);
    EXPECT_EQ(Globals().CompanyCode, "GAMALDA");
}

TEST_F(StartFormTest, NewCompanyStopsOnCancelOrBlankAndAsksOnEveryLaterClick)
{
    LogIn(true);
    Show();
    // Brings the count to three, so that each click in the loop below asks again without starting
    // over.
    for (int i = 0; i < 3; ++i)
        ClickFrame();
    const std::deque<std::optional<QString>> stops[] = {
        {std::nullopt},                  // tax number cancelled
        {QString("   ")},                // blank tax number
        {QString("501234567"), std::nullopt},  // name cancelled
        {QString("501234567"), QString(" ")},  // blank name
    };
    for (const auto &script : stops) {
        shown.clear();
        typing = script;
        ClickFrame();
        // One box for each scripted entry: a cancelled or blank tax number stops after the first
        // box, a cancelled or blank name after the second. An error box would make the count too
        // high.
        EXPECT_EQ(shown.size(), qsizetype(script.size()));
    }
    // None of the four attempts may leave a company behind.
    EXPECT_EQ(control->Database().SelectValue("SELECT COUNT(*) FROM E").toInt(), 0);
}

TEST_F(StartFormTest, NewCompanyErrorsAreShownAndTheFormStays)
{
    LogIn(true);
    Show();
    for (int i = 0; i < 3; ++i)
        ClickFrame();
    // The code is built from the letters of the name, and "123 !" has none.
    typing = {QString("501234567"), QString("123 !")}; // no letter for a code
    ClickFrame();
    EXPECT_EQ(shown.last(), "error:Nome de empresa inválido");
    EXPECT_TRUE(form->isVisible());
}

// --- Administration --------------------------------------------------------------------------

TEST_F(StartFormTest, AdministratorButtonsFollowTheUser)
{
    struct Case
    {
        // The two inputs come first, then the expected visibility of Button6, Button9 and Button8.
        // With the outside login, an administrator loses only the user management.
        const char *label;
        bool admin, outside;
        bool maintenance, edit, users;
    };
    const Case cases[] = {
        {"administrator", true, false, true, true, true},
        {"restricted user", false, false, false, false, false},
        {"administrator with the outside login", true, true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        form.reset();
        // Only the objects are released here; the data folder stays. The restricted user is
        // therefore added in just one row, or the name would exist twice.
        control.reset();
        if (c.outside) {
            // Written before OpenControl(), so that the new control object finds it. The file is
            // not removed afterwards, which is why this row is the last one.
            WriteFile(ProgramFolder() + "/qor.ini", "SERVER=127.0.0.1\r\n");
        }
        OpenControl();
        LogIn(c.admin);
        Show();
        EXPECT_EQ(form->Button6()->isVisible(), c.maintenance);
        EXPECT_EQ(form->Button9()->isVisible(), c.edit);
        EXPECT_EQ(form->Button8()->isVisible(), c.users);
        // These four buttons stay visible for every kind of user.
        EXPECT_TRUE(form->Button2()->isVisible());
        EXPECT_TRUE(form->Button7()->isVisible());
        EXPECT_TRUE(form->Button1()->isVisible());
        EXPECT_TRUE(form->Button4()->isVisible());
    }
}

TEST_F(StartFormTest, WindowsNotYetInTheProgramLeaveTheirButtonsGreyed)
{
    LogIn(true);
    // Only the backup window is registered, before the form is built, so Button2 is the one
    // administration button that can be used.
    RegisterStartFormWindow(kBackupWindow, [](TEControl &, const QString &, QWidget *) {});
    Show();
    EXPECT_TRUE(form->Button2()->isEnabled());
    for (QPushButton *button : {form->Button6(), form->Button9(), form->Button7(), form->Button8()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    // Entering and leaving depend on no registered window.
    EXPECT_TRUE(form->Button1()->isEnabled());
    EXPECT_TRUE(form->Button4()->isEnabled());
}

TEST_F(StartFormTest, AdministrationButtonsOpenTheirWindows)
{
    LogIn(true);
    control->CreateCompany("Alfa", "COMERCIAL", QString(), "500000001");
    QStringList opened;
    for (const QString &name : kAdminWindows) {
        // name is captured by value, since the function is called long after this turn of the
        // loop; opened is shared by all five windows.
        RegisterStartFormWindow(name, [&opened, name, this](TEControl &c, const QString &code, QWidget *parent) {
            EXPECT_EQ(&c, control.get());
            EXPECT_EQ(parent, form.get());
            opened << name + ":" + code;
            // A window may add a company: the list is read again after backups and editing.
            if (name == kBackupWindow && !c.CompanyExists("BETA"))
                c.CreateCompany("Beta", "COMERCIAL", QString(), "500000002");
        });
    }
    Show();
    // Makes sure that nothing is selected, whatever the form chose when it was filled.
    form->LV()->clearSelection();

    // Without a selection: maintenance and editing ask for one, backups open with no company.
    for (QPushButton *button : {form->Button6(), form->Button9(), form->Button2()})
        QTest::mouseClick(button, Qt::LeftButton);
    // Two messages for three clicks: the backup window opened without asking and got an empty
    // code.
    EXPECT_EQ(shown, QStringList({kSelectCompany, kSelectCompany}));
    EXPECT_EQ(opened, QStringList({kBackupWindow + ":"}));
    // BETA was created inside the backup window, so the list must have been read again when that
    // window closed.
    EXPECT_EQ(ListedCodes(), QStringList({"ALFA", "BETA"}));

    // Maintenance warns first; No stops it.
    shown.clear();
    opened.clear();
    Select("ALFA");
    // No to the first warning and Yes to the second, hence two questions but a single opening
    // below.
    answers = {false, true};
    QTest::mouseClick(form->Button6(), Qt::LeftButton);
    QTest::mouseClick(form->Button6(), Qt::LeftButton);
    EXPECT_EQ(shown, QStringList({"beep", kMaintenanceWarning, "beep", kMaintenanceWarning}));
    EXPECT_EQ(opened, QStringList({kMaintenanceWindow + ":ALFA"}));

    opened.clear();
    Select("BETA");
    for (QPushButton *button : {form->Button9(), form->Button2(), form->Button7(), form->Button8()})
        QTest::mouseClick(button, Qt::LeftButton);
    // Changing the password and managing users concern no company, so these windows get an empty
    // code although BETA is selected.
    EXPECT_EQ(opened, QStringList({kCompanyEditWindow + ":BETA", kBackupWindow + ":BETA", kChangePasswordWindow + ":",
                                   kUserAdminWindow + ":"}));
    EXPECT_EQ(Globals().ProgramConfig->ReadString(kLastCompanyKey), "BETA"); // remembered in memory
    EXPECT_TRUE(form->isVisible());
}

TEST_F(StartFormTest, AnErrorInAnAdministrationWindowKeepsTheFormOpen)
{
    LogIn(true);
    RegisterStartFormWindow(kChangePasswordWindow, [](TEControl &, const QString &, QWidget *) {
        throw Exception("A sua palavra-passe actual está incorrecta");
    });
    Show();
    // The exception thrown by the window has to be caught by the form and shown as an error box,
    // not leave the click.
    QTest::mouseClick(form->Button7(), Qt::LeftButton);
    EXPECT_EQ(shown, QStringList({"error:A sua palavra-passe actual está incorrecta"}));
    EXPECT_TRUE(form->isVisible());
}

} // namespace
