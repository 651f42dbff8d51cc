// The bytes of a .sol file, in the text and binary forms that the ASL's reader takes.
#include "drivers/common/sol_bytes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "asl.h"

namespace zun_driver {

namespace {

// Room for the longest number the ASL's shortest form writes.
constexpr std::size_t kNumberRoom = 32;

// Writes `value` in the ASL's shortest form through g_fmt into a buffer of kNumberRoom bytes, then
// a line end, so each value takes one line.
void append_number(std::string& out, double value) {
  char text[kNumberRoom];
  g_fmt(text, value);
  out += text;
  out += '\n';
}

// A null vector writes no lines at all; the counts in the options block are what tell the reader
// it was left out.
void append_values(std::string& out, const double* v, int n) {
  if (v == nullptr) return;
  for (int i = 0; i < n; ++i) append_number(out, v[i]);
}

// Appends the 4 bytes of `value` as the ASL's binary form holds an integer.
void append_int(std::string& out, long value) {
  // Keeps the low 32 bits and appends them in this machine's byte order.
  const auto word = static_cast<std::int32_t>(value);
  out.append(reinterpret_cast<const char*>(&word), sizeof word);
}

// An empty body still gives 8 bytes: two counts of zero.
void append_record(std::string& out, std::string_view body) {
  append_int(out, static_cast<long>(body.size()));
  out += body;
  append_int(out, static_cast<long>(body.size()));
}

// A null vector or a count of zero or less gives an empty record; otherwise the raw bytes of `n`
// doubles, so 3 values give 24 bytes.
std::string_view bytes_of(const double* v, int n) {
  if (v == nullptr || n <= 0) return {};
  return {reinterpret_cast<const char*>(v), sizeof(double) * static_cast<std::size_t>(n)};
}

// The counts of rows, row values, variables and primal values.
std::array<int, 4> counts(const SolContent& c) {
  // Row values count 0 when `y` is null, so rows 5, `y` null and variables 7 with `x` set give 5,
  // 0, 7, 7.
  return {c.rows, c.y != nullptr ? c.rows : 0, c.variables, c.x != nullptr ? c.variables : 0};
}

}  // namespace

std::string sol_text(const SolContent& c) {
  std::string out;
  std::string_view message = c.message;
  // Drops trailing line ends: "ok\n\n" becomes "ok"; an all-newline or empty message gives npos,
  // and npos + 1 wraps to 0, leaving it empty.
  message = message.substr(0, message.find_last_not_of('\n') + 1);
  for (std::size_t start = 0; start < message.size();) {
    std::size_t end = message.find('\n', start);
    if (end == std::string_view::npos) end = message.size();
    const std::string_view line = message.substr(start, end - start);
    // An empty inner line is written as one blank, so that only the blank line after the loop ends
    // the message.
    out += line.empty() ? std::string_view(" ") : line;
    out += '\n';
    start = end + 1;
  }
  out += '\n';
  if (!c.options.empty()) {
    out += "Options\n";
    // With a bound tolerance the count written is two more than the options, so 3 options give 5.
    const std::size_t extra = c.has_bound_tolerance ? 2 : 0;
    out += std::to_string(c.options.size() + extra) + '\n';
    for (long option : c.options) out += std::to_string(option) + '\n';
    for (int count : counts(c)) out += std::to_string(count) + '\n';
    if (c.has_bound_tolerance) append_number(out, c.bound_tolerance);
  }
  append_values(out, c.y, c.rows);
  append_values(out, c.x, c.variables);
  if (c.has_objective_line) {
    out +=
        "objno " + std::to_string(c.objective_number) + ' ' + std::to_string(c.solve_result) + '\n';
  }
  return out;
}

std::string sol_binary(const SolContent& c) {
  std::string out;
  append_record(out, "binary");
  // An empty message has no record; the empty record that follows always comes next.
  if (!c.message.empty()) append_record(out, c.message);
  append_record(out, {});
  if (!c.options.empty()) {
    std::string options = "Options";
    append_int(options, static_cast<long>(c.options.size()));
    for (long option : c.options) append_int(options, option);
    for (int count : counts(c)) append_int(options, count);
    append_record(out, options);
  }
  append_record(out, bytes_of(c.y, c.rows));
  append_record(out, bytes_of(c.x, c.variables));
  if (c.has_objective_line) {
    std::string objective;
    append_int(objective, c.objective_number);
    append_int(objective, c.solve_result);
    append_record(out, objective);
  }
  return out;
}

bool binary_form_reads_back(const SolContent& c) {
  // A record's byte count is a 4-byte integer.
  constexpr auto kLargestRecord = static_cast<std::size_t>(INT32_MAX);
  // The larger vector in bytes must fit a 4-byte count: 2^28 values make 2^31 bytes, which fails.
  const auto largest = sizeof(double) * static_cast<std::size_t>(std::max(c.rows, c.variables));
  return !c.options.empty() && !c.has_bound_tolerance && c.rows > 0 && c.y != nullptr &&
         c.x != nullptr && largest <= kLargestRecord;
}

}  // namespace zun_driver
