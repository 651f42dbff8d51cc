// The driver's unbounded verdict: which variables count as run off toward an absent bound, when
// a variable far out, pulled further out along a ray where the objective falls without end,
// counts, and which exit codes the verdict may replace.
#include "drivers/dnnlp/unbounded.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "library/dense_sqp/dense_sqp.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kFar = 3e19;  // beyond a tenth of the infinite bound size

// One variable x and the objective slope x + curvature x^2, which cannot be evaluated beyond
// `undefined_beyond` in magnitude.
struct Case {
  const char* name;
  int ifail;
  double x, lower, upper;  // the variable at the end of the solve, and its bounds
  bool unbounded;
  double start = 0.0;
  double slope = 0.0;
  double curvature = 0.0;
  int state = 0;  // in the final working set: 0 free, 4 held
  double undefined_beyond = kInf;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class UnboundedVerdict : public ::testing::TestWithParam<Case> {};

TEST_P(UnboundedVerdict, NeedsAPointRunOffOrARayAlongWhichTheObjectiveFallsWithoutEnd) {
  const Case& c = GetParam();
  dnnlp::DenseArrays d;
  d.n = 1;
  d.x = {c.x};
  d.bl = {c.lower};
  d.bu = {c.upper};
  d.objg = {c.slope + 2.0 * c.curvature * c.x};
  d.istate = {c.state};
  const dnnlp::ProbeFunctions model = [&c](std::vector<double>& x, double& f,
                                           std::vector<double>&) {
    f = c.slope * x[0] + c.curvature * x[0] * x[0];
    return std::fabs(x[0]) <= c.undefined_beyond;
  };
  EXPECT_EQ(dnnlp::seems_unbounded(c.ifail, d, {c.start}, -1.0, model), c.unbounded);
}

namespace code = zun::dense_exit;

INSTANTIATE_TEST_SUITE_P(
    Points,
    UnboundedVerdict,
    ::testing::Values(
        Case{"free_up", code::kOptimal, kFar, -kInf, kInf, true},
        Case{"free_down", code::kCannotImprove, -kFar, -kInf, kInf, true},
        Case{"absent_bound_set_large", code::kOptimal, -kFar, -1e20, 0.0, true},
        Case{"short_of_a_tenth", code::kAccuracyNotAchieved, 9e18, -kInf, kInf, false},
        Case{"finite_upper", code::kOptimal, kFar, -kInf, 4e19, false},
        Case{"finite_lower", code::kOptimal, -kFar, -4e19, kInf, false},
        Case{"fixed", code::kCannotImprove, kFar, kFar, kFar, false},
        Case{"not_a_number", code::kOptimal, std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0,
             true},
        Case{"infinite", code::kAccuracyNotAchieved, kInf, 0.0, 1.0, true},
        Case{"other_exit", code::kMajorLimit, kFar, -kInf, kInf, false},
        // A variable far out whose descent points further out.
        Case{"falls_outward", code::kOptimal, -2e8, -kInf, kInf, true, 5.0, 4e8},
        Case{"falls_outward_stuck", code::kCannotImprove, 3e12, -kInf, kInf, true, 0.0, -1.0},
        Case{"stationary_far_out", code::kOptimal, 3e12, -kInf, kInf, false, 0.0, -1.0, 1.0 / 6e12},
        Case{"descent_back_inward", code::kOptimal, 3e12, -kInf, kInf, false, 0.0, 1.0},
        Case{"short_of_a_millionfold", code::kOptimal, 5.9e6, -kInf, kInf, false, 5.0, -1.0},
        Case{"toward_a_bound", code::kAccuracyNotAchieved, 3e12, 0.0, 1e13, false, 0.0, -1.0},
        Case{"held_in_the_working_set", code::kOptimal, 3e12, -kInf, kInf, false, 0.0, -1.0, 0.0,
             4},
        Case{"rises_further_out", code::kOptimal, 3e12, -kInf, kInf, false, 0.0, -1.0, 1e-13},
        Case{"undefined_further_out", code::kOptimal, 3e12, -kInf, kInf, false, 0.0, -1.0, 0.0, 0,
             1e15},
        Case{"falls_outward_other_exit", code::kMajorLimit, 3e12, -kInf, kInf, false, 0.0, -1.0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
