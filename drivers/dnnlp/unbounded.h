// The driver's own verdict on a solve that has followed an objective without a lower bound.
//
// The dense solver has no unbounded exit: it ends such a solve either with a variable run off
// toward the infinite bound size, or "optimal" far out, where its relative convergence tests
// pass because the objective dwarfs its gradient.  The driver therefore writes "failed: the
// problem seems to be unbounded" in place of the solver's message when it finds evidence that
// a bounded problem cannot give.  The size of the objective, or the sign of a variable, is not
// such evidence: bounded problems have optima of any size, and free variables at any value.
#pragma once

#include <functional>
#include <vector>

#include "drivers/dnnlp/dense_arrays.h"

namespace dnnlp {

// The problem's functions at a point x (n values): the objective as minimised into f, the
// nonlinear constraint bodies into c (ncnln values, in the solver's order) and, when g is not
// null, the objective's gradient into *g (n values); false when they cannot be evaluated there.
using ProbeFunctions = std::function<bool(
    std::vector<double>& x, double& f, std::vector<double>& c, std::vector<double>* g)>;

// True when the solve ended as converged or stuck (IFAIL 0, 1 or 6) far out along a ray that
// does not end:
// - some variables have moved outward, toward a side without a bound, by more than a millionfold
//   the scale of their start (1 + |start|), or have run to a tenth of the infinite bound size;
// - the point would be stationary, with the objective's size out of the test, but for the
//   steepest descent within the solver's final working set (d.istate; the gradient d.objg, the
//   rows of d.a and d.jacnl) that carries those variables further out, which is at least
//   sqrt(optimality) x max(1, ||g||) long, ||g|| over the variables outside the working set.
//   Where the rest of that descent fails the test too, the point is first settled along the
//   rest by one secant step on its slope (the point of a steep valley that the solve left a
//   little off its floor), and the test is made again there;
// - the final (or settled) point meets its bounds and rows, and with those variables doubled
//   again and again until they reach a tenth of the infinite bound size (the others kept), the
//   problem stays feasible and the objective falls at every doubling.  A bound or row holds within
//   1e-6 (1 + max(|bound|, the sum of the magnitudes of its terms)), the terms of a nonlinear
//   row taken from its final Jacobian row.
// A bounded optimum stops the verdict: its reduced gradient vanishes, however large its
// objective or its free variables, and going further out raises its objective or leaves its
// constraints; so does a point that misses its rows.  start holds the start point (d.n
// values); optimality is the optimality tolerance of the test, -1 for the keyword's default
// eps^0.8 (the solver's relative test compares the same reduced gradient with
// sqrt(optimality) x max(|f| + 1, ||g||)).
bool seems_unbounded(int ifail,
                     const DenseArrays& d,
                     const std::vector<double>& start,
                     double optimality,
                     const ProbeFunctions& probe);

}  // namespace dnnlp
