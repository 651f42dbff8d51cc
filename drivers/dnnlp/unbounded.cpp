// The driver's own verdict on a solve that has followed an objective without a lower bound.
#include "drivers/dnnlp/unbounded.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "library/dense_sqp/dense_sqp.h"

namespace dnnlp {

namespace {

// How far out, in units of the solver's infinite bound size (which the driver never changes),
// a variable must be before it counts as run off, whatever its start.
constexpr double kUnboundedShare = 0.1;

// A variable has run far out once it has moved by more than this many times the scale of its
// start, 1 + |start|.
constexpr double kRunFactor = 1e6;

// The optimality tolerance of the test when the user sets none: eps^0.8, the keyword's stated
// default, with eps = 2^-53.
double default_optimality() { return std::pow(std::numeric_limits<double>::epsilon() / 2.0, 0.8); }

// The feasibility tolerance of a variable or row, at the final point and at a probe point,
// relative to 1 + the larger of |bound| and the sum of the magnitudes of the row's terms.
constexpr double kProbeFeasibility = 1e-6;

// A working-set normal whose part outside the span of the earlier ones is at most this share
// of its length depends on them and is left out of the projection.
constexpr double kDependent = 1e-10;

// The solver's state codes of a variable or row at the end of the solve: 1 to 3 at a bound
// (lower, upper, equal), 4 a variable held temporarily; all of them are in the working set.
constexpr int kAtLower = 1;
constexpr int kTemporarilyFixed = 4;

using Vector = std::vector<double>;

bool open_above(double upper) { return upper >= zun::kDefaultInfiniteBound; }
bool open_below(double lower) { return lower <= -zun::kDefaultInfiniteBound; }

// +1 (or -1) when the variable has moved up (or down) by more than kRunFactor (1 + |x0|), or
// has run to a tenth of the infinite bound size, and stands on that side of zero with no bound
// there; else 0.
int outward_run(double xj, double x0, double lower, double upper) {
  const double moved = xj - x0;
  const double far = kUnboundedShare * zun::kDefaultInfiniteBound;
  if (!(std::fabs(moved) > kRunFactor * (1.0 + std::fabs(x0))) && !(std::fabs(xj) >= far)) {
    return 0;
  }
  if (moved > 0.0 && xj > 0.0 && open_above(upper)) return 1;
  if (moved < 0.0 && xj < 0.0 && open_below(lower)) return -1;
  return 0;
}

bool in_working_set(int state) { return state >= kAtLower && state <= kTemporarilyFixed; }

double dot(const Vector& u, const Vector& v) {
  double sum = 0.0;
  for (std::size_t j = 0; j < u.size(); ++j) sum += u[j] * v[j];
  return sum;
}

// v less its projections on the orthonormal vectors of basis, twice over for accuracy.
void remove_projections(const std::vector<Vector>& basis, Vector& v) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const Vector& q : basis) {
      const double t = dot(q, v);
      for (std::size_t j = 0; j < v.size(); ++j) v[j] -= t * q[j];
    }
  }
}

// The normal of general row k of the working set (0-based over the linear then the nonlinear
// rows) over the variables outside the working set; the others count as 0.
Vector row_normal(const DenseArrays& d, int k, const std::vector<bool>& held) {
  Vector v(static_cast<std::size_t>(d.n), 0.0);
  for (int j = 0; j < d.n; ++j) {
    if (held[static_cast<std::size_t>(j)]) continue;
    const auto at = static_cast<std::size_t>(j);
    v[at] = k < d.nclin ? d.a[at * static_cast<std::size_t>(d.lda) + static_cast<std::size_t>(k)]
                        : d.jacnl[at * static_cast<std::size_t>(d.ldcj) +
                                  static_cast<std::size_t>(k - d.nclin)];
  }
  return v;
}

// The objective gradient g (n values) less its least-squares fit by the normals of the final
// working set (variables at a bound held, rows at a bound): minus the steepest descent
// direction along which the working set stays put.
Vector reduced_gradient(const DenseArrays& d, const Vector& g) {
  const auto n = static_cast<std::size_t>(d.n);
  std::vector<bool> held(n);
  for (std::size_t j = 0; j < n; ++j) held[j] = in_working_set(d.istate[j]);
  std::vector<Vector> basis;
  for (int k = 0; k < d.nclin + d.ncnln; ++k) {
    if (!in_working_set(d.istate[n + static_cast<std::size_t>(k)])) continue;
    Vector v = row_normal(d, k, held);
    const double length = std::sqrt(dot(v, v));
    remove_projections(basis, v);
    const double rest = std::sqrt(dot(v, v));
    if (!(rest > kDependent * length)) continue;
    for (double& vj : v) vj /= rest;
    basis.push_back(std::move(v));
  }
  Vector r(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) r[j] = held[j] ? 0.0 : g[j];
  remove_projections(basis, r);
  return r;
}

// The reduced gradient r at a point with gradient g, split into the descent that carries the
// variables marked in out further out and the rest, each against the test.
struct Descent {
  Vector r;
  Vector rest;              // r on the variables whose descent is not outward, 0 elsewhere
  bool outward = false;     // the outward descent is at least the test long
  bool rest_small = false;  // the rest is shorter than the test, or than `allowance`
};

Descent split_descent(const DenseArrays& d,
                      const Vector& g,
                      const std::vector<int>& out,
                      double optimality,
                      double allowance = 0.0) {
  const auto n = static_cast<std::size_t>(d.n);
  Descent s;
  s.r = reduced_gradient(d, g);
  s.rest.assign(n, 0.0);
  double outward = 0.0, rest = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    if (out[j] != 0 && -s.r[j] * out[j] > 0.0) {
      outward += s.r[j] * s.r[j];
    } else {
      rest += s.r[j] * s.r[j];
      s.rest[j] = s.r[j];
    }
  }
  // The scale: the gradient over the variables outside the working set, since a variable held
  // at a bound (a fixed one, say) takes any gradient without a say in the descent.
  double gg = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    if (!in_working_set(d.istate[j])) gg += g[j] * g[j];
  }
  const double tolerance = optimality > 0.0 ? optimality : default_optimality();
  const double test = std::sqrt(tolerance) * std::max(1.0, std::sqrt(gg));
  s.outward = std::sqrt(outward) >= test;
  s.rest_small = std::sqrt(rest) < std::max(test, allowance);
  return s;
}

// The point x with gradient g moved along v = -rest to where the slope of the objective along
// v, interpolated linearly between x and a trial that moves no variable by more than
// sqrt(eps) (1 + |x(j)|), vanishes; false when the slope does not rise along v or a point
// cannot be evaluated.  allowance: twice the change of the gradient along v that the spacing
// of the doubles allows at the settled point, below which its rest cannot be brought.
bool settle(
    const Vector& rest, const ProbeFunctions& probe, Vector& x, Vector& g, double& allowance) {
  const std::size_t n = x.size();
  Vector v(n);
  double reach = 0.0;  // the largest |v(j)| / (1 + |x(j)|)
  for (std::size_t j = 0; j < n; ++j) {
    v[j] = -rest[j];
    reach = std::max(reach, std::fabs(v[j]) / (1.0 + std::fabs(x[j])));
  }
  if (!(reach > 0.0)) return false;
  const double trial = std::sqrt(std::numeric_limits<double>::epsilon()) / reach;
  const auto at = [&](double t, Vector& point, Vector& gradient) {
    point = x;
    for (std::size_t j = 0; j < n; ++j) point[j] += t * v[j];
    Vector c(static_cast<std::size_t>(0));
    double f = 0.0;
    return probe(point, f, c, &gradient);
  };
  const double s0 = dot(g, v);
  Vector x1, g1;
  if (!at(trial, x1, g1)) return false;
  const double s1 = dot(g1, v);
  if (!(s1 > s0)) return false;
  if (!at(trial * s0 / (s0 - s1), x, g)) return false;
  double spacing = 0.0;  // the coarsest step along v that moves the point
  for (std::size_t j = 0; j < n; ++j) {
    if (v[j] == 0.0) continue;
    const double a = std::fabs(x[j]);
    spacing = std::max(spacing, (std::nextafter(a, 2.0 * a + 1.0) - a) / std::fabs(v[j]));
  }
  allowance = 2.0 * (s1 - s0) / trial * spacing / std::sqrt(dot(v, v));
  return true;
}

// Variable or row `at` (0-based over the variables, the linear and the nonlinear rows) at value
// v, whose terms have magnitudes summing to `terms`, lies within its bounds: measured against
// its own terms, a row of large terms is not held to the rounding of its small bound.
bool row_holds(const DenseArrays& d, std::size_t at, double v, double terms) {
  const double lower = d.bl[at], upper = d.bu[at];
  const auto tolerance = [terms](double bound) {
    return kProbeFeasibility * (1.0 + std::max(std::fabs(bound), terms));
  };
  return std::isfinite(v) && (open_below(lower) || v >= lower - tolerance(lower)) &&
         (open_above(upper) || v <= upper + tolerance(upper));
}

// The point x with the nonlinear row values c meets every bound and row.  The terms of a
// nonlinear row are those of its linearisation at the solver's final point (d.jacnl).
bool feasible(const DenseArrays& d, const Vector& x, const Vector& c) {
  const auto n = static_cast<std::size_t>(d.n);
  for (std::size_t j = 0; j < n; ++j) {
    if (!row_holds(d, j, x[j], std::fabs(x[j]))) return false;
  }
  for (int k = 0; k < d.nclin + d.ncnln; ++k) {
    const bool linear = k < d.nclin;
    const std::vector<double>& matrix = linear ? d.a : d.jacnl;
    const auto ld = static_cast<std::size_t>(linear ? d.lda : d.ldcj);
    const auto row = static_cast<std::size_t>(linear ? k : k - d.nclin);
    double v = 0.0, terms = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const double term = matrix[j * ld + row] * x[j];
      v += term;
      terms += std::fabs(term);
    }
    if (!linear) v = c[row];
    if (!row_holds(d, n + static_cast<std::size_t>(k), v, terms)) return false;
  }
  return true;
}

// The point x meets its bounds and rows; then the variables marked in out, doubled again and
// again until every one reaches a tenth of the infinite bound size (at least once): the
// problem stays feasible and its objective falls at every doubling.
bool falls_without_end(const DenseArrays& d,
                       Vector x,
                       const std::vector<int>& out,
                       const ProbeFunctions& probe) {
  const auto n = static_cast<std::size_t>(d.n);
  const double far = kUnboundedShare * zun::kDefaultInfiniteBound;
  Vector c(static_cast<std::size_t>(d.ncnln), 0.0);
  double last = 0.0;
  if (!probe(x, last, c, nullptr) || !feasible(d, x, c)) return false;
  for (bool short_of_far = true; short_of_far;) {
    short_of_far = false;
    for (std::size_t j = 0; j < n; ++j) {
      if (out[j] == 0) continue;
      x[j] *= 2.0;
      short_of_far = short_of_far || std::fabs(x[j]) < far;
    }
    double f = 0.0;
    if (!probe(x, f, c, nullptr) || !(f < last) || !feasible(d, x, c)) return false;
    last = f;
  }
  return true;
}

// Variables far out toward absent bounds, a descent that carries them further out, and a
// ray along which the problem stays feasible and the objective falls without end.
bool runs_on_outward(const DenseArrays& d,
                     const std::vector<double>& start,
                     double optimality,
                     const ProbeFunctions& probe) {
  const auto n = static_cast<std::size_t>(d.n);
  std::vector<int> out(n, 0);
  bool any = false;
  for (std::size_t j = 0; j < n; ++j) {
    out[j] = outward_run(d.x[j], start[j], d.bl[j], d.bu[j]);
    any = any || out[j] != 0;
  }
  if (!any) return false;
  Vector x(d.x.begin(), d.x.begin() + static_cast<std::ptrdiff_t>(n));
  Vector g(d.objg.begin(), d.objg.begin() + static_cast<std::ptrdiff_t>(n));
  Descent descent = split_descent(d, g, out, optimality);
  if (descent.outward && !descent.rest_small) {
    double allowance = 0.0;
    if (!settle(descent.rest, probe, x, g, allowance)) return false;
    descent = split_descent(d, g, out, optimality, allowance);
  }
  return descent.outward && descent.rest_small && falls_without_end(d, x, out, probe);
}

}  // namespace

bool seems_unbounded(int ifail,
                     const DenseArrays& d,
                     const std::vector<double>& start,
                     double optimality,
                     const ProbeFunctions& probe) {
  if (ifail != zun::dense_exit::kOptimal && ifail != zun::dense_exit::kAccuracyNotAchieved &&
      ifail != zun::dense_exit::kCannotImprove) {
    return false;
  }
  for (int j = 0; j < d.n; ++j) {
    if (!std::isfinite(d.x[static_cast<std::size_t>(j)])) return false;
  }
  return runs_on_outward(d, start, optimality, probe);
}

}  // namespace dnnlp
