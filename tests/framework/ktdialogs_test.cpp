#include "ktdialogs.h"
#include "ktconfig.h"
#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::SandboxDir;
using tolmar::test::WriteFile;

namespace {

struct ScriptedDialogs
{
    QString chosen;
    bool answer = false;
    QStringList questions;
    QString seenFilter, seenSuffix;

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
    void TearDown() override { SetFileDialogServices(FileDialogServices::Desktop()); }
    ScriptedDialogs script;
};

} // namespace

TEST(FileDialogFilters, FromTheProgramsFormToQts)
{
    EXPECT_EQ(VclFilterToQt(QString::fromUtf8("Folha de cálculo do Excel|*.XLS")),
              QString::fromUtf8("Folha de cálculo do Excel (*.XLS *.xls)"));
    EXPECT_EQ(VclFilterToQt("PDF|*.pdf|Todos|*.*"), "PDF (*.pdf *.PDF);;Todos (*.*)");
    EXPECT_EQ(VclFilterToQt("Imagens|*.bmp;*.PNG"), "Imagens (*.bmp *.BMP *.PNG *.png)");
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
    script.chosen = WriteFile(SandboxDir() + "/antigo.xls", "old");
    SetFileDialogServices(script.services());

    script.answer = false;
    EXPECT_EQ(KTSaveFileDialog("t", "*.XLS", "Excel|*.XLS", true, ""), QString());
    ASSERT_EQ(script.questions.size(), 1);
    EXPECT_EQ(script.questions.first(), QString::fromUtf8("O documento \"") + script.chosen
                                            + QString::fromUtf8("\" já existe. Confirma substituir?"));

    script.answer = true;
    EXPECT_EQ(KTSaveFileDialog("t", "*.XLS", "Excel|*.XLS", true, ""), script.chosen);
    // The existing file stays until the writer replaces it with a complete new one.
    EXPECT_TRUE(QFile::exists(script.chosen));

    script.questions.clear();
    EXPECT_EQ(KTSaveFileDialog("t", "*.XLS", "Excel|*.XLS", false, ""), script.chosen);
    EXPECT_TRUE(script.questions.isEmpty());
}

TEST_F(FileDialogs, OpenNeedsAnExistingFile)
{
    SetFileDialogServices(script.services());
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
    const QString documents = SandboxDir() + "/home/Documents";
    QDir().mkpath(documents);
    qputenv("XDG_DOCUMENTS_DIR", documents.toUtf8());
    const QString start = FileDialogStartPath("pdf", "FT 1.pdf");
    EXPECT_TRUE(start == documents + "/FT 1.pdf" || start == QDir::homePath() + "/FT 1.pdf") << start.toStdString();
    EXPECT_EQ(FileDialogStartPath("pdf", "/srv/outro/FT 2.pdf"), "/srv/outro/FT 2.pdf");

    QDir().mkpath(SandboxDir() + "/faturas");
    script.chosen = SandboxDir() + "/faturas/FT 1.pdf";
    SetFileDialogServices(script.services());
    EXPECT_EQ(KTSaveFileDialog("Imprimir para PDF", "*.pdf", "Adobe PDF|*.pdf", true, "FT 1.pdf"), script.chosen);
    EXPECT_EQ(FileDialogStartPath("PDF", "FT 2.pdf"), SandboxDir() + "/faturas/FT 2.pdf");
    EXPECT_EQ(FileDialogStartPath("pdf", QString()), SandboxDir() + "/faturas");
    EXPECT_NE(FileDialogStartPath("xlsx", "lista.xlsx"), SandboxDir() + "/faturas/lista.xlsx");
    EXPECT_EQ(store.ReadString("dialogs\\pasta\\pdf"), SandboxDir() + "/faturas");

    // The next run of the program reads it from the store.
    SetFileDialogFolderStore(&store);
    EXPECT_EQ(FileDialogStartPath("pdf", "FT 3.pdf"), SandboxDir() + "/faturas/FT 3.pdf");
    SetFileDialogFolderStore(nullptr);
    qunsetenv("XDG_DOCUMENTS_DIR");
}
