// The last check of a point that a run is about to report feasible: the bounds of the
// variables and of the linear rows, measured in the user's units.
#pragma once

namespace zun {

// The caller's problem as the check reads it: the matrix by columns (HA row numbers and KA
// column starts, both 1-based), the bounds over the N variables and then the M rows, and the
// first linear row (the rows before it are nonlinear and are not looked at).
struct UserBounds {
  int n = 0;
  int m = 0;
  int first_linear_row = 1;      // 1-based; M + 1 when there is none
  const double* aval = nullptr;  // size NNZ
  const int* ha = nullptr;       // size NNZ
  const int* ka = nullptr;       // size N + 1
  const double* bl = nullptr;    // size N + M
  const double* bu = nullptr;    // size N + M
  double infinite_bound = 0.0;   // a bound of this size or more is absent
  double tolerance = 0.0;        // the feasibility tolerance of a bound of size 0
};

// Takes the infinite bound size and the minor feasibility tolerance (the check's tolerance)
// from the real option words Z into `u`.
void read_check_tolerances(const double* z, UserBounds& u);

struct BoundViolations {
  int count = 0;     // bounds missed by more than their tolerance
  double sum = 0.0;  // the amounts by which those bounds are missed
};

// Checks each variable x(j) and each linear row's activity A x against its bounds: a bound b of
// a variable is missed when the value lies beyond it by more than tolerance x (1 + |b|), a bound
// of a row when beyond it by more than tolerance x (1 + max(|b|, sum_j |a(i,j) x(j)|)), so that
// the rounding of a row's large terms never counts.  x holds the N variables in the user's units.
BoundViolations bound_violations(const UserBounds& p, const double* x);

// A run's end class and what it knows of its final point.
struct FinalPoint {
  int end_class = 0;
  bool nonlinear_rows_met = true;  // no nonlinear row was left infeasible (elastic mode)
  bool slacks_agree = true;        // each linear row's slack matches its activity A x
  int ninfs = 0;                   // out: bounds missed, when the class changes
  double suminf = 0.0;             // out: the sum of the amounts missed
};

// The end class after the check of the final point x (N values in the user's units) against
// the problem `u`.  A verdict of a feasible point (class 0 with the nonlinear rows met, or 4,
// feasible without the requested accuracy) must not stand on a point that breaks a linear row
// or a bound.  Slacks that disagree with their rows are a numerical error of the linear
// constraints.  A point beyond a bound ends the run with the number and the sum of the bounds
// it misses: as infeasible when there are nonlinear rows (the feasible-point problem runs
// without elastic mode, so the phase-1 point of an infeasible subproblem may be all it has),
// and as the same numerical error when there are none, since the linear phases have then
// already found the bounds and the linear rows feasible.  Every other class is kept.
int checked_end_class(const UserBounds& u, const double* x, FinalPoint& f);

}  // namespace zun
