// The .sol file: the bytes of the ASL's own writer wherever its reader takes them, and a form it
// reads everywhere else; written whole or not at all by both programs, with exit code 2 and a
// line that names the file when it cannot be; the old file left as it was.
#include "drivers/common/solution_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "drivers/common/asl_record.h"
#include "drivers/common/whole_file.h"
#include "tests/drivers/asl_loader.h"
#include "tests/drivers/common/binary_form.h"
#include "tests/drivers/program_run.h"
// After the headers above, whose names the ASL's macros would replace.
#include "asl.h"
// The record's file name; the paths here are the filesystem library's.
#undef filename

namespace {

namespace fs = std::filesystem;
using driver_test::file_bytes;
using driver_test::Program;

const std::vector<Program> kPrograms = {{SPNLP_PROGRAM, "spnlp_options", SPNLP_LSAN_SUPPRESSIONS},
                                        {DNNLP_PROGRAM, "dnnlp_options", SPNLP_LSAN_SUPPRESSIONS}};

class SolutionFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = driver_test::test_directory("solution_file"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The names in the folder `dir`.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// What the ASL's reader makes of the record's .sol file: false when it refuses it.
struct ReadBack {
  bool read = false;
  std::string message;
  std::vector<double> x, y;  // empty when left out
};

ReadBack read_back() {
  using zun_driver::asl;
  ReadBack r;
  real* x = nullptr;
  real* y = nullptr;
  char* message = read_sol_ASL(asl, &x, &y);
  if (message == nullptr) return r;
  r.read = true;
  r.message = message;
  if (x != nullptr) r.x.assign(x, x + n_var);
  if (y != nullptr) r.y.assign(y, y + n_con);
  std::free(message);
  std::free(x);
  std::free(y);
  return r;
}

// The message of the record's .sol file as the ASL's reader gives it, read in a child process
// (the reader does not free what it holds when it refuses a file); nothing when it refuses it.
std::optional<std::string> message_read_apart() {
  int ends[2];
  if (pipe(ends) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const ReadBack r = read_back();
    const bool sent = r.read && write(ends[1], r.message.data(), r.message.size()) ==
                                    static_cast<ssize_t>(r.message.size());
    _exit(sent ? 0 : 1);
  }
  close(ends[1]);
  std::string message;
  char block[4096];
  for (ssize_t n; (n = read(ends[0], block, sizeof block)) > 0;) message.append(block, n);
  close(ends[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return message;
}

// How the record's .nl header is altered before a write: as read, no options, the options
// that carry a bound tolerance, a solve result that adds the objective line.
enum class Header { kAsRead, kNoOptions, kBoundTolerance, kObjectiveLine };

void alter_header(Header header) {
  using zun_driver::asl;
  if (header == Header::kNoOptions) ampl_options[0] = 0;
  if (header == Header::kBoundTolerance) {
    ampl_options[0] = 3;
    ampl_options[2] = 3;
    ampl_vbtol = 1.25e-9;
  }
  if (header == Header::kObjectiveLine) solve_result_num = 3;
}

// `n` values of many magnitudes, signs and forms, from `shift` on in the list.
std::vector<double> varied_values(int n, int shift) {
  static const double kValues[] = {1.0 / 3,   -0.0, 1e300, 5e-324, -2.5, 1e-7 / 3,
                                   123456789, 0.1,  1e21,  -1e-21, 1e16, 2.0};
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(kValues[(i + shift) % std::size(kValues)]);
  return v;
}

// Regression: the binary .sol file of a problem whose header gives no options and that has 3 or
// more rows, or whose multipliers were left out, did not read back.
TEST_F(SolutionFile, IsTheAslWritersWhereItsReaderTakesThemAndReadsBackEverywhere) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::string> messages = {
      "converged: optimal solution found",
      "failed: the problem might be unbounded,\n  please check optional parameters",
      "\nan empty first line\n\nan empty inner line, line ends after the last\n\n", ""};
  int problems = 0, compared = 0, matched = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(ZUN_TEST_DATA_DIR) / "corpus")) {
    if (entry.path().extension() != ".nl") continue;
    const std::string stub = (dir_ / entry.path().stem()).string();
    fs::copy_file(entry.path(), stub + ".nl", fs::copy_options::overwrite_existing);
    for (Header header :
         {Header::kAsRead, Header::kNoOptions, Header::kBoundTolerance, Header::kObjectiveLine}) {
      spnlp_test::LoadedProblem problem(stub);
      ASSERT_TRUE(problem.loaded()) << stub;
      using zun_driver::asl;
      amplflag = 1;
      alter_header(header);
      // The ASL's reader leaves its own marks in the option words: each write starts from these.
      const std::vector<fint> options(ampl_options, ampl_options + std::size(asl->i.ampl_options_));
      for (int form : {0, 1}) {
        // Nothing left out, and one of the three ways to leave out, in turn over the problems.
        for (int left_out : {0, 1 + problems % 3}) {
          SCOPED_TRACE(stub + " header " + std::to_string(static_cast<int>(header)) + " form " +
                       std::to_string(form) + " left out " + std::to_string(left_out));
          std::vector<double> x = varied_values(n_var, left_out), y = varied_values(n_con, 5);
          if ((left_out & 1) != 0) x.back() = nan;
          if ((left_out & 2) != 0 && n_con > 0) y.front() = -nan;
          const bool x_kept = zun_driver::all_finite(x.data(), n_var);
          const bool y_kept = zun_driver::all_finite(y.data(), n_con);
          const std::string& message = messages[compared % messages.size()];
          const fs::path sol = stub + ".sol";
          binary_nl = form;
          std::copy(options.begin(), options.end(), ampl_options);
          ASSERT_TRUE(
              zun_driver::write_solution_file(message.c_str(), x.data(), y.data(), nullptr));
          const std::string written = file_bytes(sol);
          const ReadBack ours = read_back();
          ASSERT_TRUE(ours.read);
          EXPECT_EQ(ours.x.size(), x_kept ? x.size() : 0u);
          EXPECT_EQ(ours.y.size(), y_kept ? y.size() : 0u);
          // (The text form, as the ASL writes it, drops the sign of a zero.)
          EXPECT_TRUE(!x_kept || ours.x == x);
          EXPECT_TRUE(!y_kept || ours.y == y);
          // The common case keeps the form of the .nl file.
          const bool binary = written.starts_with(std::string("\x06\0\0\0binary", 10));
          if (header == Header::kAsRead && x_kept && y_kept && n_con > 0) {
            EXPECT_EQ(binary, form == 1);
          }
          // The ASL's bytes in that form, where its reader takes them.
          binary_nl = binary ? 1 : 0;
          std::copy(options.begin(), options.end(), ampl_options);
          write_sol(message.c_str(), x_kept ? x.data() : nullptr, y_kept ? y.data() : nullptr,
                    nullptr);
          if (const auto theirs = message_read_apart()) {
            EXPECT_EQ(written, file_bytes(sol));
            EXPECT_EQ(ours.message, *theirs);
            ++matched;
          }
          ++compared;
        }
      }
    }
    fs::remove(stub + ".nl");
    ++problems;
  }
  EXPECT_GT(compared, 900);
  EXPECT_GT(matched, compared * 3 / 4);
}

// Where the .sol file is and what stands there before the run.
enum class Target { kAbsent, kRegular, kLinkToDevFull, kPipe, kDirectory, kFullFilesystem };

// How the program is started: plainly, under a file-size limit that cuts the .sol file 3 bytes
// short, or as a user whom the modes of the folder and of the old file bind.
enum class Start { kPlain, kSizeLimit, kUnprivileged };

struct WriteCase {
  const char* name;
  Target target;
  Start start;
  mode_t old_mode;      // of an old regular file
  mode_t folder_mode;   // 0 for the folder as it is
  const char* failure;  // the line that names the file and the reason; empty for a run that
                        // writes it ("%s" stands for the file)
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class SolutionWrite : public SolutionFile, public ::testing::WithParamInterface<WriteCase> {
 protected:
  void TearDown() override {
    if (mounted_) umount2(full_.c_str(), MNT_DETACH);
    SolutionFile::TearDown();
  }
  // Mounts a small filesystem at `full_` holding the problem and an old .sol file, fills it;
  // false when this process may not mount one.
  bool fill_a_filesystem(const std::string& nl, const std::string& old) {
    full_ = dir_ / "full";
    fs::create_directory(full_);
    if (mount("tmpfs", full_.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
    mounted_ = true;
    std::ofstream(full_ / "hs071.nl", std::ios::binary) << nl;
    std::ofstream(full_ / "hs071.sol", std::ios::binary) << old;
    std::ofstream filler(full_ / "filler", std::ios::binary);
    const std::string block(4096, '#');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    return true;
  }
  fs::path full_;
  bool mounted_ = false;
};

// A problem whose .sol file is larger than itself, so that a file-size limit can cut the .sol
// and still let the problem be read: min sum x_j s.t. 7 x_j = 1 for n free variables. Its
// answer is x_j = 1/7 with multipliers 1/7, each of 19 digits in the .sol file.
std::string sevenths_nl(int n) {
  const std::string count = std::to_string(n);
  std::string nl = "g3 0 1 0\t# sevenths: x_j = 1/7, multipliers 1/7\n " + count + " " + count +
                   " 1 0 " + count + "\n 0 0\n 0 0\n 0 0 0\n 0 0 0 1\n 0 0 0 0 0\n " + count + " " +
                   count + "\n 0 0\n 0 0 0 0 0\n";
  for (int i = 0; i < n; ++i) nl += "C" + std::to_string(i) + "\nn0\n";
  nl += "O0 0\nn0\nr\n";
  for (int i = 0; i < n; ++i) nl += "4 1\n";
  nl += "b\n";
  for (int i = 0; i < n; ++i) nl += "3\n";
  nl += "k" + std::to_string(n - 1) + "\n";
  for (int i = 1; i < n; ++i) nl += std::to_string(i) + "\n";
  for (int i = 0; i < n; ++i) nl += "J" + std::to_string(i) + " 1\n" + std::to_string(i) + " 7\n";
  nl += "G0 " + count + "\n";
  for (int i = 0; i < n; ++i) nl += std::to_string(i) + " 1\n";
  return nl;
}

// The last line a run printed ("Result OK" or the solver's flag), before the backspaces that
// follow it.
std::string last_line(const std::string& output) {
  const std::string text = output.substr(0, output.find_last_not_of("\b\n") + 1);
  return text.substr(text.rfind('\n') + 1);
}

// A run under a file-size limit of `bytes`, its output through a pipe that the limit leaves
// alone.
driver_test::Launch size_limited(std::size_t bytes) {
  return {"bash -c 'set -o pipefail; prlimit --fsize=" + std::to_string(bytes) +
              " \"$@\" 2>&1 | cat' limited",
          ""};
}

// A run as a user without privileges: root's runs take the user nobody.
constexpr const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

driver_test::Launch unprivileged() {
  if (geteuid() != 0) return {};
  return {kAsNobody, ""};
}

// False when root's runs cannot take the user nobody or nobody cannot start `program`.
bool unprivileged_run_possible(const Program& program) {
  if (geteuid() != 0) return true;
  const std::string command =
      std::string(kAsNobody) + " test -x '" + program.path + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Reads the pipe `path` on a thread of its own until its writer closes it.
class PipeReader {
 public:
  explicit PipeReader(fs::path path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      const int fd = open(path_.c_str(), O_RDONLY);
      char block[4096];
      for (ssize_t n; fd >= 0 && (n = read(fd, block, sizeof block)) > 0;) bytes_.append(block, n);
      if (fd >= 0) close(fd);
    });
  }
  // What was read; a run that never opened the pipe is stood in for by an empty writer.
  std::string finish() {
    const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    thread_.join();
    return bytes_;
  }

 private:
  fs::path path_;
  std::string bytes_;
  std::thread thread_;
};

constexpr mode_t kOldMode = 0640;
constexpr mode_t kFolderMode = 0755;
const std::string kOldSolution = "an old solution\n";

// Regression: on a full disk, under a file-size limit and into /dev/full the .sol file was lost,
// cut short or never written, and the run still ended with exit code 0.
TEST_P(SolutionWrite, IsWholeOrTheRunSaysSoAndKeepsTheOldFile) {
  const WriteCase& c = GetParam();
  // Under a size limit the problem's private copy must fit where the .sol file does not.
  const bool limited = c.start == Start::kSizeLimit;
  const std::string name = limited ? "sevenths" : "hs071";
  const std::string nl =
      limited ? sevenths_nl(100) : file_bytes(fs::path(ZUN_TEST_DATA_DIR) / "hs071.nl");
  std::ofstream(dir_ / (name + ".nl"), std::ios::binary) << nl;
  if (c.target == Target::kFullFilesystem && !fill_a_filesystem(nl, kOldSolution)) {
    GTEST_SKIP() << "this process may not mount a filesystem";
  }
  const fs::path folder = c.target == Target::kFullFilesystem ? full_ : dir_;
  const std::string stub = c.target == Target::kFullFilesystem ? (full_ / name).string() : name;
  const fs::path sol = folder / (name + ".sol");
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.path);
    if (c.start == Start::kUnprivileged && !unprivileged_run_possible(program)) {
      GTEST_SKIP() << "no run as a user without privileges";
    }
    fs::remove(dir_ / (name + ".sol"));
    const driver_test::RunResult plain = driver_test::run_program(program, dir_, {name, "-AMPL"});
    ASSERT_EQ(plain.exit_code, 0);
    const std::string whole = file_bytes(dir_ / (name + ".sol"));
    if (limited) {
      ASSERT_GT(whole.size(), nl.size() + 3);
    }
    ASSERT_GT(whole.size(), 3u);
    std::set<std::string> names = names_in(folder);
    if (c.target != Target::kFullFilesystem) fs::remove(sol);
    if (c.target == Target::kRegular) {
      std::ofstream(sol, std::ios::binary) << kOldSolution;
      fs::permissions(sol, static_cast<fs::perms>(c.old_mode));
    }
    if (c.folder_mode != 0) fs::permissions(folder, static_cast<fs::perms>(c.folder_mode));
    if (c.target == Target::kLinkToDevFull) fs::create_symlink("/dev/full", sol);
    if (c.target == Target::kPipe) {
      ASSERT_EQ(mkfifo(sol.c_str(), 0600), 0);
    }
    if (c.target == Target::kDirectory) fs::create_directory(sol);
    if (c.target == Target::kAbsent && *c.failure != '\0') names.erase(name + ".sol");
    std::optional<PipeReader> pipe;
    if (c.target == Target::kPipe) pipe.emplace(sol);
    const driver_test::RunResult r =
        driver_test::run_program(program, dir_, {stub, "-AMPL"}, "", "",
                                 c.start == Start::kSizeLimit      ? size_limited(whole.size() - 3)
                                 : c.start == Start::kUnprivileged ? unprivileged()
                                                                   : driver_test::Launch{});
    fs::permissions(folder, static_cast<fs::perms>(kFolderMode));
    // (Reading /dev/full would not end.)
    const std::string written = pipe                                 ? pipe->finish()
                                : c.target == Target::kLinkToDevFull ? std::string()
                                                                     : file_bytes(sol);
    if (*c.failure == '\0') {
      EXPECT_EQ(r.exit_code, 0) << r.output;
      EXPECT_EQ(written, whole);
    } else {
      EXPECT_EQ(r.exit_code, zun_driver::kExitSolutionFile) << r.output;
      // The solve's last line is out before the line about the file.
      std::string line = c.failure;
      line.replace(line.find("%s"), 2, stub + ".sol");
      EXPECT_TRUE(r.output.ends_with(last_line(plain.output) + "\n" + line + "\n")) << r.output;
      if (c.target == Target::kRegular || c.target == Target::kFullFilesystem) {
        EXPECT_EQ(written, kOldSolution);
      }
    }
    if (c.target == Target::kRegular) {
      EXPECT_EQ(static_cast<mode_t>(fs::status(sol).permissions()), c.old_mode);
    }
    if (c.target == Target::kLinkToDevFull) {
      EXPECT_EQ(fs::read_symlink(sol), "/dev/full");
    }
    if (c.target == Target::kPipe) {
      EXPECT_TRUE(fs::is_fifo(fs::symlink_status(sol)));
    }
    EXPECT_EQ(names_in(folder), names);
    if (c.target != Target::kFullFilesystem) fs::remove_all(sol);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    SolutionWrite,
    ::testing::Values(WriteCase{"OldFileReplacedKeepingItsMode", Target::kRegular, Start::kPlain,
                                kOldMode, 0, ""},
                      WriteCase{"PipeWrittenInPlace", Target::kPipe, Start::kPlain, 0, 0, ""},
                      WriteCase{"FolderWithoutWriteAccess", Target::kRegular, Start::kUnprivileged,
                                0666, 0555, ""},
                      WriteCase{"OldFileWithoutWriteAccess", Target::kRegular, Start::kUnprivileged,
                                0444, 0777, "can't open %s: Permission denied"},
                      WriteCase{"SizeLimitCutsTheNewFile", Target::kRegular, Start::kSizeLimit,
                                kOldMode, 0, "can't write %s: File too large"},
                      WriteCase{"SizeLimitWithoutAnOldFile", Target::kAbsent, Start::kSizeLimit, 0,
                                0, "can't write %s: File too large"},
                      WriteCase{"LinkToDevFull", Target::kLinkToDevFull, Start::kPlain, 0, 0,
                                "can't write %s: No space left on device"},
                      WriteCase{"FullFilesystem", Target::kFullFilesystem, Start::kPlain, 0, 0,
                                "can't write %s: No space left on device"},
                      WriteCase{"DirectoryInTheWay", Target::kDirectory, Start::kPlain, 0, 0,
                                "can't open %s: Is a directory"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// A termination signal after the new file is complete and before its rename ends the process
// with that signal, the old file as it was and no other file left.
TEST_F(SolutionFile, EndingSignalBeforeTheRenameLeavesTheOldFileAlone) {
  const fs::path path = dir_ / "stub.sol";
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    std::ofstream(path, std::ios::binary) << kOldSolution;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      zun_driver::write_whole_file(path.string(), "a new solution\n",
                                   [signal] { std::raise(signal); });
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " " << status;
    EXPECT_EQ(file_bytes(path), kOldSolution) << signal;
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"stub.sol"}) << signal;
  }
}

// Regression: a binary .nl file whose header gives no options and that has 3 or more rows got a
// binary .sol file that the ASL's reader refused, after "Result OK".
TEST_F(SolutionFile, BinaryFileWithoutOptionsGetsOneThatReadsBack) {
  std::string text = file_bytes(fs::path(ZUN_TEST_DATA_DIR) / "corpus" / "ch3.nl");
  ASSERT_EQ(text.rfind("g3 1 1 0", 0), 0u);
  text.replace(0, 8, "g0");
  std::ofstream(dir_ / "text.nl", std::ios::binary) << text;
  ASSERT_TRUE(driver_test::write_binary_form((dir_ / "text").string(), (dir_ / "ch3").string()));
  for (const Program& program : kPrograms) {
    const driver_test::RunResult r = driver_test::run_program(program, dir_, {"ch3", "-AMPL"});
    ASSERT_EQ(r.exit_code, 0) << program.path << "\n" << r.output;
    spnlp_test::LoadedProblem problem((dir_ / "ch3").string());
    ASSERT_TRUE(problem.loaded());
    std::string message;
    std::vector<double> x, y;
    ASSERT_TRUE(problem.read_solution(message, x, y)) << program.path;
    EXPECT_EQ(message, "converged: optimal solution found\n") << program.path;
    // ch3 (Chebyquad, n = 3) is solved by the nodes 1/2 and 1/2 -+ 1/(2 sqrt 2), objective 0.
    ASSERT_EQ(x.size(), 3u);
    std::sort(x.begin(), x.end());
    const double half_width = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(x[0], 0.5 - half_width, 1e-6) << program.path;
    EXPECT_NEAR(x[1], 0.5, 1e-6) << program.path;
    EXPECT_NEAR(x[2], 0.5 + half_width, 1e-6) << program.path;
  }
}

}  // namespace
