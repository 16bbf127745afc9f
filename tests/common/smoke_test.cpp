/*
 * A single library call that shows the test program links and runs.
 */
#include <gtest/gtest.h>
#include "common/util.hpp"
TEST(Smoke, Upper) { EXPECT_EQ(orvan::util::upper("abc"), "ABC"); }
