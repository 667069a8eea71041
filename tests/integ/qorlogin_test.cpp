/*
 * Exercises logging in through the Qor service from the request on the wire to the user row kept
 * locally. A local HTTP server plays the service: a test scripts its reply, calls TEControl::Login
 * with LoginViaQor installed as the outside login, then inspects the recorded request, the error
 * text and the U table. Opening a TEControl registers the session endpoint from the files beside
 * the program, so those files have to be written before it is constructed. A second fixture
 * repeats the setup inside a company session, so that a user admitted this way can create and post
 * an invoice.
 */
#include "controlfixture.h"
#include "faceditsession.h"
#include "econtrol.h"
#include "jsonclient.h"
#include "ktdates.h"
#include "localhttpserver.h"
#include "qorlogin.h"
#include "qorwcfclient.h"
#include "sessionfixture.h"
#include "sqlconnection.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Left open at the parenthesis: an expected message is this text, then the inner exception's class
// name, a comma, its message and the closing parenthesis.
const QString kOuter = "Ocorreu um erro ao iniciar a sessão via Qor: utilize o nome de utilizador e palavra-passe "
                       "que utiliza no Qor.\r(";

QByteArray LoginReply(bool ok, bool root, const char *perms, const char *fullName = "Ana Lopes")
{
    // The session number is 2^53 + 1, which a double cannot hold: a reader passing through double
    // would yield 9007199254740992 and fail the field test at the end. The fields sit under "d",
    // the wrapper the login unpacks.
    return QJsonDocument(QJsonObject{{"d", QJsonObject{{"loginOK", ok},
                                                       {"fullUsername", fullName},
                                                       {"serverTime", "/Date(1700000000+0000)/"},
                                                       {"sessionNumber", 9007199254740993LL},
                                                       {"userid", 42},
                                                       {"userOUN", 7},
                                                       {"isRoot", root},
                                                       {"Perms", perms}}}})
        .toJson(QJsonDocument::Compact);
}

// The control database of a data folder in outside-login mode whose installation names the local
// (plain HTTP) server as the Qor service, logging in through it.
class QorLoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The plain HTTP address given here wins over qor.ini, whose host lies in the reserved
        // .invalid domain and cannot resolve, so a login that succeeds must have reached the local
        // server.
        WriteInstallation("QorServiceAddress=" + server.BaseUrl().toUtf8() + "/main\r\n");
        WriteFile(SandboxProgramDir() + "/qor.ini", "SERVER=qor.invalid\r\n");
        control = std::make_unique<TEControl>(SandboxDir() + "/data");
        control->OutsideLogin = LoginViaQor;
    }
    void TearDown() override
    {
        control.reset();
        Installation::Reload();
    }

    // The message of the login's failure; "" when it answered.
    QString LoginError(const QString &user, const QString &password, bool *accepted = nullptr)
    {
        // An empty result means only that Login did not throw. Its verdict goes to accepted, which
        // keeps the caller's value when it throws, so callers start it as false and check both.
        try {
            const bool ok = control->Login(user, password);
            if (accepted)
                *accepted = ok;
        } catch (const Exception &e) {
            return e.message();
        }
        return QString();
    }

    LocalHttpServer server;
    std::unique_ptr<TEControl> control;
};

TEST_F(QorLoginTest, TheLoginAsksTheServiceWithThePasswordForm)
{
    server.SetReply(HttpReply::Ok(LoginReply(true, false, "FAC.VIEW,TRA.INSERT")));
    bool accepted = false;
    // The capitals include accented letters, and the expected form is the one the next test lists
    // for "ação", so lower-casing has to reach beyond ASCII.
    EXPECT_EQ(LoginError("ana", "AÇÃO", &accepted), "");
    EXPECT_TRUE(accepted);

    ASSERT_EQ(server.Requests().size(), 1);
    const HttpRequest &request = server.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/main/Login");
    EXPECT_EQ(request.Header("User-Agent"), "QorClient");
    EXPECT_EQ(request.Header("Content-Type"), "application/json; charset=utf-8");
    // The lower-cased password's Windows-1252 bytes, hashed.
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
              (QJsonObject{{"un", "ana"}, {"pw", "rkp4AyAmQag0kh2tLRW7LA=="}}));

    // Accepted users are kept locally with the service's full name.
    const QList<QVariantList> row = control->Database().Select("SELECT nome, isAdmin FROM U WHERE un = 'ana'");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toString(), "Ana Lopes");
    EXPECT_EQ(control->CurrentUser(), "ana");
}

// The form is the Base64 of a 16-byte MD5 digest. "ação" hashes as four Windows-1252 bytes, not
// the six of UTF-8. In the last check the euro sign does exist in Windows-1252; the "ł" alone
// forces the whole text into UTF-8.
TEST(QorPasswordForm, FollowsTheServiceEncoding)
{
    const std::pair<const char *, const char *> cases[] = {
        {"ação", "rkp4AyAmQag0kh2tLRW7LA=="},
        {"", "1B2M2Y8AsgTpgAmY7PhCfg=="},                 // MD5 of nothing
        {"abc", "kAFQmDzST7DWlj99KOF/cg=="},
    };
    for (const auto &[password, form] : cases)
        EXPECT_EQ(QorPasswordForm(QString::fromUtf8(password)), form) << password;
    // A character outside Windows-1252 takes the UTF-8 bytes of the whole text.
    EXPECT_EQ(QorPasswordForm("ação€ł"),
              QString::fromLatin1(QCryptographicHash::hash(QString("ação€ł").toUtf8(), QCryptographicHash::Md5).toBase64()));
}

TEST_F(QorLoginTest, RepliesThatRefuseOrAdmit)
{
    struct Case
    {
        QByteArray reply;
        const char *inner; // "" when admitted
    };
    // The cases fix the precedence: loginOK false refuses even a root user holding the permission,
    // root then passes with an empty list, and others need TRA.INSERT itself. TRA.VIEW together
    // with FAC.INSERT does not add up to it. The list may be parted by commas or semicolons.
    const Case cases[] = {
        {LoginReply(true, true, ""), ""},                                 // root needs no permission
        {LoginReply(true, false, "TRA.VIEW;TRA.INSERT;FAC.EDIT"), ""},
        {LoginReply(true, false, "TRA.VIEW,FAC.INSERT"),
         "Exception, Erro ao verificar permissão para aceder ao Tolmar (TRA.INSERT)"},
        {LoginReply(false, true, "TRA.INSERT"), "Exception, Utilizador ou palavra-passe inválidos"},
    };
    // The cases share one control database and one user, and the refusals come after the
    // admissions, so having been let in before must not help "rui" later.
    for (const Case &c : cases) {
        server.SetReply(HttpReply::Ok(c.reply));
        bool accepted = false;
        const QString error = LoginError("rui", "segredo", &accepted);
        if (QString(c.inner).isEmpty()) {
            EXPECT_EQ(error, "") << c.reply.constData();
            EXPECT_TRUE(accepted) << c.reply.constData();
        } else {
            EXPECT_EQ(error, kOuter + c.inner + ")") << c.reply.constData();
        }
    }
}

TEST_F(QorLoginTest, TransportFailuresAreWrapped)
{
    HttpReply serverError = HttpReply::Status(500, R"({"ExceptionDetail":{"Message":"Base de dados indisponível"}})");
    // With this header the reply's ExceptionDetail message is what surfaces, under the class
    // EServerSideException.
    serverError.extraHeaders = {"jsonerror: true"};
    server.SetReply(serverError);
    EXPECT_EQ(LoginError("rui", "x"), kOuter + "EServerSideException, Base de dados indisponível)");

    // From here the endpoint registered in SetUp is replaced by name, so the server's scripted
    // reply no longer plays a part: first an address where nothing listens, then an empty one,
    // which counts as undefined.
    SetEndpointByName(TILegacySession::kClassName, UnusedLocalUrl() + "/main/");
    EXPECT_EQ(LoginError("rui", "x"),
              kOuter + "Exception, Ocorreu um erro ao ligar ao serviço QorPriceAgent ou ao serviço QorServer.)");

    SetEndpointByName(TILegacySession::kClassName, "");
    EXPECT_EQ(LoginError("rui", "x"), kOuter + "Exception, Endpoint não definido, serviço TILegacySession)");
    // Nobody was let in by the local table meanwhile.
    EXPECT_TRUE(control->CurrentUser().isEmpty());
}

TEST_F(QorLoginTest, APlainPeerOnTheServersPortIsNotTrusted)
{
    // Without an address of its own the service is asked over TLS: a peer that answers "loginOK"
    // in plain HTTP admits nobody and never sees the password form.
    control.reset();
    WriteInstallation();
    // The endpoint's port is PORT plus one, hence the minus one: with the server on 50000, PORT is
    // 49999 and the TLS request arrives at 50000.
    WriteFile(SandboxProgramDir() + "/qor.ini", "SERVER=127.0.0.1\r\nPORT=" + QByteArray::number(server.Port() - 1) + "\r\n");
    control = std::make_unique<TEControl>(SandboxDir() + "/data");
    control->OutsideLogin = LoginViaQor;
    server.SetReply(HttpReply::Ok(LoginReply(true, true, "TRA.INSERT")));
    // Only the outer text is compared, since the inner reason depends on how the TLS connection
    // fails.
    EXPECT_TRUE(LoginError("intruso", "x").startsWith(kOuter));
    EXPECT_TRUE(control->CurrentUser().isEmpty());
    for (const HttpRequest &request : server.Requests())
        EXPECT_FALSE(request.body.contains("pw"));
}

TEST(QorEndpoint, QorIniRegistersTheSessionEndpoint)
{
    WriteInstallation();
    // An empty or negative PORT falls back to 7000, and the endpoint takes the next port: 7000
    // gives 7001, 9100 gives 9101.
    const std::pair<const char *, const char *> cases[] = {
        {"SERVER=qor\r\nPORT=\r\n", "https://qor:7001/main/"},
        {"SERVER=qor\r\nPORT=-4\r\n", "https://qor:7001/main/"},
        {"SERVER=qor\r\nPORT=7000\r\n", "https://qor:7001/main/"},
        {"SERVER=10.1.1.9\r\nPORT=9100\r\n", "https://10.1.1.9:9101/main/"},
    };
    for (const auto &[ini, endpoint] : cases) {
        // Cleared for each case, so that a match can only come from the TEControl opened below and
        // not from the case before.
        SetEndpointByName(TILegacySession::kClassName, "");
        WriteFile(SandboxProgramDir() + "/qor.ini", ini);
        TEControl control(SandboxDir() + "/data");
        EXPECT_EQ(GetEndpointByName(TILegacySession::kClassName), endpoint) << ini;
        EXPECT_EQ(TILegacySession().Endpoint(), endpoint) << ini;
    }
    Installation::Reload();
}

// A company session of the program in Qor mode: the control database is opened again with qor.ini
// beside the program and the local server as the Qor service.
class QorUserSessionTest : public PostingSessionTest
{
protected:
    void SetUp() override
    {
        PostingSessionTest::SetUp();
        const QString ini = SandboxProgramDir() + "/installation.ini";
        // Appended to the file the base SetUp left, so the lines already in it, such as the
        // signing key's, stay for posting.
        WriteFile(ini, ReadFile(ini) + "QorServiceAddress=" + server.BaseUrl().toUtf8() + "/main\r\n");
        Installation::Reload();
        WriteFile(SandboxProgramDir() + "/qor.ini", "SERVER=qor.invalid\r\n");
        // Released first because the assignment alone would open the new control database while
        // the old one still held the same data folder.
        Globals().ControlDB.reset();
        Globals().ControlDB = std::make_unique<TEControl>(SandboxDir() + "/data");
        Globals().ControlDB->OutsideLogin = LoginViaQor;
    }

    TEControl &Control() { return *Globals().ControlDB; }
    QVariantList UserRow(const QString &user)
    {
        // An unknown user gives an empty list, on which value(n) returns an invalid QVariant
        // instead of reading out of range. Callers index the columns in this order: isAdmin,
        // isenabled, pw.
        return Control().Database().Select("SELECT isAdmin, isenabled, pw FROM U WHERE un = ?", {user}).value(0);
    }

    LocalHttpServer server;
};

TEST_F(QorUserSessionTest, AUserTheServiceAdmitsWorksWithFullAccess)
{
    // A user known before as a restricted one (as an earlier version kept new Qor users) and a
    // new one: the service's word gives both full access, and neither gets a local password.
    AddClerk(Control(), "rui", "Local1");
    // Taken before the service login so the last check can show that the local password is left
    // untouched, while the loop shows that the service's password is not stored in its place.
    const QString ruiPassword = UserRow("rui").value(2).toString();
    server.SetReply(HttpReply::Ok(LoginReply(true, false, "TRA.INSERT")));
    for (const QString user : {"rui", "nova"}) {
        ASSERT_TRUE(Control().Login(user, "Segredo")) << user;
        EXPECT_EQ(Control().CurrentUser(), user);
        EXPECT_TRUE(Control().IsAdmin()) << user;
        EXPECT_TRUE(Control().SeesValues()) << user;
        const QVariantList row = UserRow(user);
        EXPECT_TRUE(BoolFromSql(row.value(0))) << user;
        EXPECT_EQ(row.value(1).toInt(), 1) << user;
        EXPECT_FALSE(Control().PasswordMatches(row.value(2).toString(), user, "Segredo")) << user;
    }
    EXPECT_EQ(UserRow("rui").value(2).toString(), ruiPassword);
}

TEST_F(QorUserSessionTest, ANewQorUserCreatesAndPostsAnInvoice)
{
    server.SetReply(HttpReply::Ok(LoginReply(true, false, "TRA.INSERT")));
    ASSERT_TRUE(Control().Login("nova", "Segredo"));
    {
        TDUnattendedScope unattended(*td);
        td->CreateDocument("FT", client);
    }
    TSqlTable &doc = td->FACTable();
    const int serie = doc.FieldByName("Serie")->AsInteger();
    EXPECT_EQ(doc.FieldByName("Tipo")->AsString(), "FT");
    TSqlTable &lines = td->FacLinesTable();
    lines.Append();
    lines.FieldByName("Parent")->SetAsInteger(serie);
    lines.FieldByName("Quant")->SetAsFloat(1);
    lines.FieldByName("Descricao")->SetAsString("Serviço");
    lines.FieldByName("Precunit")->SetAsCurrency(Currency::fromString("100.00"));
    lines.Post();
    // Totals are worked out from the posted line before the document is posted: 1 x 100.00 plus 23
    // % makes the 123.0 expected below.
    FACEditSession(*td, *fac).RecalcTotals();
    ASSERT_TRUE(fac->PostDocument(serie, true));

    // The posting user is the one the Qor login made current, and the number is 1 as this is the
    // first invoice of a new session.
    EXPECT_EQ(Db().Select("SELECT Lancado, Numero, Total, usr_lanc FROM FAC WHERE Serie = ?", {serie}),
              (QList<QVariantList>{{1, 1, 123.0, "nova"}}));
}

TEST(QorReply, FieldsLoadFromTheServiceNames)
{
    const QJsonObject d = QJsonDocument::fromJson(LoginReply(true, true, "TRA.INSERT")).object().value("d").toObject();
    const auto reply = TLoginReply::FromJSON(d);
    EXPECT_TRUE(reply->loginOK);
    EXPECT_EQ(reply->fullUsername, "Ana Lopes");
    // Both sides use the same conversion, and two invalid date-times compare equal, so the
    // validity check that follows is what proves the text was parsed.
    EXPECT_EQ(reply->serverTime, JsonDateToDateTime("/Date(1700000000+0000)/"));
    EXPECT_TRUE(reply->serverTime.isValid());
    EXPECT_EQ(reply->sessionNumber, 9007199254740993LL);
    EXPECT_EQ(reply->userid, 42);
    EXPECT_EQ(reply->userOUN, 7);
    EXPECT_TRUE(reply->isRoot);
    EXPECT_EQ(reply->Perms, "TRA.INSERT");
}

} // namespace
