// The unit tests' main: gtest's own, but the tests of a suite whose set-up failed fail.
// gtest marks them skipped, and ctest reads gtest's "[  SKIPPED ]" as a skipped test and
// passes the run; a set-up that fails is a fault like any other.
#include <gtest/gtest.h>

namespace {

class FailedSetUpFailsTheTests : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
    if (suite && suite->ad_hoc_test_result().Failed()) ADD_FAILURE() << "the test suite's set-up failed";
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FailedSetUpFailsTheTests);
  return RUN_ALL_TESTS();
}
