// The driver's unbounded verdict: which variables count as run far out toward an absent bound,
// when a descent that carries them further out, a final point that meets its rows and a ray
// along which the objective falls without end make the verdict, and which exit codes it may
// replace.
#include "drivers/dnnlp/unbounded.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "library/dense_sqp/dense_sqp.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kFar = 3e19;  // beyond a tenth of the infinite bound size

// Up to two variables x (and w) with the objective sum of slope x + curvature x^2, plus
// valley (x - w)^2, which cannot be evaluated beyond `undefined_beyond` in magnitude, and at
// most one linear row.
struct Variable {
  double x, lower = -kInf, upper = kInf;  // at the end of the solve, and its bounds
  double start = 0.0;
  double slope = 0.0;
  double curvature = 0.0;
  int state = 0;  // in the final working set: 0 free, 3 fixed, 4 held
};

struct Row {
  double a[2] = {0.0, 0.0};
  double lower = -kInf, upper = kInf;
  int state = 0;  // 0 off the working set, 3 an equality in it
};

struct Case {
  const char* name;
  int ifail;
  std::vector<Variable> v;
  bool unbounded;
  std::vector<Row> rows = {};
  double undefined_beyond = kInf;
  double valley = 0.0;
};

// The objective's gradient at x.
std::vector<double> gradient(const Case& c, const std::vector<double>& x) {
  std::vector<double> g;
  for (std::size_t j = 0; j < x.size(); ++j) {
    g.push_back(c.v[j].slope + 2.0 * c.v[j].curvature * x[j]);
  }
  if (x.size() == 2) {
    g[0] += 2.0 * c.valley * (x[0] - x[1]);
    g[1] -= 2.0 * c.valley * (x[0] - x[1]);
  }
  return g;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class UnboundedVerdict : public ::testing::TestWithParam<Case> {};

TEST_P(UnboundedVerdict, NeedsAFeasibleRayAlongWhichTheObjectiveFallsWithoutEnd) {
  const Case& c = GetParam();
  dnnlp::DenseArrays d;
  d.n = static_cast<int>(c.v.size());
  d.nclin = static_cast<int>(c.rows.size());
  d.lda = 1;
  d.a.assign(c.v.size() + 1, 0.0);
  std::vector<double> start;
  for (std::size_t j = 0; j < c.v.size(); ++j) {
    const Variable& v = c.v[j];
    d.x.push_back(v.x);
    d.bl.push_back(v.lower);
    d.bu.push_back(v.upper);
    d.istate.push_back(v.state);
    start.push_back(v.start);
    if (!c.rows.empty()) d.a[j] = c.rows[0].a[j];
  }
  d.objg = gradient(c, d.x);
  for (const Row& r : c.rows) {
    d.bl.push_back(r.lower);
    d.bu.push_back(r.upper);
    d.istate.push_back(r.state);
  }
  const dnnlp::ProbeFunctions model = [&c](std::vector<double>& x, double& f, std::vector<double>&,
                                           std::vector<double>* g) {
    f = x.size() == 2 ? c.valley * (x[0] - x[1]) * (x[0] - x[1]) : 0.0;
    bool defined = true;
    for (std::size_t j = 0; j < x.size(); ++j) {
      f += c.v[j].slope * x[j] + c.v[j].curvature * x[j] * x[j];
      defined = defined && std::fabs(x[j]) <= c.undefined_beyond;
    }
    if (g != nullptr) *g = gradient(c, x);
    return defined;
  };
  EXPECT_EQ(dnnlp::seems_unbounded(c.ifail, d, start, -1.0, model), c.unbounded);
}

namespace code = zun::dense_exit;

// A variable far out whose descent points further out.
constexpr Variable kOut{3e12, -kInf, kInf, 0.0, -1.0};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Points,
    UnboundedVerdict,
    ::testing::Values(
        Case{"free_up", code::kOptimal, {{kFar, -kInf, kInf, 0.0, -1.0}}, true},
        Case{"free_down", code::kCannotImprove, {{-kFar, -kInf, kInf, 0.0, 1.0}}, true},
        Case{"absent_bound_set_large", code::kOptimal, {{-kFar, -1e20, 0.0, 0.0, 1.0}}, true},
        // Far out at its minimum: a run-off variable needs the descent and the ray too.
        Case{"run_off_at_its_minimum",
             code::kAccuracyNotAchieved,
             {{5e19, -kInf, kInf, 0.0, -1.0, 1e-20}},
             false},
        Case{"run_off_without_descent", code::kOptimal, {{kFar}}, false},
        Case{"finite_upper", code::kOptimal, {{kFar, -kInf, 4e19, 0.0, -1.0}}, false},
        Case{"finite_lower", code::kOptimal, {{-kFar, -4e19, kInf, 0.0, 1.0}}, false},
        Case{"fixed", code::kCannotImprove, {{kFar, kFar, kFar, 0.0, -1.0}}, false},
        Case{"not_a_number", code::kOptimal, {{kNaN, 0.0, 1.0}}, false},
        Case{"infinite", code::kAccuracyNotAchieved, {{kInf, 0.0, 1.0}}, false},
        Case{"other_exit", code::kMajorLimit, {{kFar, -kInf, kInf, 0.0, -1.0}}, false},
        Case{"falls_outward", code::kOptimal, {{-2e8, -kInf, kInf, 5.0, 4e8}}, true},
        Case{"falls_outward_stuck", code::kCannotImprove, {kOut}, true},
        Case{"stationary_far_out",
             code::kOptimal,
             {{3e12, -kInf, kInf, 0.0, -1.0, 1.0 / 6e12}},
             false},
        Case{"descent_back_inward", code::kOptimal, {{3e12, -kInf, kInf, 0.0, 1.0}}, false},
        // Moved by just over, and just short of, a millionfold the scale of the start.
        Case{"past_a_millionfold", code::kOptimal, {{3e6, -kInf, kInf, 1.0, -1.0}}, true},
        Case{"short_of_a_millionfold", code::kOptimal, {{5.9e6, -kInf, kInf, 5.0, -1.0}}, false},
        // An outward descent just above, and just below, sqrt(eps^0.8) = 4.2e-7.
        Case{"faint_descent", code::kOptimal, {{3e12, -kInf, kInf, 0.0, -1e-6}}, true},
        Case{"fainter_than_the_test", code::kOptimal, {{3e12, -kInf, kInf, 0.0, -1e-7}}, false},
        // w, which has not run, is not stationary, and no point along its descent is: the
        // solve has not ended on the ray.
        Case{"not_stationary_across", code::kOptimal, {kOut, {0.0, -kInf, kInf, 0.0, 1.0}}, false},
        // min 5 (x - w)^2 - x - w, both run out, the solve ended 1e3 off the valley floor
        // x - w = 0.1: settled onto the floor to within the spacing of the doubles there
        // (4.9e-4, which leaves x a slope of 1e-3 inward), the ray falls without end.  With
        // the slope of w 3 instead, the objective rises along the floor.
        Case{"off_the_floor_of_a_valley",
             code::kAccuracyNotAchieved,
             {kOut, {3e12 - 1e3, -kInf, kInf, 0.0, -1.0}},
             true,
             {},
             kInf,
             5.0},
        Case{"off_the_floor_of_a_rising_valley",
             code::kAccuracyNotAchieved,
             {kOut, {3e12 - 1e3, -kInf, kInf, 0.0, 3.0}},
             false,
             {},
             kInf,
             5.0},
        // A fixed variable's gradient, however large, sets no scale for the descent.
        Case{"beside_a_fixed_variable",
             code::kOptimal,
             {kOut, {1e9, 1e9, 1e9, 1e9, -1e11, 0, 3}},
             true},
        Case{"toward_a_bound", code::kAccuracyNotAchieved, {{3e12, 0.0, 1e13, 0.0, -1.0}}, false},
        Case{"held_in_the_working_set",
             code::kOptimal,
             {{3e12, -kInf, kInf, 0.0, -1.0, 0.0, 4}},
             false},
        Case{"rises_further_out", code::kOptimal, {{3e12, -kInf, kInf, 0.0, -1.0, 1e-13}}, false},
        Case{"undefined_further_out", code::kOptimal, {kOut}, false, {}, 1e15},
        Case{"falls_outward_other_exit", code::kMajorLimit, {kOut}, false},
        // The row x <= 4e12 holds at the end but not along the ray; x >= 4e12 the other way.
        Case{"ray_leaves_its_row", code::kOptimal, {kOut}, false, {{{1.0, 0.0}, -kInf, 4e12}}},
        Case{
            "misses_its_row_at_the_end", code::kOptimal, {kOut}, false, {{{1.0, 0.0}, 4e12, kInf}}},
        // min -2x + w on the equality x - w = c of the working set, both run out: the descent
        // along the row is outward for both, and the doubled point misses the row by c, 2.5e-7
        // of its terms for c = 3e6 (it holds) and 2.5e-6 for c = 3e7 (it does not).
        Case{"along_an_equality_row",
             code::kOptimal,
             {{3e12, -kInf, kInf, 0.0, -2.0}, {3e12 - 3e6, -kInf, kInf, 0.0, 1.0}},
             true,
             {{{1.0, -1.0}, 3e6, 3e6, 3}}},
        Case{"doubled_off_an_equality_row",
             code::kOptimal,
             {{3e12, -kInf, kInf, 0.0, -2.0}, {3e12 - 3e7, -kInf, kInf, 0.0, 1.0}},
             false,
             {{{1.0, -1.0}, 3e7, 3e7, 3}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
