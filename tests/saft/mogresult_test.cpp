// Transport documents communicated by file: the list of documents still without the authority's
// code, the file made of the ticked ones, and the import of the authority's processing result.
#include "artifacts.h"
#include "mogmultisaftform.h"
#include "mogresult.h"
#include "mogresultform.h"
#include "saftfixture.h"

#include "ktappdata.h"
#include "ktdates.h"
#include "ktdialogs.h"
#include "ktexception.h"
#include "ktfiles.h"
#include "ktflexedit.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <zip.h>

namespace tolmar::test {
namespace {

// Fixture for the transport document tests. It adds one client, and its helpers insert documents
// and write result files into the test folder, while the expected texts are built from the same
// default date and client name that Guide stores.
class MogTest : public SaftTest
{
protected:
    void SetUp() override
    {
        SaftTest::SetUp();
        // The application data supplies the temporary folder into which a result is unpacked from
        // a ZIP, so it must exist before a test runs and is released in TearDown ahead of the base
        // fixture.
        TKTAppData::Init(QStringLiteral("TOLMAR"), QStringLiteral("Brenquista"));
        RecordApplicationErrors();
        client = AddEntity("Transportes Lda");
    }
    void TearDown() override
    {
        // Tests install dialog functions that capture their own local variables by reference.
        // Putting the desktop ones back keeps a later test from calling into variables that are
        // gone.
        SetFileDialogServices(FileDialogServices::Desktop());
        TKTAppData::Done();
        SaftTest::TearDown();
    }

    // A posted transport document of the client, ready for the audit file; `values` change any column.
    int Guide(const QString &tipo, int facserie, int numero, const QVariantMap &values = {})
    {
        QVariantMap row{{"Tipo", tipo},           {"FACSERIE", facserie},
                        {"Numero", numero},       {"SUFIXO", "A"},
                        {"ANO", "2025"},          {"Data", "2025-03-01"},
                        {"Lancado", 1},           {"Entidade", client},
                        {"CLINOME", "Transportes Lda"}, {"Moeda", "EUR"},
                        {"dt_sys", "2025-03-01 10:00:00"}, {"dt_status", "2025-03-01 10:00:00"},
                        {"usr_lanc", "admin"},    {"shipToMorada", "Obra"},
                        {"shipToZipcode", "1000-001 Lisboa"}, {"shipToCodPais", "054400"},
                        {"hr_inicioTransporte", "2025-03-01 15:00:00"}};
        // A given value replaces the default of the same column or adds a further column; a null
        // QVariant stores NULL, as the test without a suffix does.
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = it.value();
        QStringList marks;
        QVariantList params;
        // QVariantMap iterates in key order, the same order in which keys() lists the columns
        // below, so values and column names stay paired.
        for (auto it = row.begin(); it != row.end(); ++it) {
            marks << "?";
            params << it.value();
        }
        Db().Exec("INSERT INTO FAC (" + row.keys().join(", ") + ") VALUES (" + marks.join(", ") + ")", params);
        // The row was inserted with plain SQL behind the dataset's back; without a refresh the
        // open table would not know the new document.
        td->FACTable().Refresh();
        return Db().SelectValue("SELECT last_insert_rowid()").toInt();
    }
    // Reads the database directly and not the dataset, so it shows what was really stored. The
    // QVariant keeps NULL distinct from a code.
    QVariant Code(int doc) { return Db().SelectValue("SELECT ATDocCodeID FROM FAC WHERE Serie = ?", {doc}); }
    // Builds the description a report gives of a local document: "GT 15 A" is followed by the
    // short date and the client. It fits documents that keep Guide's default Data and CLINOME.
    QString Local(const QString &text) { return text + ", " + FormatShortDate(QDate(2025, 3, 1)) + ", Transportes Lda"; }

    QString WriteResult(const QString &children, const QString &root = "FileProcResult")
    {
        // The name is the same on each call and the file is truncated, so a second result replaces
        // the first one in the folder.
        const QString path = folder + "/ResultadoProcessamentoFicheiro.xml";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + children + "</" + root + ">\n").toUtf8());
        return path;
    }
    // A ZIP archive made here with one member of that name holding `content`.
    QString WriteZip(const QString &name, const QByteArray &member, const QByteArray &content)
    {
        const QString path = folder + "/" + name;
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(z, nullptr);
        // The last argument 0 leaves the buffer with the caller. libzip reads it when the archive
        // is closed, so content has to stay alive until zip_close has returned.
        zip_source_t *src = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
        EXPECT_GE(zip_file_add(z, member.constData(), src, ZIP_FL_ENC_UTF_8), 0);
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }
    static QString Info(const QString &number, const QString &code)
    {
        // The values are inserted without XML escaping, so they must not hold characters such as &
        // or <.
        return "<DocumentInfo><DocumentNumber>" + number + "</DocumentNumber><ATDocCodeID>" + code +
               "</ATDocCodeID></DocumentInfo>";
    }

    int client = 0;
};

// ---- the import ----------------------------------------------------------------------------------

TEST_F(MogTest, AResultStoresReplacesOrKeepsEachCodeAndReportsEveryElement)
{
    // The AT number is matched by type, FACSERIE and Numero: "GT 1/15" is this row. The four rows
    // stand for a missing code, a different code, an equal code and a document of the wrong type.
    const int fresh = Guide("GT", 1, 15);
    const int replaced = Guide("GR", 1, 16, {{"ATDocCodeID", "OLD"}});
    const int same = Guide("GT", 2, 17, {{"ATDocCodeID", "SAME"}});
    const int invoice = Guide("FT", 1, 18);
    // Beyond the four local documents the result holds a number with no row (GT 9/1), a number
    // without the slash (GT 15), an error element and an unknown element, so that each kind of
    // report occurs once.
    const QString path = WriteResult("<Error><ErrorMessage>Linha inválida</ErrorMessage><LineNumber>12</LineNumber>"
                                     "</Error>" +
                                     Info("GT 1/15", "NEW15") + Info("GR 1/16", "NEW16") + Info("GT 2/17", "SAME") +
                                     Info("FT 1/18", "X") + Info("GT 9/1", "Y") + Info("GT 15", "Z") + "<Outro/>");
    TMOGResultImport import(*td);
    import.ImportResult(path);

    // Eight elements give sixteen lines, as each report is followed by an empty one. The order is
    // that of the file, and a faulty element does not end the import: the reports after it are
    // still there.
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
    // A code equal to the stored one causes no post, which is why this document has no row in the
    // audit list checked below.
    EXPECT_EQ(Code(same).toString(), "SAME");
    // The number does lead to a local row, but its type FT is not a transport type, so the code X
    // is reported and not stored.
    EXPECT_TRUE(Code(invoice).isNull());
    // Each change is a post of the document, audited as any change of a posted document's code.
    EXPECT_EQ(Db().Select("SELECT FAC, DESCR FROM FACAUDIT ORDER BY SERIE"),
              (QList<QVariantList>{{fresh, "Código AT alterado [NULL] para ['NEW15']"},
                                   {replaced, "Código AT alterado ['OLD'] para ['NEW16']"}}));
}

// A missing code is treated more strictly than an unknown document: it raises an exception instead
// of adding a report line. The import has no surrounding rollback, so what was stored before the
// stop remains.
TEST_F(MogTest, ADocumentWithoutCodeStopsTheImportAndEarlierCodesStay)
{
    const int first = Guide("GT", 1, 1);
    const int second = Guide("GT", 1, 2);
    const int third = Guide("GT", 1, 3);
    struct Case { QString info; };
    // An empty ATDocCodeID element and an absent one must lead to the same refusal.
    for (const Case &c : {Case{Info("GT 1/2", "")},
                          Case{"<DocumentInfo><DocumentNumber>GT 1/2</DocumentNumber></DocumentInfo>"}}) {
        // The first round leaves C1 on the first document. Clearing it makes the second round
        // start alike, and the refresh brings the dataset in line with the direct update.
        Db().Exec("UPDATE FAC SET ATDocCodeID = NULL");
        td->FACTable().Refresh();
        TMOGResultImport import(*td);
        try {
            import.ImportResult(WriteResult(Info("GT 1/1", "C1") + c.info + Info("GT 1/3", "C3")));
            // Reached when the import returns normally, which would otherwise let the test pass
            // without checking a message.
            ADD_FAILURE() << "no stop for " << c.info.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), "A AT não retornou código para o documento AT [GT 1/2]");
        }
        // The two lines are the report for C1 and the empty line after it; the refused document
        // adds none.
        EXPECT_EQ(import.MemoLines().size(), 2);
        EXPECT_EQ(Code(first).toString(), "C1");
        EXPECT_TRUE(Code(second).isNull());
        // GT 1/3 has a valid code in the file, but it comes after the stop and is not reached.
        EXPECT_TRUE(Code(third).isNull());
    }
}

// Checks that a wrong or broken file is turned down as a whole, unlike a well-formed result with a
// missing code, whose earlier entries are kept.
TEST_F(MogTest, AFileThatIsNoResultIsRefusedBeforeAnythingChanges)
{
    const int doc = Guide("GT", 1, 1);
    struct Case { QString xml; QString message; };
    // The first file is well formed under another root name. The second has the right root but
    // breaks off inside its second DocumentInfo.
    const QList<Case> cases{
        {"<?xml version=\"1.0\"?><Resultado>" + Info("GT 1/1", "C1") + "</Resultado>",
         "XML inválido (FileProcResult esperado, Resultado encontrado)"},
        {"<?xml version=\"1.0\"?><FileProcResult>" + Info("GT 1/1", "C1") + "<DocumentInfo>", "XML inválido: "},
    };
    for (const Case &c : cases) {
        const QString path = folder + "/bad.xml";
        WriteFile(path, c.xml.toUtf8());
        TMOGResultImport import(*td);
        try {
            import.ImportResult(path);
            ADD_FAILURE() << c.xml.toStdString();
        } catch (const Exception &e) {
            // For the broken file only the start of the message is fixed, as the rest describes
            // the parsing error.
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
        }
        // The broken file begins with a complete entry for this very document. That its code is
        // still NULL shows that the file is read to the end before the first code is stored.
        EXPECT_TRUE(Code(doc).isNull());
    }
}

// ---- the chosen file -----------------------------------------------------------------------------

TEST_F(MogTest, TheChosenFileIsAnXmlOrAZipHoldingTheResult)
{
    const QByteArray xml = "<FileProcResult/>";
    const QString plain = WriteResult("");
    const QString upper = folder + "/RESULT.XML";
    QFile::copy(plain, upper);
    // An XML file is used where it lies: the returned path is the given one, and no copy is made.
    // The next check shows that the extension is compared without regard to case.
    EXPECT_EQ(ResultXmlOf(plain), plain);
    EXPECT_EQ(ResultXmlOf(upper), upper);
    const QString extracted = ResultXmlOf(WriteZip("r.zip", "ResultadoProcessamentoFicheiro.xml", xml));
    // A result inside a ZIP is unpacked into the application's temporary folder, so here the
    // returned path differs from the chosen one.
    EXPECT_TRUE(extracted.startsWith(TKTAppData::Instance()->TempDir()));
    EXPECT_TRUE(extracted.endsWith(".xml"));
    EXPECT_EQ(ReadFile(extracted), xml);

    const QString txt = folder + "/r.txt";
    WriteFile(txt, "x");
    // The archive is valid and its content would do, but the member has another name; the member
    // is found by name, not by looking for any XML.
    const QString wrongMember = WriteZip("w.zip", "outro.xml", xml);
    struct Case { QString file; QString message; };
    // The cases are a file that does not exist, an existing file with another extension, and an
    // archive without the expected member. The messages quote the full path.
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
    // Starts empty, which is how a cancelled dialog answers. The dialog function captures it by
    // reference, so the path assigned later is used without installing the function again.
    QString answer;
    QStringList asked;
    // Starting from the desktop set leaves the other dialogs as they are; just the open dialog is
    // replaced.
    FileDialogServices s = FileDialogServices::Desktop();
    s.chooseOpen = [&](const QString &title, const QString &filter, const QString &, const QString &) {
        asked << title + "|" + filter;
        return answer;
    };
    SetFileDialogServices(s);

    TMOGResultForm cancelled(*td);
    // Cancelling returns false and is no error. The form is usable without having loaded a result.
    EXPECT_FALSE(cancelled.OpenResultFile());
    EXPECT_EQ(asked.value(0).section('|', 0, 0), "Abrir resultado de processamento");
    EXPECT_TRUE(asked.value(0).contains("*.zip")) << asked.value(0).toStdString();

    answer = WriteZip("resultado.zip", "ResultadoProcessamentoFicheiro.xml", xml);
    TMOGResultForm f(*td);
    ASSERT_TRUE(f.OpenResultFile());
    EXPECT_EQ(f.windowTitle(), "Importar Resultado de Processamento");
    // The form shows the file the user chose, the ZIP, and not the temporary XML unpacked from it.
    EXPECT_EQ(f.LabeledEdit1()->text(), answer);
    EXPECT_EQ(f.Memo1()->toPlainText(),
              "O código AT [ATX] foi atribuído ao documento de transporte [" + Local("GT 15 A") + "]\n");
    // Compared as UTF-8 with the original bytes, including the declaration and the final line
    // break, so the view must not reformat the XML.
    EXPECT_EQ(f.XmlView()->toPlainText().toUtf8(), xml);
    EXPECT_EQ(f.Pages()->tabText(0), "Resultados");
    EXPECT_EQ(f.Pages()->tabText(1), "XML Recebido");
    EXPECT_EQ(Code(doc).toString(), "ATX");
    f.show();
    f.grab().save(ArtifactPath("mogresultform.png"));
}

// ---- the multi-document file ---------------------------------------------------------------------

TEST_F(MogTest, TheListHoldsRecentPostedTransportDocumentsWithoutCodeNewestFirst)
{
    // The company's clock says 2025-03-10: the list reaches back to 2025-02-08.
    const int gt = Guide("GT", 1, 1);
    // Thirty days back from 10 March 2025 is 8 February, as that February has 28 days. The limit
    // day itself still counts.
    const int oldest = Guide("GR", 1, 2, {{"Data", "2025-02-08"}, {"SUFIXO", QVariant()}});
    // An empty code counts as no code, just like NULL.
    const int empty = Guide("GT", 1, 3, {{"ATDocCodeID", ""}});
    // This and the next three documents each miss one condition: a day too old, not posted,
    // already with a code, and not a transport type.
    Guide("GT", 1, 4, {{"Data", "2025-02-07"}});
    Guide("GT", 1, 5, {{"Lancado", 0}});
    Guide("GT", 1, 6, {{"ATDocCodeID", "AT1"}});
    Guide("FT", 1, 7);
    const QList<TransportDocWithoutCode> docs = TransportDocsWithoutCode(*td, now.date());
    QList<qint64> keys;
    for (const auto &d : docs)
        keys << d.serie;
    // Newest means last created, not latest date: the document of 8 February was inserted second
    // and stands between two of 1 March.
    EXPECT_EQ(keys, (QList<qint64>{empty, oldest, gt}));
    // With a NULL suffix the blank before it remains, hence the space in front of the comma.
    EXPECT_EQ(docs.value(1).text, "GR 2 , " + FormatShortDate(QDate(2025, 2, 8)) + ", Transportes Lda ");
    // Nothing before the first day of transport codes, even within the 30 days.
    const int before = Guide("GT", 2, 1, {{"Data", "2013-05-31"}});
    const int first = Guide("GT", 2, 2, {{"Data", "2013-06-01"}});
    QList<qint64> early;
    // Thirty days before 10 June 2013 is 11 May, so 31 May lies within the window and can be left
    // out only by the fixed first day, 1 June. Just these two keys are checked, whatever else the
    // list holds.
    for (const auto &d : TransportDocsWithoutCode(*td, QDate(2013, 6, 10)))
        early << d.serie;
    EXPECT_TRUE(early.contains(first));
    EXPECT_FALSE(early.contains(before));
}

// Walks the form from the empty selection to the written file, using the same form object
// throughout, so messages from earlier clicks are still in the recorded lists.
TEST_F(MogTest, TheMultiDocumentFileHoldsExactlyTheTickedDocuments)
{
    RegisterStandardFlexClasses();
    const int first = Guide("GT", 1, 1);
    Guide("GR", 1, 2);
    const int third = Guide("GT", 1, 3);
    const QString answer = folder + "/multi.xml";
    FileDialogServices s = FileDialogServices::Desktop();
    s.chooseSave = [&](const QString &, const QString &, const QString &, const QString &) { return answer; };
    SetFileDialogServices(s);
    // The replacement accepts any URL and opens nothing. The previous service is kept here because
    // this fixture's own TearDown does not restore it; the last line of the test does.
    const OpenUrlService oldOpen = SetOpenUrlService([](const QUrl &) { return true; });

    SaftBuildServices services;
    // Progress goes to the recorder of the fixture and event processing does nothing, so the build
    // runs without a progress window of its own.
    services.progress = &progress;
    services.processEvents = [] {};
    TMOGMultiSaftForm f(*td, nullptr, services);
    f.show();
    EXPECT_EQ(f.windowTitle(), "MOGMultiSaftForm");
    ASSERT_EQ(f.CL()->count(), 3);
    // The three rows were inserted one after the other, so the GR in the middle has the key third
    // - 1. Position in Keys matches position in the list.
    EXPECT_EQ(f.Keys(), (QList<qint64>{third, third - 1, first}));
    EXPECT_TRUE(f.Button2()->isEnabled());
    f.grab().save(ArtifactPath("mogmultisaftform.png"));

    QTest::mouseClick(f.Button2(), Qt::LeftButton);
    // The button stays enabled with nothing ticked; the refusal comes on the click, through the
    // application's error handler and not as a plain message.
    EXPECT_EQ(handled, QStringList{"Seleccione um ou mais documentos e transporte antes de enviar."});

    QTest::mouseClick(f.Button3(), Qt::LeftButton);
    QTest::mouseClick(f.Button4(), Qt::LeftButton);
    EXPECT_EQ(f.CL()->item(0)->checkState(), Qt::Unchecked);
    // Rows 0 and 2 are the newest and the oldest document, GT 1/3 and GT 1/1, leaving the GR
    // between them unticked.
    f.CL()->item(0)->setCheckState(Qt::Checked);
    f.CL()->item(2)->setCheckState(Qt::Checked);
    QTest::mouseClick(f.Button2(), Qt::LeftButton);
    // The one entry is the refusal from the first click; a second entry would be an error of this
    // build.
    EXPECT_EQ(handled.size(), 1) << handled.join("\n").toStdString();
    EXPECT_EQ(messages, QStringList{"O ficheiro foi gravado em: " + answer});
    EXPECT_EQ(XmlLintErrors(answer), QString());
    QStringList numbers;
    for (const XmlNode &m : ReadAuditFile(answer).Child("SourceDocuments").Child("MovementOfGoods").All("StockMovement"))
        numbers << m.Text("DocumentNumber");
    // The file lists the documents in ascending number, the reverse of the list on the form. GR
    // 1/2 is absent although it lies between them.
    EXPECT_EQ(numbers, QStringList({"GT 1/1", "GT 1/3"}));
    EXPECT_TRUE(f.isVisible()); // the dialog stays open for another file
    SetOpenUrlService(oldOpen);
}

} // namespace
} // namespace tolmar::test
