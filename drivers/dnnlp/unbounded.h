// The driver's own verdict on a solve that has followed an objective without a lower bound.
//
// The dense solver has no unbounded exit: it ends such a solve either with a variable run off
// toward the infinite bound size, or "optimal" far out, where its relative convergence tests
// pass because the objective dwarfs its gradient.  The driver therefore writes "failed: the
// problem seems to be unbounded" in place of the solver's message when it finds evidence that
// a bounded problem cannot give.  The size of the objective, or the sign of a variable, is not
// such evidence: bounded problems have optima of any size, and free variables at any value.
#pragma once

#include <vector>

#include "drivers/dnnlp/dense_arrays.h"

namespace dnnlp {

// True when the solve ended as converged or stuck (IFAIL 0, 1 or 6) and either
// - some variable of d.x has run off toward an absent bound (one at or beyond the infinite
//   bound size) to a tenth of the infinite bound size, or is not finite at all; or
// - the point is not stationary once the objective's size is taken out of the test, and what
//   keeps it from stationarity lies along variables that ran far out toward absent bounds:
//   some variables have moved outward, toward a side without a bound, by more than a
//   millionfold the scale of their start (1 + |start|), and the steepest descent direction
//   within the solver's final working set (d.istate; the gradient d.objg, the rows of d.a and
//   d.jacnl), taken over those variables and its outward components only, is at least
//   sqrt(optimality) x max(1, ||g||) long.  At a bounded optimum, however large its objective
//   or its free variables, that direction vanishes.
// start holds the start point (d.n values); optimality is the optimality tolerance of the
// test (the solver's relative test compares the same reduced gradient with
// sqrt(optimality) x max(|f| + 1, ||g||)).
bool seems_unbounded(int ifail,
                     const DenseArrays& d,
                     const std::vector<double>& start,
                     double optimality);

}  // namespace dnnlp
