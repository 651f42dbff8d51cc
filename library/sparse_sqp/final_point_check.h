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

struct BoundViolations {
  int count = 0;     // bounds missed by more than their tolerance
  double sum = 0.0;  // the amounts by which those bounds are missed
};

// Checks each variable x(j) and each linear row's activity A x against its bounds: a bound b is
// missed when the value lies beyond it by more than tolerance x (1 + |b|).  x holds the N
// variables in the user's units.
BoundViolations bound_violations(const UserBounds& p, const double* x);

}  // namespace zun
