// The bytes of a .sol file, in the text and binary forms that the ASL's reader takes.
#pragma once

#include <string>
#include <vector>

namespace zun_driver {

// What a .sol file carries.
struct SolContent {
  std::string message;               // the solve message; lines separated by '\n'
  std::vector<long> options;         // the option words of the .nl header, none when empty
  bool has_bound_tolerance = false;  // options[1] is 3: the tolerance follows the counts
  double bound_tolerance = 0.0;
  int rows = 0;
  int variables = 0;
  const double* y = nullptr;        // `rows` row multipliers, or null when left out
  const double* x = nullptr;        // `variables` primal values, or null when left out
  bool has_objective_line = false;  // the objective number and the solve result follow
  int objective_number = 0;
  int solve_result = -1;
};

// The text form: the message lines (empty inner lines as one blank, trailing line ends
// dropped) and a blank line; when there are options, "Options", their count, the options, the
// counts of rows, row values, variables and primal values, and the bound tolerance; the row
// values, the primal values, each in the ASL's shortest form; the objective line.
std::string sol_text(const SolContent& c);

// The binary form, records each framed by its byte count before and after: "binary", the
// message when not empty, an empty record, the options record when there are options, the row
// values, the primal values (an empty record for a vector left out), the objective record.
std::string sol_binary(const SolContent& c);

// True when the ASL's reader takes the binary form of `c`.  It does not without an options
// record (it takes a record of 3 or more row values for one), with a bound tolerance (the
// options record's count leaves it out), or with a vector left out (it expects no record for
// it, and takes the empty one for the next).  Nor can a record of 2^31 bytes or more be framed.
bool binary_form_reads_back(const SolContent& c);

}  // namespace zun_driver
