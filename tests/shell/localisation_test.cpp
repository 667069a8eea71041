// The localisation table compiled into the program.
#include "formtools.h"
#include "ktlang.h"
#include "sandbox.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::ReadFile;
using tolmar::test::SandboxProgramDir;

TEST(Localisation, TheProgramsTableAnswers)
{
    InitLocalisation("TOLMAR", "PO");
    ASSERT_NE(Localisation(), nullptr);
    EXPECT_EQ(Localisation()->LibId, "TOLMAR");
    EXPECT_EQ(Localisation()->Langs, QStringList{"PO"});
    // A caption ":KTSKEL:save" names its library; ":insert" has none and is looked up under
    // TOLMAR, the one given to InitLocalisation. A key that is not found comes back between
    // question marks with its library, as in "?TOLMAR:no_such_key?".
    EXPECT_EQ(TranslateCaption(":KTSKEL:save"), "Gravar");
    EXPECT_EQ(TranslateCaption(":KTSKEL:cancel_record_confirm"), QString::fromUtf8("Deseja cancelar as alterações efectuadas?"));
    EXPECT_EQ(TranslateCaption(":insert"), "Novo");
    EXPECT_EQ(TranslateCaption(":xls_export"), "Exportar para Excel");
    EXPECT_EQ(TranslateCaption(":no_such_key"), "?TOLMAR:no_such_key?");
    EXPECT_EQ(TranslateCaption(":KTSKEL:nothing"), "?KTSKEL:nothing?");

    QWidget form;
    form.setWindowTitle(":KTSKEL:options");
    TranslateForm(&form);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Opções"));

    DoneLocalisation();
    EXPECT_EQ(Localisation(), nullptr);
    // Both failed lookups are listed, KTSKEL first although it was asked for last. The file is
    // read after DoneLocalisation().
    EXPECT_EQ(ReadFile(SandboxProgramDir() + "/tolmar.terms"), "KTSKEL:nothing\r\nTOLMAR:no_such_key\r\n");
}

TEST(Localisation, RegisteredTranslatorsAreOfferedEveryComponent)
{
    InitLocalisation("TOLMAR", "PO");
    QWidget form;
    auto *child = new QWidget(&form);
    child->setObjectName("edit");
    child->setToolTip(":edit");
    // False means the translator did not handle the object, as with the form itself, which has no
    // tooltip; true means that it did. The child is reached through its parent, since
    // TranslateForm is given the form alone.
    RegisterComponentTranslator([](QObject *object) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget || widget->toolTip().isEmpty())
            return false;
        widget->setToolTip(TranslateCaption(widget->toolTip()));
        return true;
    });
    TranslateForm(&form);
    EXPECT_EQ(child->toolTip(), "Editar");
    DoneLocalisation();
}
