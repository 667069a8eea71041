/*
 * Checks the file and folder dialogs with scripted answers in place of the desktop's: how filters
 * are converted, when overwriting is asked, and in which folder a dialog starts. A test fills in
 * the script, registers its services and calls the KT functions, which return the chosen path or
 * an empty string. Chosen folders are remembered in a registered store, separately for each suffix
 * or use. Both the services and the store are global, so the fixture puts the desktop services
 * back, and tests that register a local store clear it before they end.
 */
#include "ktdialogs.h"
#include "ktconfig.h"
#include "sandbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::SandboxDir;
using tolmar::test::WriteFile;

namespace {

struct ScriptedDialogs
{
    QString chosen;
    // Refuses by default, so a question nobody expected makes a save return an empty path instead
    // of passing unnoticed.
    bool answer = false;
    QStringList questions;
    QString seenFilter, seenSuffix;

    // The callbacks keep a pointer to this object, so it must stay alive while they are
    // registered. Changes to chosen and answer take effect at the next call, without registering
    // again.
    FileDialogServices services()
    {
        FileDialogServices s;
        auto choose = [this](const QString &, const QString &filter, const QString &suffix, const QString &) {
            seenFilter = filter;
            seenSuffix = suffix;
            return chosen;
        };
        s.chooseOpen = choose;
        s.chooseSave = choose;
        s.askYesNo = [this](const QString &text) {
            questions << text;
            return answer;
        };
        return s;
    }
};

class FileDialogs : public ::testing::Test
{
protected:
    // Runs before script is destroyed, so no callback is left pointing at it.
    void TearDown() override { SetFileDialogServices(FileDialogServices::Desktop()); }
    ScriptedDialogs script;
};

} // namespace

TEST(FileDialogFilters, FromTheProgramsFormToQts)
{
    // Descriptions and patterns alternate between bars. Each pattern is followed by its twin in
    // the other case, for file systems that tell them apart: *.XLS gives *.XLS *.xls, while *.*
    // has no letters and stays single.
    EXPECT_EQ(VclFilterToQt(QString::fromUtf8("Folha de cálculo do Excel|*.XLS")),
              QString::fromUtf8("Folha de cálculo do Excel (*.XLS *.xls)"));
    EXPECT_EQ(VclFilterToQt("PDF|*.pdf|Todos|*.*"), "PDF (*.pdf *.PDF);;Todos (*.*)");
    EXPECT_EQ(VclFilterToQt("Imagens|*.bmp;*.PNG"), "Imagens (*.bmp *.BMP *.PNG *.png)");
    // Star and dot are removed but the case is kept.
    EXPECT_EQ(DefaultSuffixOf("*.XLS"), "XLS");
    EXPECT_EQ(DefaultSuffixOf(".pdf"), "pdf");
    EXPECT_EQ(DefaultSuffixOf("zip"), "zip");
}

TEST_F(FileDialogs, SaveToANewFileDoesNotAsk)
{
    script.chosen = SandboxDir() + "/novo.xls";
    SetFileDialogServices(script.services());
    EXPECT_EQ(KTSaveFileDialog("Exportar para Excel", "*.XLS", "Excel|*.XLS", true, "lista"), script.chosen);
    EXPECT_TRUE(script.questions.isEmpty());
    EXPECT_EQ(script.seenSuffix, "XLS");
    EXPECT_EQ(script.seenFilter, "Excel (*.XLS *.xls)");
}

TEST_F(FileDialogs, OverwriteIsAskedAndTheOldFileKept)
{
    // WriteFile returns the path it wrote, so the chosen file already exists.
    script.chosen = WriteFile(SandboxDir() + "/antigo.xls", "old");
    SetFileDialogServices(script.services());

    script.answer = false;
    // A refusal looks just like a cancelled dialog to the caller: an empty path.
    EXPECT_EQ(KTSaveFileDialog("t", "*.XLS", "Excel|*.XLS", true, ""), QString());
    ASSERT_EQ(script.questions.size(), 1);
    EXPECT_EQ(script.questions.first(), QString::fromUtf8("O documento \"") + script.chosen
                                            + QString::fromUtf8("\" já existe. Confirma substituir?"));

    script.answer = true;
    EXPECT_EQ(KTSaveFileDialog("t", "*.XLS", "Excel|*.XLS", true, ""), script.chosen);
    // The existing file stays until the writer replaces it with a complete new one.
    EXPECT_TRUE(QFile::exists(script.chosen));

    // Two questions have been recorded by now; clearing them shows that a call with false as its
    // fourth argument asks none.
    script.questions.clear();
    EXPECT_EQ(KTSaveFileDialog("t", "*.XLS", "Excel|*.XLS", false, ""), script.chosen);
    EXPECT_TRUE(script.questions.isEmpty());
}

TEST_F(FileDialogs, OpenNeedsAnExistingFile)
{
    SetFileDialogServices(script.services());
    // The scripted dialog may return any path, so the check that the file exists has to be made by
    // KTOpenFileDialog itself.
    script.chosen = SandboxDir() + "/nao-existe.pdf";
    EXPECT_EQ(KTOpenFileDialog("Abrir", "*.pdf", "PDF|*.pdf", ""), QString());
    script.chosen = WriteFile(SandboxDir() + "/existe.pdf", "%PDF");
    EXPECT_EQ(KTOpenFileDialog("Abrir", "*.pdf", "PDF|*.pdf", ""), script.chosen);
    script.chosen.clear();
    EXPECT_EQ(KTOpenFileDialog("Abrir", "*.pdf", "PDF|*.pdf", ""), QString()); // cancelled
}

// The desktop's dialog starts in the folder last used for that kind of file, else in the user's
// documents (never the program's working folder); the folders are kept in the program's store.
TEST_F(FileDialogs, DialogsStartWhereThatKindOfFileWasLastChosen)
{
    TKTConfig store(QStringLiteral("TOLMAR"));
    SetFileDialogFolderStore(&store);
    const QString documents = QDir::homePath() + "/Documents";
    QDir().mkpath(documents);
    EXPECT_EQ(FileDialogStartPath("pdf", "FT 1.pdf"), documents + "/FT 1.pdf");
    QDir().mkpath(SandboxDir() + "/outro");
    // An initial name that carries an existing folder is used as it stands, ahead of the usual
    // folder.
    EXPECT_EQ(FileDialogStartPath("pdf", SandboxDir() + "/outro/FT 2.pdf"), SandboxDir() + "/outro/FT 2.pdf");

    QDir().mkpath(SandboxDir() + "/faturas");
    script.chosen = SandboxDir() + "/faturas/FT 1.pdf";
    SetFileDialogServices(script.services());
    EXPECT_EQ(KTSaveFileDialog("Imprimir para PDF", "*.pdf", "Adobe PDF|*.pdf", true, "FT 1.pdf"), script.chosen);
    // The save above stored its folder under "pdf", and the suffix is matched without regard to
    // case. Only the folder is remembered, so the new name is joined to it.
    EXPECT_EQ(FileDialogStartPath("PDF", "FT 2.pdf"), SandboxDir() + "/faturas/FT 2.pdf");
    EXPECT_EQ(FileDialogStartPath("pdf", QString()), SandboxDir() + "/faturas");
    // Saving a pdf leaves other suffixes alone: xlsx still starts in the documents folder.
    EXPECT_EQ(FileDialogStartPath("xlsx", "lista.xlsx"), documents + "/lista.xlsx");
    EXPECT_EQ(store.ReadString("dialogs\\pasta\\pdf"), SandboxDir() + "/faturas");

    // The next run of the program reads it from the store.
    SetFileDialogFolderStore(&store);
    EXPECT_EQ(FileDialogStartPath("pdf", "FT 3.pdf"), SandboxDir() + "/faturas/FT 3.pdf");
    // The store is a local of this test, so it must be unregistered before it goes out of scope.
    SetFileDialogFolderStore(nullptr);
}

// Where the dialog opens when the documents folder or a proposed folder is missing: the home
// folder or the usual folder, never the working folder nor its parent.
TEST_F(FileDialogs, WithoutADocumentsFolderTheDialogsStartAtHome)
{
    SetFileDialogFolderStore(nullptr);
    const QString work = SandboxDir() + "/programa";
    QDir().mkpath(work);
    const QString before = QDir::currentPath();
    // The working folder belongs to the whole process. It is moved somewhere recognisable so that
    // a path falling back to it would fail the comparisons, and it is set back at the end.
    QDir::setCurrent(work);
    // The cases rest on this: with a Documents folder present, the dialogs would start there and
    // not at home.
    ASSERT_FALSE(QFileInfo::exists(QDir::homePath() + "/Documents"));
    struct Case
    {
        // The last case loses its missing folder but keeps its file name, so nao-existe/FT 1.pdf
        // becomes FT 1.pdf in the home folder. With an empty name, path and folder are the same.
        QString initialName, folder, path;
    } cases[] = {
        {"", QDir::homePath(), QDir::homePath()},
        {"lista.xlsx", QDir::homePath(), QDir::homePath() + "/lista.xlsx"},
        {SandboxDir() + "/nao-existe/FT 1.pdf", QDir::homePath(), QDir::homePath() + "/FT 1.pdf"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FileDialogStartFolder("xlsx", c.initialName), c.folder) << c.initialName.toStdString();
        EXPECT_EQ(FileDialogStartPath("xlsx", c.initialName), c.path) << c.initialName.toStdString();
    }
    QDir::setCurrent(before);
}

// The desktop's own dialog, opened for real: it shows the folder itself, not its parent.
TEST_F(FileDialogs, TheDesktopDialogOpensOnTheStartFolder)
{
    SetFileDialogFolderStore(nullptr);
    const QString documents = QDir::homePath() + "/Documents";
    QDir().mkpath(documents);
    const auto shownFolder = [](const std::function<QString()> &open) {
        QString folder = "(no dialog)";
        // The call to open() blocks until the dialog closes, so the timer is set beforehand and
        // fires inside the dialog's own event loop. There it notes the folder and rejects the
        // dialog, which lets open() return. If the active modal widget is no file dialog, the text
        // "(no dialog)" stays and the comparison fails.
        QTimer::singleShot(0, [&folder] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                folder = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        EXPECT_EQ(open(), QString());
        return folder;
    };
    const FileDialogServices desktop = FileDialogServices::Desktop();
    EXPECT_EQ(shownFolder([&] { return desktop.chooseSave("Exportar", "Excel (*.xlsx)", "xlsx", QString()); }), documents);
    // A proposed file name must not alter the folder shown.
    EXPECT_EQ(shownFolder([&] { return desktop.chooseOpen("Abrir", "PDF (*.pdf)", "pdf", "FT 1.pdf"); }), documents);
}

TEST_F(FileDialogs, AChosenFolderIsRememberedForItsUse)
{
    TKTConfig store(QStringLiteral("TOLMAR"));
    SetFileDialogFolderStore(&store);
    QStringList starts;
    QString answer;
    FileDialogServices s = script.services();
    // Notes where each dialog would start, then gives whatever answer holds at that moment.
    s.chooseFolder = [&](const QString &, const QString &start) {
        starts << start;
        return answer;
    };
    SetFileDialogServices(s);
    EXPECT_EQ(LastChosenFolder("backup"), QString());

    answer.clear(); // cancelled
    EXPECT_EQ(KTChooseFolderDialog("Destino", "backup"), QString());
    const QString copies = SandboxDir() + "/copias";
    QDir().mkpath(copies);
    // The trailing slash is removed from the result, so the same folder is always remembered in
    // one form.
    answer = copies + "/";
    EXPECT_EQ(KTChooseFolderDialog("Destino", "backup"), copies);
    EXPECT_EQ(KTChooseFolderDialog("Destino", "backup"), copies);
    // The first dialog starts at home and is cancelled, which stores nothing, so the second starts
    // at home too. That one chooses copies, where the third begins.
    EXPECT_EQ(starts, QStringList({QDir::homePath(), QDir::homePath(), copies}));
    // A folder the field already names is where the dialog starts; a missing one is not.
    const QString other = SandboxDir() + "/outra";
    QDir().mkpath(other);
    KTChooseFolderDialog("Destino", "backup", other);
    KTChooseFolderDialog("Destino", "backup", SandboxDir() + "/nao-existe");
    // The fourth start is the existing folder passed in. The fifth falls back to the remembered
    // one because the folder proposed is missing.
    EXPECT_EQ(starts.mid(3), QStringList({other, copies}));
    EXPECT_EQ(LastChosenFolder("backup"), copies);
    // Kept apart from the folder of a kind of file with the same name.
    EXPECT_EQ(FileDialogStartFolder("backup", QString()), QDir::homePath());

    SetFileDialogFolderStore(&store);
    EXPECT_EQ(LastChosenFolder("backup"), copies);
    // The entry is still in the store, but a remembered folder counts only while it exists on
    // disk.
    QDir(copies).removeRecursively();
    EXPECT_EQ(LastChosenFolder("backup"), QString());
    SetFileDialogFolderStore(nullptr);
}
