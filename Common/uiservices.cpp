#include "uiservices.h"

namespace tolmar {

namespace {
UiServices &Registered()
{
    static UiServices services;
    return services;
}
} // namespace

void UiServices::Message(const QString &text) const
{
    if (message)
        message(text);
}

void UiServices::Error(const QString &text) const
{
    if (error)
        error(text);
}

bool UiServices::Question(const QString &text) const
{
    return question && question(text);
}

void UiServices::Beep() const
{
    if (beep)
        beep();
}

void SetUiServices(UiServices services)
{
    Registered() = std::move(services);
}

const UiServices &Ui()
{
    return Registered();
}

} // namespace tolmar
