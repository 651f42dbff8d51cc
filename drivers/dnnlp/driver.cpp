// The main road of the dnnlp program.
#include "drivers/dnnlp/driver.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "asl.h"
#include "drivers/common/asl_record.h"
#include "drivers/common/driver_road.h"
#include "drivers/common/option_info.h"
#include "drivers/dnnlp/dense_arrays.h"
#include "drivers/dnnlp/keywords.h"
#include "drivers/dnnlp/requests.h"
#include "drivers/dnnlp/unbounded.h"
#include "getstub.h"
#include "library/dense_sqp/dense_sqp.h"

namespace dnnlp {

using zun_driver::asl;

namespace {

constexpr int kSoftFailure = -1;
constexpr int kStopRequest = -1;
constexpr const char* kUnbounded = "failed: the problem seems to be unbounded";
constexpr const char* kUnboundedLine = "The problem seems to be unbounded.\n";
constexpr const char* kFlagLine = "DNNLP finished with an error/warning; flag: %i\n";
constexpr const char* kOutOfMemory =
    "Memory allocation problem. The problem cannot fit in the memory as dense.\nTry a sparse "
    "routine instead.\nTerminating.\n";

void send_solver_options() {
  for (const std::string& line : solver_option_lines(keyword_values())) {
    zun::DNKEYF(line.data(), static_cast<int>(line.size()));
  }
}

// The solver's arguments that the driver owns besides the arrays.
struct SolverCall {
  DenseArrays d;
  std::vector<double> start;  // the start point, as d.x holds it before the solve
  int irevcm = zun::request::kDone;
  int niter = 0;
  double objv = 0.0;
  int ifail = kSoftFailure;
};

void call_solver(SolverCall& s) {
  DenseArrays& d = s.d;
  zun::DNNLPF(s.irevcm, d.n, d.nclin, d.ncnln, d.lda, d.ldcj, d.ldr, d.a.data(), d.bl.data(),
              d.bu.data(), s.niter, d.istate.data(), d.c.data(), d.jacnl.data(), d.mult.data(),
              s.objv, d.objg.data(), d.r.data(), d.x.data(), d.needrow.data(), d.iwork.data(),
              d.leniw, d.work.data(), d.lenw, s.ifail);
}

// Calls DNNLPF and answers its requests until it returns IREVCM = 0; after an evaluation error
// the next call passes the stop request at once.
void solve(SolverCall& s, const ObjectiveChoice& objective) {
  for (;;) {
    call_solver(s);
    if (s.irevcm == zun::request::kDone) return;
    if (!answer_request(s.irevcm, objective, s.d, s.objv)) s.irevcm = kStopRequest;
  }
}

// The closing lines: the solver's flag, which stands in place of "Result OK" when the point
// seems unbounded, and then a line that names that verdict.
void print_closing_lines(int ifail, bool unbounded) {
  if (unbounded && ifail == zun::dense_exit::kOptimal) {
    Printf(kFlagLine, ifail);
  } else {
    zun_driver::print_solver_flag("DNNLP", ifail);
  }
  if (unbounded) Printf(kUnboundedLine);
}

// The problem's functions at a probe point of the unbounded verdict, evaluated silently.
ProbeFunctions probe_functions(const ObjectiveChoice& objective) {
  return [objective](std::vector<double>& x, double& f, std::vector<double>& c,
                     std::vector<double>* g) {
    if (!objective_value(objective, x.data(), f)) return false;
    if (g != nullptr) {
      g->resize(x.size());
      if (!objective_gradient(objective, x.data(), g->data())) return false;
    }
    for (std::size_t k = 0; k < c.size(); ++k) {
      if (!constraint_value(static_cast<int>(k), x.data(), c[k])) return false;
    }
    return true;
  };
}

// Prints the closing lines and writes the .sol file; false when it cannot be written.
bool write_solution(const SolverCall& s, const ObjectiveChoice& objective) {
  const bool unbounded = seems_unbounded(s.ifail, s.d, s.start, keyword_values().optimality,
                                         probe_functions(objective));
  print_closing_lines(s.ifail, unbounded);
  std::copy(s.d.x.begin(), s.d.x.begin() + n_var, X0);
  copy_row_multipliers(s.d, pi0);
  const char* message = unbounded ? kUnbounded : solve_message(s.ifail);
  return zun_driver::write_solution_file(message, X0, pi0, &driver_option_info());
}

}  // namespace

int run_driver(int /*argc*/, char** argv) {
  zun_driver::AslRecord record;
  const zun_driver::DriverIdentity identity{&driver_option_info(), banner_name(), true};
  const zun_driver::RoadEnd road = zun_driver::open_problem(argv, identity);
  if (!road.problem) return road.exit_code;
  send_solver_options();
  SolverCall s;
  try {
    s.d = build_dense_arrays(road.problem->shape);
    s.start = s.d.x;
  } catch (const std::bad_alloc&) {
    Printf(kOutOfMemory);
    return zun_driver::kExitFailure;
  }
  const ObjectiveChoice objective = objective_choice(road.problem->objective);
  try {
    solve(s, objective);
  } catch (const std::bad_alloc&) {
    Printf(kOutOfMemory);
    return zun_driver::kExitFailure;
  }
  if (!write_solution(s, objective)) return zun_driver::kExitSolutionFile;
  return zun_driver::kExitOk;
}

}  // namespace dnnlp
