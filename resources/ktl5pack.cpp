// Build tool: packs the readable localisation table into the KTL5 package the program loads
// from its resources. Usage: ktl5pack <source.txt> <output package>
#include "ktconfig.h"
#include "ktpackage.h"
#include "textcodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

// Reads and checks the whole table before the output is touched, so a malformed line leaves no new
// package behind. The exit status is 2 for wrong usage, 1 for a failure in reading, parsing or
// packing, and 0 on success.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ktl5pack <source.txt> <output>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    QStringList lines;
    if (!tolmar::ReadTextLines(source, lines)) {
        std::fprintf(stderr, "ktl5pack: cannot read %s\n", argv[1]);
        return 1;
    }

    QString libId, name;
    QStringList langs, items, data;
    int lineNo = 0;
    for (const QString &raw : std::as_const(lines)) {
        // Blank and comment lines count too, so the number in a message matches the source file.
        ++lineNo;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq is -1 without a "=" and 0 with an empty name; both are refused. Only the first "="
        // splits the line, so a value may contain more of them.
        if (eq <= 0) {
            std::fprintf(stderr, "%s:%d: expected name=value\n", argv[1], lineNo);
            return 1;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("@LIBID")) {
            libId = value;
        } else if (key == QLatin1String("@NAME")) {
            name = value;
        } else if (key == QLatin1String("@LANGS")) {
            // This line has to come before the entries: an entry read while langs is still empty
            // is listed in items but gets no data line.
            langs = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (!key.contains(QLatin1Char(':')) || key.startsWith(QLatin1Char('@'))) {
            // An unknown name starting with "@" ends up here as well, so a misspelt one stops the
            // run instead of becoming an entry.
            std::fprintf(stderr, "%s:%d: a key is context:key\n", argv[1], lineNo);
            return 1;
        } else {
            // With langs "PO,EN", the line a:b=Text adds the item a:b and the data lines
            // a:b\PO=Text and a:b\EN=Text, the same text for each language.
            items << key;
            for (const QString &lang : std::as_const(langs))
                data << key + QLatin1Char('\\') + lang.trimmed() + QLatin1Char('=') + value;
        }
    }

    try {
        QDir().mkpath(QFileInfo(output).absolutePath());
        auto package = tolmar::TKTPackage::CreateNew(output);
        package->AddBytes(tolmar::EncodeLegacyText(langs.join(QStringLiteral("\r\n"))), QStringLiteral("langs"), QStringLiteral("-"));
        package->AddBytes(tolmar::EncodeLegacyText(items.join(QStringLiteral("\r\n"))), QStringLiteral("items"), QStringLiteral("-"));
        package->AddBytes(tolmar::EncodeLegacyText(data.join(QStringLiteral("\r\n"))), QStringLiteral("data"), QStringLiteral("-"));
        package->Directory().WriteString(QStringLiteral("packagetype"), QStringLiteral("KTL5"));
        package->Directory().WriteString(QStringLiteral("LIBID"), libId);
        package->Directory().WriteString(QStringLiteral("NAME"), name);
        package->Finish();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ktl5pack: %s\n", e.what());
        return 1;
    }
    return 0;
}
