// Rotations on triangular and reverse-triangular factors against explicit products.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "library/dense_qp/factorisation_kit.h"
#include "tests/dense_qp/dense_test_util.h"

namespace zun {
namespace {

using dense_test::apply_explicitly;
using dense_test::Dense;
using dense_test::max_abs_diff;
using dense_test::max_below_diagonal;
using dense_test::upper_part;

// Looser than the rotations test's bound, because matrices here reach order 31 and the kernels
// chain many rotations.
constexpr double kTol = 1e-12;

// The upper triangle of a with s(j) placed at (j+1, j), j = k1..k2-1.
Dense with_subdiagonal(const Dense& a, const std::vector<double>& s, int k1, int k2) {
  // The kernels keep the subdiagonal their rotations create in s, not in the array, so the test
  // rebuilds the full Hessenberg matrix from the stored upper triangle and s before comparing.
  Dense h = upper_part(a);
  for (int j = k1; j < k2; ++j) h(j + 1, j) = s[j - 1];
  return h;
}

// The upper triangle of a with s(k) placed at (k2, k), k = k1..k2-1.
Dense with_row_spike(const Dense& a, const std::vector<double>& s, int k1, int k2) {
  // Used for the row spike, which is likewise held in s: its entry in column k sits in s(k).
  Dense h = upper_part(a);
  for (int k = k1; k < k2; ++k) h(k2, k) = s[k - 1];
  return h;
}

// A seeded random case: order n, planes k1 < k2 <= n, a triangle and rotations.
struct TriangleCase {
  int n;
  int k1;
  int k2;
  // The random triangle, with 1e30 in every entry below the diagonal.
  Dense u;
  // One rotation per plane, indexed from 1: c(k) is c[k-1].
  std::vector<double> c;
  std::vector<double> s;
};

TriangleCase random_case(std::mt19937& rng) {
  TriangleCase tc;
  // n is 2..31, k1 is 1..n-1 and k2 is k1+1..n, so every case has at least one plane pair.
  tc.n = 2 + static_cast<int>(rng() % 30);  // beyond the sweeps' blocks of eight columns
  tc.k1 = 1 + static_cast<int>(rng() % (tc.n - 1));
  tc.k2 = tc.k1 + 1 + static_cast<int>(rng() % (tc.n - tc.k1));
  tc.u = dense_test::random_upper(tc.n, rng);
  // Junk below the diagonal must never be read.
  for (int j = 1; j <= tc.n; ++j) {
    // Every reference uses upper_part, which has zeros there, so a kernel that read one of these
    // entries would miss the tolerance by about 1e30.
    for (int i = j + 1; i <= tc.n; ++i) tc.u(i, j) = 1e30;
  }
  dense_test::random_rotations(tc.n, rng, tc.c, tc.s);
  return tc;
}

class TriangleSideTest : public ::testing::TestWithParam<std::string> {
 protected:
  // The reference takes an upper-case letter, while the kernel gets the parameter word and its
  // length unchanged.
  char side() const { return static_cast<char>(std::toupper(GetParam()[0])); }
  const char* word() const { return GetParam().c_str(); }
  int len() const { return static_cast<int>(GetParam().size()); }
};

// Left applies variable-pivot rotations backwards and right applies them forwards. Either way, the
// triangle becomes upper Hessenberg on rows and columns k1..k2, and the kernel must return those
// subdiagonal entries in s.
TEST_P(TriangleSideTest, ApplyRotationsToTriangleLeavesTheSubdiagonalInS) {
  std::mt19937 rng(101);
  for (int trial = 0; trial < 40; ++trial) {
    TriangleCase tc = random_case(rng);
    const Dense expected =
        side() == 'L' ? apply_explicitly('L', 'V', 'B', tc.k1, tc.k2, tc.c, tc.s, upper_part(tc.u))
                      : apply_explicitly('R', 'V', 'F', tc.k1, tc.k2, tc.c, tc.s, upper_part(tc.u));
    apply_rotations_to_triangle(word(), tc.n, tc.k1, tc.k2, tc.c.data(), tc.s.data(), tc.u.data(),
                                tc.n, len());
    EXPECT_LT(max_abs_diff(with_subdiagonal(tc.u, tc.s, tc.k1, tc.k2), expected), kTol);
  }
}

// Starting from that Hessenberg form, restore_triangle chooses rotations, overwrites c and s with
// them, and reduces the matrix to triangular form. The reference is therefore built after the call
// from the returned c and s: applied to h in the opposite direction, they must give a triangle
// matching the kernel's.
TEST_P(TriangleSideTest, RestoreTriangleUndoesTheHessenbergForm) {
  std::mt19937 rng(202);
  for (int trial = 0; trial < 40; ++trial) {
    TriangleCase tc = random_case(rng);
    const Dense h = with_subdiagonal(tc.u, tc.s, tc.k1, tc.k2);
    restore_triangle(word(), tc.n, tc.k1, tc.k2, tc.c.data(), tc.s.data(), tc.u.data(), tc.n,
                     len());
    const Dense expected = side() == 'L'
                               ? apply_explicitly('L', 'V', 'F', tc.k1, tc.k2, tc.c, tc.s, h)
                               : apply_explicitly('R', 'V', 'B', tc.k1, tc.k2, tc.c, tc.s, h);
    // Besides matching, the reference must itself be triangular, so the returned rotations must
    // really annihilate the subdiagonal.
    EXPECT_LT(max_below_diagonal(expected), kTol);
    EXPECT_LT(max_abs_diff(upper_part(tc.u), upper_part(expected)), kTol);
  }
}

// On the right, columns k1+1..k2 move one place left and column k1 moves to k2; on the left, rows
// k1..k2-1 move one place down and row k2 moves to k1. With k1 = 2 and k2 = 4, the right shift
// gives columns 2, 3, 4 as the old 3, 4, 2. The subdiagonal entries this creates must come back in
// s.
TEST_P(TriangleSideTest, ShiftTriangleCyclicallyPermutesRowsOrColumns) {
  std::mt19937 rng(303);
  for (int trial = 0; trial < 40; ++trial) {
    TriangleCase tc = random_case(rng);
    const Dense original = upper_part(tc.u);
    Dense expected(tc.n, tc.n);
    for (int i = 1; i <= tc.n; ++i) {
      for (int j = 1; j <= tc.n; ++j) {
        int from_i = i;
        int from_j = j;
        if (side() == 'R' && j >= tc.k1 && j <= tc.k2) from_j = (j == tc.k2) ? tc.k1 : j + 1;
        if (side() == 'L' && i >= tc.k1 && i <= tc.k2) from_i = (i == tc.k1) ? tc.k2 : i - 1;
        expected(i, j) = original(from_i, from_j);
      }
    }
    shift_triangle_cyclically(word(), tc.n, tc.k1, tc.k2, tc.s.data(), tc.u.data(), tc.n, len());
    // Only values move, so the match must be exact.
    EXPECT_EQ(max_abs_diff(with_subdiagonal(tc.u, tc.s, tc.k1, tc.k2), expected), 0.0);
  }
}

TEST_P(TriangleSideTest, RetriangulateSpikeKeepsTheTriangle) {
  std::mt19937 rng(404);
  for (int trial = 0; trial < 40; ++trial) {
    TriangleCase tc = random_case(rng);
    // Copies, because the kernel overwrites c and s with the rotations it uses to restore the
    // triangle.
    const std::vector<double> c_given = tc.c;
    const std::vector<double> s_given = tc.s;
    const Dense original = upper_part(tc.u);
    retriangulate_spike(word(), tc.n, tc.k1, tc.k2, tc.c.data(), tc.s.data(), tc.u.data(), tc.n,
                        len());
    const char other = side() == 'L' ? 'R' : 'L';
    // The given rotations, applied on the kernel's side, make a spike. The returned ones, applied
    // on the other side, must remove it, both backwards, reproducing the kernel's triangle.
    const Dense once = apply_explicitly(side(), 'V', 'B', tc.k1, tc.k2, c_given, s_given, original);
    const Dense expected = apply_explicitly(other, 'V', 'B', tc.k1, tc.k2, tc.c, tc.s, once);
    EXPECT_LT(max_below_diagonal(expected), kTol);
    EXPECT_LT(max_abs_diff(upper_part(tc.u), upper_part(expected)), kTol);
  }
}

INSTANTIATE_TEST_SUITE_P(BothSides, TriangleSideTest, ::testing::Values("Left", "right"));

// Bottom-pivot rotations applied backwards pair each plane k with k2, filling row k2 from column
// k1 to k2-1, and create_row_spike must return those entries in s. remove_row_spike then replaces
// c and s with the rotations that clear the spike, applied forwards.
TEST(RowSpike, CreateThenRemoveMatchBottomPivotRotations) {
  std::mt19937 rng(505);
  for (int trial = 0; trial < 40; ++trial) {
    TriangleCase tc = random_case(rng);
    const Dense expected =
        apply_explicitly('L', 'B', 'B', tc.k1, tc.k2, tc.c, tc.s, upper_part(tc.u));
    // The trailing 4 and 1 are the lengths of "Left" and "L".
    create_row_spike("Left", tc.n, tc.k1, tc.k2, tc.c.data(), tc.s.data(), tc.u.data(), tc.n, 4);
    const Dense spiked = with_row_spike(tc.u, tc.s, tc.k1, tc.k2);
    EXPECT_LT(max_abs_diff(spiked, expected), kTol);

    remove_row_spike("L", tc.n, tc.k1, tc.k2, tc.c.data(), tc.s.data(), tc.u.data(), tc.n, 1);
    const Dense restored = apply_explicitly('L', 'B', 'F', tc.k1, tc.k2, tc.c, tc.s, spiked);
    EXPECT_LT(max_below_diagonal(restored), kTol);
    EXPECT_LT(max_abs_diff(upper_part(tc.u), upper_part(restored)), kTol);
  }
}

// A reverse-triangular T: nrowt rows in n columns, row i nonzero from column n+1-i.
Dense random_reverse_triangle(int nrowt, int n, std::mt19937& rng) {
  // Row i keeps columns n+1-i..n; with n = 4, row 1 has only column 4 and row 2 has columns 3 and
  // 4.
  Dense t = dense_test::random_matrix(nrowt, n, rng);
  for (int i = 1; i <= nrowt; ++i) {
    for (int j = 1; j <= n - i; ++j) t(i, j) = 0.0;
    // Adding 1 with the sign of the antidiagonal entry lifts its magnitude above 1, away from
    // zero.
    t(i, n + 1 - i) += (t(i, n + 1 - i) < 0 ? -1.0 : 1.0);
  }
  return t;
}

// n is a parameter, so a caller can check the shape one column further left by passing n - 1.
double max_above_antidiagonal(const Dense& t, int n) {
  double d = 0.0;
  for (int i = 1; i <= t.rows; ++i) {
    for (int j = 1; j <= n - i; ++j) d = std::max(d, std::fabs(t(i, j)));
  }
  return d;
}

// The rows occupy columns k1 = n - nrowt .. n; right rotations applied forwards on those planes
// move each row's first nonzero one column left. For example, n = 5 and nrowt = 2 give planes
// 3..5. The kernel must return in s(k) the entry it leaves at (n - k, k), the new antidiagonal
// entry.
TEST(RotateReverseTriangle, CreateAppliesRotationsAndReturnsTheNewDiagonal) {
  std::mt19937 rng(606);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 2 + static_cast<int>(rng() % 8);
    const int nrowt = 1 + static_cast<int>(rng() % (n - 1));
    const int k1 = n - nrowt;
    const int k2 = n;
    Dense t = random_reverse_triangle(nrowt, n, rng);
    std::vector<double> c;
    std::vector<double> s;
    dense_test::random_rotations(n, rng, c, s);
    const Dense expected = apply_explicitly('R', 'V', 'F', k1, k2, c, s, t);
    rotate_reverse_triangle("Create", n, nrowt, k1, k2, c.data(), s.data(), t.data(), t.ld(), 6);
    EXPECT_LT(max_abs_diff(t, expected), kTol);
    // Exact, because s must hold the very number stored in t.
    for (int k = k1; k < k2; ++k) EXPECT_EQ(s[k - 1], t(n - k, k));
    // The rows are reverse-triangular one column further left.
    EXPECT_LT(max_above_antidiagonal(t, n - 1), kTol);
  }
}

TEST(RotateReverseTriangle, RemoveRestoresTheShapeAfterARowIsDeleted) {
  std::mt19937 rng(707);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 3 + static_cast<int>(rng() % 8);
    // The triangle before deletion has 2..n-1 rows, of which row kdel is deleted.
    const int before = 2 + static_cast<int>(rng() % (n - 2));
    const int kdel = 1 + static_cast<int>(rng() % before);
    const Dense full = random_reverse_triangle(before, n, rng);
    const int nrowt = before - 1;
    Dense t(nrowt, n);
    for (int i = 1; i <= nrowt; ++i) {
      // Rows after kdel move up, so new row i >= kdel starts at column n - i, one column left of
      // its place in a reverse triangle with nrowt rows. With n = 5, before = 3 and kdel = 2, new
      // row 2 is old row 3, starting at column 3 instead of 4.
      const int from = i < kdel ? i : i + 1;
      for (int j = 1; j <= n; ++j) t(i, j) = full(from, j);
    }
    const int k1 = n - nrowt;
    // The misplaced leading entries lie in columns k1..k2-1, so the rotations act on planes
    // k1..k2; in the example above, k1 = 3 and k2 = 4.
    const int k2 = n - kdel + 1;
    const Dense spiked = t;
    // Filled with 7.0, so the reference built after the call depends on the kernel having written
    // every rotation it applied.
    std::vector<double> c(n, 7.0);
    std::vector<double> s(n, 7.0);
    rotate_reverse_triangle("remove", n, nrowt, k1, k2, c.data(), s.data(), t.data(), t.ld(), 6);
    EXPECT_LT(max_above_antidiagonal(t, n), kTol);
    const Dense expected = apply_explicitly('R', 'V', 'B', k1, k2, c, s, spiked);
    EXPECT_LT(max_abs_diff(t, expected), kTol) << n << " " << nrowt << " " << kdel;
  }
}

// Each kernel gets k1 == k2, and restore_triangle also gets k2 = n+1; u, c and s must stay bit for
// bit as they were.
TEST(TriangleKernels, EmptyPlaneRangeChangesNothing) {
  std::mt19937 rng(808);
  TriangleCase tc = random_case(rng);
  const Dense before = tc.u;
  const std::vector<double> c0 = tc.c;
  const std::vector<double> s0 = tc.s;
  const int k = tc.k1;
  apply_rotations_to_triangle("R", tc.n, k, k, tc.c.data(), tc.s.data(), tc.u.data(), tc.n, 1);
  restore_triangle("L", tc.n, k, k, tc.c.data(), tc.s.data(), tc.u.data(), tc.n, 1);
  shift_triangle_cyclically("R", tc.n, k, k, tc.s.data(), tc.u.data(), tc.n, 1);
  retriangulate_spike("R", tc.n, k, k, tc.c.data(), tc.s.data(), tc.u.data(), tc.n, 1);
  create_row_spike("L", tc.n, k, k, tc.c.data(), tc.s.data(), tc.u.data(), tc.n, 1);
  remove_row_spike("L", tc.n, k, k, tc.c.data(), tc.s.data(), tc.u.data(), tc.n, 1);
  rotate_reverse_triangle("C", tc.n, 1, k, k, tc.c.data(), tc.s.data(), tc.u.data(), tc.n, 1);
  const int beyond = tc.n + 1;
  restore_triangle("R", tc.n, k, beyond, tc.c.data(), tc.s.data(), tc.u.data(), tc.n, 1);
  EXPECT_EQ(max_abs_diff(tc.u, before), 0.0);
  EXPECT_EQ(tc.c, c0);
  EXPECT_EQ(tc.s, s0);
}

}  // namespace
}  // namespace zun
