// The hand-written .nl files under tests/data: the ASL checks neither their counts, their
// Jacobian column counts nor their variable order, so each is checked here: the counts it
// declares, the ASL's gradients against finite differences of its values (a term missing from
// the Jacobian or gradient lists shows up as a wrong derivative), and its documented solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/drivers/asl_loader.h"

namespace {

using spnlp_test::AslCounts;
using spnlp_test::LoadedProblem;

// One table row: a file under tests/data and what each check expects of it.
struct HandWritten {
  const char* file;
  // Brace lists fill AslCounts in its declared order. Rows with eight values leave the remaining
  // member value-initialised to zero.
  AslCounts counts;
  // Compared only when the file declares at least one objective.
  bool maximize;
  // Needs one entry per variable: each coordinate is perturbed in turn.
  std::vector<double> check_point;  // where the derivatives are compared
  // Also one entry per variable, since it is checked against each variable bound.
  std::vector<double> solution;     // empty when the problem has none
  // Used only for solved files with an objective, and only for objective 0.
  double optimum;
};

// Every row runs the count and gradient checks. Rows with a solution also run the feasibility
// check.
const HandWritten kFiles[] = {
    {"unconstrained.nl", {2, 0, 1, 0, 0, 2, 0, 0}, false, {0.3, -1.2}, {1.0, 2.0}, 0.0},
    {"linear_tail.nl", {3, 0, 1, 0, 0, 1, 0, 0}, false, {0.3, 1.5, 0.7}, {1.0, 0.0, -1.0}, -1.0},
    {"no_objective.nl",
     {2, 2, 0, 1, 2, 0, 0, 0},
     false,
     {0.4, -0.9},
     {std::sqrt(0.5), std::sqrt(0.5)},
     0.0},
    {"maximize.nl", {2, 1, 1, 0, 0, 2, 0, 0}, true, {0.2, 3.1}, {1.0, 1.0}, -2.0},
    {"discrete.nl", {2, 0, 1, 0, 0, 1, 0, 1}, false, {0.6, 2.0}, {1.0, 0.0}, 0.0},
    {"log_error.nl",
     {2, 5, 1, 5, 2, 2, 0, 0},
     false,
     {1.3, 0.8},
     {1.8879962636621053, 2.3644839112711784},
     -0.8480149418412901},
    {"two_objectives.nl", {2, 0, 2, 0, 0, 2, 0, 0}, false, {-0.5, 2.5}, {1.0, 1.0}, 0.0},
    {"inconsistent_bounds.nl", {2, 1, 1, 0, 0, 2, 0, 0}, false, {4.5, 2.0}, {}, 0.0},
    {"nonlinear_integer.nl", {1, 0, 1, 0, 0, 1, 0, 0, 1}, false, {2.2}, {1.0}, 0.25},
    {"user_function.nl", {2, 0, 1, 0, 0, 2, 0, 0}, false, {1.7, -0.4}, {1.0, 1.0}, 1.0},
    {"start_duals.nl",
     {3, 3, 1, 1, 2, 1, 0, 0},
     false,
     {0.3, -1.2, 0.7},
     {1.149037852672035, 1.63698259402073, -1.7860204466927652},
     -1.763808165163674},
    {"infeasible_linear.nl", {2, 2, 1, 0, 0, 2, 0, 0}, false, {0.3, 1.2}, {}, 0.0},
    {"rounded_zero_e16.nl", {2, 1, 1, 0, 0, 2, 0, 0}, false, {1.3, -0.7}, {2.0, 3.0}, 0.0},
    {"rounded_zero_e20.nl", {2, 1, 1, 0, 0, 2, 0, 0}, false, {1.3, -0.7}, {2.0, 3.0}, 0.0},
    {"rounded_zero_e12.nl", {2, 1, 1, 0, 0, 2, 0, 0}, false, {1.3, -0.7}, {2.0, 3.0}, 0.0},
    {"disc_strip.nl",
     {2, 2, 1, 1, 2, 2, 0, 0},
     false,
     {0.3, -1.2},
     {2.0 / std::sqrt(5.0), 4.0 / std::sqrt(5.0)},
     9.0 - 4.0 * std::sqrt(5.0)},
    // The row declared linear holds exp(t) through a defined variable: the ASL's derivative of
    // it changes with t.
    {"linear_declared_exp.nl",
     {2, 2, 1, 1, 2, 1, 0, 0},
     false,
     {0.3, 1.2},
     {-0.5671432904097838, 0.5671432904097838},
     0.727969046338202},
    {"root_below_bounds.nl", {1, 1, 0, 1, 1, 0, 0, 0}, false, {2.0}, {}, 0.0},
    {"plane_below_bounds.nl", {2, 1, 0, 1, 1, 0, 0, 0}, false, {1.0, 1.0}, {}, 0.0},
    {"bratu5_steep_row.nl", {5, 5, 0, 5, 5, 0, 0, 0}, false, {0.3, 1.2, 2.5, 0.7, 1.9}, {}, 0.0},
    {"system_in_bounds.nl", {2, 2, 0, 1, 1, 0, 0, 0}, false, {1.3, 0.4}, {1.0, 2.0}, 0.0},
    {"tiny_link_lp.nl", {2, 1, 1, 0, 0, 0, 0, 0}, true, {3.0, 0.8}, {5e12, 0.5}, 5e12},
    {"tiny_link_wide_row.nl", {2, 1, 1, 0, 0, 0, 0, 0}, true, {0.8, 3.0}, {0.5, 2.5e12}, 2.5e12},
    {"tiny_link_qp.nl", {2, 1, 1, 0, 0, 1, 0, 0}, false, {0.3, 2e12}, {0.5, 1e13}, -0.75},
    {"residues.nl",
     {12, 6, 1, 0, 0, 12, 0, 0},
     false,
     {2.5, 0.3, 1.0, 4.0, -3.0, 0.7, 1.0, 2.0, -1.0, 0.5, 4.0, 9.0},
     {2.0, 0.5, 2.0, 2.0, 2.0, 2.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0},
     0.0},
    {"far_vertex_lp.nl", {2, 1, 1, 0, 0, 0, 0, 0}, true, {5.0, 1e3}, {3.3e9, 3.3e12}, 3.3e9},
    {"far_circle.nl", {2, 2, 1, 1, 2, 0, 0, 0}, false, {3e9, 1e9}, {7e9, 3e9}, -1e10},
    {"far_root_system.nl", {2, 2, 0, 1, 1, 0, 0, 0}, false, {1e9, 5e8}, {}, 0.0},
    {"far_arc_system.nl",
     {2, 2, 0, 1, 2, 0, 0, 0},
     false,
     {3e8, 2e8},
     {1e9 / std::sqrt(2.0), 1e9 / std::sqrt(2.0)},
     0.0},
    {"rosenbrock_far_variable.nl",
     {3, 1, 1, 0, 0, 2, 0, 0},
     false,
     {0.3, -0.4, 1.2e9},
     {1.0, 1.0, 1.5e9},
     0.0},
    {"system_far_variable.nl",
     {3, 3, 0, 1, 2, 0, 0, 0},
     false,
     {0.3, 1.2, 1.2e9},
     {std::sqrt(2.0), std::sqrt(2.0), 1.5e9},
     0.0},
    {"missed_row.nl", {2, 1, 1, 0, 0, 1, 0, 0}, false, {3e-9, 0.5}, {-1e-14, 1.000001}, 1e-28},
    {"shifted_system.nl",
     {2, 2, 0, 1, 2, 0, 0, 0},
     false,
     {0.5 - 1e8, 1.5 - 1e8},
     {std::sqrt(2.0) - 1e8, std::sqrt(2.0) - 1e8},
     0.0},
    {"overflow.nl",
     {2, 2, 1, 2, 2, 2, 0, 0},
     false,
     {0.3, 1.2},
     {0.8944271909999159, 1.7888543819998317},
     0.05572809000084122},
};

// The files with a documented solution.
std::vector<HandWritten> solved_files() {
  // Rows are copied because `ValuesIn` takes its values when the suite is instantiated.
  std::vector<HandWritten> solved;
  for (const HandWritten& f : kFiles) {
    if (!f.solution.empty()) solved.push_back(f);
  }
  return solved;
}

std::string name_of(const ::testing::TestParamInfo<HandWritten>& info) {
  const std::string name = info.param.file;
  // "rounded_zero_e16.nl" becomes "rounded_zero_e16". The part before the first dot must differ
  // between rows, since gtest needs distinct parameter names.
  return name.substr(0, name.find('.'));
}

class HandWrittenFile : public ::testing::TestWithParam<HandWritten> {
 protected:
  void SetUp() override {
    // Set before the load below, with overwrite, so reading the file sees this library list
    // whatever the environment held.
    setenv("AMPLFUNC", SPNLP_USER_FUNCTIONS, 1);  // for the file that calls cube(x)
    problem_ = std::make_unique<LoadedProblem>(spnlp_test::data_path(GetParam().file));
    // A fatal failure in SetUp stops gtest from running the test body, so the tests may
    // dereference `problem_`.
    ASSERT_TRUE(problem_->loaded());
  }
  std::unique_ptr<LoadedProblem> problem_;
};

// Each count is compared on its own, so a failure names the field that differs.
TEST_P(HandWrittenFile, DeclaresItsCounts) {
  const AslCounts c = problem_->counts();
  const AslCounts& e = GetParam().counts;
  EXPECT_EQ(c.n_var, e.n_var);
  EXPECT_EQ(c.n_con, e.n_con);
  EXPECT_EQ(c.n_obj, e.n_obj);
  EXPECT_EQ(c.nlc, e.nlc);
  EXPECT_EQ(c.nlvc, e.nlvc);
  EXPECT_EQ(c.nlvo, e.nlvo);
  EXPECT_EQ(c.nbv, e.nbv);
  EXPECT_EQ(c.niv, e.niv);
  EXPECT_EQ(c.nlvoi, e.nlvoi);
  if (c.n_obj > 0) {
    EXPECT_EQ(problem_->maximize(0), GetParam().maximize);
  }
}

void expect_gradient(const std::vector<double>& gradient,
                     const std::vector<double>& x,
                     const std::function<double(const std::vector<double>&)>& f,
                     const std::string& what) {
  for (std::size_t j = 0; j < x.size(); ++j) {
    const double h = 1e-6 * std::max(1.0, std::fabs(x[j]));
    std::vector<double> up = x, down = x;
    up[j] += h;
    down[j] -= h;
    const double diff = (f(up) - f(down)) / (2 * h);
    EXPECT_NEAR(gradient[j], diff, 1e-6 * std::max(1.0, std::fabs(diff)))
        << what << ", variable " << j;
  }
}

TEST_P(HandWrittenFile, GradientsMatchFiniteDifferences) {
  const AslCounts c = problem_->counts();
  // Derivatives are checked at the check point and, when the file has one, at the documented
  // solution.
  std::vector<std::vector<double>> points = {GetParam().check_point};
  if (!GetParam().solution.empty()) points.push_back(GetParam().solution);
  for (const std::vector<double>& x : points) {
    // One flag per point is shared by the analytic and the finite-difference evaluations. Once set
    // it stays set for the rest of that point.
    bool error = false;
    for (int k = 0; k < c.n_obj; ++k) {
      const auto f = [&](const std::vector<double>& y) { return problem_->objective(k, y, error); };
      expect_gradient(problem_->objective_gradient(k, x, error), x, f, "objective");
      EXPECT_FALSE(error);
    }
    for (int i = 0; i < c.n_con; ++i) {
      const auto f = [&](const std::vector<double>& y) {
        return problem_->constraint(i, y, error);
      };
      expect_gradient(problem_->constraint_gradient(i, x, error), x, f,
                      "constraint " + std::to_string(i));
      EXPECT_FALSE(error);
    }
  }
}

// A separate fixture with the same SetUp, so this suite can be instantiated with the solved rows
// alone.
class SolvedHandWrittenFile : public HandWrittenFile {};

TEST_P(SolvedHandWrittenFile, DocumentedSolutionIsFeasibleWithItsValue) {
  const std::vector<double>& x = GetParam().solution;
  // Variable bounds get an absolute tolerance. Rows get it scaled by their terms below.
  constexpr double kTol = 1e-9;
  const std::vector<double> lower = problem_->var_lower(), upper = problem_->var_upper();
  for (std::size_t j = 0; j < x.size(); ++j) {
    EXPECT_GE(x[j], lower[j] - kTol);
    EXPECT_LE(x[j], upper[j] + kTol);
  }
  const std::vector<double> row_lower = problem_->row_lower(), row_upper = problem_->row_upper();
  bool error = false;
  for (int i = 0; i < problem_->counts().n_con; ++i) {
    const double value = problem_->constraint(i, x, error);
    // Rounding grows with the row's terms, here those of its linearisation at x.
    const std::vector<double> a = problem_->constraint_gradient(i, x, error);
    double terms = 0.0;
    for (std::size_t j = 0; j < x.size(); ++j) terms += std::fabs(a[j] * x[j]);
    // Gradient (1, 1) at x = (2, 3) gives terms 5 and tol 6e-9.
    const double tol = kTol * (1.0 + terms);
    EXPECT_GE(value, row_lower[i] - tol) << i;
    EXPECT_LE(value, row_upper[i] + tol) << i;
  }
  if (problem_->counts().n_obj > 0) {
    // With several objectives only objective 0 is compared, to an absolute 1e-12.
    EXPECT_NEAR(problem_->objective(0, x, error), GetParam().optimum, 1e-12);
  }
  // Covers every constraint, gradient and objective evaluation above.
  EXPECT_FALSE(error);
}

// Both suites share the prefix "Files", giving names such as
// "Files/HandWrittenFile.DeclaresItsCounts/log_error".
INSTANTIATE_TEST_SUITE_P(Files, HandWrittenFile, ::testing::ValuesIn(kFiles), name_of);
INSTANTIATE_TEST_SUITE_P(Files,
                         SolvedHandWrittenFile,
                         ::testing::ValuesIn(solved_files()),
                         name_of);

}  // namespace
