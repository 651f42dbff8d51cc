// Bounds and linear rows of the user's problem at a final point.
#include "library/sparse_sqp/final_point_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "library/sparse_sqp/exit_codes.h"
#include "library/sparse_sqp/sparse_option_words.h"

namespace zun {
namespace {

// Adds the amount by which `value` misses the bounds l and u, when it exceeds the tolerance
// relative to 1 + max(|bound|, size); `size` is 0 for a variable and the sum of the magnitudes
// of a row's terms for a row, whose rounding grows with its terms and not with its bound.
void add_miss(
    const UserBounds& p, double value, double size, double l, double u, BoundViolations& v) {
  if (l > -p.infinite_bound && l - value > p.tolerance * (1.0 + std::max(std::fabs(l), size))) {
    ++v.count;
    v.sum += l - value;
  }
  if (u < p.infinite_bound && value - u > p.tolerance * (1.0 + std::max(std::fabs(u), size))) {
    ++v.count;
    v.sum += value - u;
  }
}

}  // namespace

void read_check_tolerances(const double* z, UserBounds& u) {
  namespace rw = sparse_option::real_word;
  u.infinite_bound = z[rw::kInfiniteBoundSize - 1];
  u.tolerance = z[rw::kMinorFeasibilityTol - 1];
}

BoundViolations bound_violations(const UserBounds& p, const double* x) {
  BoundViolations v;
  std::vector<double> ax(static_cast<std::size_t>(p.m), 0.0);
  std::vector<double> size(static_cast<std::size_t>(p.m), 0.0);
  for (int j = 0; j < p.n; ++j) {
    add_miss(p, x[j], 0.0, p.bl[j], p.bu[j], v);
    for (int k = p.ka[j] - 1; k < p.ka[j + 1] - 1; ++k) {
      if (p.ha[k] < p.first_linear_row) continue;
      const auto i = static_cast<std::size_t>(p.ha[k] - 1);
      ax[i] += p.aval[k] * x[j];
      size[i] += std::fabs(p.aval[k] * x[j]);
    }
  }
  for (int i = p.first_linear_row - 1; i < p.m; ++i) {
    const auto r = static_cast<std::size_t>(i);
    add_miss(p, ax[r], size[r], p.bl[p.n + i], p.bu[p.n + i], v);
  }
  return v;
}

int checked_end_class(const UserBounds& u, const double* x, FinalPoint& f) {
  const bool feasible_verdict = (f.end_class == end_class::kConverged && f.nonlinear_rows_met) ||
                                f.end_class == end_class::kAccuracyNotAchieved;
  if (!feasible_verdict) return f.end_class;
  if (!f.slacks_agree) return end_class::kLinearNumericalError;
  const BoundViolations v = bound_violations(u, x);
  if (v.count == 0) return f.end_class;
  f.ninfs = v.count;
  f.suminf = v.sum;
  return u.first_linear_row > 1 ? end_class::kInfeasible : end_class::kLinearNumericalError;
}

}  // namespace zun
