/*
 * Tests the user administration rules in two groups: tables of cases for the validation functions,
 * which need no database, and fixture tests that drive a TUserAdmin over a control database in the
 * sandbox directory. In the second group a test puts the user table on a row, starts a new user or
 * an edit, saves, and reads the row back with SQL, so the outcome is judged by what was stored.
 * Refusals are caught as exception texts and compared with the Portuguese wording.
 */
#include "useradminlogic.h"

#include "controlfixture.h"
#include "econtrol.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Written out here, so a change of wording in the tested code fails these tests.
const QString kShortName = "O Nome tem de ter pelo menos 5 caracteres";
const QString kNotFound = "Erro interno: erro ao procurar utilizador";
const QString kShortPassword = "A palavra-passe tem de ter pelo menos 3 caracteres";
const QString kMismatch = "O campo \"Confirmar P.Passe\" tem de coincidir com o campo \"Palavra-passe\".";
const QString kShortUser = "O Username tem de ter pelo menos 2 caracteres";
const QString kAdminLocked = "O utilizador \"admin\" não pode ser alterado";

// --- Rules without a database ------------------------------------------------------------------

TEST(UserAdminRules, SaveChecksInOrder)
{
    // found says whether the edited user still exists. New users pass with it false, so it matters
    // for edits alone.
    struct Case
    {
        const char *label;
        UserSaveInput input;
        bool found;
        QString expected;
    };
    // Rows that break two rules fix the order of the checks. " Rui " trims to 3 characters and the
    // user is missing too, yet the name message wins; for a new user "ab" with "r" reports the
    // password first. An edit with an empty password passes although the confirmation holds "x",
    // so the confirmation counts only once a password is typed.
    const Case cases[] = {
        {"name first, even before a missing user", {false, "rui", " Rui ", "", ""}, false, kShortName},
        {"name of five after trimming passes", {false, "rui", "  Rui S  ", "", ""}, true, ""},
        {"edited user gone", {false, "rui", "Rui Silva", "", ""}, false, kNotFound},
        {"edit without a password keeps it", {false, "rui", "Rui Silva", "", "x"}, true, ""},
        {"edit with a short password", {false, "rui", "Rui Silva", " ab ", " ab "}, true, kShortPassword},
        {"edit with a mismatch", {false, "rui", "Rui Silva", "abcd", "abce"}, true, kMismatch},
        {"confirmation compared trimmed", {false, "rui", "Rui Silva", "abcd ", " abcd"}, true, ""},
        {"new user needs a password", {true, "rui", "Rui Silva", "", ""}, false, kShortPassword},
        {"new user: password before user name", {true, "r", "Rui Silva", "ab", "ab"}, false, kShortPassword},
        {"new user: short user name", {true, " r ", "Rui Silva", "abc", "abc"}, false, kShortUser},
        {"new user passes", {true, "ru", "Rui Silva", "abc", "abc"}, false, ""},
    };
    for (const Case &c : cases) {
        // All cases share one EXPECT line, so the label tells which one failed.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ValidateUserSave(c.input, c.found), c.expected);
    }
}

TEST(UserAdminRules, PasswordChangeChecksInOrderWithTheirField)
{
    const QString reenter = "Reintroduza a nova palavra-passe no campo \"confirmação\"";
    struct Case
    {
        const char *current, *typed, *confirmation;
        QString expected;
        PasswordField field;
    };
    // The field is where the user has to correct the input. A missing confirmation points to
    // Confirmation, but a differing one ("abc" against "abd") points back to New, with the same
    // text as an empty new password.
    const Case cases[] = {
        {"  ", "", "", "Introduza a sua palavra-passe actual", PasswordField::Current},
        {"velha", " ", "", "Introduza a nova palavra-passe", PasswordField::New},
        {"velha", "ab", "", "A nova palavra-passe tem de ter, pelo menos, 3 caracteres ou números.", PasswordField::New},
        {"velha", "abc", "", reenter, PasswordField::Confirmation},
        {"velha", "abc", "abd", "Introduza a nova palavra-passe", PasswordField::New},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        const auto problem = ValidatePasswordChange(c.current, c.typed, c.confirmation);
        // Stops here when there is no problem, because the next lines dereference the optional.
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->message, c.expected);
        EXPECT_EQ(problem->field, c.field);
    }
    EXPECT_FALSE(ValidatePasswordChange("velha", "abc", "abc").has_value());
}

TEST(UserAdminRules, UserNamesAndCompanyFields)
{
    // White space goes from inside the name as well as from its ends, and letters become lower
    // case.
    EXPECT_EQ(NormalizeUserName(" Rui\tSil va\n"), "ruisilva");
    // Lower case covers accented letters too, and the accent stays.
    EXPECT_EQ(NormalizeUserName("ÁLVARO"), "álvaro");

    // Blanks count as empty, and the name is checked before the NIF: with both missing, the name
    // is reported.
    EXPECT_EQ(CompanyEditProblem("  ", ""), "Preencha o nome da empresa");
    EXPECT_EQ(CompanyEditProblem("Alfa", " "), "Preencha o NIF da empresa");
    EXPECT_EQ(CompanyEditProblem("Alfa", "500000001"), "");
}

// --- Over a control database -----------------------------------------------------------------

class UserAdminTest : public ::testing::Test
{
protected:
    // The installation is written before the control opens its data. A failed login ends the
    // set-up with a fatal failure, so the test body does not run with admin still null.
    void SetUp() override
    {
        WriteInstallation();
        control = std::make_unique<TEControl>(SandboxDir() + "/data");
        control->CompanySchemaSource = TestCompanySchema();
        ASSERT_TRUE(control->Login("admin", kInitialAdminPassword));
        admin = std::make_unique<TUserAdmin>(*control);
    }
    // The TUserAdmin was built on *control, so it goes first.
    void TearDown() override
    {
        admin.reset();
        control.reset();
        Installation::Reload();
    }

    // Saves through the tested class itself, with the password as its own confirmation. The full
    // name becomes "Utilizador rita" for "rita", which the edit test expects back.
    void AddUser(const QString &name, const QString &password)
    {
        admin->StartNew();
        admin->Save({true, name, "Utilizador " + name, password, password});
    }

    // Puts the user table on the row that SetEnabled, SetAdministrator and StartEdit then act on.
    void Select(const QString &name) { ASSERT_TRUE(control->U().FindKey({name})); }

    // Reads the stored row past the table object. Tests index the result by the column order of
    // the query: 1 is pw, 2 nome, 3 isenabled, 4 isAdmin. An unknown user gives an empty list.
    QVariantList Row(const QString &name) const
    {
        const QList<QVariantList> rows = control->Database().Select(
            "SELECT un, pw, nome, isenabled, isAdmin FROM U WHERE un = ?", {name});
        return rows.isEmpty() ? QVariantList() : rows.first();
    }

    std::unique_ptr<TEControl> control;
    std::unique_ptr<TUserAdmin> admin;
};

TEST_F(UserAdminTest, OnlyAdministratorsGetIn)
{
    EXPECT_EQ(ExceptionText([this] { RequireAdministrator(*control); }), "(no exception)");
    AddUser("rita", "Rita1234");
    // The same order as in TearDown. The new control opens the same data directory, so it finds
    // the user just added.
    admin.reset();
    control.reset();
    control = std::make_unique<TEControl>(SandboxDir() + "/data");
    ASSERT_TRUE(control->Login("rita", "Rita1234"));
    EXPECT_EQ(ExceptionText([this] { RequireAdministrator(*control); }), "Acesso negado");
}

TEST_F(UserAdminTest, AdminIsUntouchable)
{
    Select("admin");
    const QVariantList before = Row("admin");
    // Enabling is refused as well as disabling, so the refusal depends on the user and not on the
    // value asked for.
    const std::function<void()> changes[] = {
        [this] { admin->SetEnabled(false); },
        [this] { admin->SetEnabled(true); },
        [this] { admin->SetAdministrator(false); },
        [this] { admin->StartEdit(); },
    };
    for (const auto &change : changes)
        EXPECT_EQ(ExceptionText(change), kAdminLocked);
    EXPECT_EQ(Row("admin"), before);
    // A refused StartEdit must not leave the table in edit state.
    EXPECT_EQ(control->U().State(), TDataSetState::dsBrowse);
}

TEST_F(UserAdminTest, NewUserIsEnabledRestrictedAndLogsIn)
{
    admin->StartNew();
    // The user name is stored trimmed too: the lookup of "rui" below finds the row.
    admin->Save({true, " rui ", "  Rui Silva ", "Segredo", "Segredo"});
    const QVariantList row = Row("rui");
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row.at(2).toString(), "Rui Silva");
    EXPECT_EQ(row.at(3).toInt(), 1);
    EXPECT_EQ(row.at(4).toInt(), 0);
    EXPECT_FALSE(row.at(1).toString().contains("egredo", Qt::CaseInsensitive)); // never stored in clear

    // Logging in on the same control changes its current user, so IsAdmin now answers for rui.
    EXPECT_TRUE(control->Login("rui", "Segredo"));
    EXPECT_FALSE(control->IsAdmin());
}

TEST_F(UserAdminTest, OtherUsersChangeAtOnce)
{
    AddUser("rita", "Rita1234");
    Select("rita");
    admin->SetEnabled(false);
    EXPECT_EQ(Row("rita").at(3).toInt(), 0);
    // The password is right; the login fails because the user is disabled.
    EXPECT_FALSE(control->Login("rita", "Rita1234"));
    // Nothing selects rita again after the failed login, so the table must still stand on her row.
    admin->SetEnabled(true);
    admin->SetAdministrator(true);
    EXPECT_EQ(Row("rita").at(3).toInt(), 1);
    EXPECT_EQ(Row("rita").at(4).toInt(), 1);
    EXPECT_TRUE(control->Login("rita", "Rita1234"));
    EXPECT_TRUE(control->IsAdmin());
}

TEST_F(UserAdminTest, EditKeepsThePasswordUnlessOneIsTyped)
{
    AddUser("rita", "Rita1234");
    const QString hash = Row("rita").at(1).toString();
    Select("rita");
    EXPECT_EQ(admin->StartEdit(), "Utilizador rita");
    // An edit does not rename: the user name passed here is dropped, and no row appears under it.
    admin->Save({false, "ignored", " Rita Santos ", "", ""});
    EXPECT_EQ(Row("rita").at(1).toString(), hash);
    EXPECT_EQ(Row("rita").at(2).toString(), "Rita Santos");
    EXPECT_TRUE(Row("ignored").isEmpty());

    Select("rita");
    admin->StartEdit();
    admin->Save({false, "", "Rita Santos", "Nova99", "Nova99"});
    EXPECT_FALSE(control->Login("rita", "Rita1234"));
    EXPECT_TRUE(control->Login("rita", "Nova99"));
}

TEST_F(UserAdminTest, RefusalsChangeNothing)
{
    AddUser("rita", "Rita1234");
    const QVariantList before = Row("rita");

    // The same user name again: the table's key refuses it with the engine's words.
    admin->StartNew();
    const QString duplicate = ExceptionText([this] { admin->Save({true, "rita", "Outra Rita", "abc", "abc"}); });
    EXPECT_TRUE(duplicate.contains("UNIQUE", Qt::CaseInsensitive)) << duplicate.toStdString();
    // The failed insert must be cancelled, or the table would stay in insert state.
    EXPECT_EQ(control->U().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Row("rita"), before);

    // A check that fails writes nothing.
    Select("rita");
    admin->StartEdit();
    // The new full name is valid, but the password of 2 characters refuses the whole save, name
    // included.
    EXPECT_EQ(ExceptionText([this] { admin->Save({false, "", "Rita Santos", "ab", "ab"}); }), kShortPassword);
    EXPECT_EQ(Row("rita"), before);

    // The edited user deleted meanwhile elsewhere.
    control->Database().Exec("DELETE FROM U WHERE un = 'rita'");
    control->U().Refresh();
    // No second StartEdit: the edit begun above outlives the failed check, and its user is looked
    // up again at save time.
    EXPECT_EQ(ExceptionText([this] { admin->Save({false, "", "Rita Santos", "", ""}); }), kNotFound);
    // The one user left is admin, so the refused save did not bring rita back as a new row.
    EXPECT_EQ(control->Database().SelectValue("SELECT COUNT(*) FROM U").toInt(), 1);
}

TEST_F(UserAdminTest, CompanyRecordIsReadAndStoredTrimmed)
{
    // The company "Alfa" is stored under the id "ALFA", which the calls below use.
    control->CreateCompany("Alfa", "RORN", QString(), "500000001");
    const CompanyRecord record = ReadCompanyRecord(*control, "ALFA");
    EXPECT_EQ(record.nome, "Alfa");
    EXPECT_EQ(record.nif, "500000001");
    EXPECT_EQ(record.tipo, "RORN");

    // Name and NIF are trimmed on writing, while tipo keeps its value.
    WriteCompanyRecord(*control, "ALFA", "  Alfa, Lda ", " 500000002 ");
    const QList<QVariantList> rows = control->Database().Select("SELECT Nome, NIF, tipo FROM E WHERE id = 'ALFA'");
    EXPECT_EQ(rows, QList<QVariantList>({{"Alfa, Lda", "500000002", "RORN"}}));

    EXPECT_EQ(ExceptionText([this] { ReadCompanyRecord(*control, "NADA"); }), "Empresa NADA não encontrada");
    EXPECT_EQ(ExceptionText([this] { WriteCompanyRecord(*control, "NADA", "Nada", "1"); }),
              "Empresa NADA não encontrada");
    // Writing applies the same rule as CompanyEditProblem: a blank NIF is refused.
    EXPECT_EQ(ExceptionText([this] { WriteCompanyRecord(*control, "ALFA", "Alfa", " "); }),
              "Preencha o NIF da empresa");
}

} // namespace
