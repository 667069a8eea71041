/*
 * Drives a JSON client over real HTTP against small servers opened inside the test process, and
 * checks both what goes out and what comes back. A test arms a server with a reply, makes a call
 * through the client, then compares the returned object, or the text of the raised exception, with
 * the expected one; the requests the server recorded show what was sent. The reply limit, the
 * timeout and the endpoint registry outlive a single client, so a test that changes one must leave
 * it reset for the next.
 */
#include "jsonclient.h"

#include "bulkhttpserver.h"
#include "ktlog2.h"
#include "localhttpserver.h"
#include "sandbox.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// The class name and message of what the call raised; "(none)" when it returned.
QString Raised(const std::function<void()> &call)
{
    // An exception of another type is not caught here and fails the test through the framework.
    // Class and message are joined so that one comparison checks both, and a call that wrongly
    // returns shows up as a plain mismatch with "(none)".
    try {
        call();
    } catch (const Exception &e) {
        return e.className() + ": " + e.message();
    }
    return "(none)";
}

HttpReply With(int status, const QByteArray &body, QList<QByteArray> headers)
{
    HttpReply reply = HttpReply::Status(status, body);
    reply.extraHeaders = std::move(headers);
    return reply;
}

class JSONClientTest : public ::testing::Test
{
protected:
    // Zero brings the reply limit back to its default: the hundred-megabyte test sets no limit and
    // expects 16777216 bytes, even after a test that lowered it to 4096.
    void TearDown() override
    {
        SetJSONClientTimeout(0);
        SetJSONClientReplyLimit(0);
    }

    // The client puts the method name after this address, so "Login" is requested as /svc/Login.
    QString Endpoint() const { return server.BaseUrl() + "/svc/"; }

    LocalHttpServer server;
};

TEST(JSONEndpoints, TheRegistryAnswersTheLastAddressOfAName)
{
    EXPECT_EQ(GetEndpointByName("NeverRegistered"), "");
    SetEndpointByName("TJSONClient", "http://a/");
    // The template form registers under the class name, the same key as the line before, so this
    // address replaces the first one.
    RegisterEndpoint<TJSONClient>("http://b/");
    EXPECT_EQ(GetEndpointByName("TJSONClient"), "http://b/");
    EXPECT_EQ(TJSONClient().Endpoint(), "http://b/");
    EXPECT_EQ(TJSONClient("http://given/").Endpoint(), "http://given/");

    // An empty address counts as not registered, so a client built without an address raises in
    // its constructor. This also clears the entry for tests that run later.
    SetEndpointByName("TJSONClient", "");
    EXPECT_EQ(Raised([] { TJSONClient client; }), "Exception: Endpoint não definido, serviço TJSONClient");
}

TEST_F(JSONClientTest, PostsTheParametersAndAnswersTheReplyObject)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: a value that passed through one
    // would come back as 9007199254740992.
    server.SetReply(HttpReply::Ok(R"({"d":{"n":9007199254740993,"s":"olá"}})"));
    TJSONClient client(Endpoint());
    QJsonObject params{{"un", "José"}, {"n", 3}};
    const QJsonObject answer = client.Call("Login", params);

    ASSERT_EQ(server.Requests().size(), 1);
    const HttpRequest &request = server.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/svc/Login");
    EXPECT_EQ(request.Header("User-Agent"), "QorClient");
    EXPECT_EQ(request.Header("Content-Type"), "application/json; charset=utf-8");
    // Parsed objects are compared, so key order and spacing in the body do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), params);
    EXPECT_TRUE(request.body.contains("Jos\xC3\xA9")); // UTF-8 on the wire

    const QJsonObject d = answer.value("d").toObject();
    EXPECT_EQ(TJSONData::JsonAsInt64(d.value("n")), 9007199254740993LL); // 64 bits kept exactly
    EXPECT_EQ(TJSONData::JsonAsString(d.value("s")), "olá");
}

TEST_F(JSONClientTest, ErrorRepliesBecomeServerSideExceptions)
{
    struct Case
    {
        HttpReply reply;
        const char *raised;
    };
    // The server's own message is used only with the header "jsonerror: true" and a body holding
    // ExceptionDetail.Message. With the header but another body shape a fixed text appears;
    // without the header, or with "false", the status line is reported and the body ignored.
    const Case cases[] = {
        {With(500, R"({"ExceptionDetail":{"Message":"Sessão expirada"}})", {"jsonerror: true"}),
         "EServerSideException: Sessão expirada"},
        {With(500, R"({"Message":"x"})", {"jsonerror: true"}),
         "EServerSideException: Erro (não é possível apresentar mensagem, formato de erro desconhecido)"},
        {With(500, R"({"ExceptionDetail":{"Message":"x"}})", {}),
         "EServerSideException: Erro de comunicação com o servidor (500: Internal Server Error)"},
        {With(500, R"({"ExceptionDetail":{"Message":"x"}})", {"jsonerror: false"}),
         "EServerSideException: Erro de comunicação com o servidor (500: Internal Server Error)"},
        {With(404, "", {}), "EServerSideException: Erro de comunicação com o servidor (404: Not Found)"},
        // A redirect is not followed: the parameters go nowhere else.
        {With(302, "", {"Location: /elsewhere/Login"}),
         "EServerSideException: Erro de comunicação com o servidor (302: Found)"},
    };
    for (const Case &c : cases) {
        // A new server for each case starts the request count at zero, so a count of 1 shows there
        // was no retry and no second request to this host after the redirect.
        LocalHttpServer peer;
        peer.SetReply(c.reply);
        TJSONClient client(peer.BaseUrl() + "/svc/");
        EXPECT_EQ(Raised([&] { client.Call("Login", QJsonObject{{"un", "a"}}); }), c.raised) << c.raised;
        EXPECT_EQ(peer.Requests().size(), 1) << c.raised;
    }
}

TEST_F(JSONClientTest, AGarbledReplyIsRefused)
{
    // A cut-off object, valid JSON that is an array instead of an object, and an empty body, all
    // sent with a success status.
    for (const QByteArray &body : {QByteArray("{\"d\":"), QByteArray("[1,2]"), QByteArray("")}) {
        server.SetReply(HttpReply::Ok(body));
        TJSONClient client(Endpoint());
        EXPECT_TRUE(Raised([&] { client.Call("Login", {}); })
                        .startsWith("EServerSideException: Resposta do servidor em formato desconhecido ("))
            << body.constData();
    }
}

TEST_F(JSONClientTest, AReplyAboveTheLimitIsRefusedWhateverItsStatus)
{
    SetJSONClientReplyLimit(4096);
    const QByteArray large = "{\"d\":\"" + QByteArray(64 * 1024, 'x') + "\"}";
    // The wrapper around the x's takes 8 bytes, so this body has 4008 bytes and fits in 4096,
    // while the large one has 65544.
    const QByteArray justRight = "{\"d\":\"" + QByteArray(4000, 'x') + "\"}";
    const QString refused = "EServerSideException: Resposta do servidor demasiado grande (mais de 4096 bytes)";
    // The size check wins over the status: the second reply is a marked server error, yet the size
    // message is raised and not the server's.
    for (const HttpReply &reply : {HttpReply::Ok(large), With(500, large, {"jsonerror: true"})}) {
        server.SetReply(reply);
        EXPECT_EQ(Raised([&] { TJSONClient(Endpoint()).Call("Login", {}); }), refused);
    }
    server.SetReply(HttpReply::Ok(justRight));
    EXPECT_EQ(TJSONClient(Endpoint()).Call("Login", {}).value("d").toString().size(), 4000);
}

TEST_F(JSONClientTest, AHundredMegabyteReplyIsRefusedBeforeMuchOfItIsRead)
{
    constexpr qint64 kHundredMegabytes = 100 * 1024 * 1024;
    // The system's socket buffers may hold some megabytes beyond what the client took: what
    // matters is that the reply stops far short of its size, at the default limit.
    constexpr qint64 kFarShort = kHundredMegabytes / 2;
    const QString refused = "EServerSideException: Resposta do servidor demasiado grande (mais de 16777216 bytes)";
    using Framing = BulkHttpServer::Framing;
    struct Case
    {
        const char *what;
        BulkHttpServer::Answer answer;
    };
    // A chunked reply does not tell its total size beforehand, so the limit has to be applied
    // while the bytes arrive; the last case gives its length up front.
    const Case cases[] = {
        {"in chunks", BulkHttpServer::Sized(kHundredMegabytes, Framing::Chunked, "{\"d\":\"", "\"}")},
        {"an error in chunks",
         BulkHttpServer::Sized(kHundredMegabytes, Framing::Chunked, R"({"ExceptionDetail":{"Message":")", "\"}}", 500,
                               "jsonerror: true\r\n")},
        {"announced", BulkHttpServer::Sized(kHundredMegabytes, Framing::Length, "{\"d\":\"", "\"}")},
    };
    for (const Case &c : cases) {
        BulkHttpServer peer(c.answer);
        EXPECT_EQ(Raised([&] { TJSONClient(peer.BaseUrl() + "/svc/").Call("Login", {}); }), refused) << c.what;
        // Waiting for the connection to close makes the byte count final; read earlier, it could
        // pass while data was still flowing.
        ASSERT_TRUE(WaitFor([&] { return peer.OpenConnections() == 0; })) << c.what;
        EXPECT_EQ(peer.Requests(), 1) << c.what;
        EXPECT_LT(peer.BytesSent(), kFarShort) << c.what;
    }
}

TEST_F(JSONClientTest, AReplyInChunksUpToTheLimitIsReadWhole)
{
    SetJSONClientReplyLimit(1024 * 1024);
    const qint64 size = 1024 * 1024;
    BulkHttpServer peer(BulkHttpServer::Sized(size, BulkHttpServer::Framing::Chunked, "{\"d\":\"", "\"}"));
    // The requested size includes the 8 wrapper bytes, so the string holds 1048576 - 8 = 1048568
    // characters. A body exactly at the limit is accepted, and the next case, one byte longer, is
    // refused.
    EXPECT_EQ(TJSONClient(peer.BaseUrl() + "/svc/").Call("Login", {}).value("d").toString().size(), size - 8);

    BulkHttpServer over(BulkHttpServer::Sized(size + 1, BulkHttpServer::Framing::Chunked, "{\"d\":\"", "\"}"));
    EXPECT_EQ(Raised([&] { TJSONClient(over.BaseUrl() + "/svc/").Call("Login", {}); }),
              "EServerSideException: Resposta do servidor demasiado grande (mais de 1048576 bytes)");
}

TEST_F(JSONClientTest, ACallThatDoesNotCompleteRaisesTheConnectionError)
{
    // No listener, a connection closed without a reply and a server that stays silent must all
    // give this same message.
    const QString notConnected = "Exception: Ocorreu um erro ao ligar ao serviço QorPriceAgent ou ao serviço QorServer.";
    EXPECT_EQ(Raised([] { TJSONClient(UnusedLocalUrl() + "/svc/").Call("Login", {}); }), notConnected);

    server.SetReply(HttpReply::Close());
    EXPECT_EQ(Raised([&] { TJSONClient(Endpoint()).Call("Login", {}); }), notConnected);

    // Needed before the silent server is called, or the test would wait for the default timeout.
    SetJSONClientTimeout(300);
    server.SetReply(HttpReply::Never());
    EXPECT_EQ(Raised([&] { TJSONClient(Endpoint()).Call("Login", {}); }), notConnected);
}

TEST_F(JSONClientTest, DebugLinesShowTheExchangeButNeverThePasswordForm)
{
    SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
    HttpReply reply = HttpReply::Ok(R"({"d":{"ok":true}})");
    reply.extraHeaders = {"Set-Cookie: sid=abc123"};
    server.SetReply(reply);
    TJSONClient client(Endpoint());
    client.SetDebug(true);
    client.Call("Login", QJsonObject{{"un", "ana"}, {"pw", "rkp4AyAmQag0kh2tLRW7LA=="}});
    client.SetDebug(false);
    client.Call("Other", QJsonObject{{"un", "quiet"}});
    // The logs are shut down before the file is read, so that the lines written so far are in it.
    ShutdownLogs();

    const QString log = QString::fromUtf8(ReadFile(SandboxProgramDir() + "/logs/tolmar.vlog"));
    // QJsonObject keeps its keys sorted, which is why "pw" comes before "un" here although the
    // call lists them the other way round.
    EXPECT_TRUE(log.contains(R"([send] {"pw":"*****","un":"ana"})")) << log.toStdString();
    EXPECT_TRUE(log.contains("[recv:headers] ")) << log.toStdString();
    EXPECT_TRUE(log.contains("[recv:cookies] sid=abc123")) << log.toStdString();
    EXPECT_TRUE(log.contains(R"([recv] {"d":{"ok":true}})")) << log.toStdString();
    EXPECT_FALSE(log.contains("rkp4AyAmQag0kh2tLRW7LA==")) << log.toStdString();
    EXPECT_FALSE(log.contains("quiet")) << "debug off logs nothing";
    EXPECT_TRUE(log.contains("[TJSONClient @")) << log.toStdString();
}

} // namespace
