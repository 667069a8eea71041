/*
 * Drives the integration window with simulated clicks over a fake integrator in a sandboxed
 * company, and checks which documents are attempted, in what order, and what the user is told. A
 * window test fills the integrator's in-memory table first, then binds and shows the window, and
 * clicks afterwards. Results come from the fake's recorded lists, the captured messages and
 * application errors, the folders handed to the URL opener, the saved settings and the logs. The
 * two tests at the end exercise the error list by itself, without the fixture.
 */
#include "artifacts.h"
#include "logclock.h"
#include "integerrors.h"
#include "integform.h"
#include "integrun.h"
#include "ktconfig.h"
#include "ktdates.h"
#include "ktfiles.h"
#include "ktlog2.h"
#include "ktwait.h"
#include "modalwait.h"
#include "pendingdocs.h"
#include "sessionfixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// An integrator whose creation only records which pending document was current (and fails on the
// ones it is told to).
class RecordingInteg : public TIntegBase
{
public:
    using TIntegBase::TIntegBase;
    void CreateDocument() override
    {
        const int id = Documents().FieldByName("ID")->AsInteger();
        // Recorded before the throw below, so a failing document still counts as an attempt: with
        // failing = {2} and documents 1 to 3, a run that stops there leaves attempts = {1, 2}.
        attempts << id;
        folders << PDFFolder();
        if (failing.contains(id))
            throw EInteg(QStringLiteral("falhou o documento %1").arg(id));
    }
    void ValidateLinks() override { ++validations; }
    QList<int> attempts;
    QStringList folders;
    QList<int> failing;
    int validations = 0;
};

class IntegFormTest : public SessionTest
{
protected:
    // The daily logs read are the ones written, whatever the hour.
    const FixedLogClock logClock;
    void SetUp() override
    {
        // The base goes first: the client row, the integrator and the folder need its database,
        // session and sandbox.
        SessionTest::SetUp();
        RecordApplicationErrors();
        client = AddEntity("Cliente Exemplar Lda");
        Db().Exec("UPDATE ENT SET Contrib = '501964843' WHERE Serie = ?", {client});
        // Stands in for the desktop's opener, so no file browser starts during a test. The lambda
        // captures this fixture, which is why TearDown must put the previous service back.
        m_previousOpen = SetOpenUrlService([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        integ = std::make_unique<RecordingInteg>(*session);
        folder = SandboxDir() + "/pdfs";
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        // The window was given a raw pointer to the integrator, so it must be destroyed before it.
        form.reset();
        integ.reset();
        KTWaitStopAll();
        SetOpenUrlService(m_previousOpen);
        SessionTest::TearDown();
    }

    // The client name is built from the id, so document 3 can be found in the log as "Cliente 3".
    void Add(int id, const QDate &dt, bool ticked = true)
    {
        AddPending(*integ, {.id = id, .dt = dt, .cli = client, .cliName = "Cliente " + QString::number(id),
                            .ticked = ticked});
    }

    // The window bound and shown: its check has run.
    TInteg &Shown()
    {
        // The new window is built before the old one is destroyed. A test that also replaces the
        // integrator must reset form itself first.
        form = std::make_unique<TInteg>();
        form->SetIntegrator(integ.get());
        form->show();
        return *form;
    }

    // Looks the button up by object name; a name that does not exist gives a null pointer. A click
    // on a disabled button has no effect.
    void Click(const char *button) { QTest::mouseClick(form->findChild<QPushButton *>(button), Qt::LeftButton); }

    // Walks the table to its end and so moves the current record. Check or set the current
    // document before calling this, or call Locate again afterwards.
    QList<bool> Ticks() const
    {
        QList<bool> ticks;
        TKTMemTable &docs = integ->Documents();
        for (docs.First(); !docs.Eof(); docs.Next())
            ticks << docs.FieldByName("doCreate")->AsBoolean();
        return ticks;
    }

    // Loads a fresh copy of the store, so a folder that the window changed but did not save is not
    // seen here.
    QString StoredFolder() const
    {
        TKTConfig store(IntegStoreName(session->Company()));
        store.Load();
        return store.ReadString("pdf\\folder");
    }

    ScopedLogs logs;
    RecordedIntegErrors errors;
    std::unique_ptr<RecordingInteg> integ;
    // Declared after integ, so member destruction too would take the window down before the
    // integrator it points to.
    std::unique_ptr<TInteg> form;
    QStringList opened;
    QString folder;
    int client = 0;

private:
    OpenUrlService m_previousOpen;
};

} // namespace

// --- Creation -----------------------------------------------------------------------------------------

TEST_F(IntegFormTest, TickedDocumentsAreCreatedByDateValueThenTableOrder)
{
    Add(1, QDate(2013, 6, 1));
    Add(2, QDate(2013, 5, 2));
    Add(3, QDate(2013, 5, 1));
    Add(4, QDate(2013, 5, 1));
    Add(5, QDate(2013, 4, 1));
    Add(6, QDate()); // no date: created with today's
    Shown();
    ASSERT_TRUE(form->CreateButton()->isEnabled()) << messages.join('|');
    Click("btnMarcar");
    // The user unticks the fifth in the grid.
    QAbstractItemModel *model = form->DocumentsGrid()->model();
    // Column 0 is the tick and rows count from 0, so row 4 is document 5. Setting the check state
    // on the model does what a click in the grid's cell would.
    ASSERT_TRUE(model->setData(model->index(4, 0), Qt::Unchecked, Qt::CheckStateRole));
    form->FolderEdit()->setText(folder);

    Click("btnCriar");

    // Document 5 is unticked. 3 and 4 share 1 May and keep their table order, then come 2 May, 1
    // June and today. Compared as day-first text, 01-06 would wrongly come before 02-05.
    EXPECT_EQ(integ->attempts, QList<int>({3, 4, 2, 1, 6}));
    EXPECT_TRUE(handled.isEmpty()) << handled.join('|');
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|');
    // The folder was typed without a closing separator. The integrator, the edit box, the saved
    // setting and the opener must all get the same completed form.
    EXPECT_EQ(integ->folders.value(0), folder + "/");
    EXPECT_EQ(form->FolderEdit()->text(), folder + "/");
    EXPECT_EQ(StoredFolder(), folder + "/");
    EXPECT_EQ(opened, QStringList({folder + "/"}));
    EXPECT_FALSE(QFile::exists(folder + "/TesteEscrita.txt"));
    // Once per opening; the grids are usable again for looking.
    EXPECT_FALSE(form->CreateButton()->isEnabled());
    EXPECT_TRUE(form->DocumentsGrid()->isEnabled());
    const QString log = QString::fromUtf8(ReadFile(NamedLogPath("Integ_doCreate", LogToday())));
    const qsizetype third = log.indexOf(FormatShortDate(QDate(2013, 5, 1)) + ": Cliente 3");
    const qsizetype first = log.indexOf(FormatShortDate(QDate(2013, 6, 1)) + ": Cliente 1");
    EXPECT_GE(third, 0) << log;
    // As third is known to be 0 or more, this also fails when the first document is missing from
    // the log (-1).
    EXPECT_GT(first, third) << log;
}

TEST_F(IntegFormTest, NothingTickedCreatesNothingAndRunsOnlyOnce)
{
    Add(1, QDate(2025, 3, 1), false);
    Shown();
    ASSERT_TRUE(form->CreateButton()->isEnabled());
    Click("btnCriar");
    // This error goes to the application's handler, recorded in handled, while a document's own
    // failure is shown as a message.
    EXPECT_EQ(handled, QStringList({"Não foram criados documentos"}));
    EXPECT_TRUE(integ->attempts.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(form->CreateButton()->isEnabled());
}

TEST_F(IntegFormTest, AnUnwritableFolderStopsBeforeAnyDocument)
{
    Add(1, QDate(2025, 3, 1));
    Shown();
    // Below a file: no one, not even the administrator, can write there.
    WriteFile(SandboxDir() + "/afile", "x");
    form->FolderEdit()->setText(SandboxDir() + "/afile/pdfs");
    Click("btnCriar");
    // The text names the folder with its separator already added, so the path is completed before
    // the write is tried.
    EXPECT_EQ(handled, QStringList({"Ocorreu um erro ao tentar gravar na pasta \"" + SandboxDir()
                                    + "/afile/pdfs/\". Valide se tem permissões de escrita na pasta escolhida."}));
    EXPECT_TRUE(integ->attempts.isEmpty());
    // The user may choose another folder and try again.
    EXPECT_TRUE(form->CreateButton()->isEnabled());
    form->FolderEdit()->setText(folder);
    // The list accumulates, so the first error must go before the second click is judged.
    handled.clear();
    Click("btnCriar");
    EXPECT_EQ(integ->attempts, QList<int>({1}));
    EXPECT_TRUE(handled.isEmpty()) << handled.join('|');
}

TEST_F(IntegFormTest, TheFirstFailureStopsTheRunAndKeepsWhatWasCreated)
{
    struct Case
    {
        const char *what;
        QList<int> failing;
        QList<int> attempts;
        QStringList handled;
        bool folderOpened;
    };
    // The three documents share a date and so run in table order. When 2 fails, 1 already exists
    // and its folder is still opened. When 1 fails there is nothing to show, so the folder stays
    // closed and the second error follows. Document 3 is not attempted in either case.
    const Case cases[] = {
        {"the second fails", {2}, {1, 2}, {}, true},
        {"the first fails: nothing created", {1}, {1}, {"Não foram criados documentos"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        form.reset();
        // A new integrator starts with empty tables and an empty attempts list, so the cases
        // cannot mix.
        integ = std::make_unique<RecordingInteg>(*session);
        integ->failing = c.failing;
        for (int id = 1; id <= 3; ++id)
            Add(id, QDate(2025, 3, 1));
        messages.clear();
        handled.clear();
        opened.clear();
        beeps = 0;
        Shown();
        form->FolderEdit()->setText(folder);
        Click("btnCriar");
        EXPECT_EQ(integ->attempts, c.attempts);
        EXPECT_EQ(messages, QStringList({QString("Ocorreu um erro ao criar documento:\rfalhou o documento %1")
                                             .arg(c.failing.first())}));
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(!opened.isEmpty(), c.folderOpened);
        EXPECT_FALSE(form->CreateButton()->isEnabled());
        EXPECT_TRUE(ScopedLogs::Text().contains("An error ocurred in: <-erro ao criar documento"));
    }
}

// --- Showing the window --------------------------------------------------------------------------------

TEST_F(IntegFormTest, AnIntegratorThatReadNothingLeavesCreationDisabled)
{
    Shown();
    EXPECT_EQ(messages, QStringList({"Erro: Não há documentos para criar"}));
    EXPECT_FALSE(form->CreateButton()->isEnabled());
    EXPECT_EQ(form->DocumentsGrid()->model()->rowCount(), 0);
    // WaitForm may be null, which counts as no panel. The check must not leave its progress panel
    // open.
    EXPECT_EQ(WaitForm() ? WaitForm()->PanelCount() : 0, 0);
}

TEST_F(IntegFormTest, TheCheckDropsFaultyDocumentsBeforeTheUserSeesThem)
{
    Add(1, QDate(2025, 3, 1));
    // The type XX is unknown, so this document yields the one error line and the grid keeps 1 and
    // 3.
    AddPending(*integ, {.id = 2, .doctype = "XX", .dt = QDate(2025, 3, 2), .cli = client});
    Add(3, QDate(2025, 3, 3));
    Shown();
    EXPECT_TRUE(form->CreateButton()->isEnabled());
    EXPECT_EQ(errors.lines.size(), 1);
    EXPECT_EQ(form->DocumentsGrid()->model()->rowCount(), 2);
    EXPECT_EQ(form->DocumentsGrid()->model()->headerData(3, Qt::Horizontal).toString(), "Nº Cliente");
    EXPECT_EQ(form->LinesGrid()->model()->headerData(2, Qt::Horizontal).toString(), "Preço Unit. (S/IVA)");
    EXPECT_EQ(form->LinesGrid()->model()->index(0, 5).data().toString(), "23,00 %");
    EXPECT_EQ(WaitForm() ? WaitForm()->PanelCount() : 0, 0);
    // Only the tick can be changed.
    QAbstractItemModel *model = form->DocumentsGrid()->model();
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
    for (int column = 1; column < model->columnCount(); ++column)
        EXPECT_FALSE(model->flags(model->index(0, column)) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) << column;

    form->resize(900, 520);
    // The picture is kept for looking at; nothing is compared with it.
    form->grab().save(ArtifactPath("integform.png"));
}

TEST_F(IntegFormTest, TheFolderIsRememberedPerCompanyWithTheDefaultWhenNone)
{
    Add(1, QDate(2025, 3, 1));
    Shown();
    EXPECT_EQ(form->FolderEdit()->text(), DefaultIntegPdfFolder());
    EXPECT_TRUE(QFileInfo(DefaultIntegPdfFolder()).isDir());
    form.reset();

    TKTConfig store(IntegStoreName(session->Company()));
    // Saved under the name the window uses for this company, so the second opening finds it in
    // place of the default.
    store.WriteString("pdf\\folder", folder + "/");
    store.Save();
    EXPECT_TRUE(store.Name().startsWith("TOLMAR_INTEG_"));
    // A name ending in the underscore would lack its company part, and companies would then share
    // one folder.
    EXPECT_FALSE(store.Name().endsWith("_"));
    Shown();
    EXPECT_EQ(form->FolderEdit()->text(), folder + "/");
}

// --- Ticks and the other buttons --------------------------------------------------------------------

TEST_F(IntegFormTest, TickAllAndUntickAllKeepTheCurrentDocument)
{
    Add(1, QDate(2025, 3, 1), false);
    Add(2, QDate(2025, 3, 2), true);
    Add(3, QDate(2025, 3, 3), false);
    Shown();
    integ->Documents().Locate("ID", 2);
    Click("btnMarcar");
    EXPECT_EQ(Ticks(), QList<bool>({true, true, true}));
    // Ticks has just run the cursor off the end, so the document has to be made current again.
    integ->Documents().Locate("ID", 2);
    Click("btnDesmarcar");
    // Has to come before Ticks, which moves the current record.
    EXPECT_EQ(integ->Documents().FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(Ticks(), QList<bool>({false, false, false}));
    Click("btnValidar");
    EXPECT_EQ(integ->validations, 1);
    Click("btnCancelar");
    EXPECT_FALSE(form->isVisible());
}

// --- The error list ---------------------------------------------------------------------------------------

TEST(IntegErrorsForm, ShowsTheTextOnTopAndTheLinesUnwrapped)
{
    const QString text = "Foram detectados erros em documentos (2). Os documentos com erros foram ignorados. "
                         "Os erros são os seguintes:";
    TintegErrorsForm form(text, {"FT 01-03-2025 (cli#4): não tem linhas de descrição",
                                 "XX 02-03-2025 (cli#4): Tipo de documento desconhecido (XX)"});
    EXPECT_EQ(form.windowTitle(), text);
    EXPECT_EQ(form.TextLabel()->text(), text);
    EXPECT_TRUE(form.TextLabel()->wordWrap());
    EXPECT_TRUE(form.Lines()->isReadOnly());
    EXPECT_EQ(form.Lines()->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Each error keeps to one line of text: two entries, exactly two lines, however long they are.
    EXPECT_EQ(form.Lines()->toPlainText().split('\n').size(), 2);
    form.show();
    form.grab().save(ArtifactPath("integerrors.png"));
}

TEST(IntegErrorsForm, ShowErrorsClosesTheWaitPanelsAndWaitsForOk)
{
    KTWaitStart("A verificar...", 3, false);
    QString seen;
    // Starts at -1 so that a dialog that was never shown cannot pass for one shown with 0 panels.
    int panelsWhileShown = -1;
    // Must be armed before ShowErrors, which does not return until the click made in here.
    WhenModalShows<TintegErrorsForm>([&](TintegErrorsForm *shown) {
        seen = shown->Lines()->toPlainText();
        panelsWhileShown = WaitForm() ? WaitForm()->PanelCount() : 0;
        QTest::mouseClick(shown->findChild<QPushButton *>(), Qt::LeftButton);
    });
    TintegErrorsForm::ShowErrors("Erros", {"um", "dois"});
    EXPECT_EQ(seen, "um\ndois");
    EXPECT_EQ(panelsWhileShown, 0);
}
