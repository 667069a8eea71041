// The letter windows over a real company: the new-letter dialog, the documents-folder scan and
// the entity editor's letters page, driven offscreen.
#include "enteditform.h"
#include "letterforms.h"
#include "letters.h"

#include "ktfiles.h"
#include "sandbox.h"
#include "tdfixture.h"

#include "../framework/artifacts.h"

#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Runs the windows over a company with one entity made current, and records the files they ask to
// open instead of starting a word processor.
class LetterFormsTest : public TDTest
{
protected:
    void SetUp() override
    {
        TDTest::SetUp();
        RecordApplicationErrors();
        // The recorder answers true, as if the file had opened. It captures this fixture, so
        // TearDown must put the previous service back before the fixture goes away.
        m_previousOpen = SetOpenUrlService([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        folder = company->Folder();
        entity = AddEntity("Papelaria Central");
        // The windows take their entity from the table's current record, so the new one has to be
        // located first.
        ASSERT_TRUE(td->EntTable().Locate("Serie", entity));
    }
    void TearDown() override
    {
        SetOpenUrlService(m_previousOpen);
        TDTest::TearDown();
    }

    QString DocsPath(const QString &name) const { return QDir(folder).filePath("docs/" + name); }

    // A template with one field, made by python3-docx.
    void MakeTemplate(const QString &name)
    {
        QProcess python;
        python.start("/usr/bin/python3", {"-c",
                                          "import sys, docx\n"
                                          "d = docx.Document(); d.add_paragraph('Assunto: **subject')\n"
                                          "d.save(sys.argv[1])\n",
                                          QDir(folder).filePath("templates/" + name)});
        ASSERT_TRUE(python.waitForFinished(60000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }

    QString folder;
    int entity = 0;
    QStringList opened;

private:
    OpenUrlService m_previousOpen;
};

} // namespace

TEST_F(LetterFormsTest, TheDialogMakesTheLetterOfTheCurrentEntity)
{
    MakeTemplate("Carta.docx");
    MakeTemplate("Aviso.docx");
    TNewWordDoc dialog(*td);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.EntityEdit()->text(), "Papelaria Central");
    EXPECT_EQ(dialog.RefEdit()->text(), "1");
    ASSERT_EQ(dialog.Templates()->topLevelItemCount(), 2);
    // The list is sorted by name, not by creation: Aviso.docx was made second and comes first,
    // which makes item 1 Carta.docx.
    EXPECT_EQ(dialog.Templates()->topLevelItem(0)->text(0), "Aviso.docx");

    // Without a chosen template the click only shows a message and leaves the dialog usable, so
    // the same dialog can go on to succeed below.
    dialog.CreateButton()->click();
    EXPECT_EQ(messages, QStringList{"Seleccione um modelo antes."});
    dialog.Templates()->setCurrentItem(dialog.Templates()->topLevelItem(1));
    dialog.SubjectEdit()->setText("Tabela de preços");
    dialog.grab().save(ArtifactPath("newworddoc.png"));
    dialog.CreateButton()->click();

    const QString path = DocsPath(LetterFileName(entity, 1));
    EXPECT_EQ(messages.last(), "Foi criado o documento \"" + path + "\".");
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.StatusLabel()->text(), "Documento criado: " + LetterFileName(entity, 1));
    // The row appears without a refresh by the test, so creating the letter must also update the
    // open table.
    EXPECT_EQ(td->DocsTable().RecordCount(), 1);
    EXPECT_TRUE(handled.isEmpty()) << handled.join("\n");
}

TEST_F(LetterFormsTest, TheScanWindowRegistersTheFolderAndReportsAFailure)
{
    // gsf packs this file as the WordDocument stream of a real compound file, which the scan
    // accepts as a .doc.
    const QString in = WriteFile(SandboxDir() + "/in/WordDocument", "texto");
    QProcess gsf;
    gsf.start("gsf", {"createole", DocsPath(LetterFileName(entity, 3, ".doc")), in});
    ASSERT_TRUE(gsf.waitForFinished(30000));
    // Plain text under a .doc name makes the scan fail. The number 99999 sorts it after the
    // entity's letter, which is therefore registered before the failure.
    WriteFile(DocsPath("99999_0001.doc"), "texto simples");

    TFindDocs window(*td);
    window.show();
    // The scan runs while events are processed and the window closes by itself even after the
    // error, so the test polls instead of calling anything.
    QTRY_VERIFY(!window.isVisible());
    EXPECT_EQ(window.Label()->text(), "(2 ficheiros encontrados) A introduzir na base de dados...");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("Ocorreu um erro ao procurar documentos do Word.\rSTG: ")) << messages.first();
    // The current entity's letters show the registered one.
    EXPECT_EQ(td->DocsTable().RecordCount(), 1);
    EXPECT_EQ(td->DocsTable().FieldByName("Referencia")->AsString(), QString::number(entity) + "/3");
}

TEST_F(LetterFormsTest, TheEditorsLettersPageIsHiddenAndOpensTheCurrentLetter)
{
    TENTEditForm editor(*td);
    const int tab = editor.Pages()->indexOf(editor.Letters());
    ASSERT_GE(tab, 0);
    // The page exists but its tab is hidden, so the rest of the test calls the page's methods
    // directly.
    EXPECT_FALSE(editor.Pages()->isTabVisible(tab));

    Db().Run("INSERT INTO docs (Parent, Ref, Data, Assunto) VALUES (?, 2, '2024-01-05', 'Carta')", {entity});
    // The row was inserted by SQL behind the table's back, and the page sees it only after a
    // refresh.
    td->DocsTable().Refresh();
    TLettersPage &page = *editor.Letters();
    // Letter 2 has a row but no file yet, so this first call must report the missing .docx. Once a
    // .doc of that number exists, the second call opens it.
    page.OpenClick();
    const QString missing = DocsPath(LetterFileName(entity, 2));
    WriteFile(DocsPath(LetterFileName(entity, 2, ".doc")), "old");
    page.OpenClick();
    const QString doc = DocsPath(LetterFileName(entity, 2, ".doc"));
    EXPECT_EQ(messages, (QStringList{"ERRO: O ficheiro \"" + missing + "\" não foi encontrado.",
                                     "O ficheiro \"" + doc + "\" foi aberto no Word."}));
    EXPECT_EQ(opened, QStringList{doc});

    // The subject is typed in the grid and kept with "Gravar".
    QAbstractItemModel *model = page.Grid()->model();
    // Column 2 is the subject. The edit stays in the table until "Gravar", which is why the
    // database still holds the old text on the next line.
    ASSERT_TRUE(model->setData(model->index(0, 2), "Carta revista"));
    EXPECT_EQ(Db().SelectValue("SELECT Assunto FROM docs WHERE Parent = ?", {entity}), "Carta");
    for (QPushButton *button : page.findChildren<QPushButton *>())
        if (button->text() == "Gravar")
            button->click();
    EXPECT_EQ(Db().SelectValue("SELECT Assunto FROM docs WHERE Parent = ?", {entity}), "Carta revista");

    // A new letter from the page: the dialog runs and the new row becomes the current one.
    MakeTemplate("Carta.docx");
    // Stands in for the modal loop, which would block the test: it fills in the dialog, creates
    // the letter and hands back the dialog's result.
    page.runDialog = [](TNewWordDoc &dialog) {
        dialog.Templates()->setCurrentItem(dialog.Templates()->topLevelItem(0));
        dialog.SubjectEdit()->setText("Segunda carta");
        dialog.CreateClick();
        return dialog.result();
    };
    page.NewClick();
    EXPECT_EQ(td->DocsTable().RecordCount(), 2);
    // Number 2 is taken by the row and the .doc above, so the new letter gets 3.
    EXPECT_EQ(td->DocsTable().FieldByName("Ref")->AsInteger(), 3);
    EXPECT_EQ(td->DocsTable().FieldByName("Assunto")->AsString(), "Segunda carta");
    EXPECT_TRUE(handled.isEmpty()) << handled.join("\n");
}
