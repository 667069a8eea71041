/*
 * Checks nothing beyond the shell test program building and running.
 */
#include <gtest/gtest.h>
TEST(ShellSmoke, Runs) { SUCCEED(); }
