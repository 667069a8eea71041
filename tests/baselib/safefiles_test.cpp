/*
 * Exercises owner-only creation, durable file replacement and file locks on real files in the
 * sandbox. Mode and Entries read the result back from the file system, so permissions and leftover
 * copies are checked as they are on disk. A replacement goes through a temporary copy named after
 * the file and the process id, and the next save uses that id to tell abandoned copies from live
 * ones.
 */
#include "safefiles.h"

#include "filelock.h"
#include "ktexception.h"
#include "sandbox.h"
#include "scopedumask.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

namespace fs = std::filesystem;

// The mask drops the file type and keeps the permission bits, so the result compares directly with
// an octal mode.
fs::perms Mode(const QString &path)
{
    return fs::status(path.toStdString()).permissions() & fs::perms::mask;
}

// Hidden entries are listed too, so a leftover copy cannot go unseen behind a leading dot. Sorting
// by name makes the list comparable with a fixed one.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A process id no process can have: above the kernel's largest possible pid_max.
const QString kDeadPid = QStringLiteral("4194305");

} // namespace

// --- Owner-only folders and files ---------------------------------------------------------------

TEST(OwnerOnly, FoldersAndFilesAreOwnerOnlyWhateverTheUmask)
{
    // 0277 would even take the owner's own write right from a plain mkdir.
    for (const mode_t mask : {mode_t(022), mode_t(0), mode_t(077), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        // Each mask gets its own root, named in octal (022 gives m22), because folders that
        // already exist would keep their old permissions.
        const QString root = SandboxDir() + QStringLiteral("/m") + QString::number(mask, 8);
        {
            ScopedUmask umask(mask);
            QString error;
            ASSERT_TRUE(MakeOwnerOnlyFolder(root + QStringLiteral("/a/b"), &error)) << error.toStdString();
            ASSERT_TRUE(CreateOwnerOnlyFile(root + QStringLiteral("/a/b/new.db"), &error)) << error.toStdString();
            ASSERT_TRUE(ReplaceFileDurably(root + QStringLiteral("/a/b/dbver.ini"), "dbver=1\r\n", &error))
                << error.toStdString();
            // The lock file is created by TryAcquire, so its mode is tested along with the others.
            FileLock lock;
            ASSERT_TRUE(lock.TryAcquire(root + QStringLiteral("/a/b/dbver.lock")));
        }
        // The levels made on the way count as well, not just the last folder.
        for (const QString &folder : {root, root + QStringLiteral("/a"), root + QStringLiteral("/a/b")})
            EXPECT_EQ(Mode(folder), fs::perms::owner_all) << folder.toStdString();
        for (const QString &file : {QStringLiteral("new.db"), QStringLiteral("dbver.ini"), QStringLiteral("dbver.lock")})
            EXPECT_EQ(Mode(root + QStringLiteral("/a/b/") + file), fs::perms::owner_read | fs::perms::owner_write)
                << file.toStdString();
    }
}

TEST(OwnerOnly, ExistingFoldersAndFilesKeepTheirPermissions)
{
    const QString folder = SandboxDir() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(folder));
    // 0750 here and 0640 for the file are both wider than owner-only, so tightening either of them
    // would show.
    fs::permissions(folder.toStdString(), fs::perms(0750));
    const QString file = WriteFile(folder + QStringLiteral("/empresa.db"), QByteArray("kept"));
    fs::permissions(file.toStdString(), fs::perms(0640));

    EXPECT_TRUE(MakeOwnerOnlyFolder(folder));
    // An existing file counts as success and must not be truncated, as the content check below
    // shows.
    EXPECT_TRUE(CreateOwnerOnlyFile(file));
    EXPECT_EQ(Mode(folder), fs::perms(0750));
    EXPECT_EQ(Mode(file), fs::perms(0640));
    EXPECT_EQ(ReadFile(file), QByteArray("kept"));
}

TEST(OwnerOnly, AFolderThatCannotBeMadeIsReportedWithItsPath)
{
    const QString blocker = WriteFile(SandboxDir() + QStringLiteral("/plain"), QByteArray("a file, not a folder"));
    QString error;
    EXPECT_FALSE(MakeOwnerOnlyFolder(blocker + QStringLiteral("/sub"), &error));
    EXPECT_TRUE(error.contains(blocker + QStringLiteral("/sub"))) << error.toStdString();
    // A plain file at the very path asked for is a failure too: existing is not enough, it must be
    // a folder.
    EXPECT_FALSE(MakeOwnerOnlyFolder(blocker, &error));
}

// --- Durable replacement ------------------------------------------------------------------------

TEST(ReplaceFileDurably, ReplacesTheContentAndLeavesNoCopyBehind)
{
    const QString folder = SandboxDir() + QStringLiteral("/d");
    const QString file = WriteFile(folder + QStringLiteral("/config.def"), QByteArray("old=1\r\n"));
    // The old mode is wider on purpose. The new file must come out as 0600, unlike
    // CreateOwnerOnlyFile, which leaves an existing file's mode alone.
    fs::permissions(file.toStdString(), fs::perms(0644));

    QString error;
    ASSERT_TRUE(ReplaceFileDurably(file, "new=2\r\n", &error)) << error.toStdString();
    EXPECT_EQ(ReadFile(file), QByteArray("new=2\r\n"));
    EXPECT_EQ(Mode(file), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("config.def")});
    EXPECT_TRUE(DurableTempPath(file).startsWith(file + QStringLiteral(".")));

    // Empty content is a valid save that empties the file, not an error.
    ASSERT_TRUE(ReplaceFileDurably(file, QByteArray(), &error));
    EXPECT_EQ(ReadFile(file), QByteArray());
}

TEST(ReplaceFileDurably, CopiesLeftByAKilledProgramAreRemovedAtTheNextSave)
{
    const QString folder = SandboxDir() + QStringLiteral("/d");
    const QString file = WriteFile(folder + QStringLiteral("/dbver.ini"), QByteArray("dbver=3\r\n"));
    // This follows the pattern of the temporary names: file name, process id, then .tmp.
    const QString mine = QStringLiteral("dbver.ini.") + QString::number(::getpid()) + QStringLiteral(".tmp");
    // Left by killed programs: one whose process is gone, and one of this very process id (an
    // earlier program that had it).
    WriteFile(folder + QStringLiteral("/dbver.ini.") + kDeadPid + QStringLiteral(".tmp"), QByteArray("dbver=4"));
    WriteFile(folder + QLatin1Char('/') + mine, QByteArray("dbver=4"));
    // Not ours to remove: a live program's copy (process 1 always runs), other files' copies and
    // names that only look alike.
    const QStringList kept{QStringLiteral("dbver.ini.1.tmp"), QStringLiteral("dbver.ini.12ab.tmp"),
                           QStringLiteral("DBVER.INI.") + kDeadPid + QStringLiteral(".tmp"),
                           QStringLiteral("dbver.ini.bak"), QStringLiteral("other.ini.") + kDeadPid + QStringLiteral(".tmp")};
    for (const QString &name : kept)
        WriteFile(folder + QLatin1Char('/') + name, QByteArray("x"));

    ASSERT_TRUE(ReplaceFileDurably(file, "dbver=5\r\n"));
    QStringList expected = kept;
    expected << QStringLiteral("dbver.ini");
    // Both this sort and the folder listing are case-sensitive, so the DBVER.INI name comes first
    // in each.
    expected.sort();
    EXPECT_EQ(Entries(folder), expected);
    EXPECT_EQ(ReadFile(file), QByteArray("dbver=5\r\n"));
}

TEST(ReplaceFileDurably, AFailedReplacementKeepsTheFileAndLeavesNoCopy)
{
    const QString folder = SandboxDir() + QStringLiteral("/d");
    // A folder in the file's place cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/dbver.ini")));
    QString error;
    EXPECT_FALSE(ReplaceFileDurably(folder + QStringLiteral("/dbver.ini"), "dbver=1\r\n", &error));
    EXPECT_TRUE(error.contains(folder + QStringLiteral("/dbver.ini"))) << error.toStdString();
    // The folder is still there and the temporary copy is gone, although the failure comes from
    // the target itself.
    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("dbver.ini")});

    // A missing parent folder is an error and is not created on the way.
    EXPECT_FALSE(ReplaceFileDurably(SandboxDir() + QStringLiteral("/missing/dbver.ini"), "dbver=1\r\n", &error));
    EXPECT_FALSE(QFile::exists(SandboxDir() + QStringLiteral("/missing")));
}

// --- File locks -------------------------------------------------------------------------------

TEST(FileLock, OneHolderAtATimeUntilReleased)
{
    const QString path = SandboxDir() + QStringLiteral("/x.lock");
    // A lock file that does not exist yet counts as free.
    EXPECT_TRUE(FileLock::IsFree(path));
    FileLock first;
    ASSERT_TRUE(first.TryAcquire(path));
    EXPECT_TRUE(first.Held());
    // Both locks belong to this one process, so holding must exclude other FileLock objects here
    // and not just other programs.
    FileLock second;
    EXPECT_FALSE(second.TryAcquire(path));
    EXPECT_FALSE(second.Held());
    EXPECT_FALSE(FileLock::IsFree(path));
    first.Release();
    EXPECT_TRUE(FileLock::IsFree(path));
    second.Acquire(path);
    EXPECT_TRUE(second.Held());
    // False means that someone else holds the lock. A lock file that cannot be created is a
    // different matter and throws.
    EXPECT_THROW(first.TryAcquire(SandboxDir() + QStringLiteral("/missing/x.lock")), Exception);
}
