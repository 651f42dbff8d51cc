// Bounds and linear rows of the user's problem at a final point.
#include "library/sparse_sqp/final_point_check.h"

#include <cmath>
#include <vector>

namespace zun {
namespace {

// Adds the amount by which `value` misses the bounds l and u, when it exceeds the tolerance.
void add_miss(const UserBounds& p, double value, double l, double u, BoundViolations& v) {
  if (l > -p.infinite_bound && l - value > p.tolerance * (1.0 + std::fabs(l))) {
    ++v.count;
    v.sum += l - value;
  }
  if (u < p.infinite_bound && value - u > p.tolerance * (1.0 + std::fabs(u))) {
    ++v.count;
    v.sum += value - u;
  }
}

}  // namespace

BoundViolations bound_violations(const UserBounds& p, const double* x) {
  BoundViolations v;
  std::vector<double> ax(static_cast<std::size_t>(p.m), 0.0);
  for (int j = 0; j < p.n; ++j) {
    add_miss(p, x[j], p.bl[j], p.bu[j], v);
    for (int k = p.ka[j] - 1; k < p.ka[j + 1] - 1; ++k) {
      if (p.ha[k] >= p.first_linear_row)
        ax[static_cast<std::size_t>(p.ha[k] - 1)] += p.aval[k] * x[j];
    }
  }
  for (int i = p.first_linear_row - 1; i < p.m; ++i) {
    add_miss(p, ax[static_cast<std::size_t>(i)], p.bl[p.n + i], p.bu[p.n + i], v);
  }
  return v;
}

}  // namespace zun
