// Plane rotations, rotation sequences and interchanges against explicitly built matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "library/dense_qp/factorisation_kit.h"
#include "tests/dense_qp/dense_test_util.h"

namespace zun {
namespace {

using dense_test::apply_explicitly;
using dense_test::Dense;
using dense_test::max_abs_diff;
using dense_test::multiply;
using dense_test::rotation_matrix;
using dense_test::transpose;

// Absolute tolerance for this file's comparisons; checks that need a tighter or scaled bound give
// their own.
constexpr double kTol = 1e-13;

// rotation_from_tangent is expected to give c = 1/sqrt(1 + t*t) and s = t*c, so c stays positive.
// With t = 0.75: sqrt(1.5625) = 1.25, c = 0.8, s = 0.6. For t = ±1e300 the expected c is 1e-300
// and s is ±1 exactly, which a plain 1/sqrt(1 + t*t) would not give, because t*t overflows to
// infinity and c would become 0.
TEST(RotationFromTangent, EdgeValuesAndUnitLength) {
  double c = 0.0;
  double s = 0.0;
  rotation_from_tangent(0.0, c, s);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(s, 0.0);
  rotation_from_tangent(1e300, c, s);
  EXPECT_DOUBLE_EQ(c, 1e-300);
  EXPECT_EQ(s, 1.0);
  rotation_from_tangent(-1e300, c, s);
  EXPECT_DOUBLE_EQ(c, 1e-300);
  EXPECT_EQ(s, -1.0);
  rotation_from_tangent(0.75, c, s);
  EXPECT_NEAR(c, 0.8, kTol);
  EXPECT_NEAR(s, 0.6, kTol);
  // Across magnitudes from 1e-4 to 9e7, the pair must have unit length, and s / c must give back t
  // to a relative 1e-14.
  for (double t : {-1e7, -3.0, -1e-3, 1e-4, 2.5, 9e7}) {
    rotation_from_tangent(t, c, s);
    EXPECT_NEAR(c * c + s * s, 1.0, 1e-15) << t;
    EXPECT_NEAR(s / c, t, 1e-14 * std::fabs(t)) << t;
  }
}

// generate_plane_rotation overwrites a with the rotated first entry and b with a tangent from
// which rotation_from_tangent rebuilds the same c and s. For (3, 4), b becomes 4/3, which rebuilds
// c = 0.6 and s = 0.8, so a becomes 0.6*3 + 0.8*4 = 5 and c*4 - s*3 = 0.
TEST(GeneratePlaneRotation, ZeroesTheSecondAndKeepsTheTangent) {
  const double pairs[][2] = {{3.0, 4.0}, {-2.0, 1e-3}, {1e-5, -7.0}, {5.0, 0.0}, {0.0, -2.0}};
  for (const auto& p : pairs) {
    double a = p[0];
    double b = p[1];
    double c = 0.0;
    double s = 0.0;
    generate_plane_rotation(a, b, c, s);
    EXPECT_NEAR(c * p[0] + s * p[1], a, kTol);
    EXPECT_NEAR(c * p[1] - s * p[0], 0.0, 1e-12);
    EXPECT_NEAR(std::hypot(p[0], p[1]), std::fabs(a), kTol);
    double c2 = 0.0;
    double s2 = 0.0;
    rotation_from_tangent(b, c2, s2);
    // A zero second entry needs no rotation: the identity is expected, and the value left in b is
    // not compared.
    if (p[1] == 0.0) {
      EXPECT_EQ(c, 1.0);
      EXPECT_EQ(s, 0.0);
    } else {
      EXPECT_DOUBLE_EQ(c2, c);
      EXPECT_DOUBLE_EQ(s2, s);
    }
  }
}

// Each parameter is an option word for side, pivot and direction. The full strings and their
// lengths go to the kernel and only the first letters go to the explicit reference. The words mix
// upper and lower case, so the kernel must take from the whole word the meaning that the reference
// takes from its first letter.
class RotationSequenceTest
    : public ::testing::TestWithParam<std::tuple<std::string, std::string, std::string>> {};

TEST_P(RotationSequenceTest, MatchesExplicitProduct) {
  const auto& [side, pivot, direct] = GetParam();
  std::mt19937 rng(17);
  for (int trial = 0; trial < 25; ++trial) {
    // Up to 24 rows and columns: the sweeps take columns in blocks of eight.
    const int m = 1 + static_cast<int>(rng() % 24);
    const int n = 1 + static_cast<int>(rng() % 24);
    // Left rotations act on pairs of rows, so there are m planes; right ones act on pairs of
    // columns, so there are n.
    const int planes = side[0] == 'L' ? m : n;
    // With one plane there is no pair to rotate, and the modulus by planes - 1 below would divide
    // by zero.
    if (planes < 2) continue;
    // k1 lies in 1..planes-1 and k2 in k1+1..planes, so at least one rotation applies; with planes
    // = 5 and k1 = 3, k2 is 4 or 5.
    const int k1 = 1 + static_cast<int>(rng() % (planes - 1));
    const int k2 = k1 + 1 + static_cast<int>(rng() % (planes - k1));
    std::vector<double> c;
    std::vector<double> s;
    dense_test::random_rotations(planes, rng, c, s);
    Dense a = dense_test::random_matrix(m, n, rng);
    // The reference is formed before the call because the kernel overwrites a in place.
    const Dense expected = apply_explicitly(side[0], pivot[0], direct[0], k1, k2, c, s, a);
    const int lda = a.ld();
    // The last three arguments are the lengths of the three option strings, passed alongside the
    // character pointers.
    apply_rotation_sequence(side.c_str(), pivot.c_str(), direct.c_str(), m, n, k1, k2, c.data(),
                            s.data(), a.data(), lda, side.size(), pivot.size(), direct.size());
    EXPECT_LT(max_abs_diff(a, expected), kTol) << m << "x" << n << " planes " << k1 << ".." << k2;
    // An empty or out-of-range set of planes changes nothing.
    const Dense before = a;
    // k1 == k2 names no rotation.
    apply_rotation_sequence(side.c_str(), pivot.c_str(), direct.c_str(), m, n, k2, k2, c.data(),
                            s.data(), a.data(), lda, side.size(), pivot.size(), direct.size());
    // A k2 one past the last plane is also expected to leave a untouched.
    const int too_far = planes + 1;
    apply_rotation_sequence(side.c_str(), pivot.c_str(), direct.c_str(), m, n, k1, too_far,
                            c.data(), s.data(), a.data(), lda, side.size(), pivot.size(),
                            direct.size());
    // Exact zero: an ignored call must not even round.
    EXPECT_EQ(max_abs_diff(a, before), 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(AllVariants,
                         RotationSequenceTest,
                         ::testing::Combine(::testing::Values("Left", "right"),
                                            ::testing::Values("Variable", "Top", "bottom"),
                                            ::testing::Values("Forwards", "Backwards")));

// How each generated sequence is applied: the pivot and direction of its application and the
// plane of alpha (1 or n+1).
struct GenerationCase {
  // The pivot word given to generate_rotation_sequence.
  const char* pivot;
  const char* direct;
  // The pivot letter under which the generated rotations, applied from the left in the same
  // direction, must reproduce the fold.
  const char* apply_pivot;
  // True when alpha is y(1) and x holds y(2..n+1); false when alpha is y(n+1) and x holds y(1..n).
  bool alpha_first;
};

class GenerateSequenceTest : public ::testing::TestWithParam<GenerationCase> {};

// y is split into alpha and x. The generator folds x into alpha and returns the rotations.
// Applying those rotations explicitly to y must then zero every entry except alpha's, which must
// equal the updated alpha. The generator also overwrites x with the tangents of the rotations.
TEST_P(GenerateSequenceTest, FoldsTheVectorIntoAlpha) {
  const GenerationCase& gc = GetParam();
  std::mt19937 rng(5);
  for (int n = 1; n <= 9; ++n) {
    // With incx 2, x has a gap after each entry, filled with 99.0, so the generator must step by
    // incx.
    for (int incx : {1, 2}) {
      Dense y = dense_test::random_matrix(n + 1, 1, rng);
      double alpha = gc.alpha_first ? y(1, 1) : y(n + 1, 1);
      // offset shifts the read from y by one when alpha occupies its first entry.
      const int offset = gc.alpha_first ? 1 : 0;
      std::vector<double> x(static_cast<std::size_t>(n) * incx, 99.0);
      for (int i = 1; i <= n; ++i) x[(i - 1) * incx] = y(i + offset, 1);
      std::vector<double> c(n);
      std::vector<double> s(n);
      generate_rotation_sequence(gc.pivot, gc.direct, n, alpha, x.data(), incx, c.data(), s.data(),
                                 8, 9);
      // y is a single column, so the left rotations on planes 1..n+1 act on its entries.
      const Dense folded =
          apply_explicitly('L', gc.apply_pivot[0], gc.direct[0], 1, n + 1, c, s, y);
      const int alpha_row = gc.alpha_first ? 1 : n + 1;
      for (int i = 1; i <= n + 1; ++i) {
        EXPECT_NEAR(folded(i, 1), i == alpha_row ? alpha : 0.0, kTol) << gc.pivot << gc.direct;
      }
      // Each x entry must be the tangent that rebuilds its c and s.
      for (int i = 1; i <= n; ++i) {
        double c2 = 0.0;
        double s2 = 0.0;
        rotation_from_tangent(x[(i - 1) * incx], c2, s2);
        EXPECT_NEAR(c2, c[i - 1], kTol);
        EXPECT_NEAR(s2, s[i - 1], kTol);
      }
    }
  }
}

// The misspelt and lower-case words still expect the variable-pivot and forward or backward
// meanings, so the generator is expected to go by their first letter.
INSTANTIATE_TEST_SUITE_P(AllVariants,
                         GenerateSequenceTest,
                         ::testing::Values(GenerationCase{"Fixed", "Forwards", "Top", true},
                                           GenerationCase{"Fixed", "Backwards", "Bottom", false},
                                           GenerationCase{"Varble", "Forwrds", "Variable", false},
                                           GenerationCase{"variable", "backwards", "Variable",
                                                          true}),
                         [](const ::testing::TestParamInfo<GenerationCase>& info) {
                           // Test names join the two words, e.g. Fixed_Forwards; the four pairs
                           // are distinct, as gtest requires.
                           return std::string(info.param.pivot) + "_" + info.param.direct;
                         });

// The permutation matrix P = P(1)...P(n) of the interchanges perm on `size` planes.
Dense interchange_matrix(int size, const std::vector<double>& perm) {
  // Multiplying on the right builds P = P(1) P(2) ... P(n) in record order; each factor pi swaps
  // planes i and perm(i), with the plane number read from a double.
  Dense p = dense_test::identity(size);
  for (std::size_t i = 0; i < perm.size(); ++i) {
    Dense pi = dense_test::identity(size);
    const int a = static_cast<int>(i) + 1;
    const int b = static_cast<int>(perm[i]);
    // When perm(i) = i, the zeroing and the setting hit the same entry, and pi stays the identity.
    pi(a, a) = pi(b, b) = 0.0;
    pi(a, b) = pi(b, a) = 1.0;
    p = multiply(p, pi);
  }
  return p;
}

TEST(ApplyInterchanges, MatchesThePermutationMatrix) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 20; ++trial) {
    // size is 2..8, k is the 1..4 rows or columns carried along, and n is the 1..size-1
    // interchanges.
    const int size = 2 + static_cast<int>(rng() % 7);
    const int k = 1 + static_cast<int>(rng() % 4);
    const int n = 1 + static_cast<int>(rng() % (size - 1));
    std::vector<double> perm(n);
    // perm(i) is drawn from i..size, so each interchange pairs plane i with itself or a later
    // plane; with size 6 and i = 5, it is 5 or 6.
    for (int i = 1; i <= n; ++i) perm[i - 1] = i + static_cast<int>(rng() % (size - i + 1));
    const Dense p = interchange_matrix(size, perm);
    const Dense rows = dense_test::random_matrix(size, k, rng);
    const Dense cols = dense_test::random_matrix(k, size, rng);
    // Each case pairs the option words with the matrix to permute and its product with the
    // explicit P or P'.
    const struct {
      const char* side;
      const char* trans;
      Dense expected;
      Dense b;
    } cases[] = {{"Left", "Normal", multiply(p, rows), rows},
                 {"Left", "Transpose", multiply(transpose(p), rows), rows},
                 {"Right", "Normal", multiply(cols, p), cols},
                 {"Right", "Transpose", multiply(cols, transpose(p)), cols}};
    // Taken by value, so the kernel permutes a copy and the case array stays as built.
    for (auto c : cases) {
      apply_interchanges(c.side, c.trans, n, perm.data(), k, c.b.data(), c.b.ld(), 5, 9);
      // Interchanges only move values, so the match must be exact.
      EXPECT_EQ(max_abs_diff(c.b, c.expected), 0.0) << c.side << " " << c.trans;
    }
  }
}

TEST(ApplyInterchanges, ShiftRecordMovesOneRowToTheEndLikeVarOrder) {
  // The record perm(i) = i before ifix, i + 1 from there on, applied "Left" "Transpose",
  // moves row ifix to the last place and the rows after it up one place.
  const int size = 6;
  const int ifix = 2;
  std::vector<double> perm(size - 1);
  // With size 6 and ifix 2, the record is 1, 3, 4, 5, 6.
  for (int i = 1; i < size; ++i) perm[i - 1] = i < ifix ? i : i + 1;
  Dense b(size, 1);
  for (int i = 1; i <= size; ++i) b(i, 1) = 10.0 * i;
  // The transpose applies P(1) first, then P(2), and so on: 10 20 30 40 50 60 becomes 10 30 20 40
  // 50 60, then 10 30 40 20 50 60, until 20 reaches the end.
  apply_interchanges("L", "T", size - 1, perm.data(), 1, b.data(), b.ld(), 1, 1);
  const double expected[] = {10, 30, 40, 50, 60, 20};
  for (int i = 1; i <= size; ++i) EXPECT_EQ(b(i, 1), expected[i - 1]);
  // The same record applied "Right" "Normal" to the columns of R moves them the same way, so
  // that the gradient rows and R's columns stay in VarOrder order together.
  Dense r(2, size);
  // Both rows carry 10*j in column j, so each row of the result must follow the expected list.
  for (int j = 1; j <= size; ++j) r(1, j) = r(2, j) = 10.0 * j;
  // Right-multiplying by P(1) ... P(5) applies P(1) to the columns first, the same order of swaps
  // as above.
  apply_interchanges("Right", "Normal", size - 1, perm.data(), 2, r.data(), r.ld(), 5, 6);
  for (int j = 1; j <= size; ++j) {
    EXPECT_EQ(r(1, j), expected[j - 1]);
    EXPECT_EQ(r(2, j), expected[j - 1]);
  }
}

}  // namespace
}  // namespace zun
