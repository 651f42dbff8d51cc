// Row rotations applied column by column.
//
// A sequence of row rotations swept along the rows of a column-major array touches one cache
// line per element.  These sweeps instead take a column (or a few adjacent ones, whose chains
// run side by side) through every rotation of the sequence in turn while it is in cache.  Each
// element receives the same rotations in the same order as in a row-by-row sweep, so the
// results are the same to the bit.
#pragma once

#include <cstdint>

#include "library/dense_qp/kit_internal.h"

namespace zun::dense_kit {

// Columns taken through a sequence together.
constexpr int kColumnBlock = 8;

// Two columns' elements side by side: the arithmetic on a pair is that on each element.
using ColumnPair = double __attribute__((vector_size(16)));

inline ColumnPair load_pair(const double* col, std::int64_t ld, int k, int row) {
  return ColumnPair{col[k * ld + row - 1], col[(k + 1) * ld + row - 1]};
}

inline void store_pair(double* col, std::int64_t ld, int k, int row, ColumnPair v) {
  col[k * ld + row - 1] = v[0];
  col[(k + 1) * ld + row - 1] = v[1];
}

// Rotations j = jlo..jhi of planes (j, j+1), in increasing order, applied to rows jlo..jhi+1
// of the kPairs column pairs that start at `col` (element 1 of the first column), with
// leading dimension ld.  The element passed from one rotation to the next stays in a
// register.
template <int kPairs>
inline void rotate_pairs_downwards(
    double* col, std::int64_t ld, int jlo, int jhi, const double* c, const double* s) {
  ColumnPair carry[kPairs];
  for (int p = 0; p < kPairs; ++p) carry[p] = load_pair(col, ld, 2 * p, jlo);
  for (int j = jlo; j <= jhi; ++j) {
    const double cj = c[j - 1];
    const double sj = s[j - 1];
    if (is_identity_rotation(cj, sj)) {
      for (int p = 0; p < kPairs; ++p) {
        store_pair(col, ld, 2 * p, j, carry[p]);
        carry[p] = load_pair(col, ld, 2 * p, j + 1);
      }
      continue;
    }
    for (int p = 0; p < kPairs; ++p) {
      const ColumnPair x = carry[p];
      const ColumnPair y = load_pair(col, ld, 2 * p, j + 1);
      store_pair(col, ld, 2 * p, j, cj * x + sj * y);
      carry[p] = cj * y - sj * x;
    }
  }
  for (int p = 0; p < kPairs; ++p) store_pair(col, ld, 2 * p, jhi + 1, carry[p]);
}

// Rotations j = jhi down to jlo of planes (j, j+1) applied to rows jlo..jhi+1 of the pairs.
template <int kPairs>
inline void rotate_pairs_upwards(
    double* col, std::int64_t ld, int jlo, int jhi, const double* c, const double* s) {
  ColumnPair carry[kPairs];
  for (int p = 0; p < kPairs; ++p) carry[p] = load_pair(col, ld, 2 * p, jhi + 1);
  for (int j = jhi; j >= jlo; --j) {
    const double cj = c[j - 1];
    const double sj = s[j - 1];
    if (is_identity_rotation(cj, sj)) {
      for (int p = 0; p < kPairs; ++p) {
        store_pair(col, ld, 2 * p, j + 1, carry[p]);
        carry[p] = load_pair(col, ld, 2 * p, j);
      }
      continue;
    }
    for (int p = 0; p < kPairs; ++p) {
      const ColumnPair x = load_pair(col, ld, 2 * p, j);
      const ColumnPair y = carry[p];
      store_pair(col, ld, 2 * p, j + 1, cj * y - sj * x);
      carry[p] = cj * x + sj * y;
    }
  }
  for (int p = 0; p < kPairs; ++p) store_pair(col, ld, 2 * p, jlo, carry[p]);
}

// The same two sweeps on a single column.
inline void rotate_column_downwards(
    double* col, int jlo, int jhi, const double* c, const double* s) {
  if (jlo > jhi) return;
  double carry = col[jlo - 1];
  for (int j = jlo; j <= jhi; ++j) {
    const double cj = c[j - 1];
    const double sj = s[j - 1];
    const double y = col[j];
    if (is_identity_rotation(cj, sj)) {
      col[j - 1] = carry;
      carry = y;
      continue;
    }
    col[j - 1] = cj * carry + sj * y;
    carry = cj * y - sj * carry;
  }
  col[jhi] = carry;
}

inline void rotate_column_upwards(double* col, int jlo, int jhi, const double* c, const double* s) {
  if (jlo > jhi) return;
  double carry = col[jhi];
  for (int j = jhi; j >= jlo; --j) {
    const double cj = c[j - 1];
    const double sj = s[j - 1];
    const double x = col[j - 1];
    if (is_identity_rotation(cj, sj)) {
      col[j] = carry;
      carry = x;
      continue;
    }
    col[j] = cj * carry - sj * x;
    carry = cj * x + sj * carry;
  }
  col[jlo - 1] = carry;
}

// Rotations of planes (j, j+1), j = jlo..jhi (downwards: increasing j; otherwise decreasing),
// applied to columns first..last of the array a: blocks of kColumnBlock columns, then the
// rest one by one.
inline void rotate_adjacent_rows(double* a,
                                 std::int64_t ld,
                                 int first,
                                 int last,
                                 int jlo,
                                 int jhi,
                                 const double* c,
                                 const double* s,
                                 bool downwards) {
  if (jlo > jhi) return;
  constexpr int kPairs = kColumnBlock / 2;
  int col = first;
  for (; col + kColumnBlock - 1 <= last; col += kColumnBlock) {
    double* p = a + (col - 1) * ld;
    if (downwards) {
      rotate_pairs_downwards<kPairs>(p, ld, jlo, jhi, c, s);
    } else {
      rotate_pairs_upwards<kPairs>(p, ld, jlo, jhi, c, s);
    }
  }
  for (; col <= last; ++col) {
    double* p = a + (col - 1) * ld;
    if (downwards) {
      rotate_column_downwards(p, jlo, jhi, c, s);
    } else {
      rotate_column_upwards(p, jlo, jhi, c, s);
    }
  }
}

// Rotations of planes (k, bottom) against an element carried along: the planes are listed
// (increasing, identity rotations left out, so that a sequence of few real rotations costs
// little) and taken in list order (downwards) or in reverse.
struct PlaneList {
  const int* planes;
  int count;
  int at(int step, bool downwards) const {
    return downwards ? planes[step] : planes[count - 1 - step];
  }
};

// The listed rotations applied to the pairs (a(k), x) of one column, x carried in a register
// and returned.
inline double rotate_against_carried(
    double* col, PlaneList list, const double* c, const double* s, double x, bool downwards) {
  for (int step = 0; step < list.count; ++step) {
    const int k = list.at(step, downwards);
    const double ck = c[k - 1];
    const double sk = s[k - 1];
    const double a = col[k - 1];
    col[k - 1] = ck * a + sk * x;
    x = ck * x - sk * a;
  }
  return x;
}

// The same for the kColumnBlock columns from `col`, whose carried elements stand at
// x, x + xstride, ... (their row-`bottom` elements, or a spike kept apart).
inline void rotate_block_against_carried(double* col,
                                         std::int64_t ld,
                                         double* x,
                                         std::int64_t xstride,
                                         PlaneList list,
                                         const double* c,
                                         const double* s,
                                         bool downwards) {
  if (list.count < 1) return;
  constexpr int kPairs = kColumnBlock / 2;
  ColumnPair carried[kPairs];
  for (int p = 0; p < kPairs; ++p) carried[p] = load_pair(x, xstride, 2 * p, 1);
  for (int step = 0; step < list.count; ++step) {
    const int k = list.at(step, downwards);
    const double ck = c[k - 1];
    const double sk = s[k - 1];
    for (int p = 0; p < kPairs; ++p) {
      const ColumnPair a = load_pair(col, ld, 2 * p, k);
      store_pair(col, ld, 2 * p, k, ck * a + sk * carried[p]);
      carried[p] = ck * carried[p] - sk * a;
    }
  }
  for (int p = 0; p < kPairs; ++p) store_pair(x, xstride, 2 * p, 1, carried[p]);
}

// The listed rotations of planes (k, bottom) on columns first..last, each column taking the
// whole sequence in turn.
inline void rotate_columns_against_bottom(double* a,
                                          std::int64_t ld,
                                          int first,
                                          int last,
                                          int bottom,
                                          PlaneList list,
                                          const double* c,
                                          const double* s,
                                          bool downwards) {
  if (list.count < 1) return;
  int col = first;
  for (; col + kColumnBlock - 1 <= last; col += kColumnBlock) {
    double* p = a + (col - 1) * ld;
    rotate_block_against_carried(p, ld, p + bottom - 1, ld, list, c, s, downwards);
  }
  for (; col <= last; ++col) {
    double* p = a + (col - 1) * ld;
    p[bottom - 1] = rotate_against_carried(p, list, c, s, p[bottom - 1], downwards);
  }
}

}  // namespace zun::dense_kit
