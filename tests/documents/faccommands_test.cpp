// The editor's document commands: their guards as tables, and each command on a real company with
// the desktop services replaced (print dialog, preview, save dialog, client dialog).
#include "facchangeent.h"
#include "faccommands.h"
#include "faceditsession.h"
#include "facreportfixture.h"
#include "warningform.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// A text that does not fit the pattern gives an invalid QDateTime, which the transport checks
// would take for a missing time, so a mistyped case could pass for the wrong reason.
QDateTime At(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Gives the message of a refused command, or an empty text when the command ran through. Only
// EFACCommand is caught; another exception goes on to GoogleTest and fails the test.
QString Refusal(const std::function<void()> &command)
{
    try {
        command();
    } catch (const EFACCommand &e) {
        return e.message();
    }
    return {};
}

// An empty refusal in the table means that printing is allowed. GR passes as a draft, while GT,
// also a transport document, has to be posted first.
TEST(FacCommandGuards, PrintingNeedsAPostedDocumentButForDeliveryNotes)
{
    struct Case { const char *type; bool posted; const char *refusal; };
    const Case cases[] = {
        {"FT", false, "Não pode imprimir documentos antes de lançar."},
        {"GT", false, "Não pode imprimir documentos antes de lançar."},
        {"GR", false, ""},
        {"FT", true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Refusal([&] { CheckPrintable(QString::fromLatin1(c.type), c.posted); }), QString::fromUtf8(c.refusal))
            << c.type << c.posted;
}

TEST(FacCommandGuards, CancellingIsRefusedInThisOrder)
{
    // A fixed day keeps the month rule independent of the clock.
    const QDate today(2025, 3, 10);
    struct Case { bool editing; QDate date; bool anulIni; bool posted; bool cancelled; QString refusal; };
    // The month rule compares year and month together: 2024-03-10 is refused although it is also a
    // March, and 2025-03-31 passes although it lies after today. The number closing the message is
    // the current month, 202503. With anulIni set, the same February date goes through.
    const Case cases[] = {
        {true, QDate(2025, 3, 1), false, true, false,
         "Não pode anular enquanto estiver a editar o documento. Grave ou cancele as alterações."},
        {false, QDate(2025, 2, 28), false, true, false, "Não pode anular documentos de meses anteriores.\r202503"},
        {false, QDate(2024, 3, 10), false, true, false, "Não pode anular documentos de meses anteriores.\r202503"},
        {false, QDate(2025, 2, 28), true, true, false, ""},
        {false, QDate(2025, 3, 1), false, true, true, "Este documento já foi anulado."},
        {false, QDate(2025, 3, 1), false, false, false, "Não pode anular documentos que ainda não foram lançados."},
        {false, QDate(2025, 3, 31), false, true, false, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CancelRefusal(c.editing, c.date, today, c.anulIni, c.posted, c.cancelled), c.refusal)
            << c.date.toString().toStdString();
}

// Midnight of 1899-12-30 is the zero of Delphi's date type and counts as not filled in: as a start
// it is refused, as an end it is not compared. An end equal to the start is accepted, one minute
// less is not.
TEST(FacCommandGuards, TransportDatesBeforeTheAuthorityCode)
{
    struct Case { bool posted; QDateTime start, end; const char *refusal; };
    const Case cases[] = {
        {false, At("2025-03-10 10:00"), {}, "Tem de lançar o documento antes de efectuar esta operação."},
        {true, {}, {}, "A hora de início de transporte tem de estar preenchida."},
        {true, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), {}, "A hora de início de transporte tem de estar preenchida."},
        {true, At("2025-03-10 10:00"), At("2025-03-10 09:59"),
         "A data de fim de transporte não pode ser anterior à data de início de transporte"},
        {true, At("2025-03-10 10:00"), At("2025-03-10 10:00"), ""},
        {true, At("2025-03-10 10:00"), QDateTime(QDate(1899, 12, 30), QTime(0, 0)), ""},
    };
    // A refusal throws before the inner EXPECT_TRUE can judge anything, so that check only counts
    // for the rows with an empty refusal.
    for (const Case &c : cases)
        EXPECT_EQ(Refusal([&] { EXPECT_TRUE(CheckTransportDates(c.posted, c.start, c.end, QString())); }),
                  QString::fromUtf8(c.refusal));
}

// The phone code is trimmed before it is judged: eight digits are refused, nine are returned
// without the blanks. The delivery notes get their comma only when both parts have text.
TEST(FacCommandGuards, PhoneCodesAndDeliveryNotes)
{
    EXPECT_EQ(Refusal([] { ValidatePhoneCode(" 12345678 "); }), "Código inválido");
    EXPECT_EQ(ValidatePhoneCode(" 123456789 "), "123456789");
    EXPECT_EQ(DeliveryNotesText("GR 1", "5 A, 6 A"), "GR 1, 5 A, 6 A");
    EXPECT_EQ(DeliveryNotesText("", "5 A"), "5 A");
    EXPECT_EQ(DeliveryNotesText("GR 1", ""), "GR 1");
    EXPECT_EQ(TD::ClientOrigin("054400", false), "nac");
    EXPECT_EQ(TD::ClientOrigin("050700", true), "com");
    EXPECT_EQ(TD::ClientOrigin("010100", false), "exp");
}

// Runs the commands on a real edit session and replaces only what would open a window or another
// program. Each replacement writes down its call, so a test can prove that a step was not reached
// as well as that it was.
class FacCommandsTest : public FacReportTest
{
protected:
    void SetUp() override
    {
        FacReportTest::SetUp();
        edit = std::make_unique<FACEditSession>(*td, *fac);
        // Starts from the prompter already in place and changes only the input box, so its other
        // handlers keep working.
        Prompter p = CurrentPrompter();
        p.input = [this](const QString &caption, const QString &prompt, QString &value) {
            // The value is noted before it is replaced, so the last part of the entry is the text
            // the box was opened with.
            inputs << caption + "|" + prompt + "|" + value;
            // No queued answer means the user left the box: value stays as it was and the command
            // sees a cancelled input.
            if (typed.isEmpty())
                return false;
            value = typed.takeFirst();
            return true;
        };
        SetPrompter(p);
        // The folder lies in the sandbox, so the override file that one test writes cannot reach
        // another program folder.
        services.programFolder = SandboxDir() + "/program";
        QDir().mkpath(services.programFolder);
        services.printDialog = [this](const QString &notes) { printed << notes; };
        services.preview = [this](TFACReport &report) { previewedPages << report.pageTotal; };
        services.openFile = [this](const QString &path) { opened << path; };
    }
    void TearDown() override
    {
        // The runner is global, and a test's lambda may refer to its local variables, so it must
        // not outlive the test. The edit session was built on td and fac, so it is released before
        // the base class tears down.
        SetWarningRunner(nullptr);
        edit.reset();
        FacReportTest::TearDown();
    }
    // A new object for each call picks up services changed in the middle of a test. What is set on
    // one command object does not reach the next.
    FACDocumentCommands Commands() { return FACDocumentCommands(*edit, services); }

    std::unique_ptr<FACEditSession> edit;
    FACCommandServices services;
    // The front entry of typed answers the next input box and is used up; the other lists only
    // grow until a test clears them.
    QStringList typed, inputs, printed, opened;
    QList<int> previewedPages;
};

TEST_F(FacCommandsTest, CancellingAsksTheReasonAndCancelsInTheMonth)
{
    const int ft = Draft("FT", {"100.00"});
    Post(ft);
    // The confirmation comes before the reason. Answering No must end the command there, which the
    // empty inputs list shows.
    answerYes = false;
    EXPECT_FALSE(Commands().Cancel());
    EXPECT_TRUE(inputs.isEmpty());

    answerYes = true;
    EXPECT_FALSE(Commands().Cancel()); // the reason box left without an answer
    EXPECT_EQ(inputs.value(0), "Anulação|Introduza o motivo da anulação|");
    EXPECT_NE(DocField(ft, "ANULADA"), "1");

    typed << "Erro no preço";
    ASSERT_TRUE(Commands().Cancel()) << dialogs->failures.join("|");
    EXPECT_EQ(DocField(ft, "ANULADA"), "1");
    EXPECT_EQ(DocField(ft, "ReasonAnul"), "Erro no preço");
    EXPECT_TRUE(questions.contains("Confirma ANULAR o documento actual?\rAtenção: esta operação é irreversível."));

    // Cleared so that the comparison below proves the refusal is the only message of the second
    // attempt.
    messages.clear();
    MakeCurrent(ft);
    EXPECT_FALSE(Commands().Cancel());
    EXPECT_EQ(messages, QStringList{"Este documento já foi anulado."});
}

TEST_F(FacCommandsTest, LastMonthsDocumentsCancelOnlyWithTheOverrideFile)
{
    const int ft = Draft("FT", {"50.00"});
    Post(ft);
    // Moves the fixture's clock, not the document, into the next month, which is why the message
    // now ends in 202504.
    now = now.addMonths(1);
    EXPECT_FALSE(Commands().Cancel());
    EXPECT_EQ(messages.value(0), "Não pode anular documentos de meses anteriores.\r202504");

    // The file is empty: its presence alone lifts the month rule. The reason is still asked for,
    // so an answer is queued as well.
    WriteFile(services.programFolder + "/anul.ini", "");
    typed << "Devolvido";
    MakeCurrent(ft);
    EXPECT_TRUE(Commands().Cancel()) << dialogs->failures.join("|");
    EXPECT_EQ(DocField(ft, "ANULADA"), "1");
}

TEST_F(FacCommandsTest, PrintingADraftDeliveryNoteWarnsAndAsksForTheCode)
{
    const int ft = Draft("FT", {"10.00"});
    // Print refuses by throwing, unlike Cancel, which shows its message and returns false.
    EXPECT_EQ(Refusal([this] { Commands().Print(); }), "Não pode imprimir documentos antes de lançar.");

    const int gr = Draft("GR", {"10.00"});
    Db().Exec("UPDATE FAC SET GuiaRem = 'GR antiga' WHERE Serie = ?", {gr});
    MakeCurrent(gr);
    // A draft GR gets past the posting guard with a warning, then meets the question about the
    // missing code. No stops it before the print dialog.
    answerYes = false;
    Commands().Print();
    EXPECT_TRUE(messages.contains("Atenção: O documento ainda não foi lançado"));
    EXPECT_TRUE(questions.contains("Ainda não obteve o código para documento de transporte obrigatório da Autoridade "
                                   "Tributária. Deseja continuar mesmo assim?"));
    EXPECT_TRUE(printed.isEmpty());

    answerYes = true;
    // The related notes are kept in the command object, so the same object must do the printing.
    // They are added to the stored GuiaRem: "GR antiga" and "7 A" give "GR antiga, 7 A".
    FACDocumentCommands commands = Commands();
    commands.SetRelatedDeliveryNotes("7 A");
    commands.Print();
    EXPECT_EQ(printed, QStringList{"GR antiga, 7 A"});
    Q_UNUSED(ft);
}

TEST_F(FacCommandsTest, PreviewCountsPagesOnlyForLongDocuments)
{
    Post(Draft("FT", Values(8)));
    Commands().Preview();
    Post(Draft("FT", Values(120)));
    Commands().Preview();
    // An ASSERT, because the at() calls below would be out of range if a preview had not run.
    ASSERT_EQ(previewedPages.size(), 2);
    EXPECT_EQ(previewedPages.at(0), 1);
    EXPECT_GT(previewedPages.at(1), 1);
    EXPECT_TRUE(MainLog().filter("Printpreview FT").size() >= 2);
}

TEST_F(FacCommandsTest, PdfExportAddsTheExtensionAndOffersToOpenIt)
{
    const int ft = Draft("FT", {"100.00", "23.45"});
    Post(ft);
    // Chosen without an extension, so the export has to write to "fatura.pdf". Further down
    // "outra.PDF" is kept as it is, since the extension is compared without regard to case.
    const QString chosen = SandboxDir() + "/fatura";
    services.choosePdfFile = [&] { return chosen; };
    answerYes = false;
    Commands().ExportPdf("Factura 1 A");
    const QString pdf = chosen + ".pdf";
    ASSERT_TRUE(QFileInfo::exists(pdf));
    // The file is written before the question, so No only skips the opening and leaves the export
    // in place.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(questions.contains("Deseja abrir o ficheiro exportado?"));
    // Needs the pdfinfo tool on the machine. The title given to ExportPdf must end up in the
    // properties of the file, not only on the page.
    const QString info = RunTool("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains("Factura 1 A")) << info.toStdString();
    EXPECT_TRUE(info.contains("TOLMAR 2011 ")) << info.toStdString();
    EXPECT_TRUE(PdfText(pdf).contains("Cliente Exemplar Lda"));

    answerYes = true;
    services.choosePdfFile = [&] { return SandboxDir() + "/outra.PDF"; };
    Commands().ExportPdf("Factura 1 A");
    EXPECT_EQ(opened, QStringList{SandboxDir() + "/outra.PDF"});

    services.choosePdfFile = [] { return QString(); };
    Commands().ExportPdf("Factura 1 A"); // cancelled: nothing more
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(FacCommandsTest, SaftOfOneDocumentGoesToTheRegisteredExporter)
{
    QList<qint64> exported;
    TD *exportedFrom = nullptr;
    // The exporter is registered globally and holds references to the locals of this test, so it
    // is removed again once the command has run.
    SetSaftDocumentsExporter([&](TD &from, const QList<qint64> &keys) {
        exportedFrom = &from;
        exported = keys;
    });
    const int ft = Draft("FT", {"10.00"});
    EXPECT_EQ(Refusal([this] { Commands().CreateSaft(); }), "Tem de lançar o documento antes de criar o SAFT.");
    Post(ft);
    Commands().CreateSaft();
    SetSaftDocumentsExporter(nullptr);
    EXPECT_EQ(exported, QList<qint64>{ft});
    // Compares addresses: the exporter must be given the session's own data module, not another
    // one.
    EXPECT_EQ(exportedFrom, td);
}

TEST_F(FacCommandsTest, ThePhoneCodeIsCheckedConfirmedAndStored)
{
    const int gt = Draft("GT", {"0.00"});
    Post(gt);
    // The transport checks come before the input box, so a posted document without a start time is
    // refused with nothing typed.
    EXPECT_EQ(Refusal([this] { Commands().PhoneCode(); }), "A hora de início de transporte tem de estar preenchida.");
    Db().Exec("UPDATE FAC SET hr_inicioTransporte = '2025-03-10 15:00:00' WHERE Serie = ?", {gt});
    // The update went straight to the database, so the document is made current again before the
    // command reads its start time.
    MakeCurrent(gt);
    typed << " 12345678 ";
    EXPECT_EQ(Refusal([this] { Commands().PhoneCode(); }), "Código inválido");
    // A refused code must leave the stored field untouched.
    EXPECT_EQ(DocField(gt, "ATDocCodeID"), "");

    typed << " 123456789 ";
    EXPECT_TRUE(Commands().PhoneCode());
    EXPECT_EQ(DocField(gt, "ATDocCodeID"), "123456789");
    // The question shows the trimmed code, the same text that is stored, so the user confirms what
    // will really be kept.
    EXPECT_TRUE(questions.contains("Confirme o código:\r\r123456789\r\rValide se o código é o correcto. Confirma?"));

    // A code already there: the question comes first, and No stops before the input box.
    inputs.clear();
    answerYes = false;
    EXPECT_FALSE(Commands().PhoneCode());
    EXPECT_TRUE(inputs.isEmpty());
}

TEST_F(FacCommandsTest, TheWebServiceRunsTheRegisteredServiceAfterTheTransportChecks)
{
    QList<qint64> sent;
    SetTransportWebService([&](TD &, qint64 document) { sent << document; });
    const int gt = Draft("GT", {"0.00"});
    EXPECT_EQ(Refusal([this] { Commands().WebService(); }), "Tem de lançar o documento antes de efectuar esta operação.");
    Post(gt);
    // Sets the start time to pass the checks and a code to bring up the question, so that only the
    // answer decides whether the service runs.
    Db().Exec("UPDATE FAC SET hr_inicioTransporte = '2025-03-10 15:00:00', ATDocCodeID = 'AT1' WHERE Serie = ?", {gt});
    MakeCurrent(gt);
    // A document with a code goes on only when the user says so.
    answerYes = false;
    Commands().WebService();
    EXPECT_TRUE(sent.isEmpty());
    answerYes = true;
    Commands().WebService();
    SetTransportWebService(nullptr);
    // One entry in all: the refused call and the one answered No have sent nothing.
    EXPECT_EQ(sent, QList<qint64>{gt});
}

TEST_F(FacCommandsTest, TheClientChangeTakesTheNewClientsOriginSuffixAndCurrency)
{
    const int other = AddEntity("Cliente Belga SA", "050700", "USD");
    const int ft = Draft("FT", {"10.00"});
    // The suffix is looked up under the client's origin. The code 050700 gives "com" here, so this
    // key supplies "UE" for the Belgian client.
    Config().WriteString("fac\\sufix\\com", "UE");
    QStringList warnings;
    // The runner holds this by reference, so changing it later changes what the user answers in
    // the next warning.
    QString answer = "OK";
    SetWarningRunner([&](const WarningTexts &t) {
        warnings << t.document + t.number + t.clientLabel + t.client + " " + t.consequence;
        return answer;
    });

    answer = "CANCEL";
    // Without the OK, the document must keep its old client.
    EXPECT_FALSE(ChangeDocumentClient(*td, other));
    EXPECT_EQ(DocField(ft, "Entidade").toInt(), client);

    answer = "OK";
    ASSERT_TRUE(ChangeDocumentClient(*td, other));
    EXPECT_EQ(warnings.last(), QString("Confirma alterar cliente de (%1) Cliente Exemplar Lda para (%2) Cliente Belga SA ? "
                                       "(após a alteração verifique os valores uma vez que nenhum câmbio será efectuado)")
                                   .arg(client)
                                   .arg(other));
    EXPECT_EQ(DocField(ft, "Entidade").toInt(), other);
    EXPECT_EQ(DocField(ft, "Tipo2"), "com");
    EXPECT_EQ(DocField(ft, "SUFIXO"), "UE");
    EXPECT_EQ(DocField(ft, "Moeda"), "USD");
    EXPECT_EQ(DocField(ft, "Total"), "12.3"); // amounts are not converted

    // A configured suffix of "0" means none: SUFIXO becomes empty and does not keep the "UE" of
    // the previous change.
    Config().WriteString("fac\\sufix\\nac", "0");
    ASSERT_TRUE(ChangeDocumentClient(*td, client));
    EXPECT_EQ(DocField(ft, "Tipo2"), "nac");
    EXPECT_EQ(DocField(ft, "SUFIXO"), "");

    // Posted, or numbered: refused before the dialog.
    bool dialogRan = false;
    // The assignment also returns true, so a dialog that did run would report a change. The false
    // result below therefore comes from the guard.
    services.changeClientDialog = [&] { return dialogRan = true; };
    Post(ft);
    EXPECT_FALSE(Commands().ChangeClient());
    EXPECT_FALSE(dialogRan);
    EXPECT_TRUE(messages.contains("O Documento já foi lançado. Não pode alterar o cliente."));
}

TEST_F(FacCommandsTest, TheClientDialogSearchesByNumberAndSavesOnlyAnotherClient)
{
    const int second = AddEntity("Segundo Cliente");
    const int third = AddEntity("Terceiro Cliente");
    Draft("FT", {"10.00"});
    SetWarningRunner([](const WarningTexts &) { return QString("OK"); });
    TFACChangeEnt dialog(*td);
    EXPECT_EQ(dialog.SelectedEntity(), client);
    // Saving is possible only when the selected client differs from the one on the document, which
    // is where the dialog starts.
    EXPECT_FALSE(dialog.SaveButton()->isEnabled());
    dialog.SearchNumber(QString::number(third));
    EXPECT_EQ(dialog.SelectedEntity(), third);
    EXPECT_TRUE(dialog.SaveButton()->isEnabled());
    // A second search replaces the first selection, so the save must store this client and not the
    // third.
    dialog.SearchNumber(QString::number(second));
    dialog.SaveClicked();
    EXPECT_TRUE(dialog.Changed());
    // Rereads the table, so the check is made on the stored client and not on a record loaded
    // before the save.
    td->FACTable().Refresh();
    EXPECT_EQ(td->FACTable().FieldByName("Entidade")->AsInteger(), second);
}

} // namespace
