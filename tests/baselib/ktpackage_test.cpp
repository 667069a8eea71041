/*
 * Builds package files with TKTPackage, reads them back as raw bytes and through a reader, and
 * checks the text packing of KTPackString and KTUnpackString along the way. A writer works on one
 * fixed path in the sandbox and has to be finished or destroyed before the file is read. The bytes
 * then go into an in-memory reader, so a test can alter them first. Some tests compare the header
 * fields and the directory text byte for byte. Others falsify the header, the directory or a
 * member's stream and expect an invalid package or an exception.
 */
#include "ktconfig.h"
#include "ktpackage.h"
#include "ktzlib.h"
#include "sandbox.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <limits>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxDir;
using tolmar::test::WriteFile;

namespace {

// Does no bounds check: `file` must hold at least four bytes from `at` on. The copying read also
// works at offsets that are not multiples of four, such as 26 and 30.
qint32 HeaderInt(const QByteArray &file, int at)
{
    return qFromLittleEndian<qint32>(file.constData() + at);
}

// The buffer is opened before it is handed over, and its ownership passes to the reader. It holds
// its own QByteArray, so the caller may pass a temporary or rewrite the file on disk afterwards.
std::unique_ptr<TKTPackage> OpenBytes(const QByteArray &bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return TKTPackage::CreateRead(std::move(buffer));
}

QString PackagePath()
{
    return SandboxDir() + "/test.ktz";
}

} // namespace

TEST(TKTPackage, EmptyPackageIsHeaderAndEmptyDirectory)
{
    TKTPackage::CreateNew(PackagePath())->Finish();
    const QByteArray file = ReadFile(PackagePath());
    // 54-byte header + the zlib stream of an empty text at level 9.
    ASSERT_EQ(file.size(), 62);
    // One length byte, 0x19 = 25, and the 25 characters it counts make 26 bytes. The literal is
    // split because "\x19B" would read the B as another hex digit.
    EXPECT_EQ(file.left(26), QByteArray("\x19"
                                        "BRENQUISTA PACKAGE FORMAT"));
    EXPECT_EQ(HeaderInt(file, 26), 62); // file size
    EXPECT_EQ(HeaderInt(file, 30), 0);  // reserved
    EXPECT_EQ(HeaderInt(file, 42), 54); // directory offset
    EXPECT_EQ(HeaderInt(file, 46), 0);  // directory length
    EXPECT_EQ(HeaderInt(file, 50), 8);  // directory size
    EXPECT_EQ(file.mid(54), QByteArray::fromHex("78da030000000001"));
    // The creation time is an eight-byte double at 34 to 41, between the reserved field at 30 and
    // the directory offset at 42.
    const double created = qFromLittleEndian<double>(file.constData() + 34);
    EXPECT_GT(created, 46000.0); // a day number of this century

    auto reader = OpenBytes(file);
    EXPECT_TRUE(reader->Valid());
    EXPECT_TRUE(reader->Members().isEmpty());
    EXPECT_TRUE(reader->Directory().Items().isEmpty());
}

TEST(TKTPackage, MembersRoundTripWithTheirDirectory)
{
    const QByteArray first = QByteArray("hello, package\r\n").repeated(100);
    const QByteArray second(5000, 'z');
    // The space and the comma in this path matter: commas separate the names in the directory's
    // file list, so this name has to be quoted there.
    const QString sourceFile = WriteFile(SandboxDir() + "/dir with space/source,1.txt", second);
    {
        auto writer = TKTPackage::CreateNew(PackagePath());
        writer->AddBytes(first, "alpha", "1.2.3.4");
        // Takes effect from the next member on; "alpha" has already been compressed at level 9.
        writer->SetLevel(1);
        writer->AddFile(sourceFile);
        writer->Directory().WriteString("packagetype", "KTL5");
        writer->Finish();
    }
    const QByteArray file = ReadFile(PackagePath());
    EXPECT_EQ(HeaderInt(file, 26), file.size());
    EXPECT_EQ(file.mid(54, 2), QByteArray::fromHex("78da")); // first member at level 9
    const QByteArray alphaStream = ZCompress(first, 9);
    // The second byte of a zlib header reflects the compression level. Finding 7801 exactly here
    // also shows that the second member follows the first without a gap, at 54 plus the first
    // stream's compressed size.
    EXPECT_EQ(file.mid(54 + alphaStream.size(), 2), QByteArray::fromHex("7801")); // then level 1

    const qint32 dirOffset = HeaderInt(file, 42);
    // The header gives both sizes of the directory: the compressed one at 50 says how many bytes
    // to cut out, the inflated one at 46 is what the text must come to.
    const QByteArray dirText = ZDecompress(file.mid(dirOffset, HeaderInt(file, 50)));
    EXPECT_EQ(dirText.size(), HeaderInt(file, 46));
    const QList<QByteArray> lines = dirText.split('\n');
    // Splitting at the line feed leaves the carriage return of each CRLF on its line, hence the \r
    // in the expected values.
    EXPECT_EQ(lines.value(0), "alpha\\version=1.2.3.4\r");
    EXPECT_EQ(lines.value(1), "alpha\\offset=54\r");
    EXPECT_EQ(lines.value(2), QByteArray("alpha\\size=") + QByteArray::number(first.size()) + "\r");
    EXPECT_EQ(lines.value(3), QByteArray("alpha\\compsize=") + QByteArray::number(alphaStream.size()) + "\r");
    EXPECT_EQ(lines.value(4), (sourceFile + "\\version=-\r").toUtf8());
    // The file list closes the text with no line break after it. Only the name with the comma is
    // quoted.
    EXPECT_TRUE(dirText.endsWith("files=alpha,\"" + sourceFile.toUtf8() + "\""));

    auto reader = OpenBytes(file);
    EXPECT_TRUE(reader->Valid());
    EXPECT_EQ(reader->Members(), (QStringList{"alpha", sourceFile}));
    EXPECT_EQ(reader->PackageType(), "KTL5");
    EXPECT_EQ(reader->ExtractBytes("alpha"), first);
    QBuffer target;
    // The target is opened by the caller; Extract writes the inflated member into it.
    target.open(QIODevice::WriteOnly);
    reader->Extract(sourceFile, target);
    EXPECT_EQ(target.data(), second);
}

TEST(TKTPackage, CreateNewReplacesAnExistingFile)
{
    // The old file is far longer than the new package, so a writer that overwrote it without
    // truncating would leave 10000 bytes instead of 62.
    WriteFile(PackagePath(), QByteArray(10000, 'x'));
    TKTPackage::CreateNew(PackagePath())->Finish();
    EXPECT_EQ(ReadFile(PackagePath()).size(), 62);
}

TEST(TKTPackage, DestructionCompletesAPackage)
{
    {
        // Finish is not called here: the writer's destructor has to write the directory and the
        // header when the scope ends, before the file is read below.
        auto writer = TKTPackage::CreateNew(PackagePath());
        writer->AddBytes("abc", "m", "-");
    }
    auto reader = OpenBytes(ReadFile(PackagePath()));
    EXPECT_TRUE(reader->Valid());
    EXPECT_EQ(reader->ExtractBytes("m"), "abc");
}

TEST(TKTPackage, OnePaddingByteReadsButIsNotValid)
{
    {
        auto writer = TKTPackage::CreateNew(PackagePath());
        writer->AddBytes("content", "m", "-");
        writer->Finish();
    }
    // The extra byte makes the file one longer than the size in its header, which is enough to
    // lose validity. The directory is found by its offset, which has not moved, so the member
    // still reads.
    auto reader = OpenBytes(ReadFile(PackagePath()) + '\0');
    EXPECT_FALSE(reader->Valid());
    EXPECT_EQ(reader->Members(), QStringList{"m"});
    EXPECT_EQ(reader->ExtractBytes("m"), "content");
}

TEST(TKTPackage, DamagedPackagesAreInvalidWithoutFailing)
{
    {
        auto writer = TKTPackage::CreateNew(PackagePath());
        writer->AddBytes(QByteArray(3000, 'q'), "m", "-");
        writer->Finish();
    }
    const QByteArray good = ReadFile(PackagePath());

    QByteArray badSignature = good;
    // Index 5 lies within the 26 signature bytes, so the header's numbers stay as they were.
    badSignature[5] = 'X';
    auto r1 = OpenBytes(badSignature);
    EXPECT_FALSE(r1->Valid());
    EXPECT_EQ(r1->Members(), QStringList{"m"}); // the directory is read anyway

    // 0, 10 and 53 end before the header is complete, 54 keeps the header but no directory, and
    // the last cut takes four bytes off the end of the directory stream.
    for (const int cut : {0, 10, 53, 54, static_cast<int>(good.size()) - 4}) {
        auto r = OpenBytes(good.left(cut));
        EXPECT_FALSE(r->Valid()) << cut;
        EXPECT_TRUE(r->Members().isEmpty()) << cut;
    }

    QByteArray damagedMember = good;
    // The member's stream begins at 54, so the damage starts six bytes into it and leaves its zlib
    // header whole. The member is still listed, and the error appears only when it is extracted.
    for (int i = 60; i < 70; ++i)
        damagedMember[i] = char(0xFF);
    auto r2 = OpenBytes(damagedMember);
    EXPECT_THROW(r2->ExtractBytes("m"), EZDecompressionError);
    // Readers check the member list first: a name that is not there reads as nothing.
    EXPECT_EQ(r2->ExtractBytes("absent"), QByteArray());
}

TEST(KTPackString, EmptyTextIsAnEmptyZlibStream)
{
    EXPECT_EQ(KTPackString(""), "eAEDAAAAAAE=");
    EXPECT_EQ(KTUnpackString("eAEDAAAAAAE="), "");
}

TEST(KTPackString, RoundTripsAndBreaksLongLines)
{
    const QString texts[] = {"a", "palavra-passe", QString::fromUtf8("João Conceição, Lda. — 123 €"),
                             QString::fromUtf8("only ütf: ψ")};
    for (const QString &t : texts)
        EXPECT_EQ(KTUnpackString(KTPackString(t)), t) << t.toStdString();

    // Random-looking text compresses badly, so the Base64 runs over several lines.
    QString longText;
    // A fixed formula keeps the text the same on every run: for i = 1, 7919 % 1009 is 856, which
    // is "ns" in base 36.
    for (int i = 0; i < 200; ++i)
        longText += QString::number(i * 7919 % 1009, 36);
    const QString packed = KTPackString(longText);
    const QStringList lines = packed.split("\r\n");
    ASSERT_GT(lines.size(), 1);
    // Only the last line may be shorter than 76 characters. The CRLF stands between lines and not
    // after the last, so a short text packs to a single line without a break.
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76);
    EXPECT_LE(lines.last().size(), 76);
    EXPECT_FALSE(packed.endsWith("\r\n"));
    EXPECT_EQ(KTUnpackString(packed), longText);
}

TEST(KTPackString, UnpackSkipsJunkAndReportsFailures)
{
    const QString packed = KTPackString("segredo");
    QString noisy;
    // Neither the tab nor the exclamation mark belongs to the Base64 alphabet, so the decoder has
    // to drop two characters after each real one.
    for (const QChar c : packed)
        noisy += c + QString("\t!");
    EXPECT_EQ(KTUnpackString(noisy), "segredo");

    // A failure comes back as text, with the error's class name after "ERR:", and not as an
    // exception. An empty input fails as well: a packed empty text is a complete zlib stream, not
    // nothing.
    EXPECT_TRUE(KTUnpackString("this is not packed").startsWith("ERR:EZDecompressionError:"));
    EXPECT_TRUE(KTUnpackString("").startsWith("ERR:"));
    // A text packed from Windows-1252 bytes by an older installation.
    const QByteArray legacy = QByteArray("Jo\xe3o");
    EXPECT_EQ(KTUnpackString(MimeBase64Encode(ZCompress(legacy, 1))), QString::fromUtf8("João"));
}

// --- Packages whose directory lies ----------------------------------------------------------

namespace {

// A package of one member "m" whose directory values are replaced before it is written.
QByteArray PackageWithDirectory(const QList<QPair<QString, QString>> &overrides)
{
    {
        auto writer = TKTPackage::CreateNew(PackagePath());
        writer->AddBytes(QByteArray("member text ").repeated(50), "m", "-");
        // Has to come after AddBytes, which records the member's real values, and before Finish,
        // which writes the directory out.
        for (const auto &[name, value] : overrides)
            writer->Directory().WriteString(name, value);
        writer->Finish();
    }
    return ReadFile(PackagePath());
}

// Takes the file by value, so the caller's bytes stay unchanged and one good package can serve
// many cases. `at` + 4 must not pass the end of the file.
QByteArray WithHeaderInt(QByteArray file, int at, qint32 value)
{
    qToLittleEndian<qint32>(value, file.data() + at);
    return file;
}

// A zlib stream of `megabytes` MB of zeros built from one compressed megabyte repeated: a flushed
// deflate block depends on nothing before it, so a few MB of input inflate to gigabytes. The
// checksum at the end does not match; a reader that gets there has already inflated everything.
QByteArray ZeroBomb(int megabytes)
{
    // Zeroed fields select zlib's default allocation functions; deflateInit reads them.
    z_stream zs{};
    deflateInit(&zs, 9);
    QByteArray zeros(1024 * 1024, '\0');
    QByteArray out(64 * 1024, '\0');
    // Each call reuses the same buffers and returns a copy of what it produced. A compressed
    // megabyte of zeros takes only about a thousandth of its size, so one call fits in the 64 KB
    // of output. Z_FINISH gets no input: it adds just the end of the stream.
    const auto run = [&](int flush) {
        zs.next_in = reinterpret_cast<Bytef *>(zeros.data());
        zs.avail_in = flush == Z_FINISH ? 0 : static_cast<uInt>(zeros.size());
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, flush);
        return out.left(out.size() - zs.avail_out);
    };
    const QByteArray first = run(Z_FULL_FLUSH); // the 2-byte zlib header, then the block
    const QByteArray end = run(Z_FINISH);
    deflateEnd(&zs);
    // A full flush ends on a byte boundary, so copies of the block can simply be joined. The two
    // header bytes are kept out of the repetition because they may occur only once.
    return first.left(2) + first.mid(2).repeated(megabytes) + end;
}

// A package file around a directory stream, with the header's fields as given.
QByteArray PackageAround(const QByteArray &dirStream, qint32 dirLength)
{
    // There are no members here, so the directory starts right behind the header, at 54. The file
    // size goes in only after the directory stream is appended, because it counts the whole file.
    QByteArray file(54, '\0');
    file.replace(0, TKTPackage::kSignature.size(), TKTPackage::kSignature);
    file += dirStream;
    file = WithHeaderInt(file, 26, static_cast<qint32>(file.size()));
    file = WithHeaderInt(file, 42, 54);
    file = WithHeaderInt(file, 46, dirLength);
    return WithHeaderInt(file, 50, static_cast<qint32>(dirStream.size()));
}

// The peak for the whole process, which never falls again; Linux reports it in kilobytes. Only the
// difference between two readings says what the code between them used.
qint64 PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(TKTPackage, DirectoriesThatLieLeaveThePackageInvalidAndEmpty)
{
    const QByteArray good = PackageWithDirectory({});
    const qint32 dirOffset = HeaderInt(good, 42);
    const qint32 dirLength = HeaderInt(good, 46);
    const qint32 dirSize = HeaderInt(good, 50);
    // Names a member, so a reader that kept the text of the truncated stream would list "m" and
    // fail the check. Cutting three bytes only shortens the checksum; the text itself could still
    // be inflated.
    const QByteArray text = "files=m\r\nm\\offset=54";
    // The cases made from `good` change one header field each, so a wrong acceptance points to the
    // check of that field.
    const struct
    {
        const char *what;
        QByteArray file;
    } cases[] = {
        {"directory past the end", WithHeaderInt(good, 42, dirOffset + 1)},
        {"directory inside the header", WithHeaderInt(good, 42, 10)},
        {"negative directory offset", WithHeaderInt(good, 42, -1)},
        {"directory size past the end", WithHeaderInt(good, 50, dirSize + 1)},
        {"negative directory size", WithHeaderInt(good, 50, -dirSize)},
        {"huge directory size", WithHeaderInt(good, 50, std::numeric_limits<qint32>::max())},
        {"directory longer than recorded", WithHeaderInt(good, 46, dirLength - 1)},
        {"directory shorter than recorded", WithHeaderInt(good, 46, dirLength + 1)},
        {"negative directory length", WithHeaderInt(good, 46, -1)},
        {"huge directory length", WithHeaderInt(good, 46, std::numeric_limits<qint32>::max())},
        {"truncated directory stream", PackageAround(ZCompress(text, 9).chopped(3), text.size())},
        {"a gigabyte behind a short length", PackageAround(ZeroBomb(1024), 200)},
        {"a gigabyte behind the longest length", PackageAround(ZeroBomb(1024), std::numeric_limits<qint32>::max())},
    };
    // Taken after the cases are built, so that making the bombs is not counted against the
    // readers.
    const qint64 peakBefore = PeakResidentKilobytes();
    for (const auto &c : cases) {
        std::unique_ptr<TKTPackage> reader;
        ASSERT_NO_THROW(reader = OpenBytes(c.file)) << c.what;
        EXPECT_FALSE(reader->Valid()) << c.what;
        // Stricter than for a wrong signature, where the members are still listed: a directory
        // that cannot be relied on must leave nothing behind.
        EXPECT_TRUE(reader->Members().isEmpty()) << c.what;
        EXPECT_TRUE(reader->Directory().Items().isEmpty()) << c.what;
    }
    // Nothing was inflated beyond what the header announced (a bomb read whole costs a gigabyte).
    EXPECT_LT(PeakResidentKilobytes() - peakBefore, 200 * 1024);
}

TEST(TKTPackage, MembersWhoseDirectoryLiesRaiseThePackageError)
{
    const QByteArray good = PackageWithDirectory({});
    // 12 bytes times 50 is 600, so the last two cases claim 599 and 601.
    const QString size = QString::number(QByteArray("member text ").repeated(50).size());
    // This is 2^40, whose low 32 bits are all zero: a size cut down to 32 bits would become 0 and
    // seem plausible.
    const QString tera = "1099511627776";
    const struct
    {
        const char *what;
        QList<QPair<QString, QString>> overrides;
        bool damagedStream; // the values are plausible; the zlib stream disagrees with them
    } cases[] = {
        {"size of a terabyte", {{"m\\size", tera}}, false},
        {"compressed size of a terabyte", {{"m\\compsize", tera}}, false},
        {"both a terabyte", {{"m\\size", tera}, {"m\\compsize", tera}}, false},
        {"compressed size past the end", {{"m\\compsize", QString::number(good.size())}}, false},
        {"offset past the end", {{"m\\offset", QString::number(good.size() + 1000)}}, false},
        {"negative offset", {{"m\\offset", "-54"}}, false},
        {"negative size", {{"m\\size", "-1"}}, false},
        {"size that is not a number", {{"m\\size", "12a"}}, false},
        {"size in another notation", {{"m\\size", "1e3"}}, false},
        {"missing compressed size", {{"m\\compsize", ""}}, false},
        {"size one less than the stream holds", {{"m\\size", QString::number(size.toInt() - 1)}}, true},
        {"size one more than the stream holds", {{"m\\size", QString::number(size.toInt() + 1)}}, true},
    };
    for (const auto &c : cases) {
        auto reader = OpenBytes(PackageWithDirectory(c.overrides));
        // The header and the directory stream are sound in these packages, so opening succeeds and
        // lists the member. The false values must be caught at extraction.
        ASSERT_TRUE(reader->HasMember("m")) << c.what;
        // Values that cannot be right raise EKTPackage. Values that fit the file but not the
        // stream show up while inflating and raise EZDecompressionError.
        if (c.damagedStream)
            EXPECT_THROW(reader->ExtractBytes("m"), EZDecompressionError) << c.what;
        else
            EXPECT_THROW(reader->ExtractBytes("m"), EKTPackage) << c.what;
    }
}

// --- Texts that come back as they went in -----------------------------------------------------

namespace {

// The text of each case, and whether it is stored in Windows-1252 (else UTF-8 behind its mark).
const struct
{
    // Also used as member names further down, where the empty entry is left out.
    const char *utf8;
    bool windows1252;
} kTexts[] = {
    {"plain ASCII, 123", true},
    {"João Conceição, Lda. — çãõ ÁÉÍ", true},
    {"CAFÉ–BAR", true},
    {"100 €", true},
    {"Dvořák", false},
    {"会社 株式", false},
    {"mixed: € and ř", false},
    {"ï»¿ looks like a byte-order mark", false},
    {"", true},
};

} // namespace

TEST(KTPackString, TextsRoundTripInTheirStoredEncoding)
{
    for (const auto &t : kTexts) {
        const QString text = QString::fromUtf8(t.utf8);
        const QString packed = KTPackString(text);
        EXPECT_EQ(KTUnpackString(packed), text) << t.utf8;
        // Undoes the Base64 and zlib layers by hand to see the stored bytes, whose encoding a
        // round trip alone would not show.
        const QByteArray stored = ZDecompress(MimeBase64Decode(packed));
        // One character outside Windows-1252 moves the whole text to UTF-8. The text starting with
        // "ï»¿" would fit Windows-1252, but its first bytes would then be EF BB BF, the mark
        // itself, so it must be stored as UTF-8 too.
        EXPECT_EQ(stored.startsWith("\xEF\xBB\xBF"), !t.windows1252) << t.utf8;
        if (t.windows1252)
            EXPECT_EQ(QStringDecoder("windows-1252").decode(stored), text) << t.utf8;
        else
            EXPECT_EQ(QString::fromUtf8(stored.mid(3)), text) << t.utf8;
    }
    // A text whose first character is U+FEFF keeps it: the mark the packing adds is not the text's.
    for (const QString &marked : {QChar(0xFEFF) + QStringLiteral("começa com a marca"), QString(QChar(0xFEFF)),
                                  QString(2, QChar(0xFEFF)) + QStringLiteral("x")})
        EXPECT_EQ(KTUnpackString(KTPackString(marked)), marked) << marked.size();
    // An older installation's Windows-1252 bytes that happen to be valid UTF-8 stay Windows-1252.
    EXPECT_EQ(KTUnpackString(MimeBase64Encode(ZCompress("\xC3\xA9", 1))), QString::fromUtf8("Ã©"));
}

TEST(TKTPackage, MemberNamesRoundTripInTheDirectory)
{
    {
        auto writer = TKTPackage::CreateNew(PackagePath());
        int n = 0;
        for (const auto &t : kTexts) {
            if (*t.utf8)
                writer->AddBytes(QByteArray::number(n), QString::fromUtf8(t.utf8), "-");
            // Counts the skipped empty entry too. The reading loop does the same, so each member's
            // content is its index in kTexts.
            ++n;
        }
        writer->Finish();
    }
    auto reader = OpenBytes(ReadFile(PackagePath()));
    EXPECT_TRUE(reader->Valid());
    int n = 0;
    QStringList expected;
    for (const auto &t : kTexts) {
        const QString name = QString::fromUtf8(t.utf8);
        if (!name.isEmpty()) {
            expected << name;
            EXPECT_TRUE(reader->HasMember(name)) << t.utf8;
            EXPECT_EQ(reader->ExtractBytes(name), QByteArray::number(n)) << t.utf8;
        }
        ++n;
    }
    // The list must keep the order in which the members were added.
    EXPECT_EQ(reader->Members(), expected);

    // A directory whose names all fit Windows-1252 is stored in it, as older packages are.
    {
        auto writer = TKTPackage::CreateNew(PackagePath());
        writer->AddBytes("x", QString::fromUtf8("CAFÉ–BAR"), "-");
        writer->Finish();
    }
    const QByteArray file = ReadFile(PackagePath());
    const QByteArray dirText = ZDecompress(file.mid(HeaderInt(file, 42), HeaderInt(file, 50)));
    // É is the byte C9 and the dash 96 in Windows-1252, with no mark in front. The literal is
    // split after \x96 because the B of "BAR" would be taken as a further hex digit.
    EXPECT_TRUE(dirText.startsWith("CAF\xC9\x96" "BAR\\version=-")) << dirText.toStdString();
    EXPECT_EQ(OpenBytes(file)->ExtractBytes(QString::fromUtf8("CAFÉ–BAR")), "x");
}
