#include "ktconfig.h"
#include "ktpackage.h"
#include "ktzlib.h"
#include "sandbox.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxDir;
using tolmar::test::WriteFile;

namespace {

qint32 HeaderInt(const QByteArray &file, int at)
{
    return qFromLittleEndian<qint32>(file.constData() + at);
}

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
    EXPECT_EQ(file.left(26), QByteArray("\x19"
                                        "BRENQUISTA PACKAGE FORMAT"));
    EXPECT_EQ(HeaderInt(file, 26), 62); // file size
    EXPECT_EQ(HeaderInt(file, 30), 0);  // reserved
    EXPECT_EQ(HeaderInt(file, 42), 54); // directory offset
    EXPECT_EQ(HeaderInt(file, 46), 0);  // directory length
    EXPECT_EQ(HeaderInt(file, 50), 8);  // directory size
    EXPECT_EQ(file.mid(54), QByteArray::fromHex("78da030000000001"));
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
    const QString sourceFile = WriteFile(SandboxDir() + "/dir with space/source,1.txt", second);
    {
        auto writer = TKTPackage::CreateNew(PackagePath());
        writer->AddBytes(first, "alpha", "1.2.3.4");
        writer->SetLevel(1);
        writer->AddFile(sourceFile);
        writer->Directory().WriteString("packagetype", "KTL5");
        writer->Finish();
    }
    const QByteArray file = ReadFile(PackagePath());
    EXPECT_EQ(HeaderInt(file, 26), file.size());
    EXPECT_EQ(file.mid(54, 2), QByteArray::fromHex("78da")); // first member at level 9
    const QByteArray alphaStream = ZCompress(first, 9);
    EXPECT_EQ(file.mid(54 + alphaStream.size(), 2), QByteArray::fromHex("7801")); // then level 1

    const qint32 dirOffset = HeaderInt(file, 42);
    const QByteArray dirText = ZDecompress(file.mid(dirOffset, HeaderInt(file, 50)));
    EXPECT_EQ(dirText.size(), HeaderInt(file, 46));
    const QList<QByteArray> lines = dirText.split('\n');
    EXPECT_EQ(lines.value(0), "alpha\\version=1.2.3.4\r");
    EXPECT_EQ(lines.value(1), "alpha\\offset=54\r");
    EXPECT_EQ(lines.value(2), QByteArray("alpha\\size=") + QByteArray::number(first.size()) + "\r");
    EXPECT_EQ(lines.value(3), QByteArray("alpha\\compsize=") + QByteArray::number(alphaStream.size()) + "\r");
    EXPECT_EQ(lines.value(4), (sourceFile + "\\version=-\r").toUtf8());
    EXPECT_TRUE(dirText.endsWith("files=alpha,\"" + sourceFile.toUtf8() + "\""));

    auto reader = OpenBytes(file);
    EXPECT_TRUE(reader->Valid());
    EXPECT_EQ(reader->Members(), (QStringList{"alpha", sourceFile}));
    EXPECT_EQ(reader->PackageType(), "KTL5");
    EXPECT_EQ(reader->ExtractBytes("alpha"), first);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    reader->Extract(sourceFile, target);
    EXPECT_EQ(target.data(), second);
}

TEST(TKTPackage, CreateNewReplacesAnExistingFile)
{
    WriteFile(PackagePath(), QByteArray(10000, 'x'));
    TKTPackage::CreateNew(PackagePath())->Finish();
    EXPECT_EQ(ReadFile(PackagePath()).size(), 62);
}

TEST(TKTPackage, DestructionCompletesAPackage)
{
    {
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
    badSignature[5] = 'X';
    auto r1 = OpenBytes(badSignature);
    EXPECT_FALSE(r1->Valid());
    EXPECT_EQ(r1->Members(), QStringList{"m"}); // the directory is read anyway

    for (const int cut : {0, 10, 53, 54, static_cast<int>(good.size()) - 4}) {
        auto r = OpenBytes(good.left(cut));
        EXPECT_FALSE(r->Valid()) << cut;
        EXPECT_TRUE(r->Members().isEmpty()) << cut;
    }

    QByteArray damagedMember = good;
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
    for (int i = 0; i < 200; ++i)
        longText += QString::number(i * 7919 % 1009, 36);
    const QString packed = KTPackString(longText);
    const QStringList lines = packed.split("\r\n");
    ASSERT_GT(lines.size(), 1);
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
    for (const QChar c : packed)
        noisy += c + QString("\t!");
    EXPECT_EQ(KTUnpackString(noisy), "segredo");

    EXPECT_TRUE(KTUnpackString("this is not packed").startsWith("ERR:EZDecompressionError:"));
    EXPECT_TRUE(KTUnpackString("").startsWith("ERR:"));
    // A text packed from Windows-1252 bytes by an older installation.
    const QByteArray legacy = QByteArray("Jo\xe3o");
    EXPECT_EQ(KTUnpackString(MimeBase64Encode(ZCompress(legacy, 1))), QString::fromUtf8("João"));
}
