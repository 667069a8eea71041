// The notes of partial files: what the next start removes, and what a note cannot make it remove.
#include "leftoverfiles.h"

#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// A note as a killed writer leaves it: no lock held.
void LeaveNote(const QString &name, const QString &path)
{
    WriteFile(LeftoverFile::NotesFolder() + name, path.toUtf8());
}

} // namespace

// A killed backup leaves its part file and, when it was killed while the archive was being
// closed, the archive library's copy beside it: both go at the next start.
TEST(LeftoverFiles, AKilledBackupsPartFileAndTheArchiversCopyGo)
{
    const QString drive = SandboxDir() + "/media/pen/";
    const QString part = WriteFile(drive + "ALFA.201305021407.tolmar.zip.part", "half an archive");
    const QString copy = WriteFile(part + ".Xy12ab", "the archive being closed");
    // Not copies of it: another archive's, and a name of another shape.
    const QString otherCopy = WriteFile(drive + "ALFA.201305021408.tolmar.zip.part.Xy12ab", "another's");
    const QString longer = WriteFile(part + ".notmine", "a user's");
    LeaveNote("killed", part);

    LeftoverFile::RemoveAbandoned();
    EXPECT_FALSE(QFileInfo::exists(part));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(otherCopy));
    EXPECT_TRUE(QFileInfo::exists(longer));
    EXPECT_EQ(QDir(LeftoverFile::NotesFolder()).entryList(QDir::Files), QStringList());
}

// A note is a file anyone with the user's rights could write: it removes only a plain file with
// a name the program gives its partial files, never another file and never through a link.
TEST(LeftoverFiles, ANoteRemovesNothingButTheProgramsOwnPartialFiles)
{
    const QString outside = SandboxDir() + "/outside/";
    const QString canary = WriteFile(outside + "canary.txt", "still here");
    struct Case
    {
        const char *what;
        QString named;     // what the note names
        QString mustStay;  // what must be there afterwards
    };
    const QString drive = SandboxDir() + "/media/pen/";
    ASSERT_TRUE(QDir().mkpath(drive));
    ASSERT_TRUE(QFile::link(canary, drive + "BETA.201305021407.tolmar.zip.part"));
    ASSERT_TRUE(QFile::link(canary, drive + "relatorio.xlsx.partial"));
    ASSERT_TRUE(QFile::link(outside, drive + "GAMA.201305021407.tolmar.zip.part"));
    const Case cases[] = {
        {"a download of the browser", WriteFile(outside + "filme.mkv.part", "a user's"), outside + "filme.mkv.part"},
        {"a user's file", WriteFile(outside + "relatorio.pdf", "a user's"), outside + "relatorio.pdf"},
        {"a link named as a backup's part", drive + "BETA.201305021407.tolmar.zip.part", canary},
        {"a link named as an export's part", drive + "relatorio.xlsx.partial", canary},
        {"a link to a folder", drive + "GAMA.201305021407.tolmar.zip.part", canary},
        {"a name that climbs out", drive + "../outside/x/../canary.txt", canary},
        {"a relative name", "ALFA.201305021407.tolmar.zip.part", canary},
    };
    int n = 0;
    for (const Case &c : cases)
        LeaveNote("killed-" + QString::number(++n), c.named);

    LeftoverFile::RemoveAbandoned();
    for (const Case &c : cases)
        EXPECT_TRUE(QFileInfo::exists(c.mustStay)) << c.what;
    EXPECT_EQ(ReadFile(canary), QByteArray("still here"));
    EXPECT_TRUE(QFileInfo(drive + "BETA.201305021407.tolmar.zip.part").isSymLink());
    // The notes are dealt with: none is tried again.
    EXPECT_EQ(QDir(LeftoverFile::NotesFolder()).entryList(QDir::Files), QStringList());
}
