#pragma once

#include <functional>

namespace tolmar::test {

// Runs the event loop until the condition holds or the patience runs out; answers the condition.
// Tests wait on what they expect this way, never for a fixed time.
bool WaitFor(const std::function<bool()> &condition, int patienceMs = 10000);

} // namespace tolmar::test
