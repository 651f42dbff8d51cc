// Both programs on files that the reading road must pass on intact: the binary form of every
// corpus problem runs as its text form does, with a .sol file that reads back, and rows declared
// linear whose bodies are not constant are solved as the nonlinear rows they are; on edited
// files with numbers no solve can use or with headers the reader cannot take, which they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/common/read_probe.h"
#include "tests/drivers/asl_loader.h"
#include "tests/drivers/common/binary_form.h"
#include "tests/drivers/common/both_programs.h"
#include "tests/drivers/common/converged_check.h"
#include "tests/drivers/program_run.h"

namespace {

namespace fs = std::filesystem;
using driver_test::Program;

const std::vector<Program>& kPrograms = driver_test::both_programs();

// The relative violation of a bound or row at which a converged point is not one.
constexpr double kConvergedTolerance = 1e-6;

class RoadPrograms : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = driver_test::test_directory("road_programs"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The console and the exit code of `program` run for AMPL on the stub `name` in `dir`, and the
// message and point of its .sol file as the ASL reads them back.
std::string run_in(const Program& program, const fs::path& dir, const std::string& name) {
  const driver_test::RunResult r = driver_test::run_program(program, dir, {name, "-AMPL"});
  std::ostringstream seen;
  seen << r.output << "exit " << r.exit_code << "\n";
  if (r.exit_code != 0) return seen.str();
  spnlp_test::LoadedProblem problem((dir / name).string());
  std::string message;
  std::vector<double> x, y;
  if (!problem.read_solution(message, x, y)) {
    ADD_FAILURE() << program.path << ": the .sol file of " << (dir / name) << " does not read back";
    return seen.str();
  }
  seen << message << "\n" << std::setprecision(17);
  for (double xj : x) seen << xj << " ";
  return seen.str();
}

// Regression: for problems without rows the binary .sol file did not read back.
TEST_F(RoadPrograms, BinaryFormOfEveryCorpusProblemRunsAsItsTextFormAndItsSolutionReadsBack) {
  const fs::path text = dir_ / "text", binary = dir_ / "binary";
  fs::create_directories(text);
  fs::create_directories(binary);
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(ZUN_TEST_DATA_DIR) / "corpus")) {
    if (entry.path().extension() != ".nl") continue;
    const std::string name = entry.path().stem().string();
    fs::copy_file(entry.path(), text / (name + ".nl"));
    ASSERT_TRUE(driver_test::write_binary_form((text / name).string(), (binary / name).string()))
        << name;
    for (const Program& program : kPrograms) {
      EXPECT_EQ(run_in(program, binary, name), run_in(program, text, name))
          << program.path << " on " << name;
    }
    ++compared;
  }
  EXPECT_GT(compared, 50);
}

// Regression: a row declared linear whose body is exp(t) through a defined variable was built
// from its linear coefficients alone; both programs called a wrong point optimal.
TEST_F(RoadPrograms, RowDeclaredLinearWithANonconstantBodyIsSolvedAsNonlinear) {
  // min s + t^2/2 subject to exp(t) = s: t = -W(1), s = W(1) (the omega constant).
  constexpr double kOmega = 0.5671432904097838;
  const std::string text = (dir_ / "linear_declared_exp").string();
  const std::string binary = (dir_ / "linear_declared_exp_binary").string();
  fs::copy_file(spnlp_test::data_path("linear_declared_exp.nl"), text + ".nl");
  ASSERT_TRUE(driver_test::write_binary_form(text, binary));
  for (const std::string& stub : {text, binary}) {
    for (const Program& program : kPrograms) {
      const driver_test::RunResult r = driver_test::run_program(program, dir_, {stub, "-AMPL"});
      EXPECT_EQ(r.exit_code, 0) << r.output;
      spnlp_test::LoadedProblem problem(stub);
      ASSERT_TRUE(problem.loaded());
      std::string message;
      std::vector<double> x, y;
      ASSERT_TRUE(problem.read_solution(message, x, y)) << r.output;
      ASSERT_EQ(x.size(), 2u);
      EXPECT_NEAR(x[0], -kOmega, 1e-6) << program.path << " on " << stub;
      EXPECT_NEAR(x[1], kOmega, 1e-6) << program.path << " on " << stub;
    }
  }
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The output without the backspaces with which the ASL's .sol writer ends the console for a
// file without options.
std::string console_text(const std::string& output) {
  return output.substr(0, output.find_last_not_of('\b') + 1);
}

// How a program ends: solved with a .sol file that reads back (any converged verdict holding at
// its point), or refused without one (a number no solve can use, a corrupt file, or another
// refusal).
enum class End { kSolved, kUnusable, kCorrupt, kRefused };

// The end of the output for `end` with the row's own `ending` text.
std::string expected_ending(End end, const std::string& ending) {
  switch (end) {
    case End::kUnusable:
      return "The problem gives " + ending + ".\nTerminating.\n";
    case End::kCorrupt:
      return "AMPL problem with reading the problem, err_code: 5\nTerminating\n"
             "Corrupt problem file edited.nl, " +
             ending + "\n";
    default:
      return ending;
  }
}

// A bundled problem with one passage replaced, and how both programs must end on it.
struct Edited {
  const char* name;
  const char* file;  // under tests/data; when empty, `to` is the whole file
  const char* from;  // the passage replaced; nothing when empty
  const char* to;
  bool binary;  // also run on the binary form that the ASL writes of the edited file
  End end;
  const char* ending;  // the end of the output (the number or the fault alone when refused so)
  bool sparse_only = false;  // a fault of spnlp's view of the problem alone
  const char* from2 = "";    // a second passage replaced, when not empty
  const char* to2 = "";
};

void PrintTo(const Edited& e, std::ostream* out) { *out << e.name; }

class EditedProblem : public RoadPrograms, public ::testing::WithParamInterface<Edited> {};

// Regression: a NaN variable bound was dropped and the run reported optimal; a NaN start value
// ended with a .sol file that the ASL could not read back; a NaN, infinite or huge coefficient
// or a NaN constant was solved and called optimal; bodies that use variables beyond the header's
// nonlinear counts were called optimal at a point that violates them; option counts that the
// .sol reader refuses were taken, and a problem without variables ended in the ASL's message.
TEST_P(EditedProblem, EndsWithTheProgramsOwnVerdict) {
  const Edited& d = GetParam();
  std::string text = d.to;
  if (*d.file != '\0') text = read_file(fs::path(ZUN_TEST_DATA_DIR) / d.file);
  if (*d.from != '\0') {
    const std::size_t at = text.find(d.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(d.from).size(), d.to);
  }
  if (*d.from2 != '\0') {
    const std::size_t at = text.find(d.from2);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(d.from2).size(), d.to2);
  }
  std::ofstream(dir_ / "edited.nl", std::ios::binary) << text;
  std::vector<std::string> stubs = {"edited"};
  if (d.binary) {
    ASSERT_TRUE(driver_test::write_binary_form((dir_ / "edited").string(),
                                               (dir_ / "edited_binary").string()));
    stubs.push_back("edited_binary");
  }
  const std::string ending = expected_ending(d.end, d.ending);
  const std::vector<Program> programs =
      d.sparse_only ? std::vector<Program>{kPrograms.front()} : kPrograms;
  for (const std::string& stub : stubs) {
    for (const Program& program : programs) {
      const fs::path sol = dir_ / (stub + ".sol");
      fs::remove(sol);
      const driver_test::RunResult r = driver_test::run_program(program, dir_, {stub, "-AMPL"});
      EXPECT_EQ(r.exit_code, d.end == End::kSolved ? 0 : 1) << r.output;
      const std::string output = console_text(r.output);
      EXPECT_TRUE(output.ends_with(ending)) << program.path << " on " << stub << ":\n" << output;
      if (d.end != End::kSolved) {
        EXPECT_FALSE(fs::exists(sol)) << program.path;
        continue;
      }
      spnlp_test::LoadedProblem problem((dir_ / stub).string());
      std::string message;
      std::vector<double> x, y;
      EXPECT_TRUE(problem.read_solution(message, x, y)) << program.path;
      EXPECT_EQ(driver_test::converged_fault((dir_ / stub).string(), kConvergedTolerance), "")
          << program.path << " on " << stub;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    UnusableNumbers,
    EditedProblem,
    ::testing::Values(
        Edited{"Start", "corpus/hs6.nl", "x2\n0 -1.2", "x2\n0 nan", true, End::kUnusable,
               "NaN as the start value of variable 1"},
        Edited{"VariableLower", "corpus/hs6.nl", "b\n3\n3", "b\n2 nan\n3", true, End::kUnusable,
               "NaN as the lower bound of variable 1"},
        Edited{"VariableUpper", "corpus/hs6.nl", "b\n3\n3", "b\n3\n1 nan", true, End::kUnusable,
               "NaN as the upper bound of variable 2"},
        Edited{"RowBoth", "corpus/hs6.nl", "r\n4 0", "r\n4 nan", true, End::kUnusable,
               "NaN as the lower bound of constraint 1"},
        Edited{"RowUpper", "corpus/hs6.nl", "r\n4 0", "r\n1 nan", true, End::kUnusable,
               "NaN as the upper bound of constraint 1"},
        Edited{"JacobianCoefficient", "corpus/hs6.nl", "J0 2\n0 0\n1 10", "J0 2\n0 0\n1 1e400",
               true, End::kUnusable, "infinity as the coefficient of variable 2 in constraint 1"},
        Edited{"HugeJacobianCoefficient", "corpus/genhs28.nl", "J0 3\n0 1", "J0 3\n0 6.022e23",
               true, End::kUnusable, "6.022e+23 as the coefficient of variable 1 in constraint 1"},
        Edited{"GradientCoefficient", "corpus/hs6.nl", "G0 1\n0 0", "G0 1\n0 nan", true,
               End::kUnusable, "NaN as the coefficient of variable 1 in objective 1"},
        Edited{"ExpressionConstant", "corpus/hs6.nl", "C0\no2\nn-10", "C0\no2\nn-nan", true,
               End::kUnusable, "NaN as a constant in the body of constraint 1"},
        Edited{"DefinedVariableCoefficient", "ch3.nl", "V3 1 0\t#T[1,1]\n0 2", "V3 1 0\n0 -1e999",
               true, End::kUnusable,
               "-infinity as the coefficient of variable 1 in defined variable 3"}),
    [](const ::testing::TestParamInfo<Edited>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Headers,
    EditedProblem,
    ::testing::Values(
        Edited{"ConstraintVariablesUnderstated", "corpus/matrix2.nl", " 6 6 6\t", " 1 6 6\t", false,
               End::kCorrupt,
               "line 15: variable 3 in the body of constraint 1 is beyond the header's 1 "
               "nonlinear variables in constraints"},
        Edited{"DiscConstraintVariablesUnderstated", "disc_strip.nl", " 2 2 2\t", " 1 2 1\t", false,
               End::kCorrupt,
               "line 17: variable 2 in the body of constraint 1 is beyond the header's "
               "1 nonlinear variables in constraints"},
        Edited{"DiscObjectiveVariablesUnderstated", "disc_strip.nl", " 2 2 2\t", " 2 1 1\t", false,
               End::kCorrupt,
               "line 30: variable 2 in the body of objective 1 is beyond the header's 1 "
               "nonlinear variables in objectives"},
        Edited{"OneOption", "hs071.nl", "g3 0 1 0", "g1 0", false, End::kCorrupt,
               "line 1: the option count 1 is out of range (0, or 3 to 9)"},
        Edited{"TwoOptions", "hs071.nl", "g3 0 1 0", "g2 0 1", false, End::kCorrupt,
               "line 1: the option count 2 is out of range (0, or 3 to 9)"},
        Edited{"TenOptions", "hs071.nl", "g3 0 1 0", "g10 0 1 0 0 0 0 0 0 0 0", false,
               End::kCorrupt, "line 1: the option count 10 is out of range (0, or 3 to 9)"},
        Edited{"NoOptions", "hs071.nl", "g3 0 1 0", "g0", false, End::kSolved, "Result OK\n"},
        Edited{"NoRowBounds", "corpus/hs14.nl", "r\n2 0\n4 -1\n", "", false, End::kCorrupt,
               "line 55: no 'r' segment gives the bounds of the 2 constraints"},
        Edited{"NoVariableBounds", "corpus/hs14.nl", "b\n3\n3\n", "", false, End::kCorrupt,
               "line 55: no 'b' segment gives the bounds of the 2 variables"},
        Edited{"UncountedComplementarity", "complementarity.nl", " 0 1 1 0 0 0\t", " 0 1\t", false,
               End::kCorrupt,
               "line 26: a complementarity condition, which the header does not count"},
        Edited{"NoVariables", "", "",
               "g3 0 1 0\n 0 0 1 0 0\n 0 0\n 0 0\n 0 0 0\n 0 0 0 1\n 0 0 0 0 0\n 0 0\n 0 0\n"
               " 0 0 0 0 0\nO0 0\nn3\n",
               false, End::kRefused,
               "Discrete problems or problems with newtork constraints are not supported by this "
               "solver.\nTerminating.\n"}),
    [](const ::testing::TestParamInfo<Edited>& info) { return std::string(info.param.name); });

// Regression: a complementarity condition was read as a plain row and dropped, and both programs
// called (1, 1) optimal where x y = 1; a logical constraint ended in the ASL's read error 7.
INSTANTIATE_TEST_SUITE_P(
    Unsupported,
    EditedProblem,
    ::testing::Values(
        Edited{"Complementarity", "complementarity.nl", "", "", false, End::kRefused,
               "Complementarity constraints are not supported by this solver.\nTerminating.\n"},
        Edited{"LogicalConstraint", "corpus/hs14.nl", " 2 2 1 0 1\t", " 2 2 1 0 1 1\t", false,
               End::kRefused,
               "Logical constraints are not supported by this solver.\nTerminating.\n", false,
               "O0 0\n", "L0\no28\nv0\nn-5\nO0 0\n"}),
    [](const ::testing::TestParamInfo<Edited>& info) { return std::string(info.param.name); });

// Regression: the constant body of a row declared linear was left out and both programs called
// a point optimal that violates the row; spnlp left out the infinite constant of an objective
// declared linear and called a point optimal where the objective is -infinity.
INSTANTIATE_TEST_SUITE_P(
    Bodies,
    EditedProblem,
    ::testing::Values(Edited{"LinearRowWithAConstantBody", "corpus/genhs28.nl", "#cons[3]\nn0",
                             "#cons[3]\nn5", true, End::kSolved, "Result OK\n"},
                      Edited{"LinearObjectiveWithAnInfiniteConstant", "corpus/st_e01.nl",
                             "O0 0\nn0", "O0 0\nn-1e400", true, End::kSolved, "", true}),
    [](const ::testing::TestParamInfo<Edited>& info) { return std::string(info.param.name); });

// hs071's ten header lines counting 19,000,000 variables and 3,900,000 common expressions of
// each kind, then 20 MB of '#' ("junk.nl"), or a hole of 3 GB that takes no disk space
// ("hollow.nl").
void write_junk(const fs::path& path, bool hollow) {
  std::string text = read_file(fs::path(ZUN_TEST_DATA_DIR) / "hs071.nl");
  std::size_t end = 0;
  for (int line = 0; line < 10; ++line) end = text.find('\n', end) + 1;
  text.resize(end);
  text.replace(text.find(" 4 2 1 1 0"), 10, " 19000000 2 1 1 0");
  text.replace(text.find(" 0 0 0 0 0\t# common"), 10, " 3900000 3900000 3900000 3900000 3900000");
  if (!hollow) text.append(std::size_t{20} << 20, '#');
  std::ofstream(path, std::ios::binary) << text;
  if (hollow) fs::resize_file(path, std::uintmax_t{3} << 30);
}

// How a program is started on a problem, and how it must end: solved (exit 0, a .sol file whose
// converged verdict holds at its point) or refused (exit 1, no .sol file) with `ending`, within
// `megabytes` of memory and a second when a bound is given.
struct Setting {
  const char* name;
  const char* stub;  // a problem copied from tests/data, or "junk" or "hollow" (write_junk)
  driver_test::Launch launch;
  const char* ending;  // the end of the output; empty when nothing need be seen
  bool solved;
  long megabytes = 0;  // the bound of the resident size, none when 0
};

// The memory within which a file is refused at its first lines, however large it is.
constexpr long kFewMegabytes = 64;
// The seconds a run within bounds may take; the sanitizers slow every run down.
constexpr double kBoundedSeconds = zun_driver::kAddressSanitizer ? 4.0 : 1.0;

void PrintTo(const Setting& s, std::ostream* out) { *out << s.name; }

class StartedProblem : public RoadPrograms, public ::testing::WithParamInterface<Setting> {};

// Regression: with standard input and output closed, the first read's pipe took descriptors 0
// and 1, and a valid file was refused; a junk file whose header counts millions of variables made
// the check allocate 477 MB and abort with std::bad_alloc under a 400 MB address-space limit; a
// 3 GB hollow file was held in memory whole (3.15 GB, 19 s) before it was refused, and ended in
// the memory message under a 1 GB limit.  A private copy that cannot be written is a refusal.
TEST_P(StartedProblem, EndsAsItMust) {
  const Setting& d = GetParam();
  const bool limited = d.launch.wrapper.find("--as") != std::string::npos;
  if (limited && zun_driver::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit applies";
  }
  const std::string stub = d.stub;
  if (stub == "junk" || stub == "hollow") {
    write_junk(dir_ / (stub + ".nl"), stub == "hollow");
  } else {
    fs::copy_file(fs::path(ZUN_TEST_DATA_DIR) / (stub + ".nl"), dir_ / (stub + ".nl"));
  }
  for (const Program& program : kPrograms) {
    const fs::path sol = dir_ / (stub + ".sol");
    fs::remove(sol);
    const driver_test::RunResult r =
        driver_test::run_program(program, dir_, {stub, "-AMPL"}, "", "", d.launch);
    EXPECT_EQ(r.exit_code, d.solved ? 0 : 1) << program.path << ":\n" << r.output;
    EXPECT_TRUE(console_text(r.output).ends_with(d.ending)) << program.path << ":\n" << r.output;
    EXPECT_EQ(fs::exists(sol), d.solved) << program.path;
    if (d.megabytes > 0) {
      EXPECT_LT(r.peak_kilobytes, d.megabytes << 10) << program.path;
      EXPECT_LT(r.seconds, kBoundedSeconds) << program.path;
    }
    if (d.solved) {
      EXPECT_EQ(driver_test::converged_fault((dir_ / stub).string(), kConvergedTolerance), "")
          << program.path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings,
    StartedProblem,
    ::testing::Values(Setting{"InputClosed", "hs071", {"", "<&-"}, "Result OK\n", true},
                      Setting{"OutputClosed", "hs071", {"", ">&-"}, "", true},
                      Setting{"ErrorClosed", "hs071", {"", "2>&-"}, "Result OK\n", true},
                      Setting{"InputAndOutputClosed", "hs071", {"", "<&- >&-"}, "", true},
                      Setting{
                          "InputAndErrorClosed", "hs071", {"", "<&- 2>&-"}, "Result OK\n", true},
                      Setting{"OutputAndErrorClosed", "hs071", {"", ">&- 2>&-"}, "", true},
                      Setting{"AllClosed", "hs071", {"", "<&- >&- 2>&-"}, "", true},
                      Setting{"JunkUnderAddressLimit",
                              "junk",
                              {"prlimit --as=400000000", ""},
                              "AMPL problem with reading the problem, err_code: 5\nTerminating\n"
                              "Corrupt problem file junk.nl, line 11: an empty line\n",
                              false},
                      Setting{"Junk",
                              "junk",
                              {},
                              "Corrupt problem file junk.nl, line 11: an empty line\n",
                              false,
                              kFewMegabytes},
                      Setting{"HollowFile",
                              "hollow",
                              {},
                              "AMPL problem with reading the problem, err_code: 5\nTerminating\n"
                              "Corrupt problem file hollow.nl, line 11: the line is longer than "
                              "65536 characters\n",
                              false,
                              kFewMegabytes},
                      Setting{"CopyBeyondAFileSizeLimit",
                              "genhs28",
                              {"env TMPDIR=. prlimit --fsize=1000", ""},
                              "Can't read genhs28.nl: its copy could not be written in the "
                              "temporary folder .: File too large\nTerminating.\n",
                              false},
                      Setting{"HollowFileUnderAnAddressLimitBelowItsSize",
                              "hollow",
                              {"prlimit --as=1000000000", ""},
                              "Corrupt problem file hollow.nl, line 11: the line is longer than "
                              "65536 characters\n",
                              false,
                              kFewMegabytes}),
    [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

}  // namespace
