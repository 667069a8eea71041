#pragma once

#include <QString>
#include <functional>

namespace tolmar {

// Every message and question the program's logic puts to the user goes through here, so that
// tests answer with scripts and unattended work can answer without asking.
struct Prompter
{
    std::function<void(const QString &text)> message;
    std::function<void(const QString &text)> warning;
    std::function<void(const QString &text)> error;
    std::function<bool(const QString &text)> askYesNo;
    std::function<void()> beep;
    // An input box with its caption and prompt; `value` holds the initial text and receives what
    // was typed. False when the user cancels.
    std::function<bool(const QString &caption, const QString &prompt, QString &value)> input;

    // Message boxes on the desktop (desktopprompter.cpp, with the widgets).
    static Prompter Desktop();
    // Without a desktop: messages go to the log, questions are answered no and inputs cancelled.
    // Until a program sets its own, this is the prompter, so that the engine asks no one.
    static Prompter Headless();
};

// The program's texts break lines with CR; message boxes break them on LF.
QString MessageBoxText(QString text);

Prompter &CurrentPrompter();
void SetPrompter(const Prompter &prompter);

void ShowMessage(const QString &text);
void ShowWarning(const QString &text);
void ShowError(const QString &text);
bool AskYesNo(const QString &text);
void Beep();
// False (value unchanged) when cancelled or when no input service is set.
bool InputQuery(const QString &caption, const QString &prompt, QString &value);

// An error that reached a UI entry point (a posted link, a button, a timer): handed to the
// application's handler, which the main window replaces; by default it is logged and shown.
void SetApplicationErrorHandler(std::function<void(const std::exception &)> handler);
void HandleApplicationError(const std::exception &e);

} // namespace tolmar
