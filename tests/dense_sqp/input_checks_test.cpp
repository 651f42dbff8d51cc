// Input checks and the exit paths of a dense solve: the "** On entry" messages, the exit
// lines on the print file and the error unit, the failure convention, the start statuses.
#include "library/dense_sqp/dense_input_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "library/dense_sqp/dense_sqp.h"
#include "library/dense_sqp/dense_top_level.h"
#include "library/platform/units.h"
#include "library/support/output.h"
#include "tests/dense_sqp/dense_harness.h"
#include "tests/support/capture.h"

namespace zun {
namespace {

using dense_test::DenseHarness;
using dense_test::TestProblem;

// Unit numbers that DenseExits captures: the print file and the error unit whose lines the tests
// compare against exact text.
constexpr int kPrintUnit = 85;
constexpr int kErrorUnit = 86;

// Two variables, one linear row x1 + x2 and one nonlinear row x1^2 + x2^2.
TestProblem small_problem() {
  // Variables come first in bl and bu, then the linear row, then the nonlinear row. The start
  // (0.5, 0.25) gives a linear value of 0.75, inside [-5, 5], and a nonlinear value of 0.3125,
  // inside [0, 4], so the unspoiled problem starts feasible.
  TestProblem p;
  p.n = 2;
  p.nclin = 1;
  p.ncnln = 1;
  p.a = {1.0, 1.0};
  p.bl = {-10.0, -10.0, -5.0, 0.0};
  p.bu = {10.0, 10.0, 5.0, 4.0};
  p.x0 = {0.5, 0.25};
  // The gradient of (x1 - 1)^2 + x1*x2 is (2(x1 - 1) + x2, x1), which matches grad below.
  p.f = [](const std::vector<double>& x) { return (x[0] - 1) * (x[0] - 1) + x[0] * x[1]; };
  p.grad = [](const std::vector<double>& x) {
    return std::vector<double>{2 * (x[0] - 1) + x[1], x[0]};
  };
  p.cons = [](const std::vector<double>& x) {
    return std::vector<double>{x[0] * x[0] + x[1] * x[1]};
  };
  // The row index is ignored because there is only one nonlinear row, with gradient (2 x1, 2 x2).
  p.jac_row = [](const std::vector<double>& x, int) {
    return std::vector<double>{2 * x[0], 2 * x[1]};
  };
  return p;
}

using DenseExits = dense_test::CapturedUnits<kPrintUnit, kErrorUnit>;

// Each case names the test, spoils one input through the harness so that exactly one input error
// is found, and gives the error-unit lines that check must write.
struct EntryCase {
  const char* name;
  std::function<void(DenseHarness&)> spoil;
  std::vector<std::string> message;  // the lines after the blank line
};

class DenseEntryError : public DenseExits, public ::testing::WithParamInterface<EntryCase> {};

// Print level 1 makes the print file get an exit line. The run passes ifail -1, so the error unit
// also gets the soft-failure lines.
TEST_P(DenseEntryError, CountsAndPrintsItsMessageAndEndsWithExitNine) {
  const EntryCase& c = GetParam();
  DenseHarness h(small_problem(), {"Major iterations limit 0", "Print level 1"});
  c.spoil(h);
  const std::vector<double> x_before = h.prob.x0;
  // An input error must return before any user request. That is why irevcm is back at 0, the
  // request log is empty and x is unchanged.
  EXPECT_EQ(h.run(-1), 9);
  EXPECT_EQ(h.irevcm, 0);
  EXPECT_TRUE(h.log().empty());
  EXPECT_EQ(h.x, x_before);
  // The error unit's layout is a blank line, the case's message, another blank line, the error
  // count, and then the two abnormal-exit lines.
  std::vector<std::string> expected = {" "};
  expected.insert(expected.end(), c.message.begin(), c.message.end());
  expected.insert(expected.end(),
                  {" ", " **       1 errors found in the input parameters.  Problem abandoned.",
                   " ** ABNORMAL EXIT from ZUN Library routine DNNLPF: IFAIL =     9",
                   " ** ZUN soft failure - control returned"});
  EXPECT_EQ(error_.lines(), expected) << c.name;
  // On the print file only the single exit line is added, with the same error count.
  EXPECT_EQ(tail_of(print_, 1),
            std::vector<std::string>{
                " Exit DNNLPF -       1 errors found in the input parameters.  Problem abandoned."});
}

INSTANTIATE_TEST_SUITE_P(
    Checks,
    DenseEntryError,
    ::testing::Values(
        EntryCase{"ldr", [](DenseHarness& h) { h.ldr = 1; },
                  {" ** On entry, LDR.lt.N:", "    LDR =                1   N =                2"}},
        EntryCase{"lda", [](DenseHarness& h) { h.lda = 0; },
                  {" ** On entry, LDA.lt.max(1,NCLIN):",
                   "    LDA =                0   NCLIN =                1"}},
        EntryCase{"ldcj", [](DenseHarness& h) { h.ldcj = 0; },
                  {" ** On entry, LDCJ.lt.max(1,NCNLN):",
                   "    LDCJ =                0   NCNLN =                1"}},
        EntryCase{"lenw", [](DenseHarness& h) { h.lenw -= 1; },
                  {" Workspace provided is     IWORK(       9),  WORK(      89).",
                   " To solve problem we need  IWORK(       9),  WORK(      90).",
                   " ** Not enough workspace to solve problem."}},
        EntryCase{"leniw", [](DenseHarness& h) { h.leniw -= 1; },
                  {" Workspace provided is     IWORK(       8),  WORK(      90).",
                   " To solve problem we need  IWORK(       9),  WORK(      90).",
                   " ** Not enough workspace to solve problem."}},
        EntryCase{"inconsistent", [](DenseHarness& h) { h.prob.bl[2] = 6.0; },
                  {" ** On entry, the bounds on  L Con  1  are inconsistent:",
                   "    BL(   3) =    6.000000       BU(   3) =    5.000000"}},
        EntryCase{"infinite equal",
                  [](DenseHarness& h) {
                    // Both bounds on variable 2 equal 1e25. The message shows this is at or above
                    // bigbnd (0.99999E+20), so equal bounds that large count as an error.
                    h.prob.bl[1] = 1e25;
                    h.prob.bu[1] = 1e25;
                  },
                  {" ** On entry, the equal bounds on  Varbl  2  are infinite (because",
                   "    BL(   2).eq.beta and BU(   2).eq.beta, but abs(beta).ge.bigbnd):",
                   "    beta =   0.1000000E+26 bigbnd =   0.9999900E+20"}},
        EntryCase{"warm state",
                  [](DenseHarness& h) {
                    // ISTATE entries are only range-checked on a warm start, so the option must be
                    // set as well. 5 is out of range for the fourth entry, which is the nonlinear
                    // row.
                    h.istate[3] = 5;
                    int inform = 0;
                    // The option goes straight into the harness store, so it adds to the options
                    // given to the harness constructor.
                    process_dense_option_string("Warm start", 10, false, "DNKEYF",
                                                h.store.view(), inform);
                  },
                  {" ** On entry with a Warm Start, ISTATE(   4) is out of range:",
                   "    ISTATE(   4) =                5"}}),
    [](const ::testing::TestParamInfo<EntryCase>& info) {
      // gtest parameter names may hold only letters, digits and underscores. For example,
      // "infinite equal" becomes "infinite_equal".
      std::string s = info.param.name;
      std::replace(s.begin(), s.end(), ' ', '_');
      return s;
    });

// ncnln -1 and ldr 0 are two separate size errors. Both are counted in the kInputErrors word, yet
// with ifail 1 nothing reaches the error unit.
TEST_F(DenseExits, SizeErrorsAreAllCountedAndSilentUnderIfailOne) {
  TestProblem p = small_problem();
  DenseHarness h(p, {"Major iterations limit 0", "Print level 0"});
  h.prob.ncnln = -1;
  h.ldr = 0;
  EXPECT_EQ(h.run(1), 9);
  EXPECT_EQ(h.store.i(dense_words::integer_word::kInputErrors), 2);
  EXPECT_TRUE(error_.lines().empty());
}

// Bounds of -5 and -5 are equal but finite. The solve runs on to the same exit 4 that the other
// zero-iteration runs give, not 9.
TEST_F(DenseExits, EqualFiniteBoundsAreNoError) {
  DenseHarness h(small_problem(), {"Major iterations limit 0", "Print level 0"});
  h.prob.bl[0] = h.prob.bu[0] = -5.0;
  EXPECT_EQ(h.run(1), 4);
}

// irevcm 7 on entry is checked before anything else. The call resets irevcm to 0 and returns ifail
// 9 with the usual message layout.
TEST_F(DenseExits, RequestCodeAboveSixIsAnInputError) {
  DenseHarness h(small_problem(), {"Major iterations limit 0", "Print level 0"});
  h.ifail = -1;
  h.irevcm = 7;
  h.call();
  EXPECT_EQ(h.irevcm, 0);
  EXPECT_EQ(h.ifail, 9);
  const std::vector<std::string> expected = {
      " ",
      " ** On initial entry or intermediate re-entry, IREVCM.gt.6:",
      "    IREVCM =                7",
      " ",
      " **       1 errors found in the input parameters.  Problem abandoned.",
      " ** ABNORMAL EXIT from ZUN Library routine DNNLPF: IFAIL =     9",
      " ** ZUN soft failure - control returned"};
  EXPECT_EQ(error_.lines(), expected);
}

// A first run finishes normally. Then a call with irevcm -3 must come back at once: the print
// file, x and the whole store are unchanged.
TEST_F(DenseExits, NegativeRequestWithNoSolveReturnsAtOnce) {
  DenseHarness h(small_problem(), {"Major iterations limit 0", "Print level 1"});
  EXPECT_EQ(h.run(-1), 4);
  const std::size_t printed = print_.lines().size();
  const std::size_t errors = error_.lines().size();
  // The store is copied by value so it can be compared after the call.
  const dense_test::LocalDenseStore store = h.store;
  h.irevcm = -3;
  h.ifail = -1;
  const std::vector<double> x = h.x;
  h.call();
  EXPECT_EQ(h.irevcm, 0);
  // The negative request code is returned as ifail. Only the two abnormal-exit lines are added to
  // the error unit, with no message before them.
  EXPECT_EQ(h.ifail, -3);
  EXPECT_EQ(print_.lines().size(), printed);
  EXPECT_EQ(h.x, x);
  EXPECT_TRUE(h.store == store);
  EXPECT_EQ(tail_of(error_, 2),
            (std::vector<std::string>{" ** ABNORMAL EXIT from ZUN Library routine DNNLPF: IFAIL =    -3",
                                      " ** ZUN soft failure - control returned"}));
  EXPECT_EQ(error_.lines().size(), errors + 2);
}

// An optimal exit (0) writes nothing to the error unit. The workspace sizes it prints, IWORK 9 and
// WORK 90, are the same ones the lenw and leniw cases fall one short of.
TEST_F(DenseExits, OptimalSolveHasOnlyPrintLines) {
  DenseHarness h(small_problem(), {"Print level 1", "Optimality tolerance 1e-8"});
  EXPECT_EQ(h.run(-13), 0);
  EXPECT_TRUE(printed(" Exit DNNLPF - Optimal solution found."));
  EXPECT_TRUE(error_.lines().empty());
  ASSERT_FALSE(h.log().empty());  // the derivative phase at the feasible point
  // The first user request asks for both kinds of constraint values, at the start.
  EXPECT_EQ(h.log()[0].code, request::kConstraintsBoth);
  EXPECT_EQ(h.irevcm, 0);
  // Once the solve has ended, the kBodyState word is back at 0.
  EXPECT_EQ(h.store.i(dense_words::integer_word::kBodyState), 0);
  EXPECT_TRUE(printed(" Workspace provided is     IWORK(       9),  WORK(      90)."));
  EXPECT_TRUE(printed(" To solve problem we need  IWORK(       9),  WORK(      90)."));
}

// stop_at and stop_value make the harness answer the first request with -1. The run ends with
// ifail -1, and the exit is reported on both units.
TEST_F(DenseExits, UserStopPrintsOnBothUnitsAndGivesBackThePoint) {
  DenseHarness h(small_problem(), {"Major iterations limit 0", "Print level 1", "Verify level 10"});
  h.stop_at = 1;
  h.stop_value = -1;
  EXPECT_EQ(h.run(-1), -1);
  EXPECT_EQ(tail_of(print_, 1),
            std::vector<std::string>{" Exit DNNLPF - User requested termination."});
  const std::vector<std::string> expected = {
      " ", " ** User requested termination.",
      " ** ABNORMAL EXIT from ZUN Library routine DNNLPF: IFAIL =    -1",
      " ** ZUN soft failure - control returned"};
  EXPECT_EQ(error_.lines(), expected);
  // x is given back as the start point, and the options in the store keep their values after the
  // stop.
  EXPECT_EQ(h.x, h.prob.x0);
  EXPECT_EQ(h.store.i(dense_words::integer_word::kMajorPrintLevel), 1);  // options given back
}

// With both variables in [0, 1], x1 + x2 is at most 2, so the lower bound of 3 on the linear row
// cannot hold.
TEST_F(DenseExits, InfeasibleLinearConstraintsEndWithExitTwo) {
  TestProblem p = small_problem();
  p.bl[0] = 0.0;
  p.bl[1] = 0.0;
  p.bu[0] = 1.0;
  p.bu[1] = 1.0;
  p.bl[2] = 3.0;  // x1 + x2 >= 3 cannot hold in the unit box
  DenseHarness h(p, {"Major iterations limit 0", "Print level 1"});
  // Filling mult with 7 shows afterwards which entries the solve wrote.
  h.mult.assign(h.mult.size(), 7.0);
  // Exit 2 comes before any user request, so the log stays empty. The print file must show a sum
  // of infeasibilities under either wording.
  EXPECT_EQ(h.run(-1), 2);
  EXPECT_TRUE(h.log().empty());
  EXPECT_TRUE(printed(" Exit DNNLPF - No feasible point for the linear constraints."));
  const std::vector<std::string> lines = print_.lines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) {
                           return l.starts_with(" Minimum sum of infeasibilities =") ||
                                  l.starts_with(" Final sum of infeasibilities =");
                         }),
            lines.end());
  EXPECT_EQ(tail_of(error_, 3),
            (std::vector<std::string>{" ** No feasible point for the linear constraints.",
                                      " ** ABNORMAL EXIT from ZUN Library routine DNNLPF: IFAIL =     2",
                                      " ** ZUN soft failure - control returned"}));
  // The returned point still lies in the box, and the multipliers of both variables are
  // overwritten.
  for (int j = 0; j < 2; ++j) {
    EXPECT_GE(h.x[j], 0.0);
    EXPECT_LE(h.x[j], 1.0);
    EXPECT_NE(h.mult[j], 7.0);  // the FP problem's multipliers are handed back
  }
  // The nonlinear row's entry (index 3) keeps its 7.
  EXPECT_EQ(h.mult[3], 7.0);  // the nonlinear row's is not touched
}

// The start's linear value is 0.5 + 0.25 = 0.75, below the new lower bound of 2. The solve first
// moves x onto the linear constraints, within 1e-8.
TEST_F(DenseExits, InfeasibleStartIsMovedOntoTheLinearConstraints) {
  TestProblem p = small_problem();
  p.bl[2] = 2.0;  // x1 + x2 >= 2 while the start has 0.75
  DenseHarness h(p, {"Major iterations limit 0", "Print level 1", "Minor print level 1"});
  // The feasible point is the minimum: with no step taken, the tiny direction ends with 1.
  EXPECT_EQ(h.run(-1), 1);
  EXPECT_TRUE(printed(" The linear constraints are feasible."));
  EXPECT_GE(h.x[0] + h.x[1], 2.0 - 1e-8);
  ASSERT_FALSE(h.log().empty());
  // The first user request is made at the moved point, which is the x that is returned.
  EXPECT_EQ(h.log()[0].x, h.x);  // the derivatives are taken at the feasible point
  EXPECT_TRUE(h.canaries_intact());
}

// At a feasible start, verify level 13 asks once for both objective values and gradient.
TEST_F(DenseExits, VerifyAtAFeasibleStartRunsTheDerivativePhaseOnce) {
  DenseHarness h(small_problem(), {"Major iterations limit 0", "Print level 0", "Verify level 13"});
  EXPECT_EQ(h.run(-1), 4);
  EXPECT_EQ(h.count(request::kObjectiveBoth), 1);
  // With the start made infeasible, the objective request comes twice: once before the move and
  // once at the feasible point.
  DenseHarness moved(small_problem(), {"Major iterations limit 0", "Print level 0", "Verify level 10"});
  moved.prob.bl[2] = 2.0;
  EXPECT_EQ(moved.run(-1), 1);  // the feasible point is the minimum
  EXPECT_EQ(moved.count(request::kObjectiveBoth), 2);  // again at the feasible point
}

// printed searches every captured line. Running the cold start first keeps its expected absence of
// the message from being spoiled by lines the warm run writes.
TEST_F(DenseExits, IllConditionedWarmStartHessianIsRefactorized) {
  for (const bool warm : {false, true}) {  // cold first: the capture keeps its lines
    std::vector<std::string> lines = {"Major iterations limit 0", "Print level 1"};
    if (warm) lines.push_back("Warm start");
    DenseHarness h(small_problem(), lines);
    // R = diag(1e8, 1) in column order with a leading dimension of 2.
    h.r = {1e8, 0.0, 0.0, 1.0};
    EXPECT_EQ(h.run(-1), 4);
    EXPECT_EQ(printed(" XXX  Bad initial Hessian,   R  refactorized."), warm);
    if (warm) {
      // On a warm start, the badly scaled R is refactorized and the message is printed. The stored
      // Frobenius norm is sqrt(1e16 + 1), which is about 1e8.
      EXPECT_NEAR(h.store.r(dense_words::real_word::kRFrobeniusNorm), 1e8, 1.0);
    } else {
      // A cold start ignores the given R and sets it to the identity.
      EXPECT_EQ(h.r, (std::vector<double>{1.0, 0.0, 0.0, 1.0}));  // a cold start's R
    }
  }
}

// ifail 0 asks for a hard failure. ldr 0 then ends the whole process with
// platform::kStopExitStatus, so the run is done inside gtest's death-test child process, and the
// empty pattern accepts any output.
TEST_F(DenseExits, HardFailureModeStopsTheProgram) {
  EXPECT_EXIT(
      {
        DenseHarness h(small_problem(), {"Major iterations limit 0", "Print level 0"});
        h.ldr = 0;
        h.run(0);
      },
      ::testing::ExitedWithCode(platform::kStopExitStatus), "");
}

// The nonlinear row's lower bound is -1e25, which is infinite. A warm istate of 1 at that bound
// must be changed, and its multiplier cleared.
TEST_F(DenseExits, WarmStartAlignsTheNonlinearRowsWithTheirBounds) {
  TestProblem p = small_problem();
  p.bl[3] = -1e25;  // the nonlinear row has no lower bound
  DenseHarness h(p, {"Major iterations limit 0", "Print level 0", "Warm start"});
  h.istate = {0, 0, 0, 1};
  h.mult = {0.0, 0.0, 0.0, 3.0};
  EXPECT_EQ(h.run(-1), 4);
  EXPECT_NE(h.istate[3], 1);  // never held at the missing lower bound
  EXPECT_EQ(h.mult[3], 0.0);
  // With the finite upper bound of 4, state 2 is kept. The multiplier of 3 is still reset to 0.
  DenseHarness upper(small_problem(), {"Major iterations limit 0", "Print level 0", "Warm start"});
  upper.istate = {0, 0, 0, 2};
  upper.mult = {0.0, 0.0, 0.0, 3.0};
  upper.run(-1);
  EXPECT_EQ(upper.istate[3], 2);
  EXPECT_EQ(upper.mult[3], 0.0);
}

// Variable 1, clamped to its upper bound, lies within the crash tolerance of both its bounds:
// it stays on the nearer one.
TEST(DenseStartStatus, BoundsClampTheStartAndTheCrashPutsNearVariablesOnBounds) {
  // Three variables and one linear row. Variable 1 has a range of only 0.005, variable 2 is fixed
  // at 2, variable 3 is free, and the row is bounded by [-1, 1].
  TestProblem tp = small_problem();
  tp.n = 3;
  tp.nclin = 1;
  tp.ncnln = 0;
  tp.a = {1.0, 1.0, 1.0};
  tp.bl = {0.995, 2.0, -1e25, -1.0};
  tp.bu = {1.0, 2.0, 1e25, 1.0};
  DenseHarness h(tp, {"Major iterations limit 0", "Print level 0"});
  std::vector<double> x = {1.5, 0.0, 0.9995};
  int irevcm = 0, niter = 0, ifail = 0;
  double objv = 0.0;
  // The problem record is built by hand so the start-status routine can be called directly, with
  // the local x rather than the harness's.
  DenseProblem p{irevcm, 3, 1, 0, 1, 1, 3,
                 ColumnMajorView<const double>(tp.a.data(), 1), Words<const double>(tp.bl.data()),
                 Words<const double>(tp.bu.data()), niter, Words<int>(h.istate.data()),
                 Words<double>(h.c.data()), ColumnMajorView<double>(h.jacnl.data(), 1),
                 Words<double>(h.mult.data()), objv, Words<double>(h.objg.data()),
                 ColumnMajorView<double>(h.r.data(), 3), Words<double>(x.data()),
                 Words<int>(h.needrow.data()), Words<int>(h.iwork.data()), 0,
                 Words<double>(h.work.data()), 0, ifail};
  h.istate = {0, 0, 0, 0};
  // 9.9999e19 matches the bigbnd that the messages above print. The 1.5 is clamped to the upper
  // bound of 1.0, where it is 0 from the upper bound and 0.005 from the lower one, so its state is
  // 2. Variable 2 becomes 2.0 with state 3, and the free variable keeps state 0.
  const int fixed = set_initial_point_status(p, true, 9.9999e19, 0.01, Words<double>(x.data()));
  EXPECT_EQ(x, (std::vector<double>{1.0, 2.0, 0.9995}));
  EXPECT_EQ(h.istate, (std::vector<int>{2, 3, 0, 0}));
  // The returned count of 2 covers variables 1 and 2.
  EXPECT_EQ(fixed, 2);
}

TEST(DenseStartStatus, NonlinearRowsNearestToABoundFirstWhileThereIsRoom) {
  TestProblem tp = small_problem();
  tp.ncnln = 3;
  tp.nclin = 0;
  // Three nonlinear rows after the two free variables: row 1 is [0, 10], row 2 is [1, 1] and row 3
  // is [5, 9].
  tp.bl = {-1e25, -1e25, 0.0, 1.0, 5.0};
  tp.bu = {1e25, 1e25, 10.0, 1.0, 9.0};
  DenseHarness h(tp, {"Major iterations limit 0", "Print level 0"});
  int irevcm = 0, niter = 0, ifail = 0;
  double objv = 0.0;
  const std::vector<double> a(2, 0.0);
  DenseProblem p{irevcm, 2, 0, 3, 1, 3, 2,
                 ColumnMajorView<const double>(a.data(), 1), Words<const double>(tp.bl.data()),
                 Words<const double>(tp.bu.data()), niter, Words<int>(h.istate.data()),
                 Words<double>(h.c.data()), ColumnMajorView<double>(h.jacnl.data(), 3),
                 Words<double>(h.mult.data()), objv, Words<double>(h.objg.data()),
                 ColumnMajorView<double>(h.r.data(), 2), Words<double>(h.x.data()),
                 Words<int>(h.needrow.data()), Words<int>(h.iwork.data()), 0,
                 Words<double>(h.work.data()), 0, ifail};
  // Row 2 has equal bounds; row 1 is 0.001 above its lower bound, row 3 0.0001 below 9.
  const std::vector<double> c = {0.001, 1.0, 8.999};
  // With room for two rows, the equal-bound row gets state 3 and row 3 gets state 2 at its upper
  // bound. Row 1 stays 0 even though 0.001 is also within 0.01 of its lower bound.
  h.istate.assign(5, 0);
  EXPECT_EQ(set_nonlinear_start_status(p, true, 2, 9.9999e19, 0.01, Words<const double>(c.data())),
            0);
  EXPECT_EQ(h.istate, (std::vector<int>{0, 0, 0, 3, 2}));
  h.istate.assign(5, 0);
  // With room for three rows, row 1 also goes onto its lower bound with state 1.
  EXPECT_EQ(set_nonlinear_start_status(p, true, 3, 9.9999e19, 0.01, Words<const double>(c.data())),
            0);
  EXPECT_EQ(h.istate, (std::vector<int>{0, 0, 1, 3, 2}));
  h.istate = {0, 0, 1, 0, 2};  // a warm start keeps its states while there is room
  // In the warm call, with room for one row, row 1 keeps its state 1. Row 3's state 2 is cleared,
  // and the equal-bound row is not set to 3.
  EXPECT_EQ(set_nonlinear_start_status(p, false, 1, 9.9999e19, 0.01, Words<const double>(c.data())),
            0);
  EXPECT_EQ(h.istate, (std::vector<int>{0, 0, 1, 0, 0}));
}

// The leading dimension of 4 leaves an unused fourth row in each column of r. gram only reads rows
// 0 to n-1, so that junk never counts.
TEST(DenseHessianOutput, FactorOfTheHessianBetweenTheBasisAndTheNaturalVariables) {
  const int n = 3, nfree = 2, ldq = 3, ldr = 4;
  const double c = std::cos(0.7), s = std::sin(0.7);
  // Q is stored in column order with ldq 3. Only its top-left 2x2 block, a rotation by 0.7, is
  // used, because nfree is 2.
  const std::vector<double> q = {c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 0.0};  // nfree x nfree block
  const std::vector<int> kx = {3, 1, 2};
  std::vector<double> r(ldr * n, 99.0);  // below the diagonal: junk that must not count
  const double upper[3][3] = {{2.0, -1.0, 0.5}, {0.0, 1.5, 0.25}, {0.0, 0.0, 3.0}};
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) r[i + j * ldr] = upper[i][j];
  }
  // The basis-to-natural map: natural kx(i) gets row i of diag(Q, I).
  double qf[3][3] = {};
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      // kx is 1-based. For example, with kx = {3, 1, 2}, natural variable 3 takes row 0 of diag(Q,
      // I), and natural variable 2 takes the identity row 2.
      qf[kx[i] - 1][k] = i < nfree && k < nfree ? q[i + k * ldq] : (i == k ? 1.0 : 0.0);
    }
  }
  double expected[3][3] = {};  // Qf R'R Qf'
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      for (int i = 0; i < n; ++i) {
        double ra = 0.0, rb = 0.0;
        for (int k = 0; k < n; ++k) {
          // ra is entry (i, a) of R Qf', so the sum over i gives entry (a, b) of Qf R'R Qf'.
          ra += upper[i][k] * qf[a][k];
          rb += upper[i][k] * qf[b][k];
        }
        expected[a][b] += ra * rb;
      }
    }
  }
  std::vector<double> work(2 * n);
  const auto gram = [&](int a, int b) {
    double h = 0.0;
    for (int i = 0; i < n; ++i) h += r[i + a * ldr] * r[i + b * ldr];
    return h;
  };
  const ColumnMajorView<double> view(r.data(), ldr);
  // After the transform, the columns of r must give that Gram matrix, and r must be upper
  // triangular again, with zeros below the diagonal.
  transform_hessian_factor(kBasisToNatural, n, nfree, ldq, kFalse, kx.data(), q.data(), view,
                           work.data());
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      EXPECT_NEAR(gram(a, b), expected[a][b], 1e-12) << a << "," << b;
      if (a > b) {
        EXPECT_EQ(r[a + b * ldr], 0.0);
      }
    }
  }
  // And back: R'R in the basis again.
  transform_hessian_factor(kNaturalToBasis, n, nfree, ldq, kFalse, kx.data(), q.data(), view,
                           work.data());
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      double h = 0.0;
      for (int i = 0; i < n; ++i) h += upper[i][a] * upper[i][b];
      EXPECT_NEAR(gram(a, b), h, 1e-12) << a << "," << b;
    }
  }
}

}  // namespace
}  // namespace zun
