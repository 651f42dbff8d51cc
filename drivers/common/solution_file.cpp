// The .sol file that ends a solve.
#include "drivers/common/solution_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "drivers/common/asl_record.h"
#include "drivers/common/sol_bytes.h"
#include "drivers/common/whole_file.h"
// After the headers above, whose names the ASL's macros would replace.
#include "asl.h"
#include "getstub.h"

namespace zun_driver {

namespace {

// The .sol file's content for the record `asl`.
SolContent solution_content(const char* message, const double* x, const double* y) {
  SolContent c;
  c.message = message != nullptr ? message : "";
  const long last = static_cast<long>(std::size(asl->i.ampl_options_)) - 1;
  c.options.assign(ampl_options + 1, ampl_options + 1 + std::clamp<long>(ampl_options[0], 0, last));
  c.has_bound_tolerance = ampl_options[2] == 3;
  c.bound_tolerance = ampl_vbtol;
  c.rows = n_con;
  c.variables = n_var;
  c.y = all_finite(y, n_con) ? y : nullptr;
  c.x = all_finite(x, n_var) ? x : nullptr;
  // Without options the text form must hold every value: a vector left out needs the counts
  // of an options block, and the fewest options the ASL's reader takes are three.
  const bool left_out = (c.x == nullptr && c.variables > 0) || (c.y == nullptr && c.rows > 0);
  if (c.options.empty() && left_out) c.options.assign(3, 0);
  c.has_objective_line = obj_no != 0 || solve_result_num != -1;
  c.objective_number = static_cast<int>(obj_no);
  c.solve_result = solve_result_num;
  return c;
}

// The stub's .sol file, as the ASL names it.
std::string solution_file_name() {
  return std::string(filename, static_cast<std::size_t>(stub_end - filename)) + ".sol";
}

}  // namespace

bool all_finite(const double* v, int n) {
  return std::all_of(v, v + std::max(n, 0), [](double value) { return std::isfinite(value); });
}

bool write_solution_file(const char* message, double* x, double* y, Option_Info* info) {
  if (amplflag == 0 && info != nullptr && (info->wantsol & 1) == 0) {
    write_sol(message, all_finite(x, n_var) ? x : nullptr, all_finite(y, n_con) ? y : nullptr,
              info);
    return true;
  }
  const SolContent content = solution_content(message, x, y);
  const bool binary = binary_nl != 0 && binary_form_reads_back(content);
  const std::string bytes = binary ? sol_binary(content) : sol_text(content);
  const std::string name = solution_file_name();
  // What was printed so far comes before any line about the file.
  std::fflush(stdout);
  if (const auto failed = write_whole_file(name, bytes)) {
    const std::string line = std::string("can't ") + failed->step + ' ' + name + ": " +
                             std::strerror(failed->error) + '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return false;
  }
  // The ASL's writer ends by erasing the banner that AMPL shows while the solver runs.
  if (amplflag != 0 && need_nl > 0) Printf("%s", std::string(need_nl, '\b').c_str());
  return true;
}

}  // namespace zun_driver
