#pragma once
// A company with the audit file's parameters filled, the producer's numbers in the installation,
// and helpers to read a written file back (it is Windows-1252) and to check it with xmllint.

#include "installation.h"
#include "ktdialogs.h"
#include "ktconfig.h"
#include "ktprogress.h"
#include "saftbuilder.h"
#include "saftformat.h"
#include "saftxmlwriter.h"
#include "tdfixture.h"

#include <QDir>
#include <QProcess>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace tolmar::test {

// Records what the wait panels were asked to show.
class RecordingProgress : public IProgress
{
public:
    int Start(const QString &title, int, bool) override
    {
        lines << "start " + title;
        ++open;
        return ++lastId;
    }
    void Update(int, const QString &message, int) override { lines << message; }
    void Stop(int) override { --open; }

    QStringList lines;
    int open = 0;
    int lastId = 0;
};

// xmllint's verdict on a file: empty when it is well formed.
inline QString XmlLintErrors(const QString &path)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    if (!lint.waitForFinished())
        return QStringLiteral("xmllint did not run");
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError()) + "(exit code)";
}

// An element of a file read back: its name, its text and its child elements.
struct XmlNode
{
    QString name;
    QString text;
    QString ns;
    QList<XmlNode> children;

    QStringList ChildNames() const
    {
        QStringList names;
        for (const XmlNode &c : children)
            names << c.name;
        return names;
    }
    QList<XmlNode> All(const QString &childName) const
    {
        QList<XmlNode> out;
        for (const XmlNode &c : children)
            if (c.name == childName)
                out << c;
        return out;
    }
    // The first child of that name (an empty node when there is none).
    XmlNode Child(const QString &childName) const
    {
        for (const XmlNode &c : children)
            if (c.name == childName)
                return c;
        return {};
    }
    QString Text(const QString &childName) const { return Child(childName).text; }
};

// Reads the element the reader stands on, to its end.
inline XmlNode ReadNode(QXmlStreamReader &r)
{
    XmlNode node;
    node.name = r.name().toString();
    node.ns = r.namespaceUri().toString();
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement())
            node.children << ReadNode(r);
        else if (r.isCharacters())
            node.text += r.text();
        else if (r.isEndElement())
            break;
    }
    if (!node.children.isEmpty())
        node.text.clear(); // the indentation between the children
    return node;
}

// The root element of a written file; the bytes are decoded from Windows-1252, as its prolog says.
inline XmlNode ReadAuditFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>"));
    QStringDecoder decode("windows-1252");
    QString text = decode(bytes);
    // The decoded text is no longer in the code page the prolog names.
    text.remove(0, text.indexOf(QLatin1String("?>")) + 2);
    QXmlStreamReader r(text);
    XmlNode root;
    if (r.readNextStartElement())
        root = ReadNode(r);
    EXPECT_FALSE(r.hasError()) << r.errorString();
    return root;
}

// The export forms' save dialog: records what it was asked ("title|filter|suffix|proposed name")
// and answers what `answer` holds at the time.
inline void ScriptSaveDialog(QStringList &asked, const QString &answer)
{
    FileDialogServices s;
    s.chooseSave = [&asked, &answer](const QString &title, const QString &filter, const QString &suffix,
                                     const QString &initialName) {
        asked << title + "|" + filter + "|" + suffix + "|" + initialName;
        return answer;
    };
    SetFileDialogServices(s);
}

// Company parameters that pass every check of a period export.
inline void FillCompanyParameters(TKTConfig &c)
{
    c.WriteString("emp_id", "Lisboa 999");
    c.WriteString("emp_name", "Loja Teste Lda");
    c.WriteString("emp_phone", "253000000");
    c.WriteString("emp_address", "Rua Direita 1");
    c.WriteString("emp_city", "Barcelos");
    c.WriteString("emp_postalcode", "4750-001");
    c.WriteString("emp_country", "PT");
}

class SaftTest : public TDTest
{
protected:
    void SetUp() override
    {
        TDTest::SetUp();
        WriteInstallation("ProducerTaxNumber=509876543\r\nCertificateNumber=1234\r\n");
        TKTConfig &c = Config();
        FillCompanyParameters(c);
        c.WriteString("emp_id", "Barçelos 999");
        c.WriteString("emp_email", "geral@loja.pt");
        c.WriteString("emp_website", "  ");
        folder = SandboxDir() + "/out";
        QDir().mkpath(folder);
    }

    // A builder over the open company with the recorded wait panels.
    std::unique_ptr<SaftBuilder> Builder(const QDate &start = QDate(2025, 1, 1), const QDate &end = QDate(2025, 3, 10))
    {
        SaftBuildServices s;
        s.progress = &progress;
        s.processEvents = [] {};
        auto b = std::make_unique<SaftBuilder>(*td, s);
        b->SetPeriod(start, end);
        return b;
    }

    // The files in the output folder (a failed build leaves none behind, not even a temporary one).
    QStringList OutputFiles() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

    RecordingProgress progress;
    QString folder;
};

} // namespace tolmar::test
