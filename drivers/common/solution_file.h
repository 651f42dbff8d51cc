// The .sol file that ends a solve.
#pragma once

struct Option_Info;

namespace zun_driver {

// The exit code of a run whose .sol file could not be written.
constexpr int kExitSolutionFile = 2;

// True when the `n` values at `v` are all finite.
bool all_finite(const double* v, int n);

// Writes the .sol file of the record `asl` with `message`, the primal values `x` (n_var of
// them) and the row multipliers `y` (n_con), with the keyword table `info`, in the bytes of the
// ASL's own writer.  A vector that holds a value that is not finite is left out of the file,
// which the ASL could not read back.  The binary form is used only where the ASL's reader takes
// it (see binary_form_reads_back); a .nl file whose header gives no options gets a text file
// with three zero options when a vector is left out, since only an options block can say so.
// The file is written whole or not at all (see write_whole_file); when it cannot be, a line on
// standard error names it and the reason, and the result is false.  Without -AMPL (and without
// `info`'s request for a file) the ASL's writer prints the message and writes no file.
bool write_solution_file(const char* message, double* x, double* y, Option_Info* info);

}  // namespace zun_driver
