// Both programs while other processes act on them: a writer saving the stub's file in place, and
// a termination signal during the first read.  Every run ends with the program's own line, and
// nothing of the run is left behind: no child process, no name of the private copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/drivers/common/both_programs.h"
#include "tests/drivers/program_run.h"

namespace {

namespace fs = std::filesystem;
using driver_test::Program;

const std::vector<Program>& kPrograms = driver_test::both_programs();

// The runs of each program against the writer, which leaves half of a truncated file for
// kHalfSaved and waits kBetweenSaves after each save.
constexpr int kRaceRuns = 40;
constexpr auto kHalfSaved = std::chrono::microseconds(500);
constexpr auto kBetweenSaves = std::chrono::microseconds(200);
// How long a child of a program killed by a signal may outlive it.
constexpr auto kChildGrace = std::chrono::seconds(1);
// How long the first read of the chained problem may take to start.
constexpr auto kStartWait = std::chrono::seconds(20);
// Defined variables in the chained problem: its first read lasts long enough to be seen, and is
// well under way after kReadingTicks of processor time.
constexpr int kChain = 200000;
constexpr long kReadingTicks = 2;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ConcurrentFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = driver_test::test_directory("concurrent_file");
    fs::create_directories(dir_ / "tmp");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary folder of the runs is empty: no private copy left a name there.
  void expect_nothing_left() const {
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << fs::directory_iterator(dir_ / "tmp")->path();
  }

  fs::path dir_;
};

// The lines a run ends with when it read the file as it was at some moment: solved, or refused
// by the program itself.
bool ends_with_own_line(const driver_test::RunResult& r) {
  const std::string out = r.output.substr(0, r.output.find_last_not_of('\b') + 1);
  if (r.exit_code == 0) {
    return out.ends_with("Result OK\n") || out.ends_with("flag: 1\n");
  }
  const std::size_t last = out.rfind('\n', out.size() - 2);
  const std::string line = out.substr(last + 1);
  return r.exit_code == 1 &&
         (line.starts_with("Corrupt problem file p.nl, ") ||
          out.ends_with("Can't read p.nl: the file was replaced or changed while it was read\n"
                        "Terminating.\n"));
}

// Regression: while a writer saved the file in place, runs ended with SIGSEGV in the ASL's
// reader (same size) or with the ASL's "Premature end of file" line alone (truncated first).
TEST_F(ConcurrentFile, RunsAgainstAWriterSavingInPlaceEndWithTheProgramsOwnLines) {
  // hs071 and hs6, padded to the same size in its first line's comment, saved in turn.
  const std::string a = read_file(fs::path(ZUN_TEST_DATA_DIR) / "hs071.nl");
  std::string b = read_file(fs::path(ZUN_TEST_DATA_DIR) / "hs6.nl");
  b.insert(b.find('\n'), a.size() - b.size(), 'x');
  const fs::path file = dir_ / "p.nl";
  std::ofstream(file, std::ios::binary) << a;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int k = 0; !stop; ++k) {
      const std::string& text = k % 2 == 0 ? a : b;
      // Two saves in three truncate the file first and write it in two halves.
      const bool truncating = k % 3 != 0;
      const int fd = open(file.c_str(), O_WRONLY | (truncating ? O_TRUNC : 0));
      if (fd < 0) continue;
      const std::size_t half = truncating ? text.size() / 2 : text.size();
      bool written = write(fd, text.data(), half) == static_cast<ssize_t>(half);
      if (truncating) {
        std::this_thread::sleep_for(kHalfSaved);
        written = written && write(fd, text.data() + half, text.size() - half) ==
                                 static_cast<ssize_t>(text.size() - half);
      }
      close(fd);
      EXPECT_TRUE(written);
      std::this_thread::sleep_for(kBetweenSaves);
    }
  });
  const driver_test::Launch launch{"env TMPDIR=tmp", ""};
  for (const Program& program : kPrograms) {
    for (int run = 0; run < kRaceRuns; ++run) {
      const driver_test::RunResult r =
          driver_test::run_program(program, dir_, {"p", "-AMPL"}, "", "", launch);
      EXPECT_TRUE(ends_with_own_line(r))
          << program.path << ", run " << run << ", exit " << r.exit_code << ":\n"
          << r.output;
    }
  }
  stop = true;
  writer.join();
  expect_nothing_left();
}

// A problem of one variable whose objective is the last of `count` defined variables, each the
// one before plus 0, the first (x - 0.5)^2: x = 0.5.
std::string chained_problem(int count) {
  std::ostringstream text;
  text << "g3 0 1 0\n 1 0 1 0 0\n 0 1\n 0 0\n 0 1 0\n 0 0 0 1\n 0 0 0 0 0\n 0 1\n 0 0\n 0 0 "
       << count << " 0 0\nV1 0 0\no5\no0\nv0\nn-0.5\nn2\n";
  for (int i = 2; i <= count; ++i) text << "V" << i << " 0 0\no0\nv" << i - 1 << "\nn0\n";
  text << "O0 0\nv" << count << "\nx1\n0 0.1\nb\n0 -1 1\nG0 1\n0 0\n";
  return text.str();
}

// The children of process `pid`.
std::vector<pid_t> children_of(pid_t pid) {
  const std::string path =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  std::ifstream in(path);
  std::vector<pid_t> children;
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

// True while process `pid` runs (a process that ended and waits to be reaped does not).
bool running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const std::size_t state = line.rfind(')') + 2;
  return state < line.size() && line[state] != 'Z' && line[state] != 'X';
}

// The processor time that process `pid` used, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  // The state is field 3 of the line; the user and system times are fields 14 and 15.
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k >= 14) ticks += std::stol(field);
  }
  return ticks;
}

struct Ending {
  const char* name;
  int signal;
};

void PrintTo(const Ending& e, std::ostream* out) { *out << e.name; }

class SignalledProgram : public ConcurrentFile, public ::testing::WithParamInterface<Ending> {};

// Regression: a termination signal during the first read ended the program and left its child
// reading on.
TEST_P(SignalledProgram, EndsItsFirstReadToo) {
  std::ofstream(dir_ / "chain.nl", std::ios::binary) << chained_problem(kChain);
  for (const Program& program : kPrograms) {
    const std::string console = (dir_ / "console.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(127);
      setenv("TMPDIR", "tmp", 1);
      setenv("LSAN_OPTIONS", ("suppressions=" + program.lsan_suppressions).c_str(), 1);
      const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      signal(GetParam().signal, SIG_DFL);
      execl(program.path.c_str(), program.path.c_str(), "chain", "-AMPL",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::vector<pid_t> children;
    const auto start = std::chrono::steady_clock::now();
    while (children.empty() && std::chrono::steady_clock::now() - start < kStartWait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      children = children_of(pid);
    }
    ASSERT_FALSE(children.empty()) << program.path << ": no first read seen\n"
                                   << read_file(console);
    // Once it is reading, the first read is held where it is, so that it cannot end by itself.
    while (cpu_ticks(children[0]) < kReadingTicks && running(children[0])) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(children[0], SIGSTOP);
    kill(pid, GetParam().signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal) << program.path;
    const auto ended = std::chrono::steady_clock::now();
    while (running(children[0]) && std::chrono::steady_clock::now() - ended < kChildGrace) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(running(children[0])) << program.path << ": its first read goes on";
    if (running(children[0])) kill(children[0], SIGKILL);
    expect_nothing_left();
  }
}

INSTANTIATE_TEST_SUITE_P(Signals,
                         SignalledProgram,
                         ::testing::Values(Ending{"Terminate", SIGTERM},
                                           Ending{"Interrupt", SIGINT}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
