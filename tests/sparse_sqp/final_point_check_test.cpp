// The check of a final point against the user's bounds: each bound of a variable and of a
// linear row counts as missed only beyond its tolerance, both sides of that tolerance; absent
// bounds and nonlinear rows are never looked at.
#include "library/sparse_sqp/final_point_check.h"

#include <gtest/gtest.h>

#include <vector>

namespace zun {
namespace {

constexpr double kInf = 1e20;
constexpr double kTol = 1e-6;

// Row 1 nonlinear (placeholder coefficients), row 2 linear: 1e-12 x1 + x2 in [-inf, 1.5];
// x1 in [0, 1e13], x2 in [-1e3, inf].
struct Case {
  const char* name;
  std::vector<double> x;
  int count;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BoundViolationsTest : public ::testing::TestWithParam<Case> {};

TEST_P(BoundViolationsTest, CountsBoundsMissedBeyondTheirTolerance) {
  const std::vector<double> aval = {7.0, 1e-12, 7.0, 1.0};
  const std::vector<int> ha = {1, 2, 1, 2};
  const std::vector<int> ka = {1, 3, 5};
  const std::vector<double> bl = {0.0, -1e3, -5.0, -kInf};
  const std::vector<double> bu = {1e13, kInf, 5.0, 1.5};
  UserBounds u{2, 2, 2, aval.data(), ha.data(), ka.data(), bl.data(), bu.data(), kInf, kTol};
  const BoundViolations v = bound_violations(u, GetParam().x.data());
  EXPECT_EQ(v.count, GetParam().count);
  EXPECT_EQ(v.sum > 0.0, GetParam().count > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Points,
    BoundViolationsTest,
    ::testing::Values(Case{"Inside", {1e12, 0.5}, 0},
                      Case{"NonlinearRowNotLooked", {0.0, -999.0}, 0},
                      Case{"LowerWithinTolerance", {-0.9e-6, 0.5}, 0},
                      Case{"LowerBeyondTolerance", {-1.1e-6, 0.5}, 1},
                      Case{"LargeBoundScalesItsTolerance", {1e13 + 9e6, -1e3 - 9e-4}, 0},
                      Case{"BothBeyond", {1e13 + 2e7, -1e3 - 2e-3}, 2},
                      Case{"RowWithinTolerance", {1e12, 0.5 + 2e-6}, 0},
                      Case{"RowBeyondTolerance", {1e12, 0.5 + 3e-6}, 1},
                      Case{"RowFarBelowItsAbsentLowerBound", {5e11, -900.0}, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun
