// The check of a final point against the user's bounds: each bound of a variable and of a
// linear row counts as missed only beyond its tolerance (a row's measured against its own
// terms), both sides of that tolerance; absent bounds and nonlinear rows are never looked at.
// Then the end class that a run keeps or takes after the check.
#include "library/sparse_sqp/final_point_check.h"

#include <gtest/gtest.h>

#include <vector>

#include "library/sparse_sqp/exit_codes.h"
#include "library/sparse_sqp/sparse_option_words.h"

namespace zun {
namespace {

constexpr double kInf = 1e20;
constexpr double kTol = 1e-6;

// Row 1 nonlinear (placeholder coefficients), row 2 linear: 1e-12 x1 + x2 in [-inf, 1.5];
// x1 in [0, 1e13], x2 in [-1e3, inf].  The tolerances come from the option words.
class TwoRowProblem {
 public:
  explicit TwoRowProblem(int first_linear_row) {
    namespace rw = sparse_option::real_word;
    z_[rw::kInfiniteBoundSize - 1] = kInf;
    z_[rw::kMinorFeasibilityTol - 1] = kTol;
    u_ = UserBounds{2,          2,          first_linear_row, aval_.data(),
                    ha_.data(), ka_.data(), bl_.data(),       bu_.data()};
    read_check_tolerances(z_.data(), u_);
  }
  const UserBounds& bounds() const { return u_; }

 private:
  std::vector<double> z_ = std::vector<double>(100, 0.0);
  std::vector<double> aval_ = {7.0, 1e-12, 7.0, 1.0};
  std::vector<int> ha_ = {1, 2, 1, 2};
  std::vector<int> ka_ = {1, 3, 5};
  std::vector<double> bl_ = {0.0, -1e3, -5.0, -kInf};
  std::vector<double> bu_ = {1e13, kInf, 5.0, 1.5};
  UserBounds u_;
};

struct Case {
  const char* name;
  std::vector<double> x;
  int count;
  double sum;  // of the amounts missed
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BoundViolationsTest : public ::testing::TestWithParam<Case> {};

TEST_P(BoundViolationsTest, CountsBoundsMissedBeyondTheirTolerance) {
  const TwoRowProblem p(2);
  const BoundViolations v = bound_violations(p.bounds(), GetParam().x.data());
  EXPECT_EQ(v.count, GetParam().count);
  EXPECT_NEAR(v.sum, GetParam().sum, 1e-9 * (1.0 + GetParam().sum));
}

// At x1 = 1e13 the row's terms are 10 and x2: its tolerance is 1e-6 x (1 + 10 + |x2|).
INSTANTIATE_TEST_SUITE_P(
    Points,
    BoundViolationsTest,
    ::testing::Values(Case{"Inside", {1e12, 0.5}, 0, 0.0},
                      Case{"NonlinearRowNotLooked", {0.0, -999.0}, 0, 0.0},
                      Case{"LowerWithinTolerance", {-0.9e-6, 0.5}, 0, 0.0},
                      Case{"LowerBeyondTolerance", {-1.1e-6, 0.5}, 1, 1.1e-6},
                      Case{"LargeBoundScalesItsTolerance", {1e13 + 9e6, -1e3 - 9e-4}, 0, 0.0},
                      Case{"BothBeyond", {1e13 + 2e7, -1e3 - 2e-3}, 2, 2e7 + 2e-3},
                      Case{"RowWithinTolerance", {1e12, 0.5 + 2e-6}, 0, 0.0},
                      Case{"RowBeyondTolerance", {1e12, 0.5 + 3e-6}, 1, 3e-6},
                      Case{"RowWithinItsTermsTolerance", {1e13, -8.5 + 1.5e-5}, 0, 0.0},
                      Case{"RowBeyondItsTermsTolerance", {1e13, -8.5 + 2.5e-5}, 1, 2.5e-5},
                      Case{"RowFarBelowItsAbsentLowerBound", {5e11, -900.0}, 0, 0.0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The end class after the check: {class in, nonlinear rows met, slacks agree, x, with a
// nonlinear row} and the class out.  x1 = -1e-5 misses its bound by 1e-5.
struct VerdictCase {
  const char* name;
  int end_class;
  bool nonlinear_rows_met;
  bool slacks_agree;
  double x1;
  bool nonlinear;
  int expected;
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class CheckedEndClass : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(CheckedEndClass, KeepsAFeasibleVerdictOnlyWithinTheBounds) {
  const VerdictCase& c = GetParam();
  const TwoRowProblem p(c.nonlinear ? 2 : 1);
  const std::vector<double> x = {c.x1, 0.5};
  FinalPoint f;
  f.end_class = c.end_class;
  f.nonlinear_rows_met = c.nonlinear_rows_met;
  f.slacks_agree = c.slacks_agree;
  EXPECT_EQ(checked_end_class(p.bounds(), x.data(), f), c.expected);
  const bool missed = c.expected != c.end_class && c.slacks_agree;
  EXPECT_EQ(f.ninfs, missed ? 1 : 0);
  EXPECT_DOUBLE_EQ(f.suminf, missed ? 1e-5 : 0.0);
}

namespace ec = end_class;
INSTANTIATE_TEST_SUITE_P(
    Classes,
    CheckedEndClass,
    ::testing::Values(
        VerdictCase{"OptimalInside", ec::kConverged, true, true, 1.0, true, ec::kConverged},
        VerdictCase{"OptimalBeyond", ec::kConverged, true, true, -1e-5, true, ec::kInfeasible},
        VerdictCase{"OptimalBeyondLinearOnly", ec::kConverged, true, true, -1e-5, false,
                    ec::kLinearNumericalError},
        VerdictCase{"AccuracyBeyond", ec::kAccuracyNotAchieved, true, true, -1e-5, true,
                    ec::kInfeasible},
        VerdictCase{"AccuracyInside", ec::kAccuracyNotAchieved, true, true, 1.0, true,
                    ec::kAccuracyNotAchieved},
        VerdictCase{"ElasticEndKept", ec::kConverged, false, true, -1e-5, true, ec::kConverged},
        VerdictCase{"UnboundedKept", ec::kUnboundedOrViolation, true, true, -1e-5, true,
                    ec::kUnboundedOrViolation},
        VerdictCase{"LimitKept", ec::kLimitReached, true, false, -1e-5, false, ec::kLimitReached},
        VerdictCase{"SlacksDisagree", ec::kConverged, true, false, 1.0, true,
                    ec::kLinearNumericalError}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun
