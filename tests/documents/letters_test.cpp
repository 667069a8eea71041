/*
 * Follows a letter from its template to a filled Word file in the company's docs folder, a row in
 * the docs table and the request to open it. Request gathers the data, CreateLetter does the work,
 * and ReadLetter reads the result back through python3-docx, so the file is judged by an
 * independent reader. Smaller tests pin the field values, the file names and the replacement of
 * fields inside the document's XML, and the last ones scan the folder for letters not yet
 * registered. The tests need python3 with its docx package, and gsf to build old-style .doc files.
 */
#include "letters.h"
#include "ptstgstorage.h"
#include "wordbody.h"
#include "wordobject.h"

#include "ktfiles.h"
#include "sandbox.h"
#include "tdfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// python3-docx, run by the system's interpreter where the package is installed.
QString RunPython(const QString &script, const QStringList &args, QString *errors = nullptr)
{
    // The arguments follow the script, so it sees them from sys.argv[1] on. A caller that passes
    // errors takes over the judgement: the exit code is then not checked, and a failed script
    // shows only as missing output.
    QProcess python;
    python.start("/usr/bin/python3", QStringList{"-c", script} + args);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(python.waitForFinished(60000));
    const QString err = QString::fromUtf8(python.readAllStandardError());
    if (errors)
        *errors = err;
    else
        EXPECT_EQ(python.exitCode(), 0) << err;
    return QString::fromUtf8(python.readAllStandardOutput());
}

// A template typed the way a word processor stores it: fields split across runs and in other
// cases, one in a table, a blank-only run, and, as .dotx, typed as a template.
QString MakeTemplate(const QString &path)
{
    // Each item of the list becomes a run of its own, so "**R", "e", "F" is the field **ref in
    // pieces, and the table cell splits **subject after "sub". python3-docx saves a plain
    // document, so the package is then copied entry by entry with the main part's content type
    // changed to that of a template.
    RunPython("import sys, docx, zipfile\n"
              "d = docx.Document()\n"
              "p = d.add_paragraph()\n"
              "for t in ['Ref. **R', 'e', 'F', ' de ', '**data']: p.add_run(t)\n"
              "d.add_paragraph('Exmo(a). Sr(a). **EXMO')\n"
              "d.add_paragraph('**facturavalor | **factura | **facturadata')\n"
              "d.add_paragraph('**morada')\n"
              "p = d.add_paragraph(); p.add_run('a'); p.add_run(' '); p.add_run('b')\n"
              "t = d.add_table(rows=1, cols=1)\n"
              "c = t.cell(0, 0).paragraphs[0]; c.add_run('Assunto: **sub'); c.add_run('ject.')\n"
              "d.save(sys.argv[1] + '.tmp')\n"
              "src = zipfile.ZipFile(sys.argv[1] + '.tmp')\n"
              "out = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
              "for i in src.infolist():\n"
              "  data = src.read(i.filename)\n"
              "  if i.filename == '[Content_Types].xml':\n"
              "    data = data.replace(b'document.main+xml', b'template.main+xml')\n"
              "  out.writestr(i, data)\n"
              "out.close()\n",
              {path});
    QFile::remove(path + ".tmp");
    return path;
}

// The letter as python3-docx reads it: every paragraph's text, the tables' after the body's.
QStringList ReadLetter(const QString &path, QString *errors = nullptr)
{
    // JSON keeps the paragraphs apart even when one has line breaks inside, and json.dumps writes
    // plain ASCII, so accents do not depend on the console's encoding. If the script fails, the
    // output is empty and so is the list.
    const QString out = RunPython("import sys, json, docx\n"
                                  "d = docx.Document(sys.argv[1])\n"
                                  "texts = [p.text for p in d.paragraphs]\n"
                                  "for t in d.tables:\n"
                                  "  for row in t.rows:\n"
                                  "    for cell in row.cells: texts += [p.text for p in cell.paragraphs]\n"
                                  "print(json.dumps(texts))\n",
                                  {path}, errors);
    QStringList texts;
    for (const QJsonValue &v : QJsonDocument::fromJson(out.toUtf8()).array())
        texts << v.toString();
    return texts;
}

// Adds to the company a template named Carta.dotx and a recorder in place of the service that
// opens files.
class LettersTest : public TDTest
{
protected:
    void SetUp() override
    {
        TDTest::SetUp();
        // The recorder captures this fixture, so TearDown restores the previous service before the
        // base class cleans up.
        m_previousOpen = SetOpenUrlService([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        folder = company->Folder();
        MakeTemplate(QDir(folder).filePath("templates/Carta.dotx"));
    }
    void TearDown() override
    {
        SetOpenUrlService(m_previousOpen);
        TDTest::TearDown();
    }

    // A complete request that a test can then spoil in one place. The number is worked out at the
    // time of the call, so rows and files that should affect it must exist before.
    LetterRequest Request(int entity)
    {
        LetterRequest r;
        r.companyFolder = folder;
        r.templateFile = "Carta.dotx";
        r.subject = "Envio de factura Nº 7";
        r.date = QDate(2024, 1, 5);
        r.entity = LoadLetterEntity(Db(), entity);
        r.ref = NextLetterRef(Db(), folder, entity);
        // The texts for **factura, **facturavalor and **facturadata, already formatted; they go
        // into the letter as they are.
        r.document = {"factura Nº 7 A", "1.234,50 €", "05-01-2024"};
        return r;
    }

    QString DocsPath(const QString &name) const { return QDir(folder).filePath("docs/" + name); }

    QString folder;
    QStringList opened;

private:
    OpenUrlService m_previousOpen;
};

} // namespace

TEST(LetterFields, TheLongDateIsPortugueseWhateverTheSystem)
{
    EXPECT_EQ(LetterLongDate(QDate(2024, 1, 5)), "sexta-feira, 5 de janeiro de 2024");
}

TEST(LetterFields, TheAddressBlockHasTheContactAndTheCountryOnlyWhenThereIsOne)
{
    // Portugal is named in the first entity and yet left out of its block, while a foreign country
    // closes the block. The salutation is the contact, or the entity's name when there is no
    // contact.
    const struct {
        LetterEntity entity;
        QString block;
        QString exmo;
    } cases[] = {
        {{1, "Silva & Filhos", "", "Rua A, 1", "1000-001 Lisboa", "054400", "Portugal"},
         "Silva & Filhos\r\nRua A, 1\r\n1000-001 Lisboa", "Silva & Filhos"},
        {{2, "Smith Ltd", "John Smith", "1 High St", "SW1 1AA London", "055700", "Reino Unido"},
         "Smith Ltd\r\nJohn Smith\r\n1 High St\r\nSW1 1AA London\r\nReino Unido", "John Smith"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LetterAddressBlock(c.entity), c.block);
        const auto values = LetterFieldValues(3, "s", QDate(2024, 1, 5), c.entity, {});
        const auto exmo = std::find_if(values.begin(), values.end(), [](const auto &v) { return v.first == "**exmo"; });
        // Must stop the test here, since the next line dereferences the iterator.
        ASSERT_NE(exmo, values.end());
        EXPECT_EQ(exmo->second, c.exmo);
    }
}

TEST(LetterFields, TheLongerFieldsGoBeforeTheirPrefix)
{
    QStringList order;
    for (const auto &[field, value] : LetterFieldValues(1, "s", QDate(2024, 1, 5), {}, {}))
        order << field;
    // Fields are replaced in this order. If **factura went first, "**facturadata" would turn into
    // the document's text followed by "data". **data may come late, because its asterisks keep it
    // from matching inside **facturadata.
    EXPECT_EQ(order, (QStringList{"**ref", "**subject", "**facturadata", "**facturavalor", "**factura", "**exmo",
                                  "**data", "**morada"}));
}

TEST(LetterFiles, NamesAreParsedFromTheirFixedPlaces)
{
    // The number after the underscore is read as far as its digits go, so "12ab" gives 12. A part
    // that is missing or not a number gives 0, not an error.
    const struct {
        QString name;
        int entity;
        int ref;
    } cases[] = {
        {"00012_0003.doc", 12, 3}, {"00012_0003.docx", 12, 3}, {"00007_12ab.doc", 7, 12},
        {"carta.doc", 0, 0},       {"12.doc", 12, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseLetterFileName(c.name), qMakePair(c.entity, c.ref)) << c.name;
    // Numbers are padded to five and four digits, and the extension is .docx unless another is
    // given.
    EXPECT_EQ(LetterFileName(12, 3), "00012_0003.docx");
}

TEST(WordBodyTest, RoundTripKeepsPrefixesDeclarationsAndBlankRuns)
{
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"w14\">"
        "<w:body><w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r><w:r><w:t>**X</w:t></w:r></w:p></w:body>"
        "</w:document>";
    WordBody body = WordBody::Parse(xml);
    const QByteArray same = body.Serialize();
    // mc:Ignorable refers to prefixes by their text, so a serializer that renamed or dropped
    // prefixes could spoil the document; the declarations must come out as they went in.
    EXPECT_TRUE(same.contains("standalone=\"yes\"")) << same.toStdString();
    EXPECT_TRUE(same.contains("xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""));
    EXPECT_TRUE(same.contains("mc:Ignorable=\"w14\""));
    // Without xml:space="preserve" a word processor may drop a run that is only a blank, and the
    // words around it would join.
    EXPECT_TRUE(same.contains("<w:t xml:space=\"preserve\"> </w:t>")) << same.toStdString();

    // The search ignores case, so **x finds **X, and the result is the number of replacements. The
    // line break in the value must become a w:br element, because one inside w:t would not show as
    // a new line.
    EXPECT_EQ(body.Replace("**x", "a & b <c>\r\nlinha 2"), 1);
    const QByteArray filled = body.Serialize();
    EXPECT_TRUE(filled.contains("<w:t xml:space=\"preserve\">a &amp; b &lt;c&gt;</w:t><w:br/>"
                                "<w:t xml:space=\"preserve\">linha 2</w:t>"))
        << filled.toStdString();
    // The blank at the start comes from the untouched first run, and the w:br is read back as a
    // line break.
    EXPECT_EQ(body.ParagraphTexts(), QStringList{" a & b <c>\nlinha 2"});
    EXPECT_THROW(WordBody::Parse("<w:document><w:body>"), Exception);
}

TEST(WordBodyTest, FieldsAreFoundAcrossRunsAndReplacedOnce)
{
    // The first field starts in one run, passes through an empty one and ends in the fourth,
    // partly in capitals. The second lies whole in that same fourth run, so its place shifts once
    // the first is replaced.
    const QByteArray xml = "<w:document xmlns:w=\"x\"><w:body>"
                           "<w:p><w:r><w:t>**fa</w:t></w:r><w:r><w:t></w:t></w:r><w:r><w:t>ct</w:t></w:r>"
                           "<w:r><w:t>URA e **factura.</w:t></w:r></w:p>"
                           "<w:p><w:r><w:t>nada</w:t></w:r></w:p></w:body></w:document>";
    WordBody body = WordBody::Parse(xml);
    // A value holding its own field is not searched again.
    EXPECT_EQ(body.Replace("**factura", "**factura 1"), 2);
    EXPECT_EQ(body.ParagraphTexts(), (QStringList{"**factura 1 e **factura 1.", "nada"}));
}

TEST_F(LettersTest, ALetterIsFilledSavedOpenedAndRegistered)
{
    // The name has characters that XML reserves; unescaped, they would make the saved letter
    // unreadable.
    const int entity = AddEntity("Silva & Filhos <Lda>");
    Db().Run("UPDATE ENT SET Morada = ?, Zipcode = ? WHERE Serie = ?", {"Rua A, 1", "1000-001 Lisboa", entity});
    QStringList statuses;
    const LetterRequest request = Request(entity);
    // A new entity has neither rows nor files, so numbering starts at 1.
    ASSERT_EQ(request.ref, 1);
    ASSERT_TRUE(CreateLetter(Db(), request, [&](const QString &s) { statuses << s; }));

    const QString path = DocsPath(LetterFileName(entity, 1));
    EXPECT_EQ(messages, QStringList{"Foi criado o documento \"" + path + "\"."});
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_EQ(Db().Select("SELECT Ref, Data, Assunto FROM docs WHERE Parent = ?", {entity}),
              (QList<QVariantList>{{1, "2024-01-05", "Envio de factura Nº 7"}}));
    EXPECT_TRUE(statuses.contains("Substituir \"**ref\" por \"1\": (procurar)..."));
    EXPECT_EQ(statuses.last(), "Documento criado: " + LetterFileName(entity, 1));

    QString errors;
    const QStringList texts = ReadLetter(path, &errors);
    ASSERT_FALSE(texts.isEmpty()) << errors;
    // The table's text comes last because ReadLetter appends it after the body. The address lines
    // stay in one paragraph, separated by breaks, and "a b" shows that the blank run survived the
    // filling.
    EXPECT_EQ(texts, (QStringList{"Ref. 1 de sexta-feira, 5 de janeiro de 2024",
                                  "Exmo(a). Sr(a). Silva & Filhos <Lda>",
                                  "1.234,50 € | factura Nº 7 A | 05-01-2024",
                                  "Silva & Filhos <Lda>\nRua A, 1\n1000-001 Lisboa", "a b",
                                  "Assunto: Envio de factura Nº 7."}));
    EXPECT_FALSE(texts.join('|').contains("**"));
}

TEST_F(LettersTest, ALetterAbroadNamesTheContactAndTheCountry)
{
    const int entity = AddEntity("Smith & Sons", "055700", "GBP");
    Db().Run("UPDATE ENT SET Contacto = ?, Morada = ?, Zipcode = ? WHERE Serie = ?",
             {"John Smith", "1 High St", "SW1 1AA London", entity});
    // The expected name is read from the country table, so the test does not depend on how the
    // shipped data spells it.
    const QString country = Db().SelectValue("SELECT Nome FROM PAI WHERE Serie = '055700'").toString();
    // An empty name would weaken the comparison below: the expected address would merely end in a
    // line break.
    ASSERT_FALSE(country.isEmpty());
    ASSERT_TRUE(CreateLetter(Db(), Request(entity), {}));

    const QStringList texts = ReadLetter(DocsPath(LetterFileName(entity, 1)));
    // Five body paragraphs and one table cell; the check protects the at() calls that follow.
    ASSERT_EQ(texts.size(), 6);
    EXPECT_EQ(texts.at(1), "Exmo(a). Sr(a). John Smith");
    EXPECT_EQ(texts.at(3), "Smith & Sons\nJohn Smith\n1 High St\nSW1 1AA London\n" + country);
}

TEST_F(LettersTest, TheNextReferenceSkipsTakenNumbersAndALetterIsNeverOverwritten)
{
    const int entity = AddEntity("Cliente");
    // Three kinds of taken number: 2 by a row, 3 by a .doc and 4 by a .docx. The next is 5, one
    // above the highest, and the free number 1 is not filled in.
    Db().Run("INSERT INTO docs (Parent, Ref, Data, Assunto) VALUES (?, 2, '2024-01-01', 'x')", {entity});
    WriteFile(DocsPath(LetterFileName(entity, 3, ".doc")), "old");
    WriteFile(DocsPath(LetterFileName(entity, 4)), "old");
    EXPECT_EQ(NextLetterRef(Db(), folder, entity), 5);

    LetterRequest request = Request(entity);
    // Forces a number whose file exists, as could happen if a file appeared after the number was
    // chosen.
    request.ref = 4;
    EXPECT_THROW(CreateLetter(Db(), request, {}), EWordObject);
    EXPECT_EQ(ReadFile(DocsPath(LetterFileName(entity, 4))), "old");
    // The refusal must also leave the table alone: the one row is the one inserted above.
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM docs WHERE Parent = ?", {entity}), 1);
    EXPECT_TRUE(opened.isEmpty());
    // Hidden files are counted too, so a temporary file left by the failed attempt would show. The
    // two are the old letters 3 and 4.
    EXPECT_EQ(QDir(QDir(folder).filePath("docs")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(LettersTest, AnIncompleteRequestBeepsAndSaysWhatIsMissing)
{
    const int entity = AddEntity("Cliente");
    LetterRequest noTemplate = Request(entity);
    noTemplate.templateFile.clear();
    LetterRequest noSubject = Request(entity);
    noSubject.subject.clear();
    // An incomplete request is answered with false and a message, not an exception, and the empty
    // progress function is accepted.
    EXPECT_FALSE(CreateLetter(Db(), noTemplate, {}));
    EXPECT_FALSE(CreateLetter(Db(), noSubject, {}));
    EXPECT_EQ(messages, (QStringList{"Seleccione um modelo antes.", "Introduza o assunto."}));
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(QDir(QDir(folder).filePath("docs")).isEmpty());
}

TEST_F(LettersTest, TemplatesAreListedByName)
{
    WriteFile(QDir(folder).filePath("templates/aviso.docx"), "x");
    WriteFile(QDir(folder).filePath("templates/velho.dot"), "x");
    // The order ignores case: by character code "Carta" would come before "aviso". The old .dot
    // format is not offered.
    EXPECT_EQ(LetterTemplates(folder), (QStringList{"aviso.docx", "Carta.dotx"}));
}

TEST_F(LettersTest, TheScanRegistersCompoundFilesOnceAndStopsAtAPlainTextOne)
{
    const QString in = WriteFile(SandboxDir() + "/in/WordDocument", "texto");
    QProcess gsf;
    gsf.start("gsf", {"createole", DocsPath("00012_0003.doc"), in});
    ASSERT_TRUE(gsf.waitForFinished(30000));
    ASSERT_EQ(gsf.exitCode(), 0);
    // Only a name and a date are needed from a .docx: this one is plain text and is registered all
    // the same, while the plain-text .doc below stops the scan.
    WriteFile(DocsPath("00012_0004.docx"), "a letter");
    WriteFile(DocsPath("00013_0001.doc"), "Caro cliente, isto é texto simples.");
    // Sorts after the bad file, so the first scan does not reach it; it is there for the second.
    WriteFile(DocsPath("00014_0001.docx"), "after the failure");

    QList<int> progress;
    int listed = 0;
    // The first function receives the number of files found, the second the index of each file as
    // its turn comes.
    const LetterScanProgress report{[&](int count) { listed = count; },
                                    [&](int index, int, int) { progress << index; }};
    try {
        ScanLetterFolder(Db(), folder, report);
        ADD_FAILURE() << "the plain-text .doc did not stop the scan";
    } catch (const EPTStgException &e) {
        EXPECT_TRUE(e.message().startsWith("STG: ")) << e.message();
    }
    // All four files are counted before any is handled. Index 2 is reported as well, so progress
    // is announced before the file that fails is opened.
    EXPECT_EQ(listed, 4);
    EXPECT_EQ(progress, (QList<int>{0, 1, 2}));
    const QString doc = DocsPath("00012_0003.doc");
    // The two letters before the failure stay registered; the scan does not undo them. With no
    // subject to read, the row takes the file's full path, and the date is that of its last
    // change.
    EXPECT_EQ(Db().Select("SELECT Parent, Ref, Data, Assunto FROM docs ORDER BY Parent, Ref"),
              (QList<QVariantList>{
                  {12, 3, QFileInfo(doc).lastModified().date().toString(Qt::ISODate), doc},
                  {12, 4, QFileInfo(DocsPath("00012_0004.docx")).lastModified().date().toString(Qt::ISODate),
                   DocsPath("00012_0004.docx")}}));

    QFile::remove(DocsPath("00013_0001.doc"));
    // With the bad file gone only 00014_0001.docx is new, so the count is 1. The next scan finds
    // nothing to add, which shows that registered letters are skipped.
    EXPECT_EQ(ScanLetterFolder(Db(), folder, {}), 1);
    EXPECT_EQ(ScanLetterFolder(Db(), folder, {}), 0);
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM docs"), 3);
}

TEST_F(LettersTest, OpeningTakesTheDocxElseTheDocOfThatNumber)
{
    WriteFile(DocsPath("00012_0003.doc"), "old");
    EXPECT_EQ(LetterFileToOpen(folder, 12, 3), DocsPath("00012_0003.doc"));
    WriteFile(DocsPath("00012_0003.docx"), "new");
    EXPECT_EQ(LetterFileToOpen(folder, 12, 3), DocsPath("00012_0003.docx"));
    // With neither file present the .docx name is still returned, so the result does not prove
    // that the file exists and the caller has to check.
    EXPECT_EQ(LetterFileToOpen(folder, 12, 9), DocsPath("00012_0009.docx"));
}
