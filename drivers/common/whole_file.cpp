// Writing a file whole or not at all.
#include "drivers/common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "drivers/common/held_file.h"

namespace zun_driver {

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr const char* kTemporarySuffix = ".XXXXXX";
// Signals that end the process and must not leave the new file behind.
constexpr std::array<int, 3> kEndingSignals = {SIGTERM, SIGINT, SIGHUP};
// Signals that would end the process in a write: a file-size limit and a closed pipe.
constexpr std::array<int, 2> kWriteSignals = {SIGXFSZ, SIGPIPE};

// The new file, as the signal handler sees it.
char g_temporary[4096];
volatile std::sig_atomic_t g_temporary_live = 0;

extern "C" void remove_temporary_and_end(int signal) {
  if (g_temporary_live != 0) unlink(g_temporary);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Holds the signal dispositions of a write from construction to destruction.
class SignalGuard {
 public:
  SignalGuard() {
    sigemptyset(&ending_);
    for (int s : kEndingSignals) sigaddset(&ending_, s);
    struct sigaction remove = {};
    remove.sa_handler = remove_temporary_and_end;
    sigemptyset(&remove.sa_mask);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      sigaction(kEndingSignals[i], &remove, &ending_before_[i]);
    }
    for (std::size_t i = 0; i < kWriteSignals.size(); ++i) {
      sigaction(kWriteSignals[i], &ignore, &write_before_[i]);
    }
  }
  ~SignalGuard() {
    for (std::size_t i = 0; i < kWriteSignals.size(); ++i) {
      sigaction(kWriteSignals[i], &write_before_[i], nullptr);
    }
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      sigaction(kEndingSignals[i], &ending_before_[i], nullptr);
    }
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // Holds back the ending signals until `release`.
  void hold() { sigprocmask(SIG_BLOCK, &ending_, nullptr); }
  void release() { sigprocmask(SIG_UNBLOCK, &ending_, nullptr); }

 private:
  sigset_t ending_;
  std::array<struct sigaction, kEndingSignals.size()> ending_before_;
  std::array<struct sigaction, kWriteSignals.size()> write_before_;
};

// Writes all of `bytes`; false with errno set when a write fails.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<WriteFailure> failure(const char* step) { return WriteFailure{step, errno}; }

// Writes the bytes into what `path` names now, without replacing it.
std::optional<WriteFailure> write_in_place(const std::string& path, std::string_view bytes) {
  const int fd = descriptor_above_standard(
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode));
  if (fd < 0) return failure("open");
  if (!write_all(fd, bytes)) {
    const auto failed = failure("write");
    close(fd);
    return failed;
  }
  if (close(fd) != 0) return failure("write");
  return std::nullopt;
}

// Sets the pattern of the new file's name beside `path`; false when the name is too long.
bool set_temporary_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::string name = path.substr(0, base) + '.' + path.substr(base) + kTemporarySuffix;
  if (name.size() >= sizeof g_temporary) return false;
  std::memcpy(g_temporary, name.c_str(), name.size() + 1);
  return true;
}

// Gives the new file `fd` the mode of the old file (`old`, or null when there is none) or
// the mode a new file gets; the owner of an old file too, where the process may.  A folder
// that keeps no modes or owners leaves them as they are.
void take_mode(int fd, const struct stat* old) {
  if (old == nullptr) {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, kNewFileMode & ~mask);
    return;
  }
  if (old->st_uid != geteuid() || old->st_gid != getegid()) {
    const int owned = fchown(fd, old->st_uid, old->st_gid);
    static_cast<void>(owned);
  }
  fchmod(fd, old->st_mode & 07777);
}

// Writes the bytes to a new file beside `path` and renames it over `path`.
std::optional<WriteFailure> write_and_replace(const std::string& path,
                                              std::string_view bytes,
                                              const struct stat* old,
                                              const std::function<void()>& before_rename) {
  if (!set_temporary_name(path)) {
    errno = ENAMETOOLONG;
    return failure("open");
  }
  SignalGuard guard;
  guard.hold();
  const int fd = descriptor_above_standard(mkostemp(g_temporary, O_CLOEXEC));
  if (fd < 0) {
    const auto failed = failure("open");
    guard.release();
    if (failed->error == EACCES || failed->error == EPERM) return write_in_place(path, bytes);
    return failed;
  }
  g_temporary_live = 1;
  guard.release();
  take_mode(fd, old);
  std::optional<WriteFailure> failed;
  if (!write_all(fd, bytes)) {
    failed = failure("write");
  } else if (fsync(fd) != 0 && errno != EINVAL) {
    failed = failure("write");
  }
  if (close(fd) != 0 && !failed) failed = failure("write");
  if (!failed && before_rename) before_rename();
  guard.hold();
  if (!failed && rename(g_temporary, path.c_str()) != 0) failed = failure("replace");
  if (failed) unlink(g_temporary);
  g_temporary_live = 0;
  guard.release();
  return failed;
}

}  // namespace

std::optional<WriteFailure> write_whole_file(const std::string& path,
                                             std::string_view bytes,
                                             const std::function<void()>& before_rename) {
  struct stat st = {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return failure("open");
    return write_and_replace(path, bytes, nullptr, before_rename);
  }
  if (S_ISREG(st.st_mode)) {
    // A file the process may not write stays as it is, though its folder would let it go.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return failure("open");
    return write_and_replace(path, bytes, &st, before_rename);
  }
  SignalGuard guard;
  return write_in_place(path, bytes);
}

}  // namespace zun_driver
