/*
 * Exercises the control database from its creation to logging in, creating companies and opening
 * them, all in a sandbox data folder. Tests write the installation settings first, then open a
 * TEControl, which builds or upgrades the database in its constructor; settings written later
 * reach the next one opened. Users are added straight to table U so that disabled users and older
 * password forms can be set up, and results are read back by SQL. Company tests use a two-step
 * schema, except the last one, which runs the shipped schema. Refusals are compared by their exact
 * message, since the user sees that text.
 */
#include "controlfixture.h"
#include "econtrol.h"
#include "ktconfig.h"
#include "ktpackage.h"
#include "passwordhash.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Each test works on one data folder that does not exist until Open is called. TearDown reads the
// installation again because its settings are held for the whole process.
class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override { WriteInstallation(); }
    void TearDown() override { Installation::Reload(); }

    QString DataFolder() const { return SandboxDir() + "/data"; }

    // The small schema is set after the constructor, which is early enough because it is used when
    // a company is created or opened. Calling Open again after the first object is gone plays a
    // restart of the program on the same folder.
    std::unique_ptr<TEControl> Open()
    {
        auto control = std::make_unique<TEControl>(DataFolder());
        control->CompanySchemaSource = TestCompanySchema();
        return control;
    }

    // Adds a user through the table, as the user administration does.
    static void AddUser(TEControl &control, const QString &un, const QString &pw, int enabled, bool admin)
    {
        // The password goes in exactly as given, so the caller decides whether it is a current
        // hash, an older form or one with too few rounds.
        TSqlTable &u = control.U();
        u.Append();
        u.FieldByName("un")->SetAsString(un);
        u.FieldByName("pw")->SetAsString(pw);
        u.FieldByName("isenabled")->SetAsInteger(enabled);
        u.FieldByName("nome")->SetAsString(un);
        u.FieldByName("isAdmin")->SetAsBoolean(admin);
        u.Post();
    }

    // Reads through SQL and not through the table, so the row the table stands on does not change.
    static QString StoredPassword(TEControl &control, const QString &un)
    {
        return control.Database().SelectValue("SELECT pw FROM U WHERE un = ?", {un}).toString();
    }
};

TEST_F(ControlTest, FreshDataFolderGivesOneEnabledAdministratorWhoLogsIn)
{
    // The logs must be open before the control database, because its constructor writes the line
    // checked at the end.
    ScopedLogs logs;
    auto control = Open();
    // The folder comes back with a closing slash even though it was given without one.
    EXPECT_EQ(control->DataFolder(), DataFolder() + "/");
    EXPECT_TRUE(QFile::exists(DataFolder() + "/econtrol.db"));
    EXPECT_TRUE(QDir(DataFolder() + "/localbak").exists());
    EXPECT_EQ(ReadFile(DataFolder() + "/dbver.ini"), QByteArray("dbver=6\r\n"));

    const QList<QVariantList> users = control->Database().Select("SELECT un, isenabled, isAdmin, nome, pw FROM U");
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0][0].toString(), "admin");
    EXPECT_EQ(users[0][1].toInt(), 1);
    EXPECT_TRUE(BoolFromSql(users[0][2]));
    EXPECT_EQ(users[0][3].toString(), "Administrador");
    const QString stored = users[0][4].toString();
    // The 10 is the PasswordIterations setting that SetUp wrote, so the stored form records the
    // rounds it was made with.
    EXPECT_TRUE(stored.startsWith("$pbkdf2-sha256$10$")) << stored.toStdString();
    EXPECT_EQ(control->Database().Columns("E").size(), 5); // id, Nome, tipo, NIF, dt_backup

    EXPECT_TRUE(control->CurrentUser().isEmpty());
    EXPECT_TRUE(control->Login("admin", kInitialAdminPassword));
    EXPECT_EQ(control->CurrentUser(), "admin");
    EXPECT_TRUE(control->IsAdmin());
    EXPECT_TRUE(control->SeesValues());

    // Neither the password nor its stored form ever reaches the log.
    const QString log = ScopedLogs::Text();
    EXPECT_TRUE(log.contains("init, folder=" + DataFolder() + "/ OK")) << log.toStdString();
    EXPECT_FALSE(log.contains(kInitialAdminPassword));
    // The marker and round count take 18 characters, so the 16 characters from position 20 lie in
    // the part that differs for each stored password.
    EXPECT_FALSE(log.contains(stored.mid(20, 16)));
}

TEST_F(ControlTest, ARestartRunsNoStepAndKeepsTheStoredPassword)
{
    // Kept outside the block so that it can be compared once the first control database is closed.
    QString first;
    {
        auto control = Open();
        first = StoredPassword(*control, "admin");
    }
    // The setting may even be gone once the database exists.
    WriteInstallation(QByteArray(), false);
    // Logging starts after the first run, so any step found in this text could come only from the
    // restart.
    ScopedLogs logs;
    auto control = Open();
    // Each hashing uses a new salt, so an equal string means that the password was not hashed
    // again.
    EXPECT_EQ(StoredPassword(*control, "admin"), first);
    EXPECT_FALSE(ScopedLogs::Text().contains("Applying DDL"));
    EXPECT_TRUE(control->Login("admin", kInitialAdminPassword));
}

TEST_F(ControlTest, NoInitialAdministratorPasswordStopsBeforeAnyStep)
{
    WriteInstallation(QByteArray(), false);
    const QString message = ExceptionText([&] { Open(); });
    EXPECT_TRUE(message.contains("InitialAdminPassword")) << message.toStdString();
    EXPECT_TRUE(message.contains("installation.ini"));
    // With no version file no step was completed, which is why the same folder can be set up
    // normally afterwards.
    EXPECT_FALSE(QFile::exists(DataFolder() + "/dbver.ini"));

    // With the setting the same folder is then created normally.
    WriteInstallation();
    auto control = Open();
    EXPECT_TRUE(control->Login("admin", kInitialAdminPassword));
}

TEST_F(ControlTest, LoginComparesTheUserExactlyAndThePasswordWithoutCaseOrBlanks)
{
    auto control = Open();
    AddUser(*control, "rita", TEControl::PasswordForm("rita", "Flores"), 1, false);
    // An administrator with the right password but disabled, so the refusal below can come only
    // from the enabled flag.
    AddUser(*control, "paulo", TEControl::PasswordForm("paulo", "Pedra"), 0, true);

    struct Case
    {
        const char *user;
        const char *password;
        bool accepted;
    };
    const Case cases[] = {
        {"admin", "segredo2", false},   // wrong password
        {"admin", "", false},
        {"Admin", "Segredo1", false},   // the key compares exactly
        {"ADMIN", "Segredo1", false},
        {" admin", "Segredo1", false},  // the typed name is not trimmed
        {"ninguem", "Segredo1", false},
        {"paulo", "Pedra", false},      // disabled, even with the right password
        {"admin", "SEGREDO1", true},    // passwords compare without regard to case
        {"admin", "  segredo1 ", true}, // and without their outer blanks
        {"rita", "flores", true},
    };
    // All cases run on one control object and their order matters: rita is the last one accepted,
    // and the checks after the loop expect her as the current user.
    for (const Case &c : cases)
        EXPECT_EQ(control->Login(c.user, c.password), c.accepted) << c.user << " / " << c.password;

    EXPECT_EQ(control->CurrentUser(), "rita");
    EXPECT_FALSE(control->IsAdmin());
    // SeesValues follows the user: it was true for the administrator of the first test and is
    // false for this one.
    EXPECT_FALSE(control->SeesValues());
}

TEST_F(ControlTest, AnUnknownUserCostsTheHashingOfAKnownOne)
{
    auto control = Open();
    // The counter runs on for the whole process, so the cost of one login is the difference before
    // and after it.
    const auto roundsOf = [&](const QString &user, const QString &password) {
        const quint64 before = PasswordRoundsSpent();
        EXPECT_FALSE(control->Login(user, password)) << user.toStdString();
        return PasswordRoundsSpent() - before;
    };
    // Equal work for known and unknown names keeps the time of the answer from telling which users
    // exist.
    const quint64 known = roundsOf("admin", "errada");
    EXPECT_EQ(known, 10u); // the installation's rounds, as the stored form says
    EXPECT_EQ(roundsOf("ninguem", "errada"), known);
    EXPECT_EQ(roundsOf("Admin", kInitialAdminPassword), known); // the key compares exactly: unknown
    // Even an empty name and password must not return early.
    EXPECT_EQ(roundsOf("", ""), known);
}

TEST_F(ControlTest, LegacyStoredPasswordsVerifyAndAreStoredAgainHashed)
{
    auto control = Open();
    // The older form packs user name, installation salt and lower-case password in one text, here
    // "joanaqwertyaguia".
    const QString legacy = KTPackString(QString("joana") + kLegacySalt + "aguia");
    AddUser(*control, "joana", legacy, 1, true);
    AddUser(*control, "luis", KTPackString(QString("luis") + kLegacySalt + "mar"), 1, true);

    // A wrong password changes nothing.
    EXPECT_FALSE(control->Login("joana", "falcao"));
    EXPECT_EQ(StoredPassword(*control, "joana"), legacy);
    // A legacy form made with another salt does not verify.
    AddUser(*control, "outro", KTPackString("outroXXXXXXsenha"), 1, true);
    // The wrong salt has the same length as the real one, so it is the salt's content that makes
    // this fail, not the position of the password.
    EXPECT_FALSE(control->Login("outro", "senha"));

    // The typed password is trimmed and lowered to "aguia" before it is compared. This first
    // successful login is also the moment when the plain password is known and a hash can be
    // stored.
    EXPECT_TRUE(control->Login("joana", " AGUIA"));
    const QString now = StoredPassword(*control, "joana");
    EXPECT_TRUE(IsPasswordHash(now)) << now.toStdString();
    EXPECT_TRUE(control->Login("joana", "aguia"));
    // A second hashing would give a new salt and so a different string.
    EXPECT_EQ(StoredPassword(*control, "joana"), now); // already current: not written again
    // The other legacy user is untouched until it logs in.
    EXPECT_FALSE(IsPasswordHash(StoredPassword(*control, "luis")));
}

TEST_F(ControlTest, HashesWithFewerRoundsThanTheSettingAreStoredAgain)
{
    auto control = Open();
    // The hashed text is the user name followed by the lower-case password, "ana" and "sol". Three
    // rounds lie below the setting of 10, so the login must replace the stored form.
    AddUser(*control, "ana", HashPassword("anasol", 3), 1, false);
    EXPECT_TRUE(control->Login("ana", "Sol"));
    EXPECT_EQ(PasswordHashIterations(StoredPassword(*control, "ana")), 10);
}

TEST_F(ControlTest, ChangePasswordChecksTheOldOne)
{
    auto control = Open();
    // Nobody is logged in yet, so there is no user whose password could be changed, and the call
    // raises before it compares anything.
    EXPECT_EQ(ExceptionText([&] { control->ChangePassword("x", "y"); }), "erro interno, \"un\"");
    ASSERT_TRUE(control->Login("admin", kInitialAdminPassword));
    EXPECT_EQ(ExceptionText([&] { control->ChangePassword("errada", "Nova"); }),
              "A sua palavra-passe actual está incorrecta");
    // Outer blanks and letter case are dropped from both passwords, but the blank inside stays:
    // the new one is "nova chave".
    control->ChangePassword(" SEGREDO1 ", " Nova Chave ");
    EXPECT_FALSE(control->Login("admin", kInitialAdminPassword));
    EXPECT_TRUE(control->Login("admin", "nova chave"));
}

TEST(PasswordHash, StoredFormsAreSaltedAndRefuseTampering)
{
    const QString a = HashPassword("adminsegredo", 7);
    const QString b = HashPassword("adminsegredo", 7);
    // The same text gives two different forms because each has its own salt, yet both verify
    // below.
    EXPECT_NE(a, b);
    EXPECT_LE(a.size(), 200); // fits U.pw
    EXPECT_TRUE(VerifyPasswordHash(a, "adminsegredo"));
    EXPECT_TRUE(VerifyPasswordHash(b, "adminsegredo"));
    // This function compares exactly. Dropping case and blanks is left to the callers, which
    // prepare the text before it is hashed.
    EXPECT_FALSE(VerifyPasswordHash(a, "adminsegredO"));
    EXPECT_EQ(PasswordHashIterations(a), 7);

    // The form starts with a dollar sign, so the first part is empty and the salt and hash are
    // parts 3 and 4.
    QStringList parts = a.split('$'); // "", "pbkdf2-sha256", iterations, salt, hash
    ASSERT_EQ(parts.size(), 5);
    // Each entry changes one field of the valid form, so one check at a time has to refuse it.
    // They must answer false and not raise, since a damaged row in U may reach this function at
    // login.
    const QStringList broken = {
        "$pbkdf2-sha256$8$" + parts[3] + "$" + parts[4],  // another round count
        "$pbkdf2-sha256$7$" + parts[4] + "$" + parts[4],  // another salt
        "$pbkdf2-sha256$7$" + parts[3] + "$" + parts[3],  // a hash of the wrong size
        "$pbkdf2-sha256$x$" + parts[3] + "$" + parts[4],
        "$pbkdf2-sha256$0$" + parts[3] + "$" + parts[4],
        "$pbkdf2-sha256$7$" + parts[3],
        "$pbkdf2-sha256$7$!!$" + parts[4],
    };
    for (const QString &form : broken)
        EXPECT_FALSE(VerifyPasswordHash(form, "adminsegredo")) << form.toStdString();
    // The packed form of older installations never starts with the marker.
    EXPECT_FALSE(IsPasswordHash(KTPackString("$pbkdf2-sha256$")));
}

TEST_F(ControlTest, OutsideLoginSettingsComeFromQorIni)
{
    struct Case
    {
        const char *ini;
        bool mode;
        int port;
        const char *endpoint;
        // The default lets the first rows leave this field out; they then run with no address
        // setting.
        QByteArray installation = QByteArray();
    };
    // TLS by default: the service's answer admits users.
    const Case cases[] = {
        {"SERVER=qor.local\r\n", true, 7000, "https://qor.local:7001/main/"},
        {"SERVER=10.0.0.5\r\nPORT=8080\r\n", true, 8080, "https://10.0.0.5:8081/main/"},
        {"SERVER=qor\r\nPORT=-3\r\n", true, 7000, "https://qor:7001/main/"},
        {"SERVER=\r\nPORT=8080\r\n", false, 0, ""},
        {"SERVER=qor\r\n", true, 7000, "https://qor.example:7443/svc/", "QorServiceAddress=qor.example:7443/svc\r\n"},
        {"SERVER=qor\r\n", true, 7000, "http://10.0.0.5:9000/main/", "QorServiceAddress=http://10.0.0.5:9000/main/\r\n"},
    };
    for (const Case &c : cases) {
        // Writing the installation anew in each round also removes the address setting of the
        // round before.
        WriteInstallation(c.installation);
        WriteFile(SandboxProgramDir() + "/qor.ini", c.ini);
        // Opened after both files are written. The data folder stays the same, so only the first
        // round creates the database.
        auto control = Open();
        EXPECT_EQ(control->OutsideLoginMode(), c.mode) << c.ini;
        EXPECT_EQ(control->OutsidePort(), c.port) << c.ini;
        EXPECT_EQ(control->OutsideEndpoint(), c.endpoint) << c.ini;
    }
}

TEST_F(ControlTest, OutsideLoginAdmitsWithTheLocalAccessLevelOrRaises)
{
    // Must come before Open, which is when the mode is read.
    WriteFile(SandboxProgramDir() + "/qor.ini", "SERVER=qor.local\r\n");
    auto control = Open();
    AddUser(*control, "chefe", control->PasswordForm("chefe", "Local1"), 1, true);
    AddUser(*control, "saiu", control->PasswordForm("saiu", "Local2"), 0, true);
    const QString chefePassword = StoredPassword(*control, "chefe");
    QString seenPassword;
    // Stands in for the service: it answers the user's display name to admit, and raises to
    // refuse. The password arrives already in lower case.
    control->OutsideLogin = [&](const QString &user, const QString &lowerPassword) -> QString {
        seenPassword = lowerPassword;
        if (user != "pedro")
            return user + " (Qor)";
        throw Exception("Utilizador desconhecido no Qor");
    };

    // A user the control database does not know is kept with the service's name, enabled and
    // with full access; the row's password matches nothing, so it alone admits no one.
    EXPECT_TRUE(control->Login("marta", "Chave"));
    EXPECT_EQ(seenPassword, "chave");
    EXPECT_EQ(control->CurrentUser(), "marta");
    EXPECT_TRUE(control->IsAdmin());
    const QList<QVariantList> row = control->Database().Select("SELECT nome, isAdmin, isenabled, pw FROM U WHERE un = 'marta'");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toString(), "marta (Qor)");
    EXPECT_TRUE(BoolFromSql(row[0][1]));
    EXPECT_EQ(row[0][2].toInt(), 1);
    // Even the password just accepted by the service does not match the stored one, so the new row
    // gives no way in through the local check.
    EXPECT_FALSE(control->PasswordMatches(row[0][3].toString(), "marta", "Chave"));

    // A known user keeps the password the administrators gave; a disabled one stays out.
    EXPECT_TRUE(control->Login("chefe", "Outra"));
    EXPECT_TRUE(control->IsAdmin());
    EXPECT_EQ(StoredPassword(*control, "chefe"), chefePassword);
    // The service callback would admit this user, and the local password is right too, so the
    // refusal comes from the disabled row.
    EXPECT_FALSE(control->Login("saiu", "Local2"));

    try {
        // A refusal by the service comes out as its exception, not as false, so the caller can
        // show the service's own words.
        control->Login("pedro", "x");
        FAIL() << "the outside refusal must reach the caller";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Utilizador desconhecido no Qor");
    }
}

TEST_F(ControlTest, CompanyCodesFromNames)
{
    auto control = Open();
    // These folders decide which codes are taken; none of them is registered in table E.
    for (const char *folder : {"ALFA", "ALF1", "beta", "ABCDEFGH", "ABCDEFG1", "ABCDEFG2", "ABCDEFG3", "ABCDEFG4",
                               "ABCDEFG5", "ABCDEFG6", "ABCDEFG7", "ABCDEFG8", "ABCDEFG9"})
        QDir().mkpath(DataFolder() + "/" + folder);
    WriteFile(DataFolder() + "/GAMA", "a file, not a folder");

    // The code is made of the name's letters A to Z in capitals, cut to eight. When it is taken, a
    // number overwrites its end and the length stays: ALFA and ALF1 exist, so "Alfa" gives ALF2.
    // "abcdefghij" starts as ABCDEFGH, runs through ABCDEFG1 to ABCDEFG9, and the two digits of
    // the tenth attempt take one more letter away, giving ABCDEF10.
    const std::pair<const char *, const char *> cases[] = {
        {"Água & Sol 2", "GUASOL"},  // the accented capital, blanks, "&" and the digit are dropped
        {"  sociedade lusitana de comercio ", "SOCIEDAD"},
        {"Alfa", "ALF2"},            // ALFA and ALF1 are taken
        {"Beta", "BET1"},            // a folder in another letter case is taken too
        {"abcdefghij", "ABCDEF10"},  // the ninth attempt is ABCDEFG9, the tenth ABCDEF10
        {"Gama", "GAMA"},            // only folders count
    };
    for (const auto &[name, code] : cases)
        EXPECT_EQ(control->MakeCompanyId(QString::fromUtf8(name)), code) << name;

    // No letter from A to Z is left in these names, so there is nothing to build a code from and
    // the call raises.
    for (const char *name : {"", "123 & 456", "ÇÃÕ É"})
        EXPECT_EQ(ExceptionText([&] { control->MakeCompanyId(QString::fromUtf8(name)); }), "Nome de empresa inválido") << name;
}

TEST_F(ControlTest, CreateCompanyBuildsItsFolderAndOpenCompanyHandsItOver)
{
    auto control = Open();
    // The empty code asks for one made from the name. The profile is given in small letters and
    // the tax number with blanks, to show below that they are stored as COMERCIAL and without
    // blanks.
    const QString code = control->CreateCompany("Água & Sol 2", "comercial", QString(), " 501234567 ");
    EXPECT_EQ(code, "GUASOL");
    const QString folder = DataFolder() + "/GUASOL/";
    EXPECT_TRUE(QFile::exists(folder + "empresa.db"));
    EXPECT_TRUE(QDir(folder + "docs").exists());
    EXPECT_TRUE(QDir(folder + "templates").exists());
    // The test schema has two steps, so a new company ends at version 2.
    EXPECT_EQ(ReadFile(folder + "dbver.ini"), QByteArray("dbver=2\r\n"));
    const QList<QVariantList> row = control->Database().Select("SELECT id, Nome, tipo, NIF FROM E");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0], (QVariantList{"GUASOL", "Água & Sol 2", "COMERCIAL", "501234567"}));

    // A given code is used as it is.
    EXPECT_EQ(control->CreateCompany("Outra", "RORN", "ZETA", "502000000"), "ZETA");

    std::unique_ptr<TEmpresa> company = control->OpenCompany("GUASOL", true);
    ASSERT_TRUE(company);
    EXPECT_EQ(company->Profile(), "COMERCIAL");
    EXPECT_EQ(company->Folder(), folder);
    // The company's own store must agree with the row in the control database, so code holding
    // just the company can read its identity there.
    EXPECT_EQ(company->EmpresaStore().ReadString("id"), "GUASOL");
    EXPECT_EQ(company->EmpresaStore().ReadString("nome"), "Água & Sol 2");
    EXPECT_EQ(company->EmpresaStore().ReadString("nif"), "501234567");
    EXPECT_EQ(company->EmpresaStore().ReadString("tipo"), "COMERCIAL");
}

TEST_F(ControlTest, OpenCompanyRefusals)
{
    auto control = Open();
    control->CreateCompany("Sem Numero", "COMERCIAL", "SEMNIF", "");
    EXPECT_EQ(ExceptionText([&] { control->OpenCompany("NADA", false); }), "A empresa [NADA] não existe.");
    // The code is compared exactly, so small letters do not find the company.
    EXPECT_EQ(ExceptionText([&] { control->OpenCompany("semnif", false); }), "A empresa [semnif] não existe.");
    // With the second argument true the company must have a tax number. With false, as below, it
    // still opens, which lets the user correct the missing number.
    EXPECT_EQ(ExceptionText([&] { control->OpenCompany("SEMNIF", true); }),
              "A empresa seleccionada não tem NIF definido. Utilize a opção \"editar\" para corrigir o problema.");
    EXPECT_TRUE(control->OpenCompany("SEMNIF", false));

    // A profile that is not known is refused, and nothing of the company stays open.
    control->CreateCompany("Estranha", "outro", "ESTRA", "509999999");
    EXPECT_EQ(ExceptionText([&] { control->OpenCompany("ESTRA", true); }), "Tipo de empresa inválido (OUTRO)");
    // The lock taken during the refused open must have been released, or the company could not be
    // opened again in this session.
    EXPECT_TRUE(control->CheckCompanyFilesFree("ESTRA"));
}

// A registered company whose folder is gone (moved, or hidden by a restore that was cut short) is
// an error naming the folder: an empty company in its place would pass for the real one.
TEST_F(ControlTest, ARegisteredCompanyWhoseFolderIsMissingIsAnErrorNotANewCompany)
{
    auto control = Open();
    control->CreateCompany("Alfa", "COMERCIAL", "ALFA", "501234567");
    // Asked for before the removal, since the message must name the folder that the registered
    // company ought to have.
    const QString folder = control->CompanyFolder("ALFA");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The missing folder is an error with the checks on and off alike.
    for (const bool checks : {false, true}) {
        const QString message = ExceptionText([&] { control->OpenCompany("ALFA", checks); });
        EXPECT_EQ(message, "A pasta da empresa ALFA (" + folder
                               + ") não foi encontrada. Verifique a pasta de dados ou reponha uma cópia de segurança.");
        // The refused open must not leave an empty folder either, as the next open would then take
        // it for the company's.
        EXPECT_FALSE(QFile::exists(folder));
    }
}

TEST_F(ControlTest, TwoCompaniesWithOneTaxNumber)
{
    auto control = Open();
    control->CreateCompany("Primeira", "COMERCIAL", "PRIM", "500100200");
    control->CreateCompany("Segunda", "COMERCIAL", "SEG", "500100200");
    control->CreateCompany("Terceira", "COMERCIAL", "TERC", "");
    control->CreateCompany("Quarta", "COMERCIAL", "QUA", "500999999");
    // The check covers the whole table, so the companies with no number or with a number of their
    // own are refused as well. TERC gets this message and not the one about a missing number,
    // which shows that the duplicates are looked for first.
    for (const char *code : {"PRIM", "SEG", "TERC", "QUA"}) {
        EXPECT_EQ(ExceptionText([&] { control->OpenCompany(code, true); }),
                  "Tem 2 empresas com o mesmo NIF (500100200), corrija o problema antes de entrar.")
            << code;
        // With the checks off each one opens, so the user can get in and correct the number. The
        // temporary object closes the company again at the end of the statement.
        EXPECT_TRUE(control->OpenCompany(code, false)) << code;
    }
}

// Another program on the same data folder adds a company and renames one: the next lookup sees
// both, and the control table stays on the row the user had.
TEST_F(ControlTest, CompaniesWrittenByAnotherProgramAreSeenByTheNextLookup)
{
    auto control = Open();
    control->CreateCompany("Alfa", "COMERCIAL", "ALFA", "501234567");
    // The control object's own table, not a copy, so the lookups below could move its row.
    TSqlTable &e = control->E();
    ASSERT_TRUE(e.Locate("id", "ALFA"));
    {
        // A second connection to the same file plays the other program. It closes at the end of
        // the block, before the lookups.
        SqlConnection other("OTHERPROGRAM", DataFolder(), TEControl::kDatabaseFile);
        // A company comes with its folder: one without it is refused.
        QDir().mkpath(DataFolder() + "/BETA");
        other.Exec("INSERT INTO E (id, Nome, tipo, NIF) VALUES ('BETA', 'Beta Lda', 'RORN', '509999990')");
        other.Exec("UPDATE E SET Nome = 'Alfa SA' WHERE id = 'ALFA'");
    }
    EXPECT_TRUE(control->CompanyExists("BETA"));
    EXPECT_FALSE(control->CompanyExists("GAMA"));
    // The lookups had to read the table again to see BETA, and must then return to the row that
    // was current.
    EXPECT_EQ(e.FieldByName("id")->AsString(), "ALFA");

    std::unique_ptr<TEmpresa> beta = control->OpenCompany("BETA", true);
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->Profile(), "RORN");
    EXPECT_EQ(beta->EmpresaStore().ReadString("nome"), "Beta Lda");
    EXPECT_EQ(e.FieldByName("id")->AsString(), "ALFA");
    // The current row shows the new name, so the data was refreshed and not just the position
    // kept.
    EXPECT_EQ(e.FieldByName("Nome")->AsString(), "Alfa SA");
}

TEST_F(ControlTest, AnOpenCompanyCannotBeOpenedTwice)
{
    auto control = Open();
    control->CreateCompany("Alfa", "COMERCIAL", QString(), "500000001");
    // An unknown company answers false, the same as one in use, so false alone does not tell the
    // two apart.
    EXPECT_FALSE(control->CheckCompanyFilesFree("NADA"));
    EXPECT_TRUE(control->CheckCompanyFilesFree("ALFA"));

    // The lock is held for as long as this object lives; keeping it in a variable is what makes
    // the checks below fail.
    auto first = control->OpenCompany("ALFA", true);
    EXPECT_FALSE(control->CheckCompanyFilesFree("ALFA"));
    EXPECT_EQ(ExceptionText([&] { control->OpenCompany("ALFA", true); }),
              "Foram encontrados ficheiros abertos na empresa - certifique-se que não tem a empresa aberta.");

    // Another program sees the lock too.
    const QString lockFile = DataFolder() + "/ALFA/.tolmar.lock";
    // flock with -n does not wait: it exits with 1 when another process holds the lock and with 0
    // when it could take it.
    EXPECT_EQ(QProcess::execute("flock", {"-n", lockFile, "true"}), 1);

    // Destroying the company releases its lock, with no separate close call.
    first.reset();
    EXPECT_TRUE(control->CheckCompanyFilesFree("ALFA"));
    EXPECT_EQ(QProcess::execute("flock", {"-n", lockFile, "true"}), 0);
    EXPECT_TRUE(control->OpenCompany("ALFA", true));
}

} // namespace

// The company schema the program ships: a new company comes out at its last step.
TEST(CompanyWithTheShippedSchema, IsCreatedAndOpenedAtTheLastStep)
{
    // This test has no fixture, so it writes the installation itself and reads it again at the
    // end.
    WriteInstallation();
    const QString data = SandboxDir() + "/data";
    {
        TEControl control(data);
        // CompanySchemaSource is left as it is, which selects the shipped schema. The code drops
        // the blank from the name and keeps all eight letters.
        const QString code = control.CreateCompany("Loja Nova", "COMERCIAL", QString(), "501234567");
        EXPECT_EQ(code, "LOJANOVA");
        EXPECT_EQ(ReadFile(data + "/LOJANOVA/dbver.ini"), QByteArray("dbver=124\r\n"));
        std::unique_ptr<TEmpresa> company = control.OpenCompany(code, true);
        ASSERT_TRUE(company);
        EXPECT_EQ(company->Database().SelectValue("SELECT COUNT(*) FROM PAI").toInt(), 186);
        std::unique_ptr<TSqlTable> moe = company->OpenTable("MOE");
        // A row looked up through a table of the company shows that the steps also filled in their
        // starting data.
        EXPECT_TRUE(moe->Locate("SERIE", "EUR"));
    }
    Installation::Reload();
}
