/*
 * Checks that the two transport document entries of the main window are enabled with a company
 * open and lead to the right place. One opens its form; the other asks for a file first and stops
 * with an error when the file is neither ZIP nor XML. The file dialog is replaced for that second
 * part and restored afterwards.
 */
#include "mainformfixture.h"
#include "mogmultisaftform.h"
#include "saftwindows.h"

#include "ktdialogs.h"

#include <QAction>

namespace tolmar::test {
namespace {

TEST_F(MainFormTest, TheTransportEntriesOpenTheirFormsOverTheOpenCompany)
{
    TMainForm &f = ShownForm();
    RegisterSaftWindows();
    // Runs after the registration so that the entries' state takes the new windows into account.
    f.RefreshAvailability();
    QAction *multi = f.Action("mnuMultiSaft");
    QAction *result = f.Action("mnuMOGResult");
    ASSERT_NE(multi, nullptr);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(multi->isEnabled());
    ASSERT_TRUE(result->isEnabled());

    EXPECT_EQ(TitleOfWindowOpenedBy<TMOGMultiSaftForm>(multi), "Criar SAF-T com múltiplos documentos de transporte");

    // The result's file is chosen first: a refused one ends with its message, no form shown.
    const QString txt = SandboxDir() + "/resultado.txt";
    // Opening for writing creates the file, and the temporary object closes it at once, leaving it
    // empty.
    QFile(txt).open(QIODevice::WriteOnly);
    QStringList asked;
    FileDialogServices s = FileDialogServices::Desktop();
    s.chooseOpen = [&](const QString &title, const QString &, const QString &, const QString &) {
        asked << title;
        return txt;
    };
    SetFileDialogServices(s);
    TriggerEntry(result);
    // The replacement holds references to locals of this test, so it must be gone before they are.
    SetFileDialogServices(FileDialogServices::Desktop());
    EXPECT_EQ(asked, QStringList{"Abrir resultado de processamento"});
    EXPECT_EQ(errors, QStringList{"O ficheiro \"" + txt + "\" tem de estar no formato ZIP ou XML"});
}

} // namespace
} // namespace tolmar::test
