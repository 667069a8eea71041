// An exception raised while an event is delivered reaches the application's error handler once
// and goes no further.
#include "ktapplication.h"
#include "ktexception.h"
#include "prompter.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace tolmar;

namespace {

// Collects what the error handler receives for as long as the object lives. The handler captures
// this, so the destructor must take it out before the list goes away.
struct HandlerScope
{
    QStringList errors;
    HandlerScope()
    {
        SetApplicationErrorHandler([this](const std::exception &e) { errors << QString::fromUtf8(e.what()); });
    }
    ~HandlerScope() { SetApplicationErrorHandler({}); }
};

TEST(DeliverGuarded, AnErrorGoesToTheHandlerOnceAndTheDeliveryAnswersFalse)
{
    struct Case
    {
        std::function<bool()> deliver;
        bool answer;
        QStringList errors;
    };
    // The answer is the delivery's own result unless something is thrown, which turns it into
    // false. A thrown int carries no message, so the handler gets the fixed text "Erro
    // desconhecido".
    const Case cases[] = {
        {[] { return true; }, true, {}},
        {[]() -> bool { throw Exception("Falhou"); }, false, {"Falhou"}},
        {[]() -> bool { throw std::runtime_error("runtime"); }, false, {"runtime"}},
        {[]() -> bool { throw 42; }, false, {"Erro desconhecido"}},
    };
    for (const Case &c : cases) {
        // A new scope for each case keeps the errors of one row out of the next.
        HandlerScope scope;
        EXPECT_EQ(DeliverGuarded(c.deliver), c.answer);
        EXPECT_EQ(scope.errors, c.errors);
    }
}

TEST(DeliverGuarded, ASilentRefusalIsNotReported)
{
    HandlerScope scope;
    // EAbort stops the delivery like other exceptions, and the false answer is the one sign of it.
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw EAbort("parado"); }));
    EXPECT_TRUE(scope.errors.isEmpty());
}

} // namespace
