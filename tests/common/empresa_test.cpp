/*
 * Opens a TEmpresa on real folders and SQLite files in the sandbox and checks what it leaves
 * there: files, settings, lock, logo copy and completed audit columns. OpenTestCompany hands the
 * company over in a unique_ptr, and tests close it by resetting that pointer, because an open
 * company holds the lock of its folder and a second opening is refused. The audit tests write
 * document and audit rows by SQL, run the completion and read the status columns back. The clock
 * tests put a UDP server on a second thread and replace the company's clock functions, so
 * SyncClock reads and sets a variable of the fixture. The last test covers the server text and
 * timestamp conversions alone.
 */
#include "controlfixture.h"
#include "empresa.h"
#include "ktconfig.h"
#include "sntpclient.h"
#include "sqlconnection.h"
#include "prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Has no trailing slash, while TEmpresa::Folder() returns the same path with one; expected values
// must add it where they compare with the company's own path.
QString Folder(const QString &code = "TESTE")
{
    return SandboxDir() + "/data/" + code;
}

// Passes FolderMode::Create, so it works both on an empty sandbox and on a folder prepared
// beforehand. The caller owns the company: a discarded result is destroyed at the end of the
// statement, which also frees the folder lock.
std::unique_ptr<TEmpresa> OpenTestCompany(const QString &code = "TESTE")
{
    return std::make_unique<TEmpresa>(code, Folder(code), TestCompanySchema(), TEmpresa::FolderMode::Create);
}

// --- Construction, settings, profile -----------------------------------------------------------

TEST(TEmpresa, BuildsItsFolderAndDatabaseOnce)
{
    auto company = OpenTestCompany();
    EXPECT_EQ(company->Folder(), Folder() + "/");
    EXPECT_TRUE(QDir(Folder() + "/docs").exists());
    EXPECT_TRUE(QDir(Folder() + "/templates").exists());
    EXPECT_TRUE(QFile::exists(Folder() + "/empresa.db"));
    EXPECT_EQ(ReadFile(Folder() + "/dbver.ini"), QByteArray("dbver=2\r\n"));
    // The marker is written for a new company too, so its later openings skip the audit
    // completion.
    EXPECT_TRUE(ReadFile(Folder() + "/fix2013c.ini").startsWith("processed="));
    // No config.def: an empty configuration, and nothing written until it is saved.
    EXPECT_EQ(company->Config().Count(), 0);
    EXPECT_FALSE(QFile::exists(Folder() + "/config.def"));
    // The name is the company code between "E" and "DB": E + TESTE + DB.
    EXPECT_EQ(company->Database().ConnectionName(), "ETESTEDB");
}

// The escapes \xD3 and \xE3 end where they should only because the next letters, r and o, are not
// hexadecimal digits. A following a to f would be swallowed into the escape.
TEST(TEmpresa, ConfigDefRoundTrip)
{
    // Written by an older installation in Windows-1252.
    WriteFile(Folder() + "/config.def", QByteArray("fac\\calcpvp=T\r\nempresa\\morada=Rua do \xD3rf\xE3o\r\n"));
    {
        // The inner block closes this company before the second opening below, which the folder
        // lock would otherwise refuse.
        auto company = OpenTestCompany();
        EXPECT_EQ(company->Config().ReadString("empresa\\morada"), QString::fromUtf8("Rua do Órfão"));
        EXPECT_TRUE(company->Config().ReadBool("fac\\calcpvp"));
        company->Config().WriteString("empresa\\cidade", QString::fromUtf8("Évora"));
        // Changes stay in memory until saved.
        EXPECT_FALSE(ReadFile(Folder() + "/config.def").contains("cidade"));
        company->SaveConfig();
    }
    auto company = OpenTestCompany();
    // Both values come from the file SaveConfig wrote: the one loaded from the old file and the
    // one added in memory, each with its accents intact.
    EXPECT_EQ(company->Config().ReadString("empresa\\morada"), QString::fromUtf8("Rua do Órfão"));
    EXPECT_EQ(company->Config().ReadString("empresa\\cidade"), QString::fromUtf8("Évora"));
}

TEST(TEmpresa, SetKindAcceptsTwoProfiles)
{
    auto company = OpenTestCompany();
    company->SetKind("RORN");
    EXPECT_EQ(company->Profile(), "RORN");
    company->SetKind("COMERCIAL");
    EXPECT_EQ(company->Profile(), "COMERCIAL");
    // The comparison is case-sensitive, so "comercial" is refused although "COMERCIAL" was just
    // accepted. SetKind stores the text before it throws, which the next line pins down.
    EXPECT_EQ(ExceptionText([&] { company->SetKind("comercial"); }), "Tipo de empresa inválido (comercial)");
    EXPECT_EQ(company->Profile(), "comercial"); // kept even when refused
}

TEST(TEmpresa, ASyncConflictCopyInTheFolderStopsTheOpening)
{
    const QString message =
        "Foi detetado um ficheiro SeaFile (*SFConflict*) na pasta da base de dados, não é possível prosseguir.";
    // The names vary the letter case, the place of the marker and the extension, so the match must
    // ignore case and look at the whole file name.
    for (const char *name : {"FAC (SFConflict ana 2024-01-02).db", "config.sfconflict.def", "velho-SfConFlict"}) {
        QDir(Folder()).removeRecursively();
        WriteFile(Folder() + "/" + name, "x");
        EXPECT_EQ(ExceptionText([] { OpenTestCompany(); }), message) << name;
        // The check has to come before the database is created, or a refused opening would leave a
        // new empresa.db beside the conflict copy.
        EXPECT_FALSE(QFile::exists(Folder() + "/empresa.db")) << name;
    }
    // Only the folder's own entries count.
    QDir(Folder()).removeRecursively();
    WriteFile(Folder() + "/docs/antigo (SFConflict).doc", "x");
    EXPECT_NO_THROW(OpenTestCompany());
}

// Only creating a company makes its folder: an opening that finds none (moved by a restore in
// another program, or lost) fails and leaves no empty company in its place.
TEST(TEmpresa, AnOpeningNeverMakesTheCompanyFolder)
{
    EXPECT_EQ(ExceptionText([] { TEmpresa company("TESTE", Folder(), TestCompanySchema()); }),
              "A pasta da empresa TESTE (" + Folder() + "/) não foi encontrada. Verifique a pasta de dados ou reponha uma "
              "cópia de segurança.");
    EXPECT_FALSE(QFileInfo::exists(Folder()));
    // Creates the company and closes it at once, so that the next opening, again without
    // FolderMode::Create, finds a folder and a free lock.
    OpenTestCompany().reset();
    EXPECT_NO_THROW(TEmpresa company("TESTE", Folder(), TestCompanySchema()));
}

TEST(TEmpresa, OneCompanyFolderIsOpenedOnce)
{
    auto first = OpenTestCompany();
    EXPECT_FALSE(CompanyLock::IsFree(Folder()));
    EXPECT_EQ(ExceptionText([] { OpenTestCompany(); }),
              "Foram encontrados ficheiros abertos na empresa - certifique-se que não tem a empresa aberta.");
    // The lock lives as long as the company object, so it is free as soon as the first one is
    // destroyed.
    first.reset();
    EXPECT_TRUE(CompanyLock::IsFree(Folder()));
    EXPECT_NO_THROW(OpenTestCompany());
}

// --- Logo --------------------------------------------------------------------------------------

TEST(TEmpresa, LogoCopyIsMadeAgainOnlyWhenTheBitmapIsNewer)
{
    auto company = OpenTestCompany();
    EXPECT_TRUE(company->Logo().isNull());
    // Unlike Logo(), this answer is not kept: the same company returns the PNG path once a bitmap
    // exists.
    EXPECT_TRUE(company->LogoEmfPath().isEmpty());

    const QString bmp = Folder() + "/logo.bmp";
    const QString png = Folder() + "/logo.png";
    QImage small(4, 3, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(bmp, "BMP"));

    EXPECT_EQ(company->LogoEmfPath(), png);
    EXPECT_EQ(QImage(png).size(), QSize(4, 3));

    // An unchanged bitmap leaves the copy alone.
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-2);
    QFile bitmapFile(bmp);
    ASSERT_TRUE(bitmapFile.open(QIODevice::ReadWrite));
    // The bitmap is dated one minute before the copy and both lie two days back. If the copy were
    // made again its time would become the present, which the comparison with past would show.
    // Opening with ReadWrite matters, because it does not truncate the files.
    ASSERT_TRUE(bitmapFile.setFileTime(past.addSecs(-60), QFileDevice::FileModificationTime));
    bitmapFile.close();
    QFile copy(png);
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    ASSERT_TRUE(copy.setFileTime(past, QFileDevice::FileModificationTime));
    copy.close();
    EXPECT_EQ(company->LogoEmfPath(), png);
    EXPECT_EQ(QFileInfo(png).lastModified().toUTC(), past.toUTC());

    // A newer bitmap replaces it.
    QImage larger(6, 5, QImage::Format_RGB32);
    larger.fill(Qt::blue);
    // Saving gives the bitmap the present time, two days after the copy's, so the next call has to
    // replace the 4x3 copy with a 6x5 one.
    ASSERT_TRUE(larger.save(bmp, "BMP"));
    EXPECT_EQ(company->LogoEmfPath(), png);
    EXPECT_EQ(QImage(png).size(), QSize(6, 5));

    // The logo itself is read once, on first use: this company looked before there was one.
    EXPECT_TRUE(company->Logo().isNull());
    // The reset must come first: a plain assignment would open the new company while the old one
    // still held the folder lock.
    company.reset();
    company = OpenTestCompany();
    EXPECT_EQ(company->Logo().size(), QSize(6, 5));
    ASSERT_TRUE(small.save(bmp, "BMP"));
    // The file now holds the 4x3 image, but this company read 6x5 on first use and keeps it.
    EXPECT_EQ(company->Logo().size(), QSize(6, 5));
}

// --- Audit completion --------------------------------------------------------------------------

class AuditFix : public ::testing::Test
{
protected:
    // Writes the row directly, without the posting code, and names none of the status columns, so
    // they start as NULL. The caller chooses Serie because Audit and Status refer to documents by
    // that key.
    void Insert(int serie, const char *tipo, int numero, const char *data, bool lancado, int imported, bool anulada,
                const char *dtSys)
    {
        company->Database().Exec("INSERT INTO FAC (Serie, Tipo, Numero, Data, Lancado, ISIMPORTED, ANULADA, dt_sys) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                                 {serie, tipo, numero, data, lancado, imported, anulada, dtSys});
    }
    void Audit(int fac, const char *user, const char *dt, const char *descr)
    {
        company->Database().Exec("INSERT INTO FACAUDIT (FAC, \"USER\", DT, DESCR) VALUES (?, ?, ?, ?)",
                                 {fac, user, dt, QString::fromUtf8(descr)});
    }
    // usr_lanc, usr_status and dt_status as one text ("-" for NULL).
    QString Status(int serie)
    {
        QStringList out;
        // When no document has this Serie, value(0) is an empty list and the result is an empty
        // text, which cannot be mistaken for "-|-|-".
        for (const QVariant &v : company->Database().Select("SELECT usr_lanc, usr_status, dt_status FROM FAC WHERE Serie = ?", {serie}).value(0))
            out << (v.isNull() ? "-" : v.toString());
        return out.join('|');
    }

    // Declared before the company so that the logs are already captured while it opens and still
    // captured while it closes, members being destroyed in reverse order.
    ScopedLogs logs;
    std::unique_ptr<TEmpresa> company = OpenTestCompany();
};

TEST_F(AuditFix, FillsTheStatusOfPostedDocumentsFromTheAuditTrail)
{
    Insert(1, "FT", 1, "2013-01-10", true, 0, false, "2013-01-10 10:00:00");
    Insert(2, "FT", 2, "2013-02-01", true, 0, true, "2013-02-01 09:00:00");
    Insert(3, "NC", 1, "2013-03-01", true, 0, true, "2013-03-01 08:30:00");
    Insert(4, "FT", 3, "2013-04-01", true, 1, false, "2013-04-01 12:00:00");  // imported
    Insert(5, "FT", 0, "2013-05-01", false, 0, false, nullptr);               // draft
    Insert(6, "FT", 9, "2012-12-31", true, 0, false, "2012-12-31 18:00:00"); // before the columns' time
    Audit(1, "joao", "2013-01-10 10:00:00", "Documento criado");
    Audit(1, "joao", "2013-01-10 10:00:05", "Documento lançado");
    Audit(2, "rita", "2013-02-01 09:00:00", "Documento lançado");
    Audit(2, "ana", "2013-02-03 15:30:00", "Documento anulado");
    Audit(3, "ana", "2013-03-02 10:00:00", "Documento lançado anteriormente"); // not the same text
    Audit(6, "rui", "2012-12-31 18:00:00", "Documento lançado");

    company->Fix2013Audit();

    // The user comes from the "Documento lançado" entry, but the time is the document's dt_sys:
    // 10:00:00, not the 10:00:05 of that entry.
    EXPECT_EQ(Status(1), "joao|joao|2013-01-10 10:00:00");
    // A cancelled document takes its status user and time from the cancellation entry, while
    // usr_lanc stays with the user who posted it: rita posted, ana cancelled.
    EXPECT_EQ(Status(2), "rita|ana|2013-02-03 15:30:00");
    // The entry of document 3 only begins with the searched text, so it does not count. Without a
    // match both users become admin and the time falls back to dt_sys, not to the entry's.
    EXPECT_EQ(Status(3), "admin|admin|2013-03-01 08:30:00");
    for (int untouched : {4, 5, 6})
        EXPECT_EQ(Status(untouched), "-|-|-") << untouched;

    const QStringList log = ScopedLogs::Messages();
    const QString notFound = QString::fromUtf8("finding audit \"FAC=3 AND DESCR='Documento lançado'\" FAILED - NOT FOUND!");
    EXPECT_TRUE(log.contains(notFound)) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QString::fromUtf8("finding audit \"FAC=2 AND DESCR='Documento anulado'\" (1 audit entries)...")));
    EXPECT_TRUE(log.contains(QString::fromUtf8("DATA DE ANULAÇÃO NÃO ENCONTRADA NO FACAUDIT")));
    // One line each for documents 1, 2 and 3; the imported one, the draft and the one from 2012
    // are not processed at all.
    EXPECT_EQ(log.filter(QRegularExpression("^processing .*: Done$")).size(), 3);
    EXPECT_TRUE(ReadFile(company->Folder() + "fix2013c.ini").startsWith("processed="));
}

TEST_F(AuditFix, RunsAtOpeningOnlyWithoutItsMarker)
{
    Insert(1, "FT", 1, "2013-01-10", true, 0, false, "2013-01-10 10:00:00");
    company.reset();
    company = OpenTestCompany(); // the marker exists: nothing is done
    EXPECT_EQ(Status(1), "-|-|-");

    company.reset();
    ASSERT_TRUE(QFile::remove(Folder() + "/fix2013c.ini"));
    company = OpenTestCompany();
    // This document has no audit rows, so the completion shows itself through the admin fallback.
    EXPECT_EQ(Status(1), "admin|admin|2013-01-10 10:00:00");
    EXPECT_TRUE(QFile::exists(Folder() + "/fix2013c.ini"));
}

// --- Clock synchronisation ---------------------------------------------------------------------

// A time server on 127.0.0.1 that answers one request the way the test asks.
class TimeServerStandIn
{
public:
    // Silent takes the request and sends nothing, OtherRequest answers with an originate time that
    // does not match, and KissOfDeath answers with stratum 0.
    enum class Reply { Good, Silent, OtherRequest, KissOfDeath };

    // The socket is bound before the thread starts and before a test can ask for Server(), so a
    // request that arrives early waits in the socket's queue. The port is left at 0 for the system
    // to choose a free one, and getsockname reads it back.
    TimeServerStandIn(Reply reply, const QDateTime &serverTime) : m_reply(reply), m_serverTime(serverTime)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Without this limit a test that sends no request would leave Serve waiting, and the join
        // in the destructor would hang.
        timeval timeout{5, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        m_thread = std::thread([this] { Serve(); });
    }
    ~TimeServerStandIn()
    {
        // The thread still uses the socket, so it has to end before the descriptor is closed.
        m_thread.join();
        ::close(m_fd);
    }

    QString Server() const { return "127.0.0.1:" + QString::number(m_port); }
    int Requests() const { return m_requests; }

private:
    void Serve()
    {
        unsigned char request[48];
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // A timeout or a packet shorter than 48 bytes ends the thread without being counted as a
        // request.
        if (::recvfrom(m_fd, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&peer), &length) != 48)
            return;
        ++m_requests;
        if (m_reply == Reply::Silent)
            return;
        unsigned char reply[48] = {};
        reply[0] = 0x24; // version 4, mode 4 (server)
        reply[1] = m_reply == Reply::KissOfDeath ? 0 : 2;
        std::memcpy(reply + 24, request + 40, 8); // originate = the client's transmit time
        // Byte 31 is the last of the originate field (bytes 24 to 31); flipping it makes the reply
        // look like the answer to another request.
        if (m_reply == Reply::OtherRequest)
            reply[31] ^= 0xFF;
        // Receive and transmit time get the same stamp, as if the server had spent no time on the
        // request. Both are written big-endian, the byte order of the protocol.
        const quint64 stamp = ToNtpTimestamp(m_serverTime);
        qToBigEndian<quint64>(stamp, reply + 32);
        qToBigEndian<quint64>(stamp, reply + 40);
        ::sendto(m_fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&peer), length);
    }

    Reply m_reply;
    QDateTime m_serverTime;
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

class ClockSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Prompter ui;
        ui.message = [this](const QString &text) { messages << text; };
        SetPrompter(ui);
        company->Clock.now = [this] { return clock; };
        company->Clock.set = [this](const QDateTime &time) {
            // The attempt is recorded before the refusal, so a test can tell a refused setting
            // from one that was not tried. The result is an errno value, 0 meaning success.
            setTo << time;
            if (refuse)
                return EPERM;
            clock = time;
            return 0;
        };
        company->NtpTimeoutMs = 500;
    }
    void TearDown() override
    {
        // The prompter set in SetUp captures this fixture, so it must be replaced before the
        // fixture is destroyed.
        SetPrompter(Prompter::Desktop());
        Installation::Reload();
    }

    void UseServer(const QString &server)
    {
        WriteFile(SandboxProgramDir() + "/installation.ini", "TimeServer=" + server.toUtf8() + "\r\n");
        Installation::Reload();
    }
    // A refused clock and an invalid answer give the user the same text; only the server in it
    // changes.
    static QString Failure(const QString &server)
    {
        return "Ocorreu um erro ao comunicar com " + server
            + ". Certifique-se de que tem acesso à internet e permissões de administrador neste computador, sem as "
              "quais não pode acertar o relógio.";
    }

    ScopedLogs logs;
    std::unique_ptr<TEmpresa> company = OpenTestCompany();
    // Must stay above clock, which is initialised from it.
    const QDateTime start = QDateTime(QDate(2025, 6, 1), QTime(10, 0, 0), Qt::UTC);
    QDateTime clock = start;
    bool refuse = false;
    QList<QDateTime> setTo;
    QStringList messages;
};

TEST_F(ClockSync, SetsTheClockToTheServersTime)
{
    const QDateTime server = start.addSecs(95);
    TimeServerStandIn standIn(TimeServerStandIn::Reply::Good, server);
    UseServer(standIn.Server());
    company->SyncClock();

    EXPECT_EQ(setTo, QList<QDateTime>{server});
    EXPECT_EQ(messages, QStringList{"A hora do seu computador agora é: " + DateTimeText(server)});
    const QStringList log = ScopedLogs::Messages();
    EXPECT_TRUE(log.contains("NTP updating from " + standIn.Server() + "..."));
    EXPECT_TRUE(log.contains("NTP updating from " + standIn.Server() + ": DONE, RESPONSE=" + DateTimeText(server)));
}

TEST_F(ClockSync, AClockMoreThanAnHourAwayIsLeftAloneYetReportedAsItIs)
{
    TimeServerStandIn standIn(TimeServerStandIn::Reply::Good, start.addSecs(2 * 3600));
    UseServer(standIn.Server());
    company->SyncClock();
    EXPECT_TRUE(setTo.isEmpty());
    // The message shows the computer's own unchanged time, 10:00:00, and not the server's
    // 12:00:00.
    EXPECT_EQ(messages, QStringList{"A hora do seu computador agora é: " + DateTimeText(start)});
}

TEST_F(ClockSync, ARefusalToSetTheClockIsAFailure)
{
    refuse = true;
    TimeServerStandIn standIn(TimeServerStandIn::Reply::Good, start.addSecs(-30));
    UseServer(standIn.Server());
    EXPECT_EQ(ExceptionText([&] { company->SyncClock(); }), Failure(standIn.Server()));
    // The setting was tried once and refused with EPERM; the user then gets the exception and no
    // message about the new time.
    EXPECT_EQ(setTo.size(), 1);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(ScopedLogs::Messages().contains("NTP updating from " + standIn.Server() + ": FAIL"));
}

TEST_F(ClockSync, NoValidAnswerIsAFailure)
{
    for (const auto reply : {TimeServerStandIn::Reply::Silent, TimeServerStandIn::Reply::OtherRequest,
                             TimeServerStandIn::Reply::KissOfDeath}) {
        TimeServerStandIn standIn(reply, start.addSecs(10));
        UseServer(standIn.Server());
        EXPECT_EQ(ExceptionText([&] { company->SyncClock(); }), Failure(standIn.Server())) << int(reply);
        // Proves that the request reached the server, so the failure comes from the answer and not
        // from a wrong address.
        EXPECT_EQ(standIn.Requests(), 1);
    }
    EXPECT_TRUE(setTo.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST(Sntp, ServerTextsAndTimestamps)
{
    QString host;
    quint16 port = 0;
    EXPECT_TRUE(SplitServer("pool.ntp.org", host, port));
    EXPECT_EQ(host, "pool.ntp.org");
    EXPECT_EQ(port, 123);
    EXPECT_TRUE(SplitServer(" 127.0.0.1:12345 ", host, port));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 12345);
    // A text with more than one colon is taken whole as an IPv6 address, with no port split off.
    EXPECT_TRUE(SplitServer("::1", host, port));
    EXPECT_EQ(host, "::1");
    // An empty host, an empty port, port 0 and a port above 65535 are all refused.
    for (const char *bad : {"", "host:", "host:0", "host:70000", ":123"})
        EXPECT_FALSE(SplitServer(bad, host, port)) << bad;

    // Half a second before the 32-bit seconds of NTP wrap round, at 06:28:16 that day. The
    // fraction .5 is exact in binary, so the round trip can be compared for equality.
    const QDateTime t(QDate(2036, 2, 7), QTime(6, 28, 15, 500), Qt::UTC);
    EXPECT_EQ(FromNtpTimestamp(ToNtpTimestamp(t)), t);
    // The upper 32 bits are whole seconds since 1900; up to 1970 that is 25567 days of 86400
    // seconds, 2208988800.
    EXPECT_EQ(ToNtpTimestamp(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)) >> 32, 2208988800ULL);
}

} // namespace
