/*
 * Checks that the test sandbox hands out a non-empty path.
 */
#include "sandbox.h"
#include <gtest/gtest.h>
TEST(Smoke, SandboxExists) { EXPECT_FALSE(tolmar::test::SandboxDir().isEmpty()); }
