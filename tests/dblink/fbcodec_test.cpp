// Texts from the database decode in the connection's character set; single-byte code pages go by
// a table that must answer exactly what the converter answers for every byte.
#include "fbapi.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

using namespace tolmar;

TEST(FbCodec, DecodesEveryByteAsTheConverter)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const struct
    {
        const char *charset;
        const char *encoding;
    } cases[] = {{"WIN1252", "windows-1252"}, {"WIN1250", "windows-1250"}, {"ISO8859_1", "ISO-8859-1"},
                 {"NONE", "windows-1252"}};
    for (const auto &c : cases) {
        const FbCodec codec{QString::fromLatin1(c.charset)};
        QStringDecoder decoder(c.encoding);
        ASSERT_TRUE(decoder.isValid()) << c.encoding;
        EXPECT_EQ(codec.Decode(all.constData(), int(all.size())), QString(decoder(all))) << c.charset;
        EXPECT_EQ(codec.Decode(all.constData(), 0), QString()) << c.charset;
    }
    const FbCodec win{QStringLiteral("WIN1252")};
    EXPECT_EQ(win.Decode("a\xe7\xe3o \x80", 6), QStringLiteral("ação €"));
    const QByteArray utf8 = QStringLiteral("ação €").toUtf8();
    EXPECT_EQ(FbCodec(QStringLiteral("UTF8")).Decode(utf8.constData(), int(utf8.size())), QStringLiteral("ação €"));
}
