// Rotations that keep triangular and reverse-triangular factors in shape: rotation sweeps on
// an upper triangle, its restoration from Hessenberg or spiked form, cyclic shifts, and the
// create/remove sweeps on the reverse-triangular factor T.
#include <algorithm>
#include <vector>

#include "library/dense_qp/factorisation_kit.h"
#include "library/dense_qp/kit_internal.h"
#include "library/dense_qp/rotation_sweeps.h"

namespace zun {

using dense_kit::ColumnMajor;
using dense_kit::generate_rotation_into_upper;
using dense_kit::is_identity_rotation;
using dense_kit::option_letter;
using dense_kit::rotate_pair;

namespace {

bool valid_planes(int n, int k1, int k2) { return n >= 1 && k1 >= 1 && k1 < k2 && k2 <= n; }

// Row rotation of rows (j, j+1) over columns j..n of the triangle; returns the element it
// creates at (j+1, j).
double rotate_rows_of_triangle(const ColumnMajor& a, int n, int j, double c, double s) {
  if (is_identity_rotation(c, s)) return 0.0;
  for (int col = j + 1; col <= n; ++col) rotate_pair(c, s, a(j, col), a(j + 1, col));
  const double fill = -s * a(j, j);
  a(j, j) *= c;
  return fill;
}

// Column rotation of columns (j, j+1) over rows 1..j+1 of the triangle; returns the element it
// creates at (j+1, j).
double rotate_columns_of_triangle(const ColumnMajor& a, int j, double c, double s) {
  if (is_identity_rotation(c, s)) return 0.0;
  for (int row = 1; row <= j; ++row) rotate_pair(c, s, a(row, j), a(row, j + 1));
  const double fill = s * a(j + 1, j + 1);
  a(j + 1, j + 1) *= c;
  return fill;
}

// Zeroes the element `fill` at (j+1, j) by a column rotation of columns (j, j+1) over rows
// 1..j; the rotation is returned in c, s.
void remove_fill_by_columns(const ColumnMajor& a, int j, double fill, double& c, double& s) {
  double diag = a(j + 1, j + 1);
  generate_rotation_into_upper(diag, fill, c, s);
  a(j + 1, j + 1) = diag;
  if (is_identity_rotation(c, s)) return;
  for (int row = 1; row <= j; ++row) rotate_pair(c, s, a(row, j), a(row, j + 1));
}

// Row rotations j = k1..k2-1 of planes (j, j+1) on the triangle, rotation j on columns
// j+1..n, swept column by column in blocks: a block first takes the rotations of the planes
// left of it together, then each column the ones inside the block, and then tail(col) runs
// (which may generate the rotation of plane col from the column's diagonal).
template <typename Tail>
void sweep_triangle_downwards(
    const ColumnMajor& a, int n, int k1, int k2, const double* c, const double* s, Tail tail) {
  using dense_kit::kColumnBlock;
  for (int b0 = k1; b0 <= n; b0 += kColumnBlock) {
    const int b1 = std::min(b0 + kColumnBlock - 1, n);
    dense_kit::rotate_adjacent_rows(a.at(1, 1), a.ld(), b0, b1, k1, std::min(b0 - 1, k2 - 1), c, s,
                                    true);
    for (int col = b0; col <= b1; ++col) {
      dense_kit::rotate_column_downwards(a.at(1, col), b0, std::min(col - 1, k2 - 1), c, s);
      tail(col);
    }
  }
}

// The same rotations taken from plane k2-1 down to k1; head(col) runs before a column takes
// its rotations.
template <typename Head>
void sweep_triangle_upwards(
    const ColumnMajor& a, int n, int k1, int k2, const double* c, const double* s, Head head) {
  using dense_kit::kColumnBlock;
  for (int b0 = k1; b0 <= n; b0 += kColumnBlock) {
    const int b1 = std::min(b0 + kColumnBlock - 1, n);
    for (int col = b0; col <= b1; ++col) {
      head(col);
      dense_kit::rotate_column_upwards(a.at(1, col), b0, std::min(col - 1, k2 - 1), c, s);
    }
    dense_kit::rotate_adjacent_rows(a.at(1, 1), a.ld(), b0, b1, k1, std::min(b0 - 1, k2 - 1), c, s,
                                    false);
  }
}

// The listed rotations of planes (k, k2), all left of column b0, on the spike columns
// b0..b1, whose row-k2 elements are kept apart in spike(b0..b1): a full block together, a
// shorter one by columns.
void spike_columns_left_of(const ColumnMajor& a,
                           int b0,
                           int b1,
                           dense_kit::PlaneList left,
                           const double* c,
                           const double* s,
                           double* spike,
                           bool downwards) {
  if (b1 - b0 + 1 == dense_kit::kColumnBlock) {
    dense_kit::rotate_block_against_carried(a.at(1, b0), a.ld(), spike + b0 - 1, 1, left, c, s,
                                            downwards);
    return;
  }
  for (int col = b0; col <= b1; ++col) {
    spike[col - 1] =
        dense_kit::rotate_against_carried(a.at(1, col), left, c, s, spike[col - 1], downwards);
  }
}

// Generates the row rotation of plane j that zeroes `fill` at (j+1, j) against the diagonal.
void generate_at_diagonal(const ColumnMajor& a, int j, double fill, double& c, double& s) {
  double diag = a(j, j);
  generate_plane_rotation(diag, fill, c, s);
  a(j, j) = diag;
}

}  // namespace

void apply_rotations_to_triangle(const char* side,
                                 const int& n,
                                 const int& k1,
                                 const int& k2,
                                 const double* c,
                                 double* s,
                                 double* a,
                                 const int& lda,
                                 int side_len) {
  if (!valid_planes(n, k1, k2)) return;
  const char sd = option_letter(side, side_len);
  const ColumnMajor mat(a, lda);
  if (sd == 'L') {
    // Each plane's sine is replaced by the element its rotation creates below the diagonal,
    // so the sweep reads the sines from a copy.
    const std::vector<double> sines(s, s + k2 - 1);
    const double* sn = sines.data();
    sweep_triangle_upwards(mat, n, k1, k2, c, sn, [&](int col) {
      if (col >= k2) return;
      if (is_identity_rotation(c[col - 1], sn[col - 1])) {
        s[col - 1] = 0.0;
        return;
      }
      s[col - 1] = -sn[col - 1] * mat(col, col);
      mat(col, col) *= c[col - 1];
    });
  } else if (sd == 'R') {
    for (int j = k1; j < k2; ++j) s[j - 1] = rotate_columns_of_triangle(mat, j, c[j - 1], s[j - 1]);
  }
}

void restore_triangle(const char* side,
                      const int& n,
                      const int& k1,
                      const int& k2,
                      double* c,
                      double* s,
                      double* a,
                      const int& lda,
                      int side_len) {
  if (!valid_planes(n, k1, k2)) return;
  const char sd = option_letter(side, side_len);
  const ColumnMajor mat(a, lda);
  if (sd == 'L') {
    sweep_triangle_downwards(mat, n, k1, k2, c, s, [&](int col) {
      if (col < k2) generate_at_diagonal(mat, col, s[col - 1], c[col - 1], s[col - 1]);
    });
  } else if (sd == 'R') {
    for (int j = k2 - 1; j >= k1; --j) remove_fill_by_columns(mat, j, s[j - 1], c[j - 1], s[j - 1]);
  }
}

void shift_triangle_cyclically(const char* side,
                               const int& n,
                               const int& k1,
                               const int& k2,
                               double* s,
                               double* a,
                               const int& lda,
                               int side_len) {
  if (!valid_planes(n, k1, k2)) return;
  const char sd = option_letter(side, side_len);
  const ColumnMajor mat(a, lda);
  if (sd == 'R') {
    // Row by row: columns k1+1..k2 move left, column k1 goes to k2 (its rows 1..k1 only).
    for (int row = 1; row <= k2; ++row) {
      const int first = (row <= k1) ? k1 : row;
      const double moved = (row <= k1) ? mat(row, k1) : 0.0;
      if (row > k1) s[row - 2] = mat(row, row);
      for (int col = first; col < k2; ++col) mat(row, col) = mat(row, col + 1);
      mat(row, k2) = moved;
    }
  } else if (sd == 'L') {
    // Column by column: rows k1..k2-1 move down, row k2 goes to k1 (its columns k2..n only).
    for (int col = k1; col <= n; ++col) {
      const int last = (col < k2) ? col : k2 - 1;
      const double moved = (col < k2) ? 0.0 : mat(k2, col);
      if (col < k2) s[col - 1] = mat(col, col);
      for (int row = last; row >= k1; --row) {
        if (row + 1 <= col) mat(row + 1, col) = mat(row, col);
      }
      mat(k1, col) = moved;
    }
  }
}

void retriangulate_spike(const char* side,
                         const int& n,
                         const int& k1,
                         const int& k2,
                         double* c,
                         double* s,
                         double* a,
                         const int& lda,
                         int side_len) {
  if (!valid_planes(n, k1, k2)) return;
  const char sd = option_letter(side, side_len);
  const ColumnMajor mat(a, lda);
  if (sd == 'R') {
    // The row rotation of plane j touches only rows j and j+1 right of column j, which the
    // later column rotations (of planes below j) do not read: the row rotations are generated
    // as the sweep goes and applied afterwards in one column-by-column pass, each element
    // taking them in the same order.
    for (int j = k2 - 1; j >= k1; --j) {
      const double fill = rotate_columns_of_triangle(mat, j, c[j - 1], s[j - 1]);
      generate_at_diagonal(mat, j, fill, c[j - 1], s[j - 1]);
    }
    sweep_triangle_upwards(mat, n, k1, k2, c, s, [](int) {});
    return;
  }
  for (int j = k2 - 1; j >= k1; --j) {
    if (sd == 'L') {
      const double fill = rotate_rows_of_triangle(mat, n, j, c[j - 1], s[j - 1]);
      remove_fill_by_columns(mat, j, fill, c[j - 1], s[j - 1]);
    }
  }
}

void create_row_spike(const char* side,
                      const int& n,
                      const int& k1,
                      const int& k2,
                      const double* c,
                      double* s,
                      double* a,
                      const int& lda,
                      int side_len) {
  if (!valid_planes(n, k1, k2) || option_letter(side, side_len) != 'L') return;
  const ColumnMajor mat(a, lda);
  // Column by column: column k first takes its own rotation, which leaves the spike element
  // -s(k) a(k,k) in row k2, and then those of planes k-1 down to k1 (a block of columns takes
  // the planes left of it together); columns k2..n take them all.  Each plane's sine gives
  // way to the spike element, so the sines are read from a copy.
  const std::vector<double> sines(s, s + k2 - 1);
  const double* sn = sines.data();
  std::vector<int> planes;
  for (int k = k1; k < k2; ++k) {
    if (!is_identity_rotation(c[k - 1], sn[k - 1])) planes.push_back(k);
  }
  // Planes listed before the block's first column, and before a column.
  const auto listed_below = [&](int col) {
    return static_cast<int>(std::lower_bound(planes.begin(), planes.end(), col) - planes.begin());
  };
  using dense_kit::kColumnBlock;
  using dense_kit::PlaneList;
  for (int b0 = k1; b0 < k2; b0 += kColumnBlock) {
    const int b1 = std::min(b0 + kColumnBlock - 1, k2 - 1);
    const int left = listed_below(b0);
    for (int col = b0; col <= b1; ++col) {
      double spike = 0.0;
      if (!is_identity_rotation(c[col - 1], sn[col - 1])) {
        spike = -sn[col - 1] * mat(col, col);
        mat(col, col) *= c[col - 1];
      }
      const PlaneList inside{planes.data() + left, listed_below(col) - left};
      s[col - 1] = dense_kit::rotate_against_carried(mat.at(1, col), inside, c, sn, spike, false);
    }
    spike_columns_left_of(mat, b0, b1, PlaneList{planes.data(), left}, c, sn, s, false);
  }
  const PlaneList all{planes.data(), static_cast<int>(planes.size())};
  dense_kit::rotate_columns_against_bottom(a, lda, k2, n, k2, all, c, sn, false);
}

void remove_row_spike(const char* side,
                      const int& n,
                      const int& k1,
                      const int& k2,
                      double* c,
                      double* s,
                      double* a,
                      const int& lda,
                      int side_len) {
  if (!valid_planes(n, k1, k2) || option_letter(side, side_len) != 'L') return;
  const ColumnMajor mat(a, lda);
  // Column by column: the spike element of column k, after the rotations of planes k1..k-1
  // (a block of columns takes the planes left of it together), gives the rotation of plane k
  // against the diagonal; columns k2..n then take them all.
  std::vector<int> planes;  // the rotations generated so far, identities left out
  planes.reserve(static_cast<std::size_t>(k2 - k1));
  using dense_kit::kColumnBlock;
  using dense_kit::PlaneList;
  for (int b0 = k1; b0 < k2; b0 += kColumnBlock) {
    const int b1 = std::min(b0 + kColumnBlock - 1, k2 - 1);
    const int left = static_cast<int>(planes.size());
    spike_columns_left_of(mat, b0, b1, PlaneList{planes.data(), left}, c, s, s, true);
    for (int col = b0; col <= b1; ++col) {
      const PlaneList inside{planes.data() + left, static_cast<int>(planes.size()) - left};
      double spike =
          dense_kit::rotate_against_carried(mat.at(1, col), inside, c, s, s[col - 1], true);
      double diag = mat(col, col);
      double ck = 1.0;
      double sk = 0.0;
      generate_plane_rotation(diag, spike, ck, sk);
      mat(col, col) = diag;
      c[col - 1] = ck;
      s[col - 1] = sk;
      if (!is_identity_rotation(ck, sk)) planes.push_back(col);
    }
  }
  const PlaneList all{planes.data(), static_cast<int>(planes.size())};
  dense_kit::rotate_columns_against_bottom(a, lda, k2, n, k2, all, c, s, true);
}

void rotate_reverse_triangle(const char* job,
                             const int& n,
                             const int& nrowt,
                             const int& k1,
                             const int& k2,
                             double* c,
                             double* s,
                             double* t,
                             const int& ldt,
                             int job_len) {
  if (n < 1 || nrowt < 1 || k1 < 1 || k1 >= k2 || k2 > n) return;
  const char jb = option_letter(job, job_len);
  const ColumnMajor mat(t, ldt);
  if (jb == 'C') {
    for (int k = k1; k < k2; ++k) {
      const int row = n - k;  // the row whose diagonal sits in column k+1
      const double ck = c[k - 1];
      const double sk = s[k - 1];
      if (row > nrowt || is_identity_rotation(ck, sk)) continue;
      for (int i = row + 1; i <= nrowt; ++i) rotate_pair(ck, sk, mat(i, k), mat(i, k + 1));
      const double fill = sk * mat(row, k + 1);
      mat(row, k + 1) *= ck;
      mat(row, k) = fill;
      s[k - 1] = fill;
    }
  } else if (jb == 'R') {
    for (int k = k2 - 1; k >= k1; --k) {
      const int row = n - k;  // the row whose extra element sits in column k
      double ck = 1.0;
      double sk = 0.0;
      if (row <= nrowt) {
        double diag = mat(row, k + 1);
        double extra = mat(row, k);
        generate_rotation_into_upper(diag, extra, ck, sk);
        mat(row, k + 1) = diag;
        mat(row, k) = 0.0;
        if (!is_identity_rotation(ck, sk)) {
          for (int i = row + 1; i <= nrowt; ++i) rotate_pair(ck, sk, mat(i, k), mat(i, k + 1));
        }
      }
      c[k - 1] = ck;
      s[k - 1] = sk;
    }
  }
}

}  // namespace zun
