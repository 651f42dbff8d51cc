// Products and solves with the TQ factors, the initial working set, the reordering of fixed
// variables, and moving x onto the working set.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "library/dense_qp/factorisation_kit.h"
#include "library/dense_qp/kit_internal.h"
#include "library/dense_qp/qp_shared_words.h"
#include "library/dense_qp/subnormal_guard.h"
#include "library/dense_qp/working_set.h"
#include "library/dense_qp/working_set_internal.h"
#include "library/support/blas_lapack.h"
#include "library/support/column_major.h"
#include "library/support/machine.h"
#include "library/support/one_based.h"

namespace zun {

namespace {

// Reads element (i, j) of a column-major array with 1-based indices; the column offset is formed
// in 64 bits so that j*lda cannot overflow an int.
double element(const double* a, int lda, int i, int j) {
  return a[(i - 1) + static_cast<std::int64_t>(j - 1) * lda];
}

// The bound a working constraint is held at: bu for status 2 and 3, otherwise bl.
double held_bound(int status, double lower, double upper) {
  return (status == 2 || status == 3) ? upper : lower;
}

// Columns whose products with a vector are summed side by side.
constexpr int kColumnsTogether = 8;

// sum over i = 1..rows of q(i, j) w(i) for kCols columns from j, each in increasing i (as a
// plain loop sums it): the columns' sums run as independent chains.
template <int kCols>
void column_products(
    const double* q, std::int64_t ldq, int rows, int j, const double* w, double* out) {
  const double* col = q + (j - 1) * ldq;
  double sum[kCols] = {};
  for (int i = 0; i < rows; ++i) {
    const double wi = w[i];
    for (int k = 0; k < kCols; ++k) sum[k] += col[k * ldq + i] * wi;
  }
  for (int k = 0; k < kCols; ++k) out[k] = sum[k];
}

// out(j) = (column j of Q)' w over rows 1..rows, j = lo..hi.
void project_columns(
    const double* q, int ldq, int rows, int lo, int hi, const double* w, double* out) {
  // Full groups of eight columns come first, then the rest one at a time: lo = 1, hi = 19 gives
  // groups 1..8 and 9..16, then 17, 18 and 19.
  int j = lo;
  for (; j + kColumnsTogether - 1 <= hi; j += kColumnsTogether) {
    column_products<kColumnsTogether>(q, ldq, rows, j, w, out + (j - 1));
  }
  for (; j <= hi; ++j) column_products<1>(q, ldq, rows, j, w, out + (j - 1));
}

}  // namespace

// In modes 1 to 3, Q combines columns lo..hi of v over the first nfree places, and place i is then
// scattered to variable kx(i). Modes 2 and 3 keep v's fixed entries, while mode 1 zeroes them.
// Other modes gather v by kx and form column products over 1..nz (mode 4), nz+1..nfree (modes 5
// and 7) or 1..nfree; only modes 5 and 6 copy the fixed entries, and entries outside these ranges
// keep what they held. With unitq, Q is taken as the identity.
void apply_tq_factor(const int& mode,
                     const int& n,
                     const int& nz,
                     const int& nfree,
                     const int& ldq,
                     const Logical& unitq,
                     const int* kx,
                     double* v,
                     const double* q,
                     double* work) {
  const bool unit = is_true(unitq);
  if (mode >= 1 && mode <= 3) {
    // With nz = 3 and nfree = 5, mode 1 takes columns 1..3, mode 2 columns 4..5 and mode 3 columns
    // 1..5.
    const int lo = (mode == 2) ? nz + 1 : 1;
    const int hi = (mode == 1) ? nz : nfree;
    if (unit) {
      for (int i = 1; i <= nfree; ++i) work[i - 1] = (i >= lo && i <= hi) ? v[i - 1] : 0.0;
    } else {
      dense_kit::combine_columns(q, ldq, nfree, lo, hi, v, work);
    }
    for (int i = nfree + 1; i <= n; ++i) work[i - 1] = (mode == 1) ? 0.0 : v[i - 1];
    // The value at place i goes to variable kx(i), with kx read as a permutation of 1..n.
    for (int i = 1; i <= n; ++i) v[kx[i - 1] - 1] = work[i - 1];
    return;
  }
  for (int i = 1; i <= n; ++i) work[i - 1] = v[kx[i - 1] - 1];
  const int lo = (mode == 5 || mode == 7) ? nz + 1 : 1;
  const int hi = (mode == 4) ? nz : nfree;
  if (unit) {
    for (int j = lo; j <= hi; ++j) v[j - 1] = work[j - 1];
  } else {
    project_columns(q, ldq, nfree, lo, hi, work, v);
  }
  if (mode == 5 || mode == 6) {
    for (int i = nfree + 1; i <= n; ++i) v[i - 1] = work[i - 1];
  }
}

// Solves with the nactiv by nactiv reverse-triangular block at t, whose row i has its diagonal in
// column m+1-i and nonzeros to the right of it. Mode 1 solves T y = b and any other mode T' y = b;
// y then replaces b. For m = 3 in mode 1: y(3) = b(1)/T(1,3), then y(2) = (b(2) - T(2,3)
// y(3))/T(2,2), then y(1) comes from row 3 against T(3,1).
void solve_with_t(const int& mode, const int& ldt, const int& nactiv, const double* t, double* b) {
  if (nactiv < 1) return;
  const int m = nactiv;
  std::vector<double> y(m, 0.0);
  if (mode == 1) {
    // Row i of the block has its diagonal in column m + 1 - i.
    for (int i = 1; i <= m; ++i) {
      const int j0 = m + 1 - i;
      double sum = b[i - 1];
      for (int j = j0 + 1; j <= m; ++j) sum -= element(t, ldt, i, j) * y[j - 1];
      y[j0 - 1] = sum / element(t, ldt, i, j0);
    }
  } else {
    // In the transpose, column j has its diagonal in row m+1-j and nonzeros below it, so j = 1
    // gives y(m) = b(1)/T(m,1) first.
    for (int j = 1; j <= m; ++j) {
      const int i0 = m + 1 - j;
      double sum = b[j - 1];
      for (int i = i0 + 1; i <= m; ++i) sum -= element(t, ldt, i, j) * y[i - 1];
      y[i0 - 1] = sum / element(t, ldt, i0, j);
    }
  }
  // The unknowns are solved out of b's order, so they collect in y and replace b only at the end.
  std::copy(y.begin(), y.end(), b);
}

// Records the range of T's diagonal, then tries to add each general constraint in kactiv(k1..k2)
// while nactiv < nfree. Accepted rows raise nactiv and lower nz; the others get istate 0. If bit 0
// of ioption is set and nactiv ends below k2, variables are fixed one by one until nz reaches 0,
// each one counted in nartif.
void add_initial_working_set(Logical& unitq,
                             const int& ioption,
                             int& inform,
                             const int& k1,
                             const int& k2,
                             int& nactiv,
                             int& nartif,
                             int& nz,
                             int& nfree,
                             const int& nrank,
                             int& nrejtd,
                             const int& nres,
                             const int& ngq,
                             const int& n,
                             const int& lda,
                             const int& ldq,
                             const int& ldr,
                             const int& ldt,
                             int* istate,
                             int* kactiv,
                             int* kx,
                             const double& condmx,
                             const double* a,
                             double* r,
                             double* t,
                             double* res,
                             double* gq,
                             double* q,
                             double* w,
                             const int& msglvl,
                             const int* iw,
                             double* rw) {
  const dense_kit::SubnormalFlushScope flush;
  Words<double> rs(rw);
  if (nactiv == 0) {
    rs(qp_words::kLargestTDiagonal) = 0.0;
    rs(qp_words::kSmallestTDiagonal) = 1.0;
  } else {
    double dmax = 0.0;
    double dmin = 0.0;
    working_set::t_diagonal_range(t, ldt, nactiv, nfree, dmax, dmin);
    rs(qp_words::kLargestTDiagonal) = dmax;
    rs(qp_words::kSmallestTDiagonal) = dmin;
  }
  std::vector<int> accepted;
  std::vector<int> rejected;
  for (int k = k1; k <= k2; ++k) {
    const int row = kactiv[k - 1];
    // added starts nonzero, so a row met once nactiv has reached nfree counts as rejected without
    // any call.
    int added = 1;
    if (nactiv < nfree) {
      const int jadd = n + row;
      const int no_place = 0;
      add_to_working_set(unitq, added, no_place, row, jadd, nactiv, nz, nfree, nrank, nres, ngq, n,
                         lda, ldq, ldr, ldt, kx, condmx, a, r, t, res, gq, q, w, msglvl, iw, rw);
    }
    if (added == 0) {
      ++nactiv;
      --nz;
      accepted.push_back(row);
    } else {
      istate[n + row - 1] = 0;
      rejected.push_back(-row);
    }
  }
  // Accepted rows come first, in their order, then the rejected ones: rows 7, 3, 9 with 3 rejected
  // become 7, 9, -3.
  int place = k1;
  for (int row : accepted) kactiv[place++ - 1] = row;
  for (int row : rejected) kactiv[place++ - 1] = row;
  nrejtd = k2 - nactiv;
  inform = 0;
  if ((ioption & 1) == 0 || nactiv >= k2) return;
  // Fix nz more variables: with Q explicit the one whose row of Z is largest, else the last
  // free one.
  const double limit = std::sqrt(1.0 / smallest_normal());
  const ColumnMajor qm(q, ldq);
  while (nz > 0) {
    int ifix = nfree;
    if (!is_true(unitq)) {
      double best = -1.0;
      for (int i = 1; i <= nfree; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= nz; ++j) sum += qm(i, j) * qm(i, j);
        // The strict comparison keeps the first place on ties; with unitq, the last free place is
        // used instead.
        if (sum > best) {
          best = sum;
          ifix = i;
        }
      }
    }
    const int jadd = kx[ifix - 1];
    int status = 0;
    add_to_working_set(unitq, status, ifix, 0, jadd, nactiv, nz, nfree, nrank, nres, ngq, n, lda,
                       ldq, ldr, ldt, kx, limit, a, r, t, res, gq, q, w, msglvl, iw, rw);
    // istate 4 marks a variable fixed here; move_onto_working_set and compute_range_space_step
    // leave such variables where x already has them.
    istate[jadd - 1] = 4;
    --nfree;
    --nz;
    ++nartif;
  }
}

// Counts the variables with istate > 0 and reorders kx so that they fill places nfree+1..n,
// updating R, res and gq through the working_set helpers; Q is not passed. On return nfree is n
// minus that count, nz equals nfree and inform is 0.
void fix_bound_variables(const Logical& unitq,
                         int& inform,
                         int& nz,
                         int& nfree,
                         const int& nrank,
                         const int& nres,
                         const int& ngq,
                         const int& n,
                         const int& ldr,
                         const int* istate,
                         int* kx,
                         double* r,
                         double* res,
                         double* gq) {
  const dense_kit::SubnormalFlushScope flush;
  int fixed = 0;
  for (int j = 1; j <= n; ++j) {
    if (istate[j - 1] > 0) ++fixed;
  }
  const int no_ldq = 1;
  const working_set::Factors f{n,   nrank, is_true(unitq), kx, nullptr, no_ldq, r, ldr, gq, ngq,
                               res, nres};
  if (nrank > 0 && nrank < n) {
    // Each fixed variable, from the last one down, leaves the free set as a bound would.
    nfree = n;
    // Working from variable n downwards, each fixed variable moves to the last free place and the
    // free set shrinks by one, until nfree reaches n minus the count.
    for (int j = n; j >= 1 && nfree > n - fixed; --j) {
      if (istate[j - 1] <= 0) continue;
      int place = nfree;
      while (place > 1 && kx[place - 1] != j) --place;
      working_set::move_to_last_free_place(f, place, nfree);
      kx[nfree - 1] = j;
      --nfree;
    }
  } else {
    // Each free place holding a fixed variable swaps with the next fixed place holding a free
    // one.
    nfree = n - fixed;
    // next scans the fixed places for one holding a free variable. With n = 5 and two fixed
    // variables, nfree = 3, so a fixed variable at place 2 trades places with a free one at place
    // 4.
    int next = nfree + 1;
    for (int place = 1; place <= nfree; ++place) {
      if (istate[kx[place - 1] - 1] <= 0) continue;
      while (next <= n && istate[kx[next - 1] - 1] > 0) ++next;
      if (next > n) break;
      working_set::swap_basis_places(f, nfree, place, next, false);
      ++next;
    }
  }
  nz = nfree;
  inform = 0;
}

void move_onto_working_set(const Logical& linobj,
                           Logical& rowerr,
                           const Logical& unitq,
                           const int& nclin,
                           const int& nactiv,
                           const int& nfree,
                           const int& nrank,
                           const int& nz,
                           const int& n,
                           const int& lda,
                           const int& ldq,
                           const int& ldr,
                           const int& ldt,
                           const int* istate,
                           const int* kactiv,
                           const int* kx,
                           int& jmax,
                           double& errmax,
                           double& ctx,
                           double& xnorm,
                           const double* a,
                           double* ax,
                           const double* bl,
                           const double* bu,
                           const double* cq,
                           double* res,
                           const double* res0,
                           const double* featol,
                           const double* r,
                           const double* t,
                           double* x,
                           const double* q,
                           double* work) {
  // Places nfree+1..n hold fixed variables; those with status 4 stay at their current x.
  for (int i = nfree + 1; i <= n; ++i) {
    const int j = kx[i - 1];
    const int status = istate[j - 1];
    if (status == 4) continue;
    x[j - 1] = held_bound(status, bl[j - 1], bu[j - 1]);
  }
  const int one = 1;
  const double zero = 0.0;
  const double plus = 1.0;
  const int lda_used = std::max(lda, 1);
  auto recompute_rows = [&] {
    if (nclin > 0) {
      dgemv_("N", &nclin, &n, &plus, a, &lda_used, x, &one, &zero, ax, &one, 1);
    }
  };
  // Residuals of the working rows into work(1..nactiv); returns whether all are within their
  // tolerances, with the largest one.
  auto working_residuals = [&] {
    bool within = true;
    jmax = 0;
    errmax = 0.0;
    for (int i = 1; i <= nactiv; ++i) {
      const int k = kactiv[i - 1];
      const int jc = n + k;
      const double e = held_bound(istate[jc - 1], bl[jc - 1], bu[jc - 1]) - ax[k - 1];
      work[i - 1] = e;
      if (std::fabs(e) > errmax) {
        errmax = std::fabs(e);
        jmax = jc;
      }
      if (std::fabs(e) > featol[jc - 1]) within = false;
    }
    return within;
  };
  recompute_rows();
  bool within = working_residuals();
  // The step lives in work(n+1..2n), because apply_tq_factor uses work(1..n) as scratch.
  double* step = work + n;
  // The first round runs even when every residual is within its tolerance, so that the working
  // rows hold to rounding: a warm start that leaves them off by up to the tolerance lets a
  // caller's rows drift that far from one solve to the next.
  for (int round = 1; round <= 5 && nactiv > 0 && (round == 1 || !within); ++round) {
    // The working rows' block of T starts at column nz+1, so the pointer skips nz columns; y
    // replaces the residuals in work.
    solve_with_t(1, ldt, nactiv, t + static_cast<std::int64_t>(nz) * ldt, work);
    std::fill(step, step + n, 0.0);
    // y fills places nz+1..nz+nactiv, so with mode 2 the step lies in the span of Q's columns
    // nz+1..nfree.
    for (int i = 1; i <= nactiv; ++i) step[nz + i - 1] = work[i - 1];
    apply_tq_factor(2, n, nz, nfree, ldq, unitq, kx, step, q, work);
    for (int j = 1; j <= n; ++j) x[j - 1] += step[j - 1];
    recompute_rows();
    within = working_residuals();
  }
  rowerr = within ? kFalse : kTrue;
  xnorm = dnrm2_(&n, x, &one);
  ctx = 0.0;
  if (nrank < 1 && !is_true(linobj)) return;
  std::copy(x, x + n, step);
  apply_tq_factor(6, n, nz, nfree, ldq, unitq, kx, step, q, work);
  if (is_true(linobj)) ctx = ddot_(&n, cq, &one, step, &one);
  if (nrank < 1) return;
  const ColumnMajorView<const double> rm(r, ldr);
  for (int i = 1; i <= nrank; ++i) {
    double sum = 0.0;
    // R is upper triangular, so row i needs only step(i..n).
    for (int j = i; j <= n; ++j) sum += rm(i, j) * step[j - 1];
    res[i - 1] = res0[i - 1] - sum;
  }
}

// Builds the step p that brings fixed variables to their bounds and working rows to theirs, in one
// pass of the correction that move_onto_working_set repeats, and leaves x unchanged. It also
// returns ap = A p over nclin rows. work needs 2n entries: y in the upper half and
// apply_tq_factor's scratch in the lower half.
void compute_range_space_step(const Logical& unitq,
                              const int& n,
                              const int& nclin,
                              const int& nactiv,
                              const int& nfree,
                              const int& nz,
                              const int& lda,
                              const int& ldq,
                              const int& ldt,
                              const int* istate,
                              const int* kactiv,
                              const int* kx,
                              const double* a,
                              const double* ax,
                              const double* bl,
                              const double* bu,
                              const double* x,
                              const double* t,
                              const double* q,
                              double* p,
                              double* ap,
                              double* work) {
  std::fill(p, p + n, 0.0);
  for (int i = nfree + 1; i <= n; ++i) {
    const int j = kx[i - 1];
    const int status = istate[j - 1];
    if (status != 4) p[j - 1] = held_bound(status, bl[j - 1], bu[j - 1]) - x[j - 1];
  }
  double* y = work + n;
  for (int i = 1; i <= nactiv; ++i) {
    const int k = kactiv[i - 1];
    const int jc = n + k;
    // This is the residual of row k after the fixed-variable part of p: its bound minus ax(k)
    // minus row k of A times p.
    double e = held_bound(istate[jc - 1], bl[jc - 1], bu[jc - 1]) - ax[k - 1];
    for (int j = 1; j <= n; ++j) e -= element(a, lda, k, j) * p[j - 1];
    y[i - 1] = e;
  }
  if (nactiv > 0) {
    solve_with_t(1, ldt, nactiv, t + static_cast<std::int64_t>(nz) * ldt, y);
    std::vector<double> v(n, 0.0);
    for (int i = 1; i <= nactiv; ++i) v[nz + i - 1] = y[i - 1];
    apply_tq_factor(2, n, nz, nfree, ldq, unitq, kx, v.data(), q, work);
    for (int j = 1; j <= n; ++j) p[j - 1] += v[j - 1];
  }
  for (int k = 1; k <= nclin; ++k) {
    double sum = 0.0;
    for (int j = 1; j <= n; ++j) sum += element(a, lda, k, j) * p[j - 1];
    ap[k - 1] = sum;
  }
}

}  // namespace zun
