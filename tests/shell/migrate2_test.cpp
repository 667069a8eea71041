/*
 * Runs the migration of an old company's tables and checks what it writes: exemptions on entities,
 * then series, client snapshot, VAT kind and posted mark on documents. The fixture plants rows
 * with recognisable stale values and a marker file, the process runs directly or through its
 * window, and the rows, both logs and the marker are read back. Success removes the marker; a
 * failure keeps it together with the batches already finished, so that the process can be run
 * again.
 */
#include "migrate2.h"
#include "logclock.h"
#include "migrate2form.h"

#include "../framework/artifacts.h"
#include "ktlog2.h"
#include "tdfixture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

const QString kPortugal = "054400";
const QString kSpain = "054900";  // a CEE country
const QString kAngola = "010100"; // not CEE

// A company whose tables came over from the older program: entities with stale exemptions and
// documents without series, snapshot or VAT kind, and the marker file.
class MigrationTest : public TDTest
{
protected:
    void SetUp() override
    {
        TDTest::SetUp();
        logs = std::make_unique<ScopedLogs>();
        // The marker goes into the company's folder, so the base SetUp must have created the
        // company first. Its absence after a run is how the tests recognise a finished migration.
        WriteFile(company->Folder() + Migrate2Process::kMarkerFile, "[migrated]\r\n");
    }
    void TearDown() override
    {
        logs.reset();
        TDTest::TearDown();
    }

    int Entity(const QString &name, const QString &country, const QString &morada, const QString &zip,
               const QString &nif)
    {
        // The stale exemption 7 set below is none of the values the migration gives (0, 1 or 2),
        // so an entity it skipped would stand out.
        const int serie = AddEntity(name, country);
        Db().Run("UPDATE ENT SET Morada = ?, Zipcode = ?, Contrib = ?, IVAISE = 7 WHERE Serie = ?",
                 {morada, zip, nif, serie});
        return serie;
    }

    // The defaults describe a national invoice at 23 percent without a series, so a test names
    // only what differs. The number is a QVariant because a draft has a null one.
    struct OldDoc
    {
        QString tipo = "FT";
        QString tipo2 = "nac";
        double rate = 23;
        int entity = 0;
        int facserie = 0;
        QVariant numero = 1;
    };
    int AddOldDoc(const OldDoc &d)
    {
        // The old name, the kind OLD, the exemption 9 and the posted mark 0 are stale on purpose
        // of comparison: a column the migration leaves alone still shows them.
        Db().Run("INSERT INTO FAC (Tipo, Tipo2, Data, ANO, Numero, FACSERIE, template, SUFIXO, Entidade, IvaPerc,"
                 " Lancado, CLINOME, TIPOIVA, IVAISE) VALUES (?, ?, '2012-05-04', '2012', ?, ?, 0, '', ?, ?, 0,"
                 " 'Nome antigo', 'OLD', 9)",
                 {d.tipo, d.tipo2, d.numero, d.facserie, d.entity, d.rate});
        return Db().LastInsertRowId();
    }

    // Tests read this row by position: 0 series, 1 posted mark, 2 to 4 client name, address and
    // tax number, 5 VAT kind, 6 exemption. An unknown key gives an empty row.
    QVariantList DocRow(int serie)
    {
        return Db()
            .Select("SELECT FACSERIE, Lancado, CLINOME, CLIMORADA, CLINIF, TIPOIVA, IVAISE FROM FAC WHERE Serie = ?",
                    {serie})
            .value(0);
    }
    // Everything the step writes, in key order.
    QList<QVariantList> Written()
    {
        QList<QVariantList> rows = Db().Select("SELECT Serie, FACSERIE, Lancado, CLINOME, CLIMORADA, CLINIF, TIPOIVA,"
                                               " IVAISE FROM FAC ORDER BY Serie");
        rows << Db().Select("SELECT Serie, IVAISE FROM ENT ORDER BY Serie");
        // The number of series is included so that a further run creating series again would show
        // as a difference.
        rows << Db().Select("SELECT COUNT(*) FROM FACSERIE");
        return rows;
    }
    QString MigrationLog() { return QString::fromUtf8(ReadFile(NamedLogPath("migration", LogToday()))); }
    bool MarkerPresent() { return QFile::exists(company->Folder() + Migrate2Process::kMarkerFile); }

    std::unique_ptr<ScopedLogs> logs;
    const FixedLogClock logClock;
};

TEST_F(MigrationTest, EntitiesGetTheExemptionOfTheirCountry)
{
    const struct
    {
        // Portugal gives 0, a CEE country 1 and any other 2. The code 999999 is treated like a
        // country outside the CEE.
        QString country;
        int exemption;
    } cases[] = {{kPortugal, 0}, {kSpain, 1}, {kAngola, 2}, {"999999", 2}};
    QList<int> entities;
    for (const auto &c : cases)
        entities << Entity("Entidade " + c.country, c.country, "Rua", "1000", "");
    Migrate2Process(*td).Processa();
    for (int i = 0; i < entities.size(); ++i)
        EXPECT_EQ(Db().SelectValue("SELECT IVAISE FROM ENT WHERE Serie = ?", {entities[i]}).toInt(), cases[i].exemption)
            << cases[i].country;
}

TEST_F(MigrationTest, DocumentsGetSeriesSnapshotAndVatKind)
{
    const int pt = Entity("Cliente Nacional", kPortugal, "Rua das Flores 1", "4000-001 Porto", " 501964843 ");
    const int es = Entity("Cliente Espanhol", kSpain, "Calle Mayor 1", "28001 Madrid", "ESB12345678");
    const int ao = Entity("Cliente Angolano", kAngola, "Rua Direita", "Luanda", "");
    // The exemption follows the rate and the document's second type, not the client: at rate 0,
    // com gives 1, while exp and even a national sale give 2. GT keeps its old kind and exemption
    // but still gets a series and the posted mark. The draft's null number leaves two spaces in
    // its log line.
    const struct
    {
        const char *what;
        OldDoc doc;
        QString tipoIva;
        int ivaIse;
        QString logTail;
    } cases[] = {
        {"rated", {.entity = pt, .numero = 1}, "NOR", 0, "FT 1 NOR"},
        {"zero rate, intra-Community", {.tipo2 = "com", .rate = 0, .entity = es, .numero = 2}, "ISE", 1,
         "FT 2 ISE(1) [com], isenção 1"},
        {"zero rate, export", {.tipo2 = "exp", .rate = 0, .entity = ao, .numero = 3}, "ISE", 2,
         "FT 3 ISE(2) [exp], isenção 2"},
        {"zero rate, national: export exemption all the same", {.rate = 0, .entity = pt, .numero = 4}, "ISE", 2,
         "FT 4 ISE(2) [nac], isenção 2"},
        {"no VAT on the type: kept", {.tipo = "GT", .entity = pt, .numero = 5}, "OLD", 9, "GT 5 SEMIVA "},
        {"a draft", {.entity = pt, .numero = QVariant()}, "NOR", 0, "FT  NOR"},
    };
    QList<int> docs;
    for (const auto &c : cases)
        docs << AddOldDoc(c.doc);
    const int kept = AddOldDoc({.entity = pt, .facserie = 77, .numero = 6});

    Migrate2Process(*td).Processa();

    const QString main = ScopedLogs::Text();
    for (int i = 0; i < docs.size(); ++i) {
        const QVariantList row = DocRow(docs[i]);
        const auto &c = cases[i];
        // The year 2012 is the one AddOldDoc writes. The check for a value above 0 is needed as
        // well, since two zeros would also be equal.
        EXPECT_EQ(row.at(0).toInt(), td->getDocSerie(c.doc.tipo, "", 0, false, 2012)) << c.what;
        EXPECT_GT(row.at(0).toInt(), 0) << c.what;
        EXPECT_EQ(row.at(1).toInt(), 1) << c.what;
        EXPECT_EQ(row.at(5).toString(), c.tipoIva) << c.what;
        EXPECT_EQ(row.at(6).toInt(), c.ivaIse) << c.what;
        EXPECT_TRUE(main.contains(c.logTail)) << c.what;
    }
    EXPECT_EQ(DocRow(kept).at(0).toInt(), 77) << "a series already set stays";
    // The client as posting takes him: lines broken by CR, the country outside Portugal.
    EXPECT_EQ(DocRow(docs[0]).mid(2, 3),
              QVariantList({"Cliente Nacional", "Rua das Flores 1\r4000-001 Porto", "501964843"}));
    // A client outside Portugal gets the country as a last line in capitals; the national one
    // above has none, and his tax number has lost the blanks around it.
    EXPECT_EQ(DocRow(docs[1]).mid(2, 3), QVariantList({"Cliente Espanhol", "Calle Mayor 1\r28001 Madrid\rSPAIN",
                                                       "ESB12345678"}));
    EXPECT_EQ(DocRow(docs[2]).at(3).toString(), "Rua Direita\rLuanda\rANGOLA");

    EXPECT_FALSE(MarkerPresent());
    const QString log = MigrationLog();
    EXPECT_LT(log.indexOf("TMigrate2Form.processa...."), log.indexOf("TMigrate2Form.processa.: OK"));
}

TEST_F(MigrationTest, MissingEntityBeepsAndKeepsTheSnapshot)
{
    const int doc = AddOldDoc({.entity = 4242, .facserie = 5});
    Migrate2Process(*td).Processa();
    EXPECT_EQ(beeps, 1);
    // The 5 matches the series given to the document above; its number is 1.
    EXPECT_TRUE(MigrationLog().contains("Entidade 4242 não encontrada! doc 5"));
    const QVariantList row = DocRow(doc);
    // The document is marked as posted although its client could not be found, and the old name
    // stays rather than being emptied.
    EXPECT_EQ(row.at(1).toInt(), 1);
    EXPECT_EQ(row.at(2).toString(), "Nome antigo");
}

TEST_F(MigrationTest, FailureKeepsWholeBatchesAndTheMarkerThenARerunEndsTheSame)
{
    const int pt = Entity("Cliente Nacional", kPortugal, "Rua das Flores 1", "4000-001 Porto", "501964843");
    const int es = Entity("Cliente Espanhol", kSpain, "Calle Mayor 1", "28001 Madrid", "ESB12345678");
    QList<int> docs;
    // Mixes the cases by remainder: every third document is an NC, even ones are com sales to the
    // Spanish client, and every fourth has rate 0. Document 12, for example, is all three.
    for (int i = 1; i <= 200; ++i)
        docs << AddOldDoc({.tipo = i % 3 ? "FT" : "NC", .tipo2 = i % 2 ? "nac" : "com", .rate = i % 4 ? 23.0 : 0.0,
                           .entity = i % 2 ? pt : es, .numero = i});
    // The trigger aborts the update of docs[100], the 101st document. With 75 documents to a
    // batch, that lies in the second one, documents 76 to 150.
    Db().ExecScript(QString("CREATE TRIGGER zz_falha BEFORE UPDATE ON FAC WHEN NEW.Serie = %1 "
                            "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END")
                        .arg(docs[100]));

    // Through the window: it shows the failure and closes all the same.
    QString shownMessage;
    QStringList progress;
    // Starts from the prompter in force and replaces only its message callback, so beeps and
    // questions go where they went before.
    SetPrompter([&] {
        Prompter p = CurrentPrompter();
        p.message = [&](const QString &text) {
            shownMessage = text;
            // The message appears while the migration window is still the active modal one, which
            // is the moment to read its progress label and take the picture.
            if (QWidget *window = QApplication::activeModalWidget()) {
                progress << window->findChild<QLabel *>("Progresso")->text();
                window->grab().save(ArtifactPath("migrate2form-failed.png"));
            }
        };
        return p;
    }());
    TMigrate2Form window(*td);
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    EXPECT_EQ(window.windowTitle(), "Migração");
    EXPECT_TRUE(shownMessage.startsWith("Ocorreu um erro ao terminar o processo de importação:\r")) << shownMessage;
    EXPECT_TRUE(shownMessage.contains("disco cheio"));
    EXPECT_TRUE(shownMessage.endsWith("\r(EDatabaseError)")) << shownMessage;
    // The progress stands at the 75 documents of the finished batch; the failing batch did not
    // move it on.
    EXPECT_EQ(progress, QStringList({"A processar documento 75 de 200..."}));

    // The batches before the failing one are in; nothing of the failing batch is.
    EXPECT_TRUE(MarkerPresent());
    // Indexes 0 to 74 are posted and the rest are not, including 75 to 99, which come before the
    // failing document in the same batch.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(DocRow(docs[i]).at(1).toInt(), i < 75 ? 1 : 0) << i;

    Db().ExecScript("DROP TRIGGER zz_falha");
    Migrate2Process(*td).Processa();
    EXPECT_FALSE(MarkerPresent());
    // Taken after the first complete run and compared after another one, which starts without the
    // marker and must leave every row as it is.
    const QList<QVariantList> afterRerun = Written();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(DocRow(docs[i]).at(1).toInt(), 1) << i;
    // Running it once more changes nothing: the state does not depend on how often it ran.
    Migrate2Process(*td).Processa();
    EXPECT_EQ(Written(), afterRerun);
}

} // namespace
