/*
 * Checks a tree of named keys and string values, its text form, and the store that keeps one such
 * tree per name in a file under XDG_CONFIG_HOME. The tree tests work in memory and compare whole
 * trees through Dump. The store tests go through Load and Update on real files, then look at the
 * bytes, folder listing, permissions and inode. They count on a configuration home without
 * leftovers: one expects a lone file in the folder, another puts a plain file where the folder
 * would be. The last test starts this same program as child processes that save to one store
 * together with the parent.
 */
#include "userkeystore.h"
#include "childtest.h"

#include "ktconfig.h"
#include "sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tolmar;

namespace {

QString ConfigHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

// The whole tree as text lines "path|name=value" and "path/" for keys, in listing order.
QStringList Dump(const KeyTree &tree, const QString &path = QString())
{
    // Goes down the tree by calling itself for each subkey. The root has an empty path, so a
    // backslash is put in only below the first level: a root with top=1 and key A holding B gives
    // "/", "|top=1", "A/", "A\B/". Order is part of the result, so equal dumps also mean equal
    // order of values.
    QStringList out;
    out << path + QLatin1Char('/');
    for (const auto &value : tree.Values(path))
        out << path + QLatin1Char('|') + value.first + QLatin1Char('=') + value.second;
    for (const QString &key : tree.SubKeys(path))
        out << Dump(tree, path.isEmpty() ? key : path + QLatin1Char('\\') + key);
    return out;
}

} // namespace

TEST(KeyTree, NamesAreCaseInsensitiveAndKeepTheirFirstCase)
{
    KeyTree tree;
    tree.SetValue(QStringLiteral("Forms\\Clientes"), QStringLiteral("Index"), QStringLiteral("1"));
    // Finds the key and value made by the line above, so it replaces "1" with "2" and adds no
    // second entry; the listings below still show the first spelling.
    tree.SetValue(QStringLiteral("FORMS\\clientes"), QStringLiteral("INDEX"), QStringLiteral("2"));

    EXPECT_TRUE(tree.HasKey(QStringLiteral("forms\\CLIENTES")));
    EXPECT_EQ(tree.SubKeys(QString()), QStringList{QStringLiteral("Forms")});
    EXPECT_EQ(tree.SubKeys(QStringLiteral("forms")), QStringList{QStringLiteral("Clientes")});
    EXPECT_EQ(tree.ValueNames(QStringLiteral("Forms\\Clientes")), QStringList{QStringLiteral("Index")});
    EXPECT_EQ(tree.Value(QStringLiteral("forms\\clientes"), QStringLiteral("index")), QStringLiteral("2"));
}

TEST(KeyTree, ValuesKeepInsertionOrderAndSubKeysRegistryOrder)
{
    KeyTree tree;
    for (const char *name : {"zeta", "Alpha", "mid"})
        tree.SetValue(QString(), QString::fromLatin1(name), QStringLiteral("v"));
    tree.SetValue(QString(), QStringLiteral("ALPHA"), QStringLiteral("again")); // keeps its place
    // Created out of order on purpose. Comparing in lower case would put "_x" first, since "_"
    // (0x5F) is below "a" (0x61).
    for (const char *key : {"_x", "Gamma", "alpha", "Zed", "Beta"})
        tree.CreateKey(QString::fromLatin1(key));

    EXPECT_EQ(tree.ValueNames(QString()), (QStringList{"zeta", "Alpha", "mid"}));
    EXPECT_EQ(tree.Value(QString(), QStringLiteral("alpha")), QStringLiteral("again"));
    // The registry compares in upper case: "_" (0x5F) sorts after "Z" (0x5A).
    EXPECT_EQ(tree.SubKeys(QString()), (QStringList{"alpha", "Beta", "Gamma", "Zed", "_x"}));
}

TEST(KeyTree, EmptyPathPartsAreIgnoredAndDeletesWork)
{
    KeyTree tree;
    tree.SetValue(QStringLiteral("\\a\\\\b\\"), QStringLiteral("v"), QStringLiteral("1"));
    EXPECT_TRUE(tree.HasValue(QStringLiteral("a\\b"), QStringLiteral("V")));
    EXPECT_FALSE(tree.HasKey(QStringLiteral("b")));
    EXPECT_TRUE(tree.SubKeys(QStringLiteral("missing")).isEmpty());

    tree.SetValue(QStringLiteral("a\\b"), QStringLiteral("w"), QStringLiteral("2"));
    EXPECT_TRUE(tree.DeleteValue(QStringLiteral("A\\B"), QStringLiteral("v")));
    EXPECT_FALSE(tree.DeleteValue(QStringLiteral("a\\b"), QStringLiteral("v")));
    EXPECT_EQ(tree.Value(QStringLiteral("a\\b"), QStringLiteral("w")), QStringLiteral("2"));
    // Key "a" still holds subkey "b" with value "w", so deleting a key takes its whole subtree
    // with it.
    EXPECT_TRUE(tree.DeleteKey(QStringLiteral("A")));
    EXPECT_FALSE(tree.HasKey(QStringLiteral("a")));
    EXPECT_TRUE(tree.IsEmpty());
}

TEST(KeyTree, TextFormIsReadable)
{
    KeyTree tree;
    tree.SetValue(QString(), QStringLiteral("Language"), QStringLiteral("pt"));
    tree.SetValue(QStringLiteral("forms\\Clientes"), QStringLiteral("IndexFieldNames"), QStringLiteral("Nome;Codigo"));
    tree.SetValue(QStringLiteral("paths"), QStringLiteral("pdf"), QStringLiteral("c:\\pdf\\a=b"));

    // Values of the root come before the first header, as they have no header of their own. A key
    // without values, such as forms, still gets its line. The "=" inside the pdf value stays as it
    // is, so a reader must split at the first "=".
    EXPECT_EQ(tree.ToText(QStringLiteral("Settings store \"TOLMAR\"")),
              QStringLiteral("; Settings store \"TOLMAR\"\n"
                             "Language=pt\n"
                             "[forms]\n"
                             "[forms\\Clientes]\n"
                             "IndexFieldNames=Nome;Codigo\n"
                             "[paths]\n"
                             "pdf=c:\\pdf\\a=b\n"));
}

TEST(KeyTree, AwkwardNamesAndValuesSurviveTheTextForm)
{
    // Each value holds something the text form gives a meaning to or could lose: line breaks, "=",
    // "%", outer blanks, a leading "[" or ";", and letters outside ASCII.
    const QString values[] = {
        QStringLiteral("line1\r\nline2\rline3\nend"),
        QStringLiteral("a=b==c"),
        QStringLiteral("C:\\dados\\empresa\\"),
        QStringLiteral("100% and %41 and %"),
        QStringLiteral("\ttabbed, trailing blanks  "),
        QStringLiteral("[not a key]"),
        QStringLiteral("; not a comment"),
        QStringLiteral("João € ção"),
        QString(),
    };
    // Paired with the values by index, so both arrays must keep nine entries. "pct%25" must come
    // back as it is, not decoded to "pct%".
    const QString names[] = {
        QStringLiteral("[bracket"), QStringLiteral(";semi"), QStringLiteral("#hash"), QStringLiteral("pct%25"),
        QStringLiteral("back\\slash"), QStringLiteral("new\nline"), QStringLiteral("sp ace"), QStringLiteral("ação"),
        QStringLiteral("x]"),
    };
    KeyTree tree;
    for (int i = 0; i < 9; ++i) {
        tree.SetValue(QString(), names[i], values[i]);
        // The backslash splits this path into key "key %41]" and its subkey "[sub", so brackets
        // and percent signs are tried in headers too.
        tree.SetValue(QStringLiteral("key %41]\\[sub"), names[i], values[i]);
    }
    tree.CreateKey(QStringLiteral("empty key"));

    // The title goes into a comment line, so its line break must not start a line that would be
    // read as an entry.
    const QString text = tree.ToText(QStringLiteral("title\nwith a break"));
    const KeyTree back = KeyTree::FromText(text);
    EXPECT_EQ(Dump(back), Dump(tree));
    EXPECT_EQ(back.Value(QString(), QStringLiteral("NEW\nLINE")), values[5]);
    EXPECT_EQ(back.Value(QStringLiteral("KEY %41]\\[SUB"), QStringLiteral("pct%25")), values[3]);
    // One entry per line: nothing in a value breaks a line.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1 + 9 + 3 + 9);
}

TEST(KeyTree, HandEditedTextIsReadLeniently)
{
    // The line without "=" is dropped. Percent signs not followed by two hex digits stay as typed,
    // as in "50%" and "%zz%4". "[]" leads back to the root, so "again" is listed right after
    // "top", and "[A\B]" also makes key A.
    const KeyTree tree = KeyTree::FromText(QStringLiteral("# comment\r\n"
                                                          "\r\n"
                                                          "top=1\r\n"
                                                          "junk without equals\r\n"
                                                          "[A\\B]\r\n"
                                                          "v=50%\r\n"
                                                          "w=%zz%4\r\n"
                                                          "[]\r\n"
                                                          "again=2\r\n"));
    EXPECT_EQ(Dump(tree), (QStringList{"/", "|top=1", "|again=2", "A/", "A\\B/", "A\\B|v=50%", "A\\B|w=%zz%4"}));
}

TEST(UserKeyStore, FilesLiveInTheCompanyFolderOfTheUserConfiguration)
{
    EXPECT_EQ(UserKeyStore::Folder(), ConfigHome() + QStringLiteral("/Brenquista"));
    EXPECT_EQ(UserKeyStore::FilePath(QStringLiteral("TOLMAR")), ConfigHome() + QStringLiteral("/Brenquista/TOLMAR.reg"));
    // A store name is one file, whatever it holds.
    EXPECT_EQ(UserKeyStore::FilePath(QStringLiteral("a/b\\c%")),
              ConfigHome() + QStringLiteral("/Brenquista/a%2Fb%5Cc%25.reg"));
}

TEST(UserKeyStore, ExistingFolderAndFileAreFoundWhateverTheirCase)
{
    // Folder and file are both spelled unlike the names the store would make itself, so the lookup
    // has to ignore case at both levels.
    test::WriteFile(ConfigHome() + QStringLiteral("/BRENQUISTA/tolmar.REG"), "Found=yes\n");
    EXPECT_EQ(UserKeyStore::FilePath(QStringLiteral("Tolmar")), ConfigHome() + QStringLiteral("/BRENQUISTA/tolmar.REG"));

    KeyTree tree;
    ASSERT_TRUE(UserKeyStore::Load(QStringLiteral("TOLMAR"), tree));
    EXPECT_EQ(tree.Value(QString(), QStringLiteral("found")), QStringLiteral("yes"));

    UserKeyStore::Update(QStringLiteral("TOLMAR"), [](KeyTree &t) { t.SetValue(QString(), "More", "1"); }, "failed");
    // The update must go into the file that was found; a second spelling beside it would split the
    // settings in two.
    EXPECT_EQ(QDir(ConfigHome() + QStringLiteral("/BRENQUISTA")).entryList(QDir::Files),
              QStringList{QStringLiteral("tolmar.REG")});
    EXPECT_FALSE(QFileInfo::exists(ConfigHome() + QStringLiteral("/Brenquista")));
}

TEST(UserKeyStore, MissingOrUnreadableStoreLoadsNothing)
{
    KeyTree tree;
    // Load must empty the tree even when it fails, or a caller would go on with values from an
    // earlier load.
    tree.SetValue(QString(), QStringLiteral("stale"), QStringLiteral("1"));
    EXPECT_FALSE(UserKeyStore::Load(QStringLiteral("Nothing"), tree));
    EXPECT_TRUE(tree.IsEmpty());

    // A directory with the store's file name: the path exists but cannot be read as a file.
    QDir().mkpath(ConfigHome() + QStringLiteral("/Brenquista/Dir.reg"));
    EXPECT_FALSE(UserKeyStore::Load(QStringLiteral("Dir"), tree));
    EXPECT_TRUE(tree.IsEmpty());
}

TEST(UserKeyStore, UpdateMergesAndSkipsWritingWhenNothingChanged)
{
    // Each call changes one value under key "k". After the second call "a" is still there only if
    // Update starts from what the file holds.
    const auto set = [](const char *name, const char *value) {
        UserKeyStore::Update(QStringLiteral("S"), [&](KeyTree &t) { t.SetValue("k", name, value); }, "failed");
    };
    set("a", "1");
    set("b", "2");
    const QString path = UserKeyStore::FilePath(QStringLiteral("S"));
    EXPECT_EQ(test::ReadFile(path), QByteArray("; Settings store \"S\"\n[k]\na=1\nb=2\n"));
    // Masking with the group and other read bits must leave nothing, so only those two kinds of
    // reader are checked here.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    set("a", "1");
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // Setting "a" to "1" again leaves the tree equal, so the file must not be replaced and keeps
    // its inode.
    EXPECT_EQ(before.st_ino, after.st_ino); // an atomic replacement would bring a new file
}

TEST(UserKeyStore, ACopyLeftByAKilledSaveIsRemovedAtTheNextSave)
{
    UserKeyStore::Update(QStringLiteral("S"), [](KeyTree &t) { t.SetValue("k", "a", "1"); }, "failed");
    const QString path = UserKeyStore::FilePath(QStringLiteral("S"));
    // What a program killed between writing its copy and renaming it leaves (its process is gone).
    const QString orphan = path + QStringLiteral(".4194305.tmp");
    // The half-written value differs from the stored one, so the "a=1" expected below also shows
    // that nothing was taken from this copy.
    test::WriteFile(orphan, "; Settings store \"S\"\n[k]\na=half");

    UserKeyStore::Update(QStringLiteral("S"), [](KeyTree &t) { t.SetValue("k", "b", "2"); }, "failed");
    EXPECT_FALSE(QFileInfo::exists(orphan));
    EXPECT_EQ(QDir(UserKeyStore::Folder()).entryList(QDir::Files),
              QStringList{QFileInfo(path).fileName()});
    EXPECT_EQ(test::ReadFile(path), QByteArray("; Settings store \"S\"\n[k]\na=1\nb=2\n"));
    EXPECT_EQ(QFileInfo(UserKeyStore::Folder()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST(UserKeyStore, UpdateFailuresThrowAndLeaveTheStoreAlone)
{
    // The company folder cannot be made: a file is in its way.
    test::WriteFile(ConfigHome() + QStringLiteral("/Brenquista"), "not a folder");
    try {
        // The edit changes nothing, yet the call must still throw. The third argument comes back
        // as the exception's message, while reason() holds a text of its own.
        UserKeyStore::Update(QStringLiteral("S"), [](KeyTree &) {}, QStringLiteral("Failed to set data for 'x'"));
        FAIL() << "no exception";
    } catch (const ERegistryException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Failed to set data for 'x'"));
        EXPECT_EQ(e.className(), QStringLiteral("ERegistryException"));
        EXPECT_FALSE(e.reason().isEmpty());
    }
    // Clears the way, since the second half needs a real folder at this path.
    QFile::remove(ConfigHome() + QStringLiteral("/Brenquista"));

    // A store that exists but cannot be read is never overwritten.
    const QString dir = ConfigHome() + QStringLiteral("/Brenquista/Odd.reg");
    // Writing a file below Odd.reg makes Odd.reg a directory, which cannot be read as a store.
    test::WriteFile(dir + QStringLiteral("/inside"), "keep");
    bool edited = false;
    EXPECT_THROW(UserKeyStore::Update(QStringLiteral("Odd"), [&](KeyTree &) { edited = true; }, "failed"),
                 ERegistryException);
    // The exception must come before the edit is called; an edit on an empty tree followed by a
    // save would lose the old contents.
    EXPECT_FALSE(edited);
    EXPECT_EQ(test::ReadFile(dir + QStringLiteral("/inside")), QByteArray("keep"));
}

// Run by ConcurrentProgramsKeepEveryValue in child processes of this test program.
TEST(UserKeyStoreChild, DISABLED_WritesValues)
{
    // The DISABLED_ prefix keeps this test out of a normal run, and the two variables tell a child
    // started by the parent from a run by hand.
    const QString configHome = qEnvironmentVariable("TOLMAR_KEYSTORE_CONFIG");
    const QString who = qEnvironmentVariable("TOLMAR_KEYSTORE_WHO");
    if (configHome.isEmpty() || who.isEmpty())
        GTEST_SKIP() << "only run as a child of ConcurrentProgramsKeepEveryValue";
    // Points the child at the parent's folder; this has to come before the first TKTConfig so that
    // both work on the same file.
    qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
    for (int i = 0; i < 40; ++i) {
        // A new object each round and no call to Load: another process may save at any moment, so
        // Save has to merge its value into what the file then holds.
        TKTConfig config(QStringLiteral("Shared"));
        // The backslash separates key and value name, so "first" in round 3 writes value n3 under
        // key first.
        config.WriteInteger(who + QStringLiteral("\\n%1").arg(i), i);
        config.Save();
    }
}

TEST(UserKeyStore, ConcurrentProgramsKeepEveryValue)
{
    std::vector<std::unique_ptr<QProcess>> children;
    // The children are started before the parent's own loop so that three writers can overlap on
    // one store.
    for (const char *who : {"first", "second"})
        children.push_back(test::StartChildTest(QStringLiteral("UserKeyStoreChild.DISABLED_WritesValues"),
                                                {{QStringLiteral("TOLMAR_KEYSTORE_CONFIG"), ConfigHome()},
                                                 {QStringLiteral("TOLMAR_KEYSTORE_WHO"), QString::fromLatin1(who)}}));
    for (int i = 0; i < 40; ++i) {
        // Spelled differently from the child's "Shared" and the "shared" read at the end; the
        // three must lead to one file.
        TKTConfig config(QStringLiteral("SHARED"));
        config.WriteInteger(QStringLiteral("parent\\n%1").arg(i), i);
        config.Save();
    }
    for (const auto &child : children) {
        // Reading the store before the children are done could miss values. A crash shows in the
        // exit status, a failed check inside a child in its exit code.
        EXPECT_TRUE(child->waitForFinished(60000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);
    }

    TKTConfig config(QStringLiteral("shared"));
    config.Load();
    // Three writers with 40 values each; a lower count means that one save overwrote another's
    // values.
    EXPECT_EQ(config.Count(), 120);
    for (const char *who : {"first", "second", "parent"}) {
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(config.ReadInteger(QStringLiteral("%1\\n%2").arg(QLatin1String(who)).arg(i)), i) << who << i;
    }
}
