// A probe for the test main's report of skipped cases (see
// check-skip-report.sh): one case passes, one skips, one fails when asked.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(SkipProbe, Passes) { SUCCEED(); }

TEST(SkipProbe, Skips) { GTEST_SKIP() << "the probe's skip"; }

TEST(SkipProbe, FailsWhenAsked) {
    if (std::getenv("VQ_PROBE_FAIL")) FAIL() << "the probe's failure";
}
