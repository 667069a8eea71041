#include "prompter.h"

#include <gtest/gtest.h>

using namespace tolmar;

// A program without a desktop (the engine alone) must never wait for a click: until a program sets
// its own prompter, questions are answered no, inputs are cancelled and messages only logged.
TEST(HeadlessPrompter, AnswersNoCancelsInputsAndShowsNothing)
{
    const Prompter saved = CurrentPrompter();
    SetPrompter(Prompter::Headless());
    EXPECT_FALSE(AskYesNo(QStringLiteral("Deseja lançar o documento?")));
    QString value = QStringLiteral("antes");
    EXPECT_FALSE(InputQuery(QStringLiteral("Motivo"), QStringLiteral("Indique o motivo"), value));
    EXPECT_EQ(value, QStringLiteral("antes"));
    ShowMessage(QStringLiteral("Documento lançado."));
    ShowError(QStringLiteral("Erro"));
    Beep();
    SetPrompter(saved);
}

TEST(MessageBoxText, BreaksTheProgramsLinesForTheBoxes)
{
    EXPECT_EQ(MessageBoxText(QStringLiteral("Linha 1\rLinha 2\r")), QStringLiteral("Linha 1\nLinha 2\n"));
}
