/*
 * Drives the administration windows as a user would, from the start form's buttons over a real
 * control database: user administration, changing one's own password and editing a company. The
 * fixture builds the installation, registers the windows and replaces the prompter, so messages
 * and questions land in a list and answers come from a queue. Drive opens a modal window and runs
 * the test's steps inside its loop; afterwards the tests read the database or log in again to
 * confirm what was stored.
 */
#include "adminwindows.h"
#include "changepassform.h"
#include "companyeditform.h"
#include "startform.h"
#include "useradminform.h"

#include "../framework/artifacts.h"
#include "controlfixture.h"
#include "econtrol.h"
#include "globals.h"
#include "ktconfig.h"
#include "prompter.h"
#include "recordingprompter.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <deque>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// The names TearDown clears again; a window registered for these tests but absent here would stay
// registered for later ones.
const QString kAdminWindows[] = {kMaintenanceWindow, kBackupWindow, kCompanyEditWindow, kChangePasswordWindow,
                                 kUserAdminWindow};

// The start form over a real control database, with the administration windows registered as the
// program registers them; the modal windows it opens are driven from inside their own loop.
class AdminWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteInstallation();
        Globals().ProgramConfig = std::make_unique<TKTConfig>(QStringLiteral("TOLMAR"));
        // The prompter works on these two members directly, which is why tests can clear the
        // messages and set answers halfway through.
        SetPrompter(RecordingPrompter(shown, answers));
        control = std::make_unique<TEControl>(SandboxDir() + "/data");
        control->CompanySchemaSource = TestCompanySchema();
        RegisterAdministrationWindows();
    }

    void TearDown() override
    {
        // The start form was built on the control object by reference, so it has to go first.
        start.reset();
        // Registering an empty function takes the window out again.
        for (const QString &name : kAdminWindows)
            RegisterStartFormWindow(name, {});
        Globals().ProgramConfig.reset();
        control.reset();
        // Put back before the fixture's lists are destroyed, since the recording prompter writes
        // to them.
        SetPrompter(Prompter::Desktop());
        Installation::Reload();
    }

    // Writes the row straight into the user table, without the checks of the administration
    // window.
    void AddUser(const QString &name, const QString &password, bool isAdmin)
    {
        TSqlTable &u = control->U();
        u.Append();
        u.FieldByName("un")->SetAsString(name);
        // The stored form depends on the user name as well as the password, so the same password
        // gives no ready value for another user.
        u.FieldByName("pw")->SetAsString(TEControl::PasswordForm(name, password));
        u.FieldByName("isenabled")->SetAsInteger(1);
        u.FieldByName("nome")->SetAsString("Utilizador " + name);
        u.FieldByName("isAdmin")->SetAsBoolean(isAdmin);
        u.Post();
    }

    void ShowStart()
    {
        start = std::make_unique<TStartForm>(*control);
        // The starter does nothing and never calls back, which keeps the update check out of these
        // tests.
        start->SetUpdateCheckStarter([](QObject *, const TKTUpdateCallback &) {});
        start->show();
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(start.get()));
    }

    // Clicks a button of the start form; the window it opens is handed to `steps` and closed
    // afterwards if the steps left it open. Answers whether a window of the type was opened.
    template <typename Form>
    bool Drive(QPushButton *button, const std::function<void(Form &)> &steps)
    {
        bool opened = false;
        // Queued before the click because the click does not return until the modal window closes;
        // the timer then fires inside that window's own loop.
        QTimer::singleShot(0, start.get(), [&] {
            // A modal window of another type gives null, and Drive then answers false.
            auto *form = qobject_cast<Form *>(QApplication::activeModalWidget());
            if (!form)
                return;
            opened = true;
            steps(*form);
            // Also covers steps cut short by a failed assertion, which returns only from the
            // steps; a window left open would block the click for good.
            if (form->isVisible())
                form->reject();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return opened;
    }

    // Columns come back as name, enabled, administrator, password, and the tests slice by that
    // order: mid(1, 2) is enabled and administrator. An unknown user gives an empty list.
    QVariantList UserRow(const QString &name) const
    {
        const QList<QVariantList> rows =
            control->Database().Select("SELECT nome, isenabled, isAdmin, pw FROM U WHERE un = ?", {name});
        return rows.isEmpty() ? QVariantList() : rows.first();
    }

    std::unique_ptr<TEControl> control;
    std::unique_ptr<TStartForm> start;
    QStringList shown;
    std::deque<bool> answers;
};

// Column 0 holds the user name. Gives -1 when the user is not listed, so callers check for 0 or
// more.
int GridRowOf(QTableView *grid, const QString &user)
{
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        if (grid->model()->index(row, 0).data().toString() == user)
            return row;
    }
    return -1;
}

void ClickRow(QTableView *grid, int row)
{
    // Column 1 is the name column, which keeps the click off the check mark columns. The rectangle
    // is in viewport coordinates, so the click goes to the viewport and not to the grid.
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// --- Who gets in ----------------------------------------------------------------------------------

TEST_F(AdminWindowsTest, RegisteredWindowsEnableTheirButtonsAndRefuseNonAdministrators)
{
    AddUser("rita", "Rita1234", false);
    ASSERT_TRUE(control->Login("rita", "Rita1234"));
    // The company exists, so the refusal below is about her rights and not about a missing record.
    control->CreateCompany("Alfa", "COMERCIAL", QString(), "500000001");
    ShowStart();
    EXPECT_TRUE(start->Button7()->isEnabled());
    // The start form hides these from her; opened anyway, they refuse.
    for (const QString &name : {kUserAdminWindow, kCompanyEditWindow}) {
        SCOPED_TRACE(name.toStdString());
        // Calls the registered function directly, bypassing the start form's buttons, to show that
        // the windows check the rights themselves.
        const StartFormWindow opener = StartFormWindowOpener(name);
        ASSERT_TRUE(opener);
        EXPECT_EQ(ExceptionText([&] { opener(*control, "ALFA", start.get()); }), "Acesso negado");
    }
}

// --- Users ------------------------------------------------------------------------------------------

TEST_F(AdminWindowsTest, UserAdministrationFromTheStartForm)
{
    ASSERT_TRUE(control->Login("admin", kInitialAdminPassword));
    AddUser("rita", "Rita1234", false);
    ShowStart();
    ASSERT_TRUE(start->Button8()->isEnabled());

    // The steps form one sequence: each block relies on the state left by the one before, and the
    // message list is cleared between them so that each comparison sees only its own messages.
    const bool opened = Drive<TUserAdminForm>(start->Button8(), [&](TUserAdminForm &f) {
        EXPECT_EQ(f.windowTitle(), "Gestão de Utilizadores");
        QTableView *grid = f.Grid();
        QAbstractItemModel *model = grid->model();
        QStringList captions;
        for (int column = 0; column < model->columnCount(); ++column)
            captions << model->headerData(column, Qt::Horizontal).toString();
        EXPECT_EQ(captions, QStringList({"Username", "Nome", "Ligado", "Administrador"}));
        EXPECT_FALSE(f.EditBox()->isVisible());

        // "admin" is shown but refuses every change.
        const int adminRow = GridRowOf(grid, "admin");
        ASSERT_GE(adminRow, 0);
        // Column 2 is "Ligado", shown as a check mark and therefore read through the check state
        // role.
        EXPECT_EQ(model->index(adminRow, 2).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        ClickRow(grid, adminRow);
        EXPECT_EQ(f.UserBox()->title(), "Administrador");
        // The account is already enabled, so only disabling is offered, and that is refused when
        // clicked.
        EXPECT_FALSE(f.Activar()->isEnabled());
        QTest::mouseClick(f.Desactivar(), Qt::LeftButton);
        QTest::mouseClick(f.LevelRestricted(), Qt::LeftButton);
        QTest::mouseClick(f.Editar(), Qt::LeftButton);
        const QString locked = "message:O utilizador \"admin\" não pode ser alterado";
        // One message for each of the three clicks: disabling, changing the level and editing.
        EXPECT_EQ(shown, QStringList({locked, locked, locked}));
        EXPECT_TRUE(f.LevelAdmin()->isChecked()); // the refused choice is not left showing
        EXPECT_FALSE(f.EditBox()->isVisible());

        // Another user: disabled, re-levelled, edited.
        shown.clear();
        const int ritaRow = GridRowOf(grid, "rita");
        ClickRow(grid, ritaRow);
        // The title is the user's stored name, which AddUser built as "Utilizador rita"; it
        // becomes "Rita Santos" once that name is saved.
        EXPECT_EQ(f.UserBox()->title(), "Utilizador rita");
        QTest::mouseClick(f.Desactivar(), Qt::LeftButton);
        EXPECT_TRUE(f.Activar()->isEnabled());
        EXPECT_FALSE(f.Desactivar()->isEnabled());
        QTest::mouseClick(f.LevelAdmin(), Qt::LeftButton);
        // The row is looked up again, so the check does not depend on the change leaving the order
        // of the rows alone.
        EXPECT_EQ(model->index(GridRowOf(grid, "rita"), 2).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        // 0 is disabled and 1 is administrator: both clicks are stored at once, without going
        // through the edit box.
        EXPECT_EQ(UserRow("rita").mid(1, 2), QVariantList({0, 1}));

        QTest::mouseClick(f.Editar(), Qt::LeftButton);
        EXPECT_TRUE(f.EditBox()->isVisible());
        EXPECT_EQ(f.EditBox()->title(), "Editar: rita");
        EXPECT_TRUE(f.Username()->isReadOnly());
        EXPECT_EQ(f.Nome()->text(), "Utilizador rita");
        for (QLineEdit *secret : {f.Password(), f.Confirmation()})
            EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
        // Four characters against a minimum of five; the refusal keeps the edit box open so that
        // the name can be corrected.
        f.Nome()->setText("Rita");
        QTest::mouseClick(f.Gravar(), Qt::LeftButton);
        EXPECT_EQ(shown, QStringList({"message:O Nome tem de ter pelo menos 5 caracteres"}));
        EXPECT_TRUE(f.EditBox()->isVisible());
        f.Nome()->setText("Rita Santos");
        QTest::mouseClick(f.Gravar(), Qt::LeftButton);
        EXPECT_FALSE(f.EditBox()->isVisible());
        EXPECT_EQ(f.UserBox()->title(), "Rita Santos");

        // A new user: the name field lowers letters and drops blanks as they are typed.
        shown.clear();
        QTest::mouseClick(f.Novo(), Qt::LeftButton);
        EXPECT_EQ(f.EditBox()->title(), "NOVO UTILIZADOR");
        EXPECT_FALSE(f.Username()->isReadOnly());
        // Real key presses are needed here, as the point is what happens during typing: "Rui Sil"
        // loses its capitals and its blank and becomes "ruisil".
        QTest::keyClicks(f.Username(), "Rui Sil");
        EXPECT_EQ(f.Username()->text(), "ruisil");
        QTest::keyClicks(f.Nome(), "Rui Silva");
        QTest::keyClicks(f.Password(), "ab");
        QTest::keyClicks(f.Confirmation(), "ab");
        QTest::mouseClick(f.Gravar(), Qt::LeftButton);
        EXPECT_EQ(shown, QStringList({"message:A palavra-passe tem de ter pelo menos 3 caracteres"}));
        // Typed after the "ab" that the refusal left in the fields, making "abc", which reaches
        // the minimum of three. The login at the end of the test uses that value.
        QTest::keyClicks(f.Password(), "c");
        QTest::keyClicks(f.Confirmation(), "c");
        QTest::mouseClick(f.Gravar(), Qt::LeftButton);
        EXPECT_FALSE(f.EditBox()->isVisible());
        EXPECT_GE(GridRowOf(grid, "ruisil"), 0);

        // The same name again is refused by the table and the window stays usable.
        shown.clear();
        QTest::mouseClick(f.Novo(), Qt::LeftButton);
        QTest::keyClicks(f.Username(), "ruisil");
        QTest::keyClicks(f.Nome(), "Outro Rui");
        QTest::keyClicks(f.Password(), "xyz");
        QTest::keyClicks(f.Confirmation(), "xyz");
        QTest::mouseClick(f.Gravar(), Qt::LeftButton);
        ASSERT_EQ(shown.size(), 1);
        // Looks only for the constraint word in the database's message, not for its full wording.
        EXPECT_TRUE(shown.first().contains("UNIQUE")) << shown.first().toStdString();
        EXPECT_TRUE(f.EditBox()->isVisible());
        QTest::mouseClick(f.Cancelar(), Qt::LeftButton);
        EXPECT_FALSE(f.EditBox()->isVisible());
        // Cancelling must also empty the password, so that it is not left in the hidden box.
        EXPECT_TRUE(f.Password()->text().isEmpty());

        ASSERT_TRUE(f.grab().save(ArtifactPath("useradminform.png")));
        QTest::mouseClick(f.Sair(), Qt::LeftButton);
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(UserRow("rita").at(0).toString(), "Rita Santos");
    // A new user starts enabled and without administrator rights, although neither was chosen in
    // the window.
    EXPECT_EQ(UserRow("ruisil").mid(0, 3), QVariantList({"Rui Silva", 1, 0}));
    // The window must store the password in the form Login expects, which a look at the row alone
    // would not show.
    EXPECT_TRUE(control->Login("ruisil", "abc"));
}

// --- One's own password -----------------------------------------------------------------------------

TEST_F(AdminWindowsTest, ChangingOnesOwnPassword)
{
    AddUser("rita", "Rita1234", false);
    ASSERT_TRUE(control->Login("rita", "Rita1234"));
    ShowStart();
    const bool opened = Drive<TchangePassForm>(start->Button7(), [&](TchangePassForm &f) {
        EXPECT_EQ(f.windowTitle(), "Alterar palavra-passe");
        for (QLineEdit *secret : {f.Current(), f.NewPassword(), f.Confirmation()})
            EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
        f.activateWindow();
        // With all fields empty, the current password is the first thing asked for, and the focus
        // moves to it.
        QTest::mouseClick(f.OK(), Qt::LeftButton);
        EXPECT_EQ(f.focusWidget(), f.Current());
        f.Current()->setText("errada");
        f.NewPassword()->setText("Nova99");
        // The current password is already wrong here, yet the complaint is about the empty
        // confirmation: the fields are checked for completeness before the password is verified.
        QTest::mouseClick(f.OK(), Qt::LeftButton);
        EXPECT_EQ(f.focusWidget(), f.Confirmation());
        f.Confirmation()->setText("Nova99");
        // New password and confirmation now match, so the wrong current password is reported and
        // the window stays open for another try.
        QTest::mouseClick(f.OK(), Qt::LeftButton);
        EXPECT_TRUE(f.isVisible());
        f.Current()->setText("Rita1234");
        QTest::mouseClick(f.OK(), Qt::LeftButton);
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(shown, QStringList({"message:Introduza a sua palavra-passe actual",
                                  "message:Reintroduza a nova palavra-passe no campo \"confirmação\"",
                                  "message:A sua palavra-passe actual está incorrecta",
                                  "message:A sua palavra-passe foi alterada com sucesso"}));
    // The old password must stop working and the new one must work, which shows that the change
    // reached the database.
    EXPECT_FALSE(control->Login("rita", "Rita1234"));
    EXPECT_TRUE(control->Login("rita", "Nova99"));
}

// --- A company's record -----------------------------------------------------------------------------

TEST_F(AdminWindowsTest, EditingACompanyFromTheStartForm)
{
    ASSERT_TRUE(control->Login("admin", kInitialAdminPassword));
    control->CreateCompany("Alfa", "RORN", QString(), "500000001");
    ShowStart();
    // Column 0 holds the company's id, "ALFA", while its name "Alfa" is in column 1; the exact
    // match relies on that difference in case.
    const QList<QTreeWidgetItem *> items = start->LV()->findItems("ALFA", Qt::MatchExactly, 0);
    ASSERT_EQ(items.size(), 1);
    // The edit button acts on the selected company, so the selection comes before the click.
    start->LV()->setCurrentItem(items.first());

    const bool opened = Drive<TcompanyEditForm>(start->Button9(), [&](TcompanyEditForm &f) {
        EXPECT_EQ(f.windowTitle(), "Empresa");
        EXPECT_EQ(f.Nome()->text(), "Alfa");
        EXPECT_EQ(f.NIF()->text(), "500000001");
        EXPECT_TRUE(f.RORN()->isChecked());
        EXPECT_FALSE(f.Comercial()->isChecked());
        EXPECT_FALSE(f.Tipo()->isEnabled());

        // Letters are refused as they are typed, with a beep.
        f.NIF()->clear();
        // Of the four keys only the letter is dropped, giving "501" and a single beep.
        QTest::keyClicks(f.NIF(), "50a1");
        EXPECT_EQ(f.NIF()->text(), "501");
        EXPECT_EQ(shown, QStringList({"beep"}));

        shown.clear();
        // A name of blanks alone counts as missing. The name is checked before the NIF, so the
        // next attempt, with a name but no NIF, gets the second message.
        f.Nome()->setText("   ");
        QTest::mouseClick(f.OK(), Qt::LeftButton);
        f.Nome()->setText(" Alfa, Lda ");
        f.NIF()->clear();
        QTest::mouseClick(f.OK(), Qt::LeftButton);
        QTest::keyClicks(f.NIF(), "500000002");
        // The answers are used in order, one for each question: the first OK is declined and the
        // second accepted.
        answers = {false, true};
        QTest::mouseClick(f.OK(), Qt::LeftButton);
        EXPECT_TRUE(f.isVisible()); // not Yes: nothing stored, still open
        // Read straight from the database, because the form would show the edited name whether or
        // not it was stored.
        EXPECT_EQ(control->Database().SelectValue("SELECT Nome FROM E WHERE id = 'ALFA'").toString(), "Alfa");
        ASSERT_TRUE(f.grab().save(ArtifactPath("companyeditform.png")));
        QTest::mouseClick(f.OK(), Qt::LeftButton);
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(shown, QStringList({"message:Preencha o nome da empresa", "message:Preencha o NIF da empresa",
                                  "ask:Gravar as alterações", "ask:Gravar as alterações"}));
    // The blanks around " Alfa, Lda " are gone in the stored name, and the type is still "RORN",
    // which the form shows but does not let be changed.
    EXPECT_EQ(control->Database().Select("SELECT Nome, NIF, tipo FROM E WHERE id = 'ALFA'"),
              QList<QVariantList>({{"Alfa, Lda", "500000002", "RORN"}}));
    // The start form lists what was stored.
    EXPECT_EQ(start->LV()->findItems("ALFA", Qt::MatchExactly, 0).first()->text(1), "Alfa, Lda");

    // An id without a record ends in an exception that names it, even for an administrator.
    const StartFormWindow opener = StartFormWindowOpener(kCompanyEditWindow);
    EXPECT_EQ(ExceptionText([&] { opener(*control, "NADA", start.get()); }), "Empresa NADA não encontrada");
}

} // namespace
