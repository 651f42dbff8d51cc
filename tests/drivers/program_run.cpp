// Test helper: runs a driver program and collects its console output.
#include "tests/drivers/program_run.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace driver_test {

namespace fs = std::filesystem;

namespace {

// Single quotes make the shell take spaces, `$` and `*` literally, so a directory, option string
// or argument with spaces stays one word.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs `command` in the shell; its wait status and the resource use of it and its children.
int run_shell(const std::string& command, rusage& usage) {
  // The child replaces itself with `/bin/sh -c command`. On success only the parent returns from
  // here.
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. `_exit` leaves the parent's atexit handlers and copied stdio
    // buffers alone, and 127 is the shell's own status for a command it could not run.
    _exit(127);
  }
  int status = -1;
  // A failed fork returns -1 without waiting, which `run_program` reports as exit code -1.
  if (child < 0) return status;
  // The wait is retried when a signal interrupts it, so `status` and `usage` are always those of
  // the finished child.
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

RunResult run_program(const Program& program,
                      const fs::path& dir,
                      const std::vector<std::string>& args,
                      const std::string& options,
                      const std::string& functions,
                      const Launch& launch) {
  // Under the sanitizers, a leak inside the ASL's reader is suppressed (full stacks are needed
  // to match it).
  std::string command = "cd ";
  command += quoted(dir.string());
  // Each `-u` drops the variable the tests' own environment may carry. It is set again below only
  // when the run supplies a non-empty value.
  command += " && env -u ";
  command += program.option_variable;
  command += " -u AMPLFUNC LSAN_OPTIONS=suppressions=";
  command += quoted(program.lsan_suppressions);
  // A worked command: options "a=1" and args {"m.nl"} give `cd '/d' && env -u V -u AMPLFUNC
  // LSAN_OPTIONS=suppressions='s':fast_unwind_on_malloc=0 V='a=1' '/p' 'm.nl' > '/d/console.txt'
  // 2>&1`.
  command += ":fast_unwind_on_malloc=0 ";
  if (!options.empty()) {
    command += program.option_variable;
    command += '=';
    command += quoted(options);
    command += ' ';
  }
  if (!functions.empty()) {
    command += "AMPLFUNC=";
    command += quoted(functions);
    command += ' ';
  }
  if (!launch.wrapper.empty()) command += launch.wrapper + ' ';
  command += quoted(program.path);
  for (const std::string& a : args) {
    command += ' ';
    command += quoted(a);
  }
  const fs::path out = dir / "console.txt";
  command += " > ";
  command += quoted(out.string());
  // `2>&1` follows `>`, so standard error joins the same file and both streams land in the order
  // written.
  command += " 2>&1";
  // The closing redirections come last. Standard error has already been copied to the file, so
  // `>&-` here leaves it there.
  if (!launch.closed_streams.empty()) command += ' ' + launch.closed_streams;
  // The time covers the shell and `env` as well as the program.
  const auto start = std::chrono::steady_clock::now();
  rusage usage{};
  const int status = run_shell(command, usage);
  RunResult r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_kilobytes = usage.ru_maxrss;
  // Exit code -1 when a signal ended the shell or it could not be started.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after the wait, so the file holds everything the program wrote. A run whose file was
  // never created yields empty output.
  r.output = file_bytes(out);
  return r;
}

fs::path test_directory(const std::string& prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // Parameterised names hold slashes, e.g. "Files/HandWrittenFile" and
  // "DeclaresItsCounts/log_error". Replacing them keeps the name one path component.
  std::replace(name.begin(), name.end(), '/', '_');
  const fs::path dir =
      fs::temp_directory_path() / (prefix + "_" + name + "_" + std::to_string(getpid()));
  // Leftovers from an earlier run with the same name and process id are removed, so each test
  // starts with an empty directory.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::size_t count_of(const std::string& text, const std::string& fragment) {
  std::size_t n = 0;
  // Each search restarts one past the last match, so overlapping matches count: "aa" occurs twice
  // in "aaa". An empty fragment counts text.size() + 1.
  for (std::size_t at = text.find(fragment); at != std::string::npos;
       at = text.find(fragment, at + 1)) {
    ++n;
  }
  return n;
}

bool in_order(const std::string& text, const std::vector<std::string>& fragments) {
  std::size_t at = 0;
  for (const std::string& fragment : fragments) {
    // Each search starts after the end of the previous match, so fragments cannot overlap. With
    // {"ab", "bc"}, "abc" is false, and a repeated fragment needs two separate occurrences. An
    // empty list is true.
    at = text.find(fragment, at);
    if (at == std::string::npos) return false;
    at += fragment.size();
  }
  return true;
}

bool is_no_stub_report(const std::string& output,
                       const std::string& banner,
                       const std::string& program) {
  const std::string head =
      banner + "\n\nBased on library:\n *** Start of ZUN Library implementation details ***\n";
  std::string tail = " *** End of ZUN Library implementation details ***\n\n";
  tail += "No test problem set, terminating.\nCall `";
  tail += program;
  tail += " -?` for help.\n";
  // `rfind(head, 0) == 0` tests that output starts with head. The size check keeps head and tail
  // from sharing bytes and keeps the tail offset from underflowing. The details between them are
  // not compared.
  return output.rfind(head, 0) == 0 && output.size() >= head.size() + tail.size() &&
         output.compare(output.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace driver_test
