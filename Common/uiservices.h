#pragma once

#include <QString>
#include <functional>

namespace tolmar {

// What the company logic asks of the user. The shell registers boxes at start-up; tests register
// scripted answers. Without a registration messages are dropped and questions answer No.
struct UiServices
{
    std::function<void(const QString &)> message;   // an information box
    std::function<void(const QString &)> error;     // an error box
    std::function<bool(const QString &)> question;  // Yes/No; true for Yes
    std::function<void()> beep;

    void Message(const QString &text) const;
    void Error(const QString &text) const;
    bool Question(const QString &text) const;
    void Beep() const;
};

void SetUiServices(UiServices services);
const UiServices &Ui();

} // namespace tolmar
