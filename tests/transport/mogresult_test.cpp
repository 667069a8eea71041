// The import of the authority's processing result: the chosen file (XML or ZIP), the codes it stores
// and the report it writes.
#include "artifacts.h"
#include "mogfixture.h"
#include "mogresult.h"
#include "mogresultform.h"
#include "saftwsrequest.h"

#include "ktexception.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace tolmar::test {
namespace {

// ---- the import ----------------------------------------------------------------------------------

TEST_F(MogTest, AResultStoresReplacesOrKeepsEachCodeAndReportsEveryElement)
{
    const int fresh = Guide("GT", 1, 15);
    const int replaced = Guide("GR", 1, 16, {{"ATDocCodeID", "OLD"}});
    // Already holds the code the result brings, so it must give a report but neither a change nor
    // an audit row.
    const int same = Guide("GT", 2, 17, {{"ATDocCodeID", "SAME"}});
    const int invoice = Guide("FT", 1, 18);
    // One element for each outcome: an error of the authority, a new code, a replaced one, an
    // unchanged one, an invoice, a series that does not exist, a number without its series and an
    // unknown element. None of them may stop the import, so the last one is reported too.
    const QString path = WriteResult("<Error><ErrorMessage>Linha inválida</ErrorMessage><LineNumber>12</LineNumber>"
                                     "</Error>" +
                                     Info("GT 1/15", "NEW15") + Info("GR 1/16", "NEW16") + Info("GT 2/17", "SAME") +
                                     Info("FT 1/18", "X") + Info("GT 9/1", "Y") + Info("GT 15", "Z") + "<Outro/>");
    TMOGResultImport import(*td);
    import.ImportResult(path);

    // Each of the eight elements gives one report and an empty line after it, 16 lines in all, in
    // the order of the file. The authority's number has the form type series/number, while the
    // local text shows type, number and suffix: GT 1/15 is reported as GT 15 A.
    EXPECT_EQ(import.MemoLines(),
              QStringList({"!!! Erro AT: \"Linha inválida\", linha 12", "",
                           "O código AT [NEW15] foi atribuído ao documento de transporte [" + Local("GT 15 A") + "]", "",
                           "O código AT [NEW16] substituiu o código anterior [OLD] no documento de transporte [" +
                               Local("GR 16 A") + "]. ",
                           "",
                           "O código AT [SAME] já tinha sido atribuído ao documento de transporte [" +
                               Local("GT 17 A") + "]. Não foram feitas alterações.",
                           "",
                           "!!! Erro Interno: O documento local [" + Local("FT 18 A") +
                               "] não é um documento de transporte (documento AT [FT 1/18], com o código [X])",
                           "",
                           "!!! Erro Interno: O documento AT [GT 9/1], com o código [Y] não foi encontrado na base "
                           "de dados.",
                           "",
                           "!!! Erro Interno: Não foi possível interpretar o nº de documento AT [GT 15] com o código [Z]",
                           "",
                           "!!! Erro local: Elemento XML [Outro] desconhecido", ""}));
    EXPECT_EQ(Code(fresh).toString(), "NEW15");
    EXPECT_EQ(Code(replaced).toString(), "NEW16");
    EXPECT_EQ(Code(same).toString(), "SAME");
    // The invoice was found by its number, but its type keeps the code X from being stored.
    EXPECT_TRUE(Code(invoice).isNull());
    // Each change is a post of the document, audited as any change of a posted document's code.
    EXPECT_EQ(Db().Select("SELECT FAC, DESCR FROM FACAUDIT ORDER BY SERIE"),
              (QList<QVariantList>{{fresh, "Código AT alterado [NULL] para ['NEW15']"},
                                   {replaced, "Código AT alterado ['OLD'] para ['NEW16']"}}));
}

TEST_F(MogTest, ADocumentWithoutCodeStopsTheImportAndEarlierCodesStay)
{
    const int first = Guide("GT", 1, 1);
    // The document in the middle is the one left without a code, so the checks can tell what
    // happens before the stop from what happens after it.
    const int second = Guide("GT", 1, 2);
    const int third = Guide("GT", 1, 3);
    struct Case { QString info; };
    // An empty code element and a missing one must stop the import in the same way.
    for (const Case &c : {Case{Info("GT 1/2", "")},
                          Case{"<DocumentInfo><DocumentNumber>GT 1/2</DocumentNumber></DocumentInfo>"}}) {
        // Clears what the previous case stored. The statement goes straight to the database, so
        // the table object is refreshed before the import uses it.
        Db().Exec("UPDATE FAC SET ATDocCodeID = NULL");
        td->FACTable().Refresh();
        TMOGResultImport import(*td);
        try {
            import.ImportResult(WriteResult(Info("GT 1/1", "C1") + c.info + Info("GT 1/3", "C3")));
            // Reached only when the import did not throw, which fails the case.
            ADD_FAILURE() << "no stop for " << c.info.toStdString();
        } catch (const Exception &e) {
            // The message quotes the number as the authority wrote it, not the local text of the
            // document.
            EXPECT_EQ(e.message(), "A AT não retornou código para o documento AT [GT 1/2]");
        }
        // The report of GT 1/1 and its empty line: the stop itself arrives as the exception and
        // adds nothing to the memo.
        EXPECT_EQ(import.MemoLines().size(), 2);
        // Codes are stored as the elements are read and are not taken back by a later stop; GT 1/3
        // comes after the stop and gets none.
        EXPECT_EQ(Code(first).toString(), "C1");
        EXPECT_TRUE(Code(second).isNull());
        EXPECT_TRUE(Code(third).isNull());
    }
}

TEST_F(MogTest, AFileThatIsNoResultIsRefusedBeforeAnythingChanges)
{
    const int doc = Guide("GT", 1, 1);
    struct Case { QString xml; QString message; };
    // Every case carries GT 1/1 with the code C1, so a check made too late would show as a stored
    // code. The second case breaks off inside a further DocumentInfo, after a complete one: the
    // whole file has to be read through before the first code is stored.
    const QList<Case> cases{
        {"<?xml version=\"1.0\"?><Resultado>" + Info("GT 1/1", "C1") + "</Resultado>",
         "XML inválido (FileProcResult esperado, Resultado encontrado)"},
        {"<?xml version=\"1.0\"?><FileProcResult>" + Info("GT 1/1", "C1") + "<DocumentInfo>", "XML inválido: "},
        // Another vocabulary's elements of the same names are not the authority's result.
        {"<FileProcResult xmlns=\"urn:outro\">" + Info("GT 1/1", "C1") + "</FileProcResult>",
         "XML inválido (espaço de nomes [urn:outro] não esperado)"},
        {"<FileProcResult><x:DocumentInfo xmlns:x=\"urn:outro\"><x:DocumentNumber>GT 1/1</x:DocumentNumber>"
         "<x:ATDocCodeID>C1</x:ATDocCodeID></x:DocumentInfo></FileProcResult>",
         "XML inválido (espaço de nomes [urn:outro] não esperado)"},
    };
    for (const Case &c : cases) {
        const QString path = folder + "/bad.xml";
        WriteFile(path, c.xml.toUtf8());
        TMOGResultImport import(*td);
        try {
            import.ImportResult(path);
            ADD_FAILURE() << c.xml.toStdString();
        } catch (const Exception &e) {
            // Only the start is compared, because the text after "XML inválido: " describes the
            // syntax error and is not fixed here.
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
        }
        // Checked after each case, so a code stored by one of them is not blamed on the next.
        EXPECT_TRUE(Code(doc).isNull());
    }
}

TEST_F(MogTest, AResultInTheAuthoritysNamespaceIsRead)
{
    const int doc = Guide("GT", 1, 1);
    const QString path = folder + "/ns.xml";
    // The default namespace on the root also holds for the unprefixed elements that Info makes, so
    // the whole result is in the authority's namespace.
    WriteFile(path, ("<FileProcResult xmlns=\"" + SaftWsNamespace() + "\">" + Info("GT 1/1", "C1") + "</FileProcResult>").toUtf8());
    TMOGResultImport import(*td);
    import.ImportResult(path);
    EXPECT_EQ(Code(doc).toString(), "C1");
}

TEST_F(MogTest, OnlyTheAuthoritysElementsGiveValuesAndOnlyTheirOwnText)
{
    // Declares the prefix on the foreign element itself, so the root and its other children keep
    // their own namespace.
    const QString other = " xmlns:x=\"urn:outro\"";
    const QString stop = "A AT não retornou código para o documento AT [GT 1/1]";
    struct Case
    {
        const char *what;
        QString info;       // the DocumentInfo element
        QString root;       // the root's attributes
        QString code1;      // then the code of GT 1/1 ("" when none is stored)
        QString code2;      // and of GT 1/2
        QString stopped;    // the message that stopped the import, "" when it went through
    };
    // Foreign elements inside a DocumentInfo are passed over and do not make the file invalid,
    // unlike a foreign DocumentInfo or root. So a foreign code alone counts as no code and stops
    // the import, while one standing before the authority's own must not win by coming first.
    // Nested foreign text is left out of the value: C1 followed by a nested FORGED gives C1.
    const QList<Case> cases{
        {"a code of another vocabulary only",
         "<DocumentInfo><DocumentNumber>GT 1/1</DocumentNumber><x:ATDocCodeID" + other +
             ">FORGED</x:ATDocCodeID></DocumentInfo>",
         "", "", "", stop},
        {"another vocabulary's code before the authority's",
         "<DocumentInfo><DocumentNumber>GT 1/1</DocumentNumber><x:ATDocCodeID" + other +
             ">FORGED</x:ATDocCodeID><ATDocCodeID>C1</ATDocCodeID></DocumentInfo>",
         "", "C1", "", ""},
        {"another vocabulary's number before the authority's",
         "<DocumentInfo><x:DocumentNumber" + other + ">GT 1/2</x:DocumentNumber><DocumentNumber>GT 1/1"
             "</DocumentNumber><ATDocCodeID>C1</ATDocCodeID></DocumentInfo>",
         "", "C1", "", ""},
        {"a code that is only nested foreign text",
         "<DocumentInfo><DocumentNumber>GT 1/1</DocumentNumber><ATDocCodeID><x:v" + other +
             ">FORGED</x:v></ATDocCodeID></DocumentInfo>",
         "", "", "", stop},
        {"a code with nested foreign text",
         "<DocumentInfo><DocumentNumber>GT 1/1</DocumentNumber><ATDocCodeID>C1<x:v" + other +
             ">FORGED</x:v></ATDocCodeID></DocumentInfo>",
         "", "C1", "", ""},
        {"the authority's namespace throughout",
         "<DocumentInfo><DocumentNumber>GT 1/1</DocumentNumber><at:ATDocCodeID xmlns:at=\"" + SaftWsNamespace() +
             "\">C1</at:ATDocCodeID></DocumentInfo>",
         " xmlns=\"" + SaftWsNamespace() + "\"", "C1", "", ""},
        {"another vocabulary's code in a result of the authority's namespace",
         "<DocumentInfo><DocumentNumber>GT 1/1</DocumentNumber><x:ATDocCodeID" + other +
             ">FORGED</x:ATDocCodeID></DocumentInfo>",
         " xmlns=\"" + SaftWsNamespace() + "\"", "", "", stop},
    };
    const int first = Guide("GT", 1, 1);
    // The foreign number in the third case names this document, so a code landing here shows that
    // the wrong number was read.
    const int second = Guide("GT", 1, 2);
    for (const Case &c : cases) {
        // The cases share both documents, so each starts with the codes cleared and the table
        // refreshed.
        Db().Exec("UPDATE FAC SET ATDocCodeID = NULL");
        td->FACTable().Refresh();
        TMOGResultImport import(*td);
        QString stopped;
        try {
            import.ImportResult(WriteFile(folder + "/result.xml",
                                          ("<FileProcResult" + c.root + ">" + c.info + "</FileProcResult>").toUtf8()));
        } catch (const Exception &e) {
            // Kept for the comparison after the block, so that cases meant to go through and cases
            // meant to stop share the same checks.
            stopped = e.message();
        }
        EXPECT_EQ(stopped, c.stopped) << c.what;
        EXPECT_EQ(Code(first).toString(), c.code1) << c.what;
        EXPECT_EQ(Code(second).toString(), c.code2) << c.what;
        // The foreign value must not reach the report either, even where the stored codes are
        // right.
        EXPECT_FALSE(import.MemoLines().join("\n").contains("FORGED")) << c.what;
    }
}

TEST_F(MogTest, ACodeThatIsNoCodeIsReportedAndNotStored)
{
    // One character over the limit, while the third document's code has exactly the longest length
    // allowed and must be stored.
    const int longCode = Guide("GT", 1, 1);
    // Its code holds a character reference to a line feed. It is judged after decoding, so AB, the
    // line feed and CD count as 5 characters, and it is refused for the control character and not
    // for its length.
    const int controlCode = Guide("GT", 1, 2);
    const int good = Guide("GT", 1, 3);
    TMOGResultImport import(*td);
    import.ImportResult(WriteResult(Info("GT 1/1", QString(kMaxATDocCodeLength + 1, 'A')) +
                                    Info("GT 1/2", "AB&#10;CD") + Info("GT 1/3", QString(kMaxATDocCodeLength, 'B'))));
    // Only the two refusals and their empty lines are compared; the report of the good code
    // follows them.
    EXPECT_EQ(import.MemoLines().mid(0, 4),
              QStringList({"!!! Erro Interno: O código AT do documento AT [GT 1/1] não é válido (201 caracteres)", "",
                           "!!! Erro Interno: O código AT do documento AT [GT 1/2] não é válido (5 caracteres)", ""}));
    EXPECT_TRUE(Code(longCode).isNull());
    EXPECT_TRUE(Code(controlCode).isNull());
    // A code that is not valid is only reported, unlike a missing one: the import goes on to the
    // next element.
    EXPECT_EQ(Code(good).toString(), QString(kMaxATDocCodeLength, 'B'));
}

// ---- the chosen file -----------------------------------------------------------------------------

TEST_F(MogTest, AResultLargerThanAnyResultIsRefusedUnread)
{
    // 17 MB of zeros pack into a few kilobytes: the archive is small, what it would write is not.
    const QByteArray huge(kMaxProcessingResultBytes + 1024 * 1024, '\0');
    // The content is 1 MB over the limit, under the very member name the import looks for, so only
    // its size can be the reason for the refusal.
    const QString zip = WriteZip("bomba.zip", "ResultadoProcessamentoFicheiro.xml", huge);
    // A condition of the test itself: the archive must be far below the limit, or its own file
    // size could cause the refusal and the unpacked size would go untested.
    ASSERT_LT(QFileInfo(zip).size(), 1024 * 1024);
    const QString xml = WriteFile(folder + "/grande.xml", huge);
    // The folder where ResultXmlOf puts extracted results. It is listed before the calls, so that
    // anything left behind shows at the end.
    const QDir temp(TKTAppData::Instance()->TempDir());
    const QStringList tempBefore = temp.entryList(QDir::Files);
    for (const QString &file : {zip, xml}) {
        try {
            ResultXmlOf(file);
            ADD_FAILURE() << file.toStdString();
        } catch (const Exception &e) {
            // Both refusals name the file the user chose, also when the oversized content is a
            // member of the archive.
            EXPECT_EQ(e.message(), "O ficheiro \"" + file + "\" é demasiado grande para um resultado de processamento "
                                   "(mais de 16 MB)");
        }
    }
    // The refused archive must leave no extracted file behind, not even a partial one.
    EXPECT_EQ(temp.entryList(QDir::Files), tempBefore);
}


TEST_F(MogTest, TheChosenFileIsAnXmlOrAZipHoldingTheResult)
{
    const QByteArray xml = "<FileProcResult/>";
    const QString plain = WriteResult("");
    const QString upper = folder + "/RESULT.XML";
    // The same content under an upper-case extension, to show that the type is recognised in any
    // case.
    QFile::copy(plain, upper);
    // An XML file is used where it lies: the answer is the given path, not a copy in the temporary
    // folder.
    EXPECT_EQ(ResultXmlOf(plain), plain);
    EXPECT_EQ(ResultXmlOf(upper), upper);
    // The result inside an archive is unpacked into the program's temporary folder, and the answer
    // is the path of that new file.
    const QString extracted = ResultXmlOf(WriteZip("r.zip", "ResultadoProcessamentoFicheiro.xml", xml));
    EXPECT_TRUE(extracted.startsWith(TKTAppData::Instance()->TempDir()));
    EXPECT_TRUE(extracted.endsWith(".xml"));
    EXPECT_EQ(ReadFile(extracted), xml);

    const QString txt = folder + "/r.txt";
    WriteFile(txt, "x");
    // The content is a valid result, but the member is looked up by its name, so another name is
    // refused.
    const QString wrongMember = WriteZip("w.zip", "outro.xml", xml);
    struct Case { QString file; QString message; };
    // The missing file has an accepted extension, so its message can only come from the check that
    // the file exists.
    for (const Case &c : {Case{folder + "/nada.xml", "O ficheiro \"" + folder + "/nada.xml\" não existe"},
                          Case{txt, "O ficheiro \"" + txt + "\" tem de estar no formato ZIP ou XML"},
                          Case{wrongMember, "Formato inválido: O arquivo ZIP \"" + wrongMember +
                                                "\" não contém o ficheiro \"ResultadoProcessamentoFicheiro.xml\""}}) {
        try {
            ResultXmlOf(c.file);
            ADD_FAILURE() << c.file.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST_F(MogTest, TheResultFormImportsAZipAndShowsReportAndXml)
{
    const int doc = Guide("GT", 1, 15);
    const QByteArray xml = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FileProcResult>" + Info("GT 1/15", "ATX") +
                            "</FileProcResult>\n")
                               .toUtf8();
    QString answer;
    QStringList asked;
    FileDialogServices s = FileDialogServices::Desktop();
    // Captures answer by reference: the first form is given it unset, as from a cancelled dialog,
    // and the second one gets the archive's path assigned in between. Title and filter are
    // recorded together with a "|" between them.
    s.chooseOpen = [&](const QString &title, const QString &filter, const QString &, const QString &) {
        asked << title + "|" + filter;
        return answer;
    };
    SetFileDialogServices(s);

    TMOGResultForm cancelled(*td);
    EXPECT_FALSE(cancelled.OpenResultFile());
    // The part before the first "|" is the title; anything after it belongs to the filter.
    EXPECT_EQ(asked.value(0).section('|', 0, 0), "Abrir resultado de processamento");
    EXPECT_TRUE(asked.value(0).contains("*.zip")) << asked.value(0).toStdString();

    answer = WriteZip("resultado.zip", "ResultadoProcessamentoFicheiro.xml", xml);
    TMOGResultForm f(*td);
    // The checks below read what this call fills in, so the test ends here if it fails.
    ASSERT_TRUE(f.OpenResultFile());
    EXPECT_EQ(f.windowTitle(), "Importar Resultado de Processamento");
    // The form shows the archive the user chose, not the path of the extracted XML.
    EXPECT_EQ(f.LabeledEdit1()->text(), answer);
    // One report and its empty line, which shows in the plain text as a line break at the end.
    EXPECT_EQ(f.Memo1()->toPlainText(),
              "O código AT [ATX] foi atribuído ao documento de transporte [" + Local("GT 15 A") + "]\n");
    // The second page shows the member's whole text as received, with the XML declaration and the
    // last line break.
    EXPECT_EQ(f.XmlView()->toPlainText().toUtf8(), xml);
    EXPECT_EQ(f.Pages()->tabText(0), "Resultados");
    EXPECT_EQ(f.Pages()->tabText(1), "XML Recebido");
    EXPECT_EQ(Code(doc).toString(), "ATX");
    f.show();
    f.grab().save(ArtifactPath("mogresultform.png"));
}

} // namespace
} // namespace tolmar::test
