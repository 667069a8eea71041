/*
 * Passes messages and questions to one Prompter shared by the whole program, which starts as the
 * headless one. Each call looks up the current service: an unset message service drops the text,
 * and an unset question or input counts as refused. HandleApplicationError sorts an exception by
 * its type and decides whether it is swallowed, shown, handed on or logged.
 */
#include "prompter.h"

#include "ktexception.h"
#include "ktlog2.h"


namespace tolmar {

namespace {

std::function<void(const std::exception &)> &ErrorHandler()
{
    // Created empty on first use, so it can be set from any start-up code.
    static std::function<void(const std::exception &)> handler;
    return handler;
}

} // namespace

QString MessageBoxText(QString text)
{
    // Each CR becomes one LF, so a CR LF pair would give two breaks.
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

Prompter Prompter::Headless()
{
    Prompter p;
    p.message = [](const QString &text) { LogMain(text); };
    p.warning = [](const QString &text) { LogMain(text); };
    p.error = [](const QString &text) { LogMain(text); };
    p.askYesNo = [](const QString &text) {
        LogMain(text + QStringLiteral(" -> Não"));
        return false;
    };
    p.beep = [] {};
    p.input = [](const QString &, const QString &, QString &) { return false; };
    return p;
}

Prompter &CurrentPrompter()
{
    static Prompter prompter = Prompter::Headless();
    return prompter;
}

void SetPrompter(const Prompter &prompter)
{
    // Replaces all services together; those left empty in the new prompter are not filled from the
    // old one.
    CurrentPrompter() = prompter;
}

void ShowMessage(const QString &text)
{
    if (CurrentPrompter().message)
        CurrentPrompter().message(text);
}

void ShowWarning(const QString &text)
{
    if (CurrentPrompter().warning)
        CurrentPrompter().warning(text);
}

void ShowError(const QString &text)
{
    if (CurrentPrompter().error)
        CurrentPrompter().error(text);
}

bool AskYesNo(const QString &text)
{
    return CurrentPrompter().askYesNo && CurrentPrompter().askYesNo(text);
}

void Beep()
{
    if (CurrentPrompter().beep)
        CurrentPrompter().beep();
}

bool InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    return CurrentPrompter().input && CurrentPrompter().input(caption, prompt, value);
}

void SetApplicationErrorHandler(std::function<void(const std::exception &)> handler)
{
    ErrorHandler() = std::move(handler);
}

void HandleApplicationError(const std::exception &e)
{
    // Aborts and refusals are sorted out before the handler is asked, so a replaced handler does
    // not receive them.
    if (dynamic_cast<const EAbort *>(&e))
        return; // a refusal that was meant to be silent
    if (const auto *refusal = dynamic_cast<const EKTRefusal *>(&e)) {
        // The user is told why; a refusal is no fault, so nothing goes to the maker.
        LogMain(QStringLiteral("Recusado: ") + refusal->message());
        ShowMessage(refusal->message());
        return;
    }
    if (ErrorHandler()) {
        ErrorHandler()(e);
        return;
    }
    LogException(e, QStringLiteral("Erro não controlado durante a execução do programa"));
    // The program's own exceptions carry a QString; for others what() is read as UTF-8.
    const auto *own = dynamic_cast<const Exception *>(&e);
    ShowError(own ? own->message() : QString::fromUtf8(e.what()));
}

} // namespace tolmar
