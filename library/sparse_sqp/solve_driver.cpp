// The solve body: the stages of one sparse run in their fixed order, then the end values,
// the final report, the last call of the user routines and the exit message.
#include "library/sparse_sqp/solve_driver.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>
#include <vector>

#include "library/platform/format.h"
#include "library/sparse_sqp/exit_codes.h"
#include "library/sparse_sqp/exit_messages.h"
#include "library/sparse_sqp/final_point_check.h"
#include "library/sparse_sqp/final_report.h"
#include "library/sparse_sqp/jacobian_auxiliary.h"
#include "library/sparse_sqp/linear_phases.h"
#include "library/sparse_sqp/matrix_statistics.h"
#include "library/sparse_sqp/run_arrays.h"
#include "library/sparse_sqp/run_messages.h"
#include "library/sparse_sqp/run_state.h"
#include "library/sparse_sqp/user_routines.h"
#include "library/support/one_based.h"

namespace zun {
namespace {

namespace iw = sparse_option::integer_word;
namespace rw = sparse_option::real_word;
namespace ws = sparse_ws::integer_word;
namespace rword = run_word;

// Width of each listing record written to the monitoring unit.
constexpr int kRecordLength = 120;
// Statistics records are narrower than the listing records.
constexpr int kStatisticsLength = 78;
// Listings print only when the monitoring unit is 0 or more and the major print level is at least
// this value.
constexpr int kListingLevel = 20;
// If either n / price or m / price reaches this size, the partial price option is kept as given.
constexpr int kMinPartialSection = 10;
// A reduced partial price is at most the larger dimension divided by this divisor.
constexpr int kMaxPriceDivisor = 10;
constexpr int kDetailedMinorLevel = 10;
// Crash option value for which start_kind calls crash_basis itself; the value is also passed as
// crash_basis's first argument.
constexpr int kCrashAllSlacks = 0;
// Value written into the allowance entries of the nonlinear rows once the linear phases have
// passed.
constexpr int kEitherBound = 3;
// Below this derivative level, print_statistics adds the counts of the differencing calls.
constexpr int kKnownGradientLevel = 3;
// Added to the end class to form the firstcall argument of the last user-routine calls.
constexpr int kFinalCallOffset = 2;

bool listing_condition(const RunState& st) {
  return st.option(iw::kMonitoringUnit) >= 0 && st.option(iw::kMajorPrintLevel) >= kListingLevel;
}

// Rows after the first ncnln are linear; their bounds sit in slots n + ncnln through nb - 1. A row
// counts as an equality when its two bounds are equal. Example: n = 5, m = 4, ncnln = 2, nb = 9
// gives nlin = 2, with slots 7 and 8 tested.
void count_rows(RunState& st) {
  st.nlin = st.m - st.ncnln;
  st.nlin_eq = 0;
  for (int k = st.n + st.ncnln; k < st.nb; ++k) {
    if (st.bl[k] == st.bu[k]) ++st.nlin_eq;
  }
  st.nlin_ineq = st.nlin - st.nlin_eq;
}

void starting_values(RunState& st) {
  double* pi = st.pi();
  // The caller's multipliers for the nonlinear rows are copied into their array in z. Only the
  // linear part of pi is zeroed below, so the nonlinear entries of pi keep their values.
  if (st.ncnln >= 1) {
    Words<double> w(st.z);
    std::copy(pi, pi + st.ncnln, w.at(st.option(sparse_ws::real_array::kNonlinearRowMultipliers)));
  }
  std::fill(pi + st.ncnln, pi + st.m, 0.0);
  // Every scale starts at 1, so the problem stays unscaled until scale_problem runs.
  std::fill(st.scales(), st.scales() + st.nb, 1.0);
  Words<double>(st.z)(rword::kObjectiveScale) = 1.0;
  st.option_word(rword::kStartFlag) = 1;
  st.option_word(rword::kFactorizations) = 0;
  st.option_word(rword::kAllNonlinear) = st.n <= st.nnl ? 1 : 0;
  // Every run counter between the first and last counter words is zeroed, except the unused one.
  for (int w = rword::kFirstCounter; w <= rword::kLastCounter; ++w) {
    if (w != rword::kUnusedCounter) st.option_word(w) = 0;
  }
  *st.p.ninfs = 0;
  *st.p.objv = 0.0;
  st.feasible_point = st.option(iw::kObjectiveKind) == 0;
  const char start = st.p.start;
  // Any start letter other than W or w is a cold start, which asks for a crash and resets the
  // superbasic count.
  st.crash_request = !(start == 'W' || start == 'w');
  if (st.crash_request) *st.p.nsb = 0;
}

// When both n / p and m / p fall below 10, the price becomes max(m, n) / min(max(m, n), 10).
// Example: n = 30, m = 20, p = 5 gives sections of 6 and 4, so q = 30 / 10 = 3. With max(m, n) =
// 8, q = 8 / 8 = 1.
void adjust_partial_price(RunState& st) {
  int& word = st.option_word(iw::kPartialPrice);
  const int p = word;
  if (std::max(st.n / p, st.m / p) >= kMinPartialSection) return;
  const int big = std::max(st.m, st.n);
  const int q = big / std::min(big, kMaxPriceDivisor);
  word = q;
  // No message is printed when the reduced value equals the old one.
  if (q == p) return;
  const std::string text = "Partial price reduced from " + platform::format_i(p, 16) + " to " +
                           platform::format_i(q, 16) + ".";
  message_both_units(st.iz, st.option(iw::kMajorPrintLevel), 0, text, true);
}

void adjust_scale_option(RunState& st) {
  int& option = st.option_word(iw::kScaleOption);
  // Only scale option 1 is reduced, and only when the count of nonlinear variables equals n.
  if (option != 1 || st.nnl != st.n) return;
  option = 0;
  const std::string text = "Scale option reduced from " + platform::format_i(1, 16) + " to " +
                           platform::format_i(0, 16) + ".";
  message_both_units(st.iz, st.option(iw::kMajorPrintLevel), 0, text, true);
}

void print_price_listing(const RunState& st) {
  if (!listing_condition(st)) return;
  const int unit = st.option(iw::kMonitoringUnit);
  const int price = st.option(iw::kPartialPrice);
  write_record(unit, platform::Record(kRecordLength));
  write_record(unit, platform::Record(kRecordLength)
                         .text(" Scale option")
                         .i(st.option(iw::kScaleOption), 3)
                         .text(",      Partial price")
                         .i(price, 8));
  // Section sizes use the same integer division as adjust_partial_price.
  write_record(
      unit,
      platform::Record(kRecordLength).text(" Partial price section size ( A)").i(st.n / price, 12));
  write_record(
      unit,
      platform::Record(kRecordLength).text(" Partial price section size (-I)").i(st.m / price, 12));
}

void start_kind(RunState& st) {
  const bool listing = listing_condition(st);
  const int unit = st.option(iw::kMonitoringUnit);
  const bool cold = st.crash_request;
  if (listing) {
    write_record(unit, platform::Record(kRecordLength));
    write_record(unit, platform::Record(kRecordLength).text(cold ? " Cold Start" : " Warm Start"));
    write_record(unit, platform::Record(kRecordLength).text(" ----------"));
  }
  // A warm start keeps the caller's slacks and basis. A cold start zeroes every slack value first.
  if (!cold) return;
  std::fill(st.p.xv + st.n, st.p.xv + st.nb, 0.0);
  if (st.option(iw::kCrashOption) == kCrashAllSlacks) {
    Words<int> i(st.iz);
    crash_basis(kCrashAllSlacks, st.option(iw::kMinorPrintLevel), st.m, st.n,
                st.option(iw::kCrashOption), st.real(rw::kCrashTol), st.columns(),
                i.at(i(sparse_ws::int_array::kRowWork)), st.p.istate, st.row_types(), st.bl.data(),
                st.bu.data(), st.p.xv, st.iz, st.z);
    // The crash has been done here, so later stages see no pending crash request. With any other
    // crash option, crash_request stays true.
    st.crash_request = false;
  }
}

// Projects the first count entries of xv into [bl, bu]. run_stages first calls it with n, which
// covers only the variables, and later with nb, which also covers the slacks.
void clamp_into_bounds(RunState& st, int count) {
  for (int j = 0; j < count; ++j) st.p.xv[j] = std::min(std::max(st.p.xv[j], st.bl[j]), st.bu[j]);
}

int minor_print_level(const RunState& st) {
  const int level = st.option(iw::kMinorPrintLevel);
  // Any positive minor print level becomes 10; zero or negative levels pass through unchanged.
  return level > 0 ? kDetailedMinorLevel : level;
}

// Scales the linear part, frees the nonlinear rows and runs the linear phases; the problem
// is back in the user's units afterwards.
void linear_phases(RunState& st) {
  // Scaling runs only when the option asks for it and at least one linear row exists.
  // unscale_problem at the end is reached only when nlin >= 1.
  if (st.option(iw::kScaleOption) >= 1 && st.nlin >= 1) scale_problem(st);
  // The bounds are saved before the nonlinear rows are freed, so that their true bounds can be put
  // back afterwards.
  st.saved_bl = st.bl;
  st.saved_bu = st.bu;
  if (st.nnl >= 1) std::copy(st.p.xv, st.p.xv + st.nnl, st.start_point());
  const double infinite = st.real(rw::kInfiniteBoundSize);
  // The nonlinear rows get bounds of minus and plus the infinite bound size, so the linear phases
  // treat them as free.
  if (st.ncnln >= 1 && st.nlin >= 1) {
    std::fill(st.bl.begin() + st.n, st.bl.begin() + st.n + st.ncnln, -infinite);
    std::fill(st.bu.begin() + st.n, st.bu.begin() + st.n + st.ncnln, infinite);
  }
  std::fill(st.allowance(), st.allowance() + st.nb, 0);
  const int level = minor_print_level(st);
  make_linear_rows_feasible(st, level);
  if (st.nlin < 1) return;
  // A point near the start is sought only when the feasibility phase ended with the converged
  // class.
  if (st.end_class == end_class::kConverged) find_point_near_start(st, level);
  if (st.ncnln >= 1) {
    const std::size_t first = static_cast<std::size_t>(st.n);
    const std::size_t last = first + static_cast<std::size_t>(st.ncnln);
    std::copy(st.saved_bl.begin() + first, st.saved_bl.begin() + last, st.bl.begin() + first);
    std::copy(st.saved_bu.begin() + first, st.saved_bu.begin() + last, st.bu.begin() + first);
    // Called after the nonlinear-row bounds are restored.
    call_jacobian_auxiliary("Restore constants", st.matrix, st.iz, st.z);
  }
  unscale_problem(st);
}

// True when every linear row's slack agrees with its activity A x to the feasibility
// tolerance, relative to the size of the row's terms (so that rounding never counts).
bool linear_rows_hold(const RunState& st) {
  // Activities and term sizes are summed column by column through the 1-based pointers ka and ha;
  // rows are indexed ha - 1.
  std::vector<double> ax(static_cast<std::size_t>(st.m), 0.0);
  std::vector<double> size(static_cast<std::size_t>(st.m), 0.0);
  for (int j = 0; j < st.n; ++j) {
    for (int k = st.p.ka[j] - 1; k < st.p.ka[j + 1] - 1; ++k) {
      const auto i = static_cast<std::size_t>(st.p.ha[k] - 1);
      const double term = st.aval[static_cast<std::size_t>(k)] * st.p.xv[j];
      ax[i] += term;
      size[i] += std::fabs(term);
    }
  }
  const double tol = st.real(rw::kMinorFeasibilityTol);
  // Only the linear rows are checked. Example: terms 3 and -3 give size 6, so with tol 1e-6 a
  // slack may differ from A x by up to 7e-6.
  for (int i = st.ncnln; i < st.m; ++i) {
    const auto r = static_cast<std::size_t>(i);
    if (std::fabs(ax[r] - st.p.xv[st.n + i]) > tol * (1.0 + size[r])) return false;
  }
  return true;
}

// The final point against the user's own bounds: the x(j) in the user's units and the
// activities A x from the caller's matrix, so that neither the scales nor the slacks can hide a
// missed bound.  A changed class carries the number and the sum of the bounds missed.
void check_feasible_verdict(RunState& st) {
  std::vector<double> x(st.p.xv, st.p.xv + st.n);
  if (st.scaled) {
    const double* s = st.scales();
    // The scaled x(j) is multiplied by its column scale c(j) to return it to the caller's units.
    for (int j = 0; j < st.n; ++j) x[static_cast<std::size_t>(j)] *= s[j];
  }
  UserBounds u;
  u.n = st.n;
  u.m = st.m;
  // The index of the first linear row is 1-based.
  u.first_linear_row = st.ncnln + 1;
  u.aval = st.p.aval;
  u.ha = st.p.ha;
  u.ka = st.p.ka;
  u.bl = st.p.bl;
  u.bu = st.p.bu;
  read_check_tolerances(st.z, u);
  FinalPoint f;
  f.end_class = st.end_class;
  f.nonlinear_rows_met = st.nonlinear_infeasible == 0;
  f.slacks_agree = linear_rows_hold(st);
  const int result = checked_end_class(u, x.data(), f);
  // When the class is unchanged, ninfs and suminf keep the values left by the passes.
  if (result == st.end_class) return;
  st.end_class = result;
  // A changed class with no missed bounds leaves ninfs and suminf as they were.
  if (f.ninfs == 0) return;
  *st.p.ninfs = f.ninfs;
  *st.p.suminf = f.suminf;
}

// The stages up to the end of the passes; st.end_class holds the result.
void run_stages(RunState& st) {
  count_rows(st);
  starting_values(st);
  adjust_partial_price(st);
  adjust_scale_option(st);
  print_price_listing(st);
  print_matrix_statistics("Statistics too", st.matrix, st.bl.data(), st.bu.data(), st.row_types(),
                          st.iz, st.z);
  if (st.ncnln >= 1) {
    // These three auxiliary modes run in this order, before the start is prepared.
    for (const char* mode :
         {"Assemble gCon column pointers", "Load constant Jacobian elements", "Fake"}) {
      call_jacobian_auxiliary(mode, st.matrix, st.iz, st.z);
    }
  }
  start_kind(st);
  clamp_into_bounds(st, st.n);
  linear_phases(st);
  // Recorded before the major stages; finish later reads it to decide on the last user calls and
  // on the elastic statistics line.
  st.linear_feasible = *st.p.ninfs == 0;
  // A positive class from the linear phases ends the stages before any major iteration.
  if (st.end_class > 0) return;
  if (st.ncnln >= 1) {
    std::fill(st.allowance() + st.n, st.allowance() + st.n + st.ncnln, kEitherBound);
    call_jacobian_auxiliary("Restore constants", st.matrix, st.iz, st.z);
  }
  // This time the slacks are projected into their bounds as well.
  clamp_into_bounds(st, st.nb);
  if (st.nnl < 1) rescale_problem(st);
  st.end_class = run_major_stages(st);
  // Any negative result of the major stages is reported as a user stop.
  if (st.end_class < 0) st.end_class = end_class::kUserStop;
  check_feasible_verdict(st);
}

// The end class as the exit message reads it: the LU failures remapped.
int exit_class(const RunState& st) {
  constexpr int kLuStorage = MinorResult::kLuStorage;
  constexpr int kSingular = MinorResult::kSingular;
  if (st.end_class == kLuStorage) {
    // An LU storage failure is blamed on the integer workspace when its room is smaller than the
    // real room; when the two are equal, the real workspace is named.
    return st.option(ws::kLuIntegerRoom) < st.option(ws::kLuRealRoom)
               ? end_class::kIntegerWorkspaceForFactors
               : end_class::kRealWorkspaceForFactors;
  }
  if (st.end_class == kSingular) return end_class::kSingularBasis;
  return st.end_class;
}

void end_values(RunState& st) {
  st.linear_objective = st.linear_objective_value();
  *st.p.objv = st.user_objective();
  Words<double>(st.z)(rword::kFinalObjective) = *st.p.objv;
  st.option_word(rword::kIterationsDone) = st.iterations;
  double sum = 0.0;
  for (int j = 0; j < st.nb; ++j) sum += std::fabs(st.p.xv[j]);
  // x_norm is the sum of |x| divided by sqrt(nb). Example: nb = 4 and a sum of 8 give 4.
  st.x_norm = sum / std::sqrt(static_cast<double>(st.nb));
}

platform::Record stat(std::string_view text) {
  return platform::Record(kStatisticsLength).text(text);
}

void print_statistics(const RunState& st) {
  if (!listing_condition(st)) return;
  const int unit = st.option(iw::kMonitoringUnit);
  write_record(unit, platform::Record(kStatisticsLength));
  write_record(unit, platform::Record(kStatisticsLength));
  write_record(unit, stat(" No. of iterations")
                         .i(st.iterations, 20)
                         .x(2)
                         .text(" Objective value")
                         .e(*st.p.objv, 22, 10));
  if (*st.p.ninfs >= 1) {
    write_record(unit, stat(" No. of infeasibilities")
                           .i(*st.p.ninfs, 15)
                           .x(2)
                           .text(" Sum of infeas")
                           .e(*st.p.suminf, 24, 10));
    if (st.linear_feasible) {
      // Printed only when the linear phases ended feasible. The scaled merit is merit divided by
      // the elastic weight, or 0 when the weight is 0.
      write_record(unit,
                   stat(" Elastic weight            ")
                       .e(st.elastic_weight, 11, 1)
                       .x(2)
                       .text(" Scaled Merit ")
                       .e(st.elastic_weight != 0.0 ? st.merit / st.elastic_weight : 0.0, 24, 10));
    }
  }
  const auto i = [&](int w) { return st.option(w); };
  if (st.nnl >= 1) {
    write_record(unit, stat(" No. of major iterations")
                           .i(st.major_iterations, 14)
                           .x(2)
                           .text(" Linear objective")
                           .e(st.linear_objective, 21, 10));
    write_record(unit, stat(" Penalty parameter")
                           .e(st.penalty, 20, 3)
                           .x(2)
                           .text(" Nonlinear objective")
                           .e(st.fobj, 18, 10));
    write_record(unit, stat(" No. of calls to objfun")
                           .i(i(ws::kObjfunCalls), 15)
                           .x(2)
                           .text(" No. of calls to confun")
                           .i(i(ws::kConfunCalls), 15));
  }
  const int level = i(iw::kDerivativeLevel);
  // The known-gradient call counts appear below derivative level 3, or when there are nonlinear
  // variables and the derivative linesearch option is 0.
  if (level < kKnownGradientLevel || (st.nnl >= 1 && i(iw::kDerivativeLinesearch) == 0)) {
    constexpr std::string_view known = " Calls with modes 1,2 (known g)";
    write_record(unit, stat(known)
                           .i(i(ws::kObjfunDerivativeCalls), 7)
                           .x(2)
                           .text(known)
                           .i(i(ws::kConfunDerivativeCalls), 7));
  }
  if (level < kKnownGradientLevel) {
    constexpr std::string_view forward = " Calls for forward differencing";
    constexpr std::string_view central = " Calls for central differencing";
    write_record(unit, stat(forward)
                           .i(i(rword::kObjfunForward), 7)
                           .x(2)
                           .text(forward)
                           .i(i(rword::kConfunForward), 7));
    write_record(unit, stat(central)
                           .i(i(rword::kObjfunCentral), 7)
                           .x(2)
                           .text(central)
                           .i(i(rword::kConfunCentral), 7));
  }
  if (*st.p.nsb > 0) {
    int basic_nonlinears = 0;
    // Only the first nnl variables are counted as nonlinear.
    for (int j = 0; j < st.nnl; ++j) {
      if (st.p.istate[j] == VariableState::kBasic) ++basic_nonlinears;
    }
    write_record(unit, stat(" No. of superbasics")
                           .i(*st.p.nsb, 19)
                           .x(2)
                           .text(" No. of basic nonlinears")
                           .i(basic_nonlinears, 14));
  }
  // The divisor is at least 1, so zero iterations give 0. Example: 5 degenerate steps out of 40
  // iterations print 12.50.
  const double percentage = 100.0 * st.degenerate_steps / std::max(st.iterations, 1);
  write_record(unit, stat(" No. of degenerate steps")
                         .i(st.degenerate_steps, 14)
                         .x(2)
                         .text(" Percentage")
                         .f(percentage, 27, 2));
}

ReportData report_data(RunState& st) {
  ReportData d;
  d.a = &st.matrix;
  d.ncnln = st.ncnln;
  d.nonln = st.nonln;
  d.objective_row = st.run.objective_row;
  d.dummy_row = st.run.dummy_row;
  d.bl = st.bl.data();
  d.bu = st.bu.data();
  d.x = st.p.xv;
  d.state = st.p.istate;
  d.pi = st.pi();
  d.rc = st.p.mult;
  d.s = st.scales();
  d.gobj = st.objective_gradient();
  d.fcon = st.constraint_values();
  d.nname = st.p.nname;
  d.namev = st.p.namev;
  d.namev_len = st.p.namev_len;
  d.scaled = st.scaled;
  // The unscale callback holds st by reference, so d must not outlive st.
  d.unscale = [&st] { unscale_problem(st); };
  d.nonlinear_infeasible = st.nonlinear_infeasible != 0;
  d.nonlinear_handled = st.nonlinear_handled;
  d.feasible_point = st.feasible_point;
  d.ninf = *st.p.ninfs;
  d.suminf = *st.p.suminf;
  d.iz = st.iz;
  d.z = st.z;
  return d;
}

// The last evaluation of the user routines at the final point, in the user's units.
void final_user_calls(RunState& st) {
  // Skipped when the linear phases left infeasibilities or the run ended with a user stop.
  if (!st.linear_feasible || st.end_class == end_class::kUserStop) return;
  int& option = st.option_word(iw::kScaleOption);
  const int saved = option;
  // The scale option is 0 during these calls and restored afterwards, so the routines are
  // evaluated at xv as it stands. Example: end class 0 gives firstcall = 2.
  option = 0;
  const int firstcall = st.end_class + kFinalCallOffset;
  int status = 0;
  Words<double> w(st.z);
  if (st.ncnln >= 1) {
    const JacobianStructure jac{st.n, st.p.ha, st.p.ka};
    evaluate_constraints(0, status, firstcall, st.ncnln, st.njnln, st.option(ws::kJacobianCount),
                         st.run.user, jac, st.constraint_values(),
                         w.at(st.option(run_array::kJacobian)), st.p.xv, st.iz, st.z, st.stop_code);
  }
  if (st.nonln >= 1) {
    evaluate_objective(0, status, firstcall, st.nonln, st.run.user, st.fobj,
                       st.objective_gradient(), st.p.xv, st.iz, st.z, st.stop_code);
  }
  option = saved;
}

ExitSituation exit_situation(const RunState& st) {
  ExitSituation s;
  s.feasible_point_problem = st.feasible_point;
  s.reduced_gradient = st.reduced_gradient;
  s.objective_reached = *st.p.objv;
  s.unbounded_objective = st.real(rw::kUnboundedObjective);
  s.final_objective = *st.p.objv;
  s.major_iterations = st.major_iterations;
  s.minor_iterations = st.minor_iterations;
  s.nonlinear_infeasible = st.nonlinear_infeasible;
  s.sum_infeasibilities = *st.p.suminf;
  s.minor_iteration_limit = st.option(iw::kMinorIterationLimit);
  s.unbounded = st.unbounded;
  s.iterations = st.iterations;
  s.iteration_limit = st.option(iw::kIterationLimit);
  s.stop_code = st.stop_code;
  s.nonlinear_infeasible_kind = st.linear_feasible;
  return s;
}

// End values, statistics, report, last user calls and the exit message; returns the code.
int finish(RunState& st) {
  // The remapped code is the value returned, while end_class itself keeps the raw class for the
  // later steps.
  int code = exit_class(st);
  // An internal-error class must never read as a code on which the caller grows a workspace
  // and calls again, and a user stop always carries its stop code.
  assert(code <= end_class::kSingularBasis || code > sparse_inform::kRealWorkspaceToStart);
  assert(code != end_class::kUserStop || st.stop_code < 0);
  end_values(st);
  print_statistics(st);
  ReportData d = report_data(st);
  ReportMeasures measures;
  measures.x_norm = st.x_norm;
  // The solution is saved before it is printed. The monitoring status that print_exit_message sets
  // is passed only to the last report call.
  report_solution("Save", d, measures, 0);
  report_solution("Print", d, measures, 0);
  final_user_calls(st);
  int monitoring_status = 0;
  print_exit_message(exit_situation(st), code, st.iz, st.run.ifail_on_entry, st.run.routine,
                     monitoring_status);
  report_solution("Monitoring File Status", d, measures, monitoring_status);
  return code;
}

}  // namespace

int run_sparse_sqp(SparseRun& run) {
  RunState st(run);
  run_stages(st);
  const int code = finish(st);
  // unscale_problem runs after finish, which has already read the final values for its report,
  // user calls and exit message.
  unscale_problem(st);
  return code;
}

}  // namespace zun
