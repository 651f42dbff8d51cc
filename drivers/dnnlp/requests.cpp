// The driver's evaluations for the requests of DNNLPF.
#include "drivers/dnnlp/requests.h"

#include <cmath>
#include <cstddef>

#include "asl.h"
#include "drivers/common/asl_record.h"
#include "drivers/common/evaluation_checks.h"
#include "library/dense_sqp/dense_sqp.h"

namespace dnnlp {

using zun_driver::asl;

namespace {

namespace rq = zun::request;

// Each pair of tests shares its "Both" code, so a single request can ask for a value and its
// derivative together.
bool wants_objective_value(int code) {
  return code == rq::kObjective || code == rq::kObjectiveBoth;
}
bool wants_objective_gradient(int code) {
  return code == rq::kGradient || code == rq::kObjectiveBoth;
}
bool wants_constraint_values(int code) {
  return code == rq::kConstraints || code == rq::kConstraintsBoth;
}
bool wants_jacobian(int code) { return code == rq::kJacobian || code == rq::kConstraintsBoth; }

// Prints the objective's failure line and returns false, so a caller can report the failure and
// stop in one return.
bool objective_failed() {
  Printf("Error while evaluating objective function, terminating.\n");
  return false;
}

bool constraints_failed() {
  Printf("Error while evaluating constraints, terminating.\n");
  return false;
}

// The value comes first: if it fails, the function returns before the gradient is touched. Without
// an objective (index < 0), objv becomes 0.0 but OBJG is left as it stands.
bool answer_objective(int code, const ObjectiveChoice& objective, DenseArrays& d, double& objv) {
  if (wants_objective_value(code) && !objective_value(objective, d.x.data(), objv)) {
    return objective_failed();
  }
  if (wants_objective_gradient(code) && objective.index >= 0) {
    // Through the scratch, so that a gradient that cannot be used leaves OBJG as it was.
    if (!objective_gradient(objective, d.x.data(), d.scratch.data())) return objective_failed();
    for (std::size_t j = 0; j < d.objg.size(); ++j) d.objg[j] = d.scratch[j];
  }
  return true;
}

// Row k of JACNL from the compact gradient in the scratch: one value per entry of the row's
// Jacobian list, in the list's order (which need not follow the variables), zero elsewhere.
void scatter_row(int k, DenseArrays& d) {
  // Addresses JACNL column-major: variable j is the column and k the row, with leading dimension
  // ldcj. For example, ldcj 3, j 2 and k 1 give element 7.
  const auto element = [&d, k](int j) -> double& {
    return d.jacnl[static_cast<std::size_t>(j) * static_cast<std::size_t>(d.ldcj) +
                   static_cast<std::size_t>(k)];
  };
  // Zeroing first leaves 0 at every variable that is absent from the row's list.
  for (int j = 0; j < d.n; ++j) element(j) = 0.0;
  std::size_t entry = 0;
  // Counts list positions, so the list's third entry takes scratch[2] whatever its variable
  // number.
  for (const cgrad* e = Cgrad[k]; e != nullptr; e = e->next, ++entry) {
    element(e->varno) = d.scratch[entry];
  }
}

bool answer_constraints(int code, DenseArrays& d) {
  if (wants_constraint_values(code)) {
    for (int k = 0; k < d.ncnln; ++k) {
      // Rows whose needrow is 0 or less are skipped and keep their earlier values in d.c.
      if (d.needrow[static_cast<std::size_t>(k)] <= 0) continue;
      if (!constraint_value(k, d.x.data(), d.c[static_cast<std::size_t>(k)])) {
        return constraints_failed();
      }
    }
  }
  if (wants_jacobian(code)) {
    for (int k = 0; k < d.ncnln; ++k) {
      if (d.needrow[static_cast<std::size_t>(k)] <= 0) continue;
      fint error = 0;
      congrd(k, d.x.data(), d.scratch.data(), &error);
      // Only the row's compact length is checked for finiteness; the rest of the scratch is stale.
      const std::size_t length = zun_driver::jacobian_list_length(k);
      if (error != 0 || !zun_driver::all_finite(d.scratch.data(), length)) {
        return constraints_failed();
      }
      // The row is scattered only after the check, so a failed row leaves its JACNL row as it was.
      scatter_row(k, d);
    }
  }
  return true;
}

}  // namespace

bool objective_value(const ObjectiveChoice& objective, double* x, double& value) {
  if (objective.index < 0) {
    value = 0.0;
    return true;
  }
  fint error = 0;
  const real v = objval(objective.index, x, &error);
  // Both checks come before the sign is applied, so value changes only on success.
  if (error != 0 || !std::isfinite(v)) return false;
  value = objective.sign * v;
  return true;
}

bool objective_gradient(const ObjectiveChoice& objective, double* x, double* gradient) {
  // The length is taken from n_var, not d.n.
  const auto n = static_cast<std::size_t>(n_var);
  if (objective.index < 0) {
    for (std::size_t j = 0; j < n; ++j) gradient[j] = 0.0;
    return true;
  }
  fint error = 0;
  objgrd(objective.index, x, gradient, &error);
  if (error != 0 || !zun_driver::all_finite(gradient, n)) return false;
  // The sign is applied after the finiteness check, so a failed gradient keeps the ASL's unsigned
  // values.
  for (std::size_t j = 0; j < n; ++j) gradient[j] *= objective.sign;
  return true;
}

bool constraint_value(int row, double* x, double& value) {
  fint error = 0;
  const real v = conival(row, x, &error);
  if (error != 0 || !std::isfinite(v)) return false;
  value = v;
  return true;
}

ObjectiveChoice objective_choice(int index) {
  ObjectiveChoice choice;
  choice.index = index;
  // A nonzero objtype flips the sign; for example, maximising f gives sign -1, and the solver
  // minimises -f.
  if (index >= 0 && objtype[index] != 0) choice.sign = -1.0;
  return choice;
}

bool answer_request(int irevcm, const ObjectiveChoice& objective, DenseArrays& d, double& objv) {
  if (irevcm >= rq::kObjective && irevcm <= rq::kObjectiveBoth) {
    return answer_objective(irevcm, objective, d, objv);
  }
  if (irevcm >= rq::kConstraints && irevcm <= rq::kConstraintsBoth) {
    return answer_constraints(irevcm, d);
  }
  // Codes outside both ranges count as answered, so solve() calls the solver again instead of
  // sending the stop request.
  return true;
}

}  // namespace dnnlp
