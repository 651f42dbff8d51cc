// Both programs on problems whose objective nests one operator deep in itself (negations, sums,
// sines): a file no deeper than the nesting the stack allows is read and solved, a deeper one is
// refused before any read with a line that says so, and every run on the same file ends the
// same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/common/nl_expression_depth.h"
#include "tests/drivers/asl_loader.h"
#include "tests/drivers/common/binary_form.h"
#include "tests/drivers/common/both_programs.h"
#include "tests/drivers/program_run.h"

namespace {

namespace fs = std::filesystem;
using driver_test::Program;

const std::vector<Program>& kPrograms = driver_test::both_programs();

// The runs on one file that must all end alike.
constexpr int kRuns = 20;
// The line of the first expression line after the ten header lines and the objective's.
constexpr std::int64_t kFirstBodyLine = 12;

enum class Kind { kNegations, kSums, kSines };

// One variable x in [-1, 1], starting at 0.1, and an objective whose body opens `levels` levels
// (levels >= 3), one per line from its first line:
//   kNegations: (x' - 0.5)^2, x' being x negated levels - 2 times: x = 0.5 (or -0.5 when odd);
//   kSums:      (x' - 0.5)^2, x' being x plus 0 plus 0 ... (levels - 2 sums): x = 0.5;
//   kSines:     sin(sin(... sin(x))), levels times: x = -1.
std::string nested_problem(Kind kind, std::int64_t levels) {
  std::string text =
      "g3 0 1 0\n 1 0 1 0 0\n 0 1\n 0 0\n 0 1 0\n 0 0 0 1\n 0 0 0 0 0\n 0 1\n 0 0\n"
      " 0 0 0 0 0\nO0 0\n";
  const auto repeat = [&text](const char* line, std::int64_t times) {
    for (std::int64_t k = 0; k < times; ++k) text += line;
  };
  switch (kind) {
    case Kind::kNegations:
      text += "o5\no0\n";
      repeat("o16\n", levels - 2);
      text += "v0\nn-0.5\nn2\n";
      break;
    case Kind::kSums:
      text += "o5\no0\n";
      repeat("o0\n", levels - 2);
      text += "v0\n";
      repeat("n0\n", levels - 2);
      text += "n-0.5\nn2\n";
      break;
    case Kind::kSines:
      repeat("o41\n", levels);
      text += "v0\n";
      break;
  }
  return text + "x1\n0 0.1\nb\n0 -1 1\nG0 1\n0 0\n";
}

double known_solution(Kind kind, std::int64_t levels) {
  if (kind == Kind::kSines) return -1.0;
  return kind == Kind::kNegations && levels % 2 != 0 ? -0.5 : 0.5;
}

struct Nesting {
  const char* name;
  Kind kind;
  std::int64_t levels;  // 0: the deepest nesting allowed; -1: one level more
  bool binary;          // also run on the file's binary form
};

void PrintTo(const Nesting& n, std::ostream* out) { *out << n.name; }

class NestedProblem : public ::testing::TestWithParam<Nesting> {
 protected:
  void SetUp() override { dir_ = driver_test::test_directory("nesting"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Regression: from about 47,580 levels both programs refused a sound file as corrupt after the
// first read died of SIGSEGV, and near that depth solved or refused it at random.
TEST_P(NestedProblem, IsReadIfTheStackAllowsElseRefusedAndEndsAlikeOnEveryRun) {
  const Nesting& d = GetParam();
  const std::int64_t deepest = zun_driver::deepest_nesting();
  const std::int64_t levels = d.levels > 0 ? d.levels : deepest + 1 + d.levels;
  std::ofstream(dir_ / "deep.nl", std::ios::binary) << nested_problem(d.kind, levels);
  std::vector<std::string> stubs = {"deep"};
  if (d.binary) {
    ASSERT_TRUE(
        driver_test::write_binary_form((dir_ / "deep").string(), (dir_ / "deep_binary").string()));
    stubs.push_back("deep_binary");
  }
  const bool read = levels <= deepest;
  for (const std::string& stub : stubs) {
    for (const Program& program : kPrograms) {
      const driver_test::RunResult first = driver_test::run_program(program, dir_, {stub, "-AMPL"});
      const std::string what = program.path + " on " + stub;
      EXPECT_EQ(first.exit_code, read ? 0 : 1) << what << ":\n" << first.output;
      if (read) {
        spnlp_test::LoadedProblem problem((dir_ / stub).string());
        std::string message;
        std::vector<double> x, y;
        ASSERT_TRUE(problem.read_solution(message, x, y)) << what;
        ASSERT_EQ(x.size(), 1u);
        EXPECT_NEAR(x[0], known_solution(d.kind, levels), 1e-6) << what;
      } else if (stub == "deep") {
        EXPECT_TRUE(first.output.ends_with(
            "Can't read deep.nl, line " + std::to_string(kFirstBodyLine + deepest) +
            ": an expression nested more than " + std::to_string(deepest) +
            " levels deep\nTerminating.\n"))
            << what << ":\n"
            << first.output;
      } else {
        EXPECT_TRUE(first.output.ends_with(": an expression nested more than " +
                                           std::to_string(deepest) +
                                           " levels deep\nTerminating.\n"))
            << what << ":\n"
            << first.output;
      }
      // A read file is solved again and again: a few runs show that it is not by chance.
      for (int run = 1; run < (read ? kRuns / 4 : kRuns); ++run) {
        const driver_test::RunResult again =
            driver_test::run_program(program, dir_, {stub, "-AMPL"});
        ASSERT_EQ(again.exit_code, first.exit_code) << what << ", run " << run;
        ASSERT_EQ(again.output, first.output) << what << ", run " << run;
      }
    }
  }
}

// What reads today still reads (every kind at 10,000 levels, and at the deepest nesting the stack
// allows); deeper files, up to a million levels, are refused.
INSTANTIATE_TEST_SUITE_P(
    Depths,
    NestedProblem,
    ::testing::Values(Nesting{"Negations10000", Kind::kNegations, 10000, false},
                      Nesting{"Sums10000", Kind::kSums, 10000, true},
                      Nesting{"Sines10000", Kind::kSines, 10000, false},
                      Nesting{"NegationsDeepest", Kind::kNegations, 0, false},
                      Nesting{"SumsDeepest", Kind::kSums, 0, true},
                      Nesting{"SinesOneLevelTooDeep", Kind::kSines, -1, false},
                      Nesting{"SumsOneLevelTooDeep", Kind::kSums, -1, true},
                      Nesting{"Negations50000", Kind::kNegations, 50000, false},
                      Nesting{"Sums50000", Kind::kSums, 50000, false},
                      Nesting{"Sines50000", Kind::kSines, 50000, false},
                      Nesting{"Negations1000000", Kind::kNegations, 1000000, false},
                      Nesting{"Sums1000000", Kind::kSums, 1000000, false},
                      Nesting{"Sines1000000", Kind::kSines, 1000000, false}),
    [](const ::testing::TestParamInfo<Nesting>& info) { return std::string(info.param.name); });

}  // namespace
