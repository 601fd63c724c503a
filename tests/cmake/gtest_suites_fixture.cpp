// A GoogleTest program whose suites pass, skip, fail and are disabled, for
// tests/cmake/gtest_suites_test.py (one ctest entry per suite). It is built
// as a tool: it is never a test program of its own, since some of its tests
// fail on purpose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Passes, One) { EXPECT_EQ(1 + 1, 2); }
TEST(Passes, SeesTheEntryProperties) {
  const char* v = std::getenv("VXM_SUITES_FIXTURE");
  EXPECT_EQ(std::string(v ? v : ""), "set");
}
TEST(Mixed, Runs) { EXPECT_TRUE(true); }
TEST(Mixed, Skips) { GTEST_SKIP() << "no server here"; }
TEST(Mixed, DISABLED_Later) {}
TEST(AllSkip, One) { GTEST_SKIP() << "no server here"; }
TEST(AllSkip, Two) { GTEST_SKIP(); }
TEST(AllSkip, DISABLED_Off) {}
TEST(SkipThenFail, Skips) { GTEST_SKIP(); }
TEST(SkipThenFail, FailsAfterASkip) { EXPECT_EQ(1, 2) << "the second test of the suite"; }
TEST(Fails, Passes) {}
TEST(Fails, ThisOneFails) { EXPECT_EQ(std::string("drawn"), "lost"); }
TEST(DISABLED_Parked, Any) {}

class SuitesFixtureShard : public ::testing::TestWithParam<int> {};
TEST_P(SuitesFixtureShard, Each) { EXPECT_GE(GetParam(), 0); }
INSTANTIATE_TEST_SUITE_P(Shards, SuitesFixtureShard, ::testing::Values(0, 1, 2));

template <typename T> class SuitesFixtureTyped : public ::testing::Test {};
using SuitesFixtureTypes = ::testing::Types<int, char>;
TYPED_TEST_SUITE(SuitesFixtureTyped, SuitesFixtureTypes);
TYPED_TEST(SuitesFixtureTyped, Works) { EXPECT_EQ(TypeParam(), TypeParam()); }
