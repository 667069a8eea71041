/*
 * Checks the exact text the SAF-T writer and the formatting helpers produce. Most tests walk a
 * table of inputs and expected outputs, while the nested-elements test sends a file made by two
 * cooperating writers through xmllint, which must be installed for it to pass.
 */
#include "saftformat.h"
#include "saftxmlwriter.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolmar {
namespace {

TEST(SaftXmlWriter, TextIsWindows1252WithReferencesForTheRest)
{
    struct Case { QString in; QByteArray out; };
    // Characters of the code page take one byte (€ is 0x80) and others a numeric reference. U+0001
    // is dropped because XML 1.0 forbids it even as a reference. CR is written as a reference
    // because a parser would otherwise fold CR LF into LF. The literal is split after \x01 because
    // the b would be read as another hex digit.
    const Case cases[] = {
        {QStringLiteral("Ação"), QByteArray("A\xE7\xE3o")},
        {QStringLiteral("5 €"), QByteArray("5 \x80")},
        {QStringLiteral("a<b & \"c\">"), QByteArray("a&lt;b &amp; &quot;c&quot;&gt;")},
        {QStringLiteral("Ł"), QByteArray("&#x141;")},
        {QString::fromUcs4(U"\U0001F600", 1), QByteArray("&#x1F600;")},
        {QStringLiteral("a\x01" "b\tc"), QByteArray("ab\tc")},
        {QStringLiteral("l1\r\nl2"), QByteArray("l1&#13;\nl2")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SaftXmlWriter::Escape(c.in), c.out) << c.in.toStdString();
}

TEST(SaftXmlWriter, NestedElementsAreWellFormedAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QBuffer section;
    section.open(QIODevice::ReadWrite);
    {
        // The 2 matches the elements open around the buffer when it is appended: AuditFile and
        // Doc.
        SaftXmlWriter inner(section, 2);
        inner.StartElement(QStringLiteral("Line"));
        inner.TextElement(QStringLiteral("Description"), QStringLiteral("Pão & água €"));
        inner.EndElement();
        inner.Flush();
    }
    {
        SaftXmlWriter w(file);
        w.WriteProlog();
        w.StartElement(QStringLiteral("AuditFile"), QStringLiteral("xmlns"),
                       QStringLiteral("urn:OECD:StandardAuditFile-Tax:PT_1.04_01"));
        w.StartElement(QStringLiteral("Empty"));
        w.EndElement();
        w.StartElement(QStringLiteral("Doc"));
        // The buffer already holds escaped markup; escaping it again would turn its tags into
        // text.
        w.AppendRaw(section);
        w.EndElement();
        w.EndElement();
        w.Flush();
        EXPECT_EQ(w.Depth(), 0);
    }
    // Closed first so that xmllint, a separate process, finds all the bytes on disk.
    file.close();

    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    ASSERT_TRUE(lint.waitForFinished());
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    QProcess query;
    // The default namespace of AuditFile also covers Description, so a plain //Description would
    // match nothing; local-name() ignores the namespace.
    query.start(QStringLiteral("xmllint"),
                {QStringLiteral("--xpath"), QStringLiteral("string(//*[local-name()='Description'])"), path});
    ASSERT_TRUE(query.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(query.readAllStandardOutput()).trimmed(), QStringLiteral("Pão & água €"));
}

TEST(SaftFormat, AmountsAndQuantities)
{
    struct Case { const char *in; const char *amount; const char *quantity; };
    // Halves round away from zero, and a value rounded to zero loses its minus sign. Quantities
    // drop their decimals only when the rounded value is whole: 19.995 gives 20, but 2.5 gives
    // 2.50.
    const Case cases[] = {
        {"1234.5", "1234.50", "1234.50"}, {"0", "0.00", "0"},       {"3", "3.00", "3"},
        {"2.5", "2.50", "2.50"},          {"-7.125", "-7.13", "-7.13"}, {"0.004", "0.00", "0"},
        {"-0.004", "0.00", "0"},          {"19.995", "20.00", "20"},
    };
    for (const Case &c : cases) {
        const Currency x = Currency::fromString(QString::fromLatin1(c.in));
        EXPECT_EQ(FormatAmount(x), QLatin1String(c.amount)) << c.in;
        EXPECT_EQ(FormatQuantity(x), QLatin1String(c.quantity)) << c.in;
    }
}

TEST(SaftFormat, UnitPricesCarryTheDecimalsTheirLineNeeds)
{
    struct Case { const char *quantity, *amount, *price; };
    // The price takes the fewest decimals, from two up, whose product with the quantity rounds to
    // the amount: 3 x 3.33 = 9.99 misses 10.00, while 3 x 3.333 = 9.999 reaches it.
    const Case cases[] = {
        {"2", "100.00", "50.00"},   {"100", "29.93", "0.2993"}, {"3", "10.00", "3.333"},
        {"7", "7.81", "1.116"},     {"0.5", "1.00", "2.00"},    {"-2", "-5.00", "2.50"},
        {"3", "0.00", "0.00"},      {"-3", "0.00", "0.00"},
        // A quantity too large for any price to round to the cent: the closest of ten decimals.
        {"3000000000", "1.00", "0.0000000003"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatUnitPrice(Currency::fromString(c.quantity), Currency::fromString(c.amount), Currency(9)),
                  QLatin1String(c.price))
            << c.quantity << " " << c.amount;
    // Without a quantity there is nothing to divide: the price the line was given.
    EXPECT_EQ(FormatUnitPrice(Currency(), Currency::fromString("12.30"), Currency::fromString("12.30")), "12.30");
}

TEST(SaftFormat, SelectionClauseFromIntegerKeys)
{
    // The parentheses keep the OR terms together after the AND; without them a row matching the
    // last key would escape the conditions before it.
    EXPECT_EQ(SelectionClause({}), QString());
    EXPECT_EQ(SelectionClause({12}), QStringLiteral(" AND (SERIE=12)"));
    EXPECT_EQ(SelectionClause({1, 5}), QStringLiteral(" AND (SERIE=1 OR SERIE=5)"));
}

} // namespace
} // namespace tolmar
