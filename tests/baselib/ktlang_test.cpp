/*
 * Checks the loading of translation tables from KTL5 packages, the lookup of keys by language, and
 * the collecting of missing keys into a text file. Ktl5() writes a real package into the sandbox
 * and reopens it for reading, and TKTLang takes that stream. Lookups add to Missing while
 * Collecting is set, and SaveMissing merges that list into what the file already holds.
 */
#include "ktconfig.h"
#include "ktlang.h"
#include "ktpackage.h"
#include "sandbox.h"

#include <QBuffer>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxDir;
using tolmar::test::WriteFile;

namespace {

// A KTL5 package as the build tool writes it.
std::unique_ptr<QIODevice> Ktl5(const QString &type, const QStringList &data)
{
    const QString path = SandboxDir() + "/table.ktz";
    {
        // The package is destroyed at the end of this block, before the same path is opened for
        // reading. Each call reuses that path, so a table must be loaded before the next one is
        // built.
        auto package = TKTPackage::CreateNew(path);
        package->AddBytes("PO\r\nEN", "langs", "-");
        package->AddBytes("TOLMAR:ok", "items", "-");
        package->AddBytes(data.join("\r\n").toUtf8(), "data", "-");
        // An empty type leaves the entry out altogether, which gives the refusal test a package
        // without any type.
        if (!type.isEmpty())
            package->Directory().WriteString("packagetype", type);
        package->Directory().WriteString("LIBID", "LIB1");
        package->Directory().WriteString("NAME", "Tabela");
        package->Finish();
    }
    auto file = std::make_unique<QFile>(path);
    file->open(QIODevice::ReadOnly);
    return file;
}

} // namespace

TEST(TKTLang, LoadsAKtl5Package)
{
    TKTLang lang("TOLMAR");
    lang.LoadFromStream(Ktl5("KTL5", {"TOLMAR:ok\\PO=Confirmar", "TOLMAR:ok\\EN=Confirm", "TOLMAR:empty\\PO="}));
    EXPECT_EQ(lang.LibId, "LIB1");
    EXPECT_EQ(lang.Name, "Tabela");
    // The languages were stored as PO, EN and come back sorted.
    EXPECT_EQ(lang.Langs, (QStringList{"EN", "PO"}));
    EXPECT_EQ(lang.Items, QStringList{"TOLMAR:ok"});

    lang.Collecting = true;
    EXPECT_EQ(lang.Lookup("TOLMAR:ok", "PO"), "Confirmar");
    EXPECT_EQ(lang.Lookup("tolmar:OK", "po"), "Confirmar"); // keys without regard to case
    EXPECT_EQ(lang.Lookup("TOLMAR:ok", "EN"), "Confirm");
    // A key with an empty text is missing too; each missing key is recorded once.
    EXPECT_EQ(lang.Lookup("TOLMAR:empty", "PO"), "?TOLMAR:empty?");
    EXPECT_EQ(lang.Lookup("TOLMAR:zz", "PO"), "?TOLMAR:zz?");
    EXPECT_EQ(lang.Lookup("TOLMAR:zz", "PO"), "?TOLMAR:zz?");
    EXPECT_EQ(lang.Missing, (QStringList{"TOLMAR:empty", "TOLMAR:zz"}));

    // With collecting off, a missing key gives an empty text instead of the marked key, and
    // nothing is recorded.
    lang.Collecting = false;
    EXPECT_EQ(lang.Lookup("TOLMAR:other", "PO"), "");
    EXPECT_EQ(lang.Missing.size(), 2);
}

TEST(TKTLang, RefusesAnotherPackageType)
{
    TKTLang lang("TOLMAR");
    // The try block is there to compare the message, which names the type that was found;
    // EXPECT_THROW would check just the class.
    try {
        lang.LoadFromStream(Ktl5("KTL4", {}));
        FAIL() << "no error";
    } catch (const EKTLang &e) {
        EXPECT_EQ(e.message(), "Invalid KTL5 stream signature (KTL4)");
    }
    EXPECT_THROW(lang.LoadFromStream(Ktl5("", {})), EKTLang);
}

TEST(TKTLang, MissingTermsAreMergedIntoTheFile)
{
    const QString terms = SandboxDir() + "/tolmar.terms";
    {
        TKTLang first("TOLMAR");
        first.Collecting = true;
        first.Lookup("TOLMAR:b", "PO");
        first.Lookup("TOLMAR:a", "PO");
        first.SaveMissing(terms);
    }
    // Keys are written in sorted order, although "b" was looked up first.
    EXPECT_EQ(ReadFile(terms), "TOLMAR:a\r\nTOLMAR:b\r\n");
    {
        TKTLang second("TOLMAR");
        second.Collecting = true;
        second.Lookup("TOLMAR:c", "PO");
        second.Lookup("TOLMAR:A", "PO"); // one line for a key, whatever its letters
        second.SaveMissing(terms);
    }
    // The new spelling "TOLMAR:A" replaced the line "TOLMAR:a", and "b" from the first run was
    // kept.
    EXPECT_EQ(ReadFile(terms), "TOLMAR:A\r\nTOLMAR:b\r\nTOLMAR:c\r\n");

    TKTLang quiet("TOLMAR");
    quiet.SaveMissing(SandboxDir() + "/none.terms"); // nothing collected: no file
    EXPECT_FALSE(QFile::exists(SandboxDir() + "/none.terms"));
}

TEST(TranslateCaption, TextsThatAreNoKeysStayAsWritten)
{
    // Neither text has the prefix and colon that the keys above have, so it comes back unchanged,
    // the empty one included.
    EXPECT_EQ(TranslateCaption("Gravar"), "Gravar");
    EXPECT_EQ(TranslateCaption(""), "");
}
