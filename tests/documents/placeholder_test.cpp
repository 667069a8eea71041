/*
 * Checks that the documents library links, by calling into it.
 */
#include <gtest/gtest.h>
namespace tolmar { int DocumentsLinked(); }
TEST(DocumentsLibrary, Links) { EXPECT_EQ(tolmar::DocumentsLinked(), 1); }
