/*
 * Checks a compound-file reader against real files rather than hand-made bytes. MakeCompoundFile
 * has the gsf tool build a sound file, and Patch then spoils or dates it at fixed offsets of the
 * format. TPTStgStorage opens the result, and Info() hands back the name and time. Failures must
 * arrive as EPTStgException with a code and a message that quotes the path. The gsf program must
 * be on the PATH.
 */
#include "ptstgstorage.h"

#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using namespace tolmar;
using tolmar::test::SandboxDir;
using tolmar::test::WriteFile;

namespace {

// A compound file made by another program (libgsf's command-line tool) from two small streams.
QString MakeCompoundFile(const QString &name)
{
    const QString dir = SandboxDir();
    const QString a = WriteFile(dir + "/in/WordDocument", "hello");
    // The format usually keeps streams under 4096 bytes in a shared mini stream, so 5 and 5000
    // bytes cover both ways of storing one.
    const QString b = WriteFile(dir + "/in/SummaryInformation", QByteArray(5000, 'x'));
    const QString path = dir + "/" + name;
    QProcess gsf;
    gsf.start("gsf", {"createole", path, a, b});
    EXPECT_TRUE(gsf.waitForFinished(30000));
    EXPECT_EQ(gsf.exitCode(), 0) << gsf.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    return path;
}

// The caller must pass at least at + 4 bytes.
quint32 HeaderU32(const QByteArray &file, int at)
{
    return qFromLittleEndian<quint32>(file.constData() + at);
}

// Rewrites bytes of the file in place.
void Patch(const QString &path, const std::function<void(QByteArray &)> &change)
{
    QByteArray bytes = tolmar::test::ReadFile(path);
    change(bytes);
    WriteFile(path, bytes);
}

qint64 RootEntryOffset(const QByteArray &file)
{
    // The header fills the first 512 bytes, so sector n starts at (n + 1) * 512: sector 1 is at
    // 1024. Widening to 64 bits comes before the addition, so a large sector number cannot wrap.
    return (qint64(HeaderU32(file, 0x30)) + 1) * 512;
}

} // namespace

TEST(PTStgStorage, ReportsTheOpenedPathAndTheFileTimeWhenTheRootHasNone)
{
    const QString path = MakeCompoundFile("00012_0003.doc");
    TPTStgStorage storage(path);
    const TPTStgInfo &info = storage.Info();
    EXPECT_EQ(info.GetName(), path);
    EXPECT_EQ(info.GetModified(), QFileInfo(path).lastModified());
    EXPECT_EQ(info.GetModified().timeSpec(), Qt::LocalTime);
}

TEST(PTStgStorage, ReadsTheRootEntryTimeAsLocalTime)
{
    const QString path = MakeCompoundFile("dated.doc");
    const QDateTime utc(QDate(2024, 1, 5), QTime(10, 30, 0), Qt::UTC);
    // A file time counts 100-nanosecond steps from 1601. Adding the milliseconds between 1601 and
    // 1970 moves the epoch, and 10000 steps make a millisecond: 1704450600000 becomes
    // 133489242000000000.
    const quint64 fileTime = quint64(utc.toMSecsSinceEpoch() + 11644473600000LL) * 10000;
    Patch(path, [&](QByteArray &b) { qToLittleEndian<quint64>(fileTime, b.data() + RootEntryOffset(b) + 0x6C); });

    TPTStgStorage storage(path);
    // Two QDateTime values are equal when they mean the same instant, so the local time spec needs
    // its own check.
    EXPECT_EQ(storage.Info().GetModified(), utc.toLocalTime());
    EXPECT_EQ(storage.Info().GetModified().timeSpec(), Qt::LocalTime);
}

TEST(PTStgStorage, ReadsTheStatisticsOnce)
{
    const QString path = MakeCompoundFile("once.doc");
    TPTStgStorage storage(path);
    // This read must come before the file is emptied, or there would be no kept statistics to ask
    // for.
    const QString name = storage.Info().GetName();
    // Emptied behind the reader's back: the kept statistics still answer, a new reader fails.
    ASSERT_TRUE(QFile::resize(path, 0));
    EXPECT_EQ(storage.Info().GetName(), name);
    EXPECT_THROW(TPTStgStorage{path}, EPTStgException);
}

TEST(PTStgStorage, RefusesWhatIsNotASoundCompoundFile)
{
    const QString dir = SandboxDir();
    const QString text = WriteFile(dir + "/carta.doc", "Caro cliente,\r\numa carta em texto simples.\r\n");
    QDir().mkpath(dir + "/pasta.doc");
    const QString headerOnly = MakeCompoundFile("header.doc");
    // The header stays whole, but the sectors it names now lie past the end, so the code is
    // corrupt and not invalid header.
    ASSERT_TRUE(QFile::resize(headerOnly, 512));
    const QString looping = MakeCompoundFile("loop.doc");
    // The directory's first sector points back at itself in the allocation table.
    Patch(looping, [](QByteArray &b) {
        const quint32 dir = HeaderU32(b, 0x30);
        const qint64 fat = (qint64(HeaderU32(b, 0x4C)) + 1) * 512;
        // Table entries are 4 bytes each, so the entry of sector 1 is at fat + 4. This assumes the
        // directory starts within the first table sector.
        qToLittleEndian<quint32>(dir, b.data() + fat + 4 * dir);
    });
    // A DIFAT chain whose sector names itself as the next one, announced as long as the file.
    const QString difatCycle = MakeCompoundFile("difatcycle.doc");
    Patch(difatCycle, [](QByteArray &b) {
        const quint32 dir = HeaderU32(b, 0x30);
        qToLittleEndian<quint32>(dir, b.data() + 0x44);
        // The announced length equals the number of sectors after the header, so comparing it with
        // the file size does not expose the cycle.
        qToLittleEndian<quint32>(quint32(b.size() / 512 - 1), b.data() + 0x48);
        qToLittleEndian<quint32>(dir, b.data() + (qint64(dir) + 1) * 512 + 508);
    });
    const QString notRoot = MakeCompoundFile("notroot.doc");
    // Byte 0x42 of a directory entry is its type: 2 marks a stream, while a root entry has 5.
    Patch(notRoot, [](QByteArray &b) { b[RootEntryOffset(b) + 0x42] = 2; });

    const struct {
        QString path;
        quint32 code;
    } cases[] = {
        {text, TPTStgStorage::kInvalidHeader},   {dir + "/missing.doc", TPTStgStorage::kFileNotFound},
        {QString(), TPTStgStorage::kInvalidName}, {dir + "/pasta.doc", TPTStgStorage::kAccessDenied},
        {headerOnly, TPTStgStorage::kDocFileCorrupt}, {looping, TPTStgStorage::kDocFileCorrupt},
        {notRoot, TPTStgStorage::kDocFileCorrupt}, {difatCycle, TPTStgStorage::kDocFileCorrupt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            // Opening and Info() share the try block, so either step may be the one that refuses.
            TPTStgStorage storage(c.path);
            storage.Info();
            ADD_FAILURE() << "no exception";
        } catch (const EPTStgException &e) {
            EXPECT_EQ(e.Code(), c.code);
            EXPECT_TRUE(e.message().startsWith("STG: ")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains('"' + c.path + '"')) << e.message().toStdString();
            EXPECT_EQ(e.className(), "EPTStgException");
        }
    }
}

TEST(PTStgStorage, AnUnknownErrorCodeHasNoTemplate)
{
    EXPECT_EQ(TPTStgStorage::FormatError(0x1234, "x.doc"), "Exception");
}
