// The private copy of the .nl file that every read of the ASL reads.
#include "drivers/common/private_copy.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "drivers/common/held_file.h"

namespace zun_driver {

namespace {

// The signals that end a program on a user's request, after which the name is removed.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kNameAttempts = 100;

// The name to remove, shared with the exit and signal handlers (which may touch nothing else).
char g_name[PATH_MAX];
volatile sig_atomic_t g_named = 0;
pid_t g_owner = 0;  // only the process that made the name removes it, not a child

void remove_name() {
  if (g_named != 0 && getpid() == g_owner) unlink(g_name);
  g_named = 0;
}

// Removes the name, then ends the process by the same signal (the handler was reset on entry).
void on_end_signal(int signal) {
  remove_name();
  raise(signal);
}

void remove_at_exit() { remove_name(); }

// Handles the end signals whose action is the default one (an ignored signal stays ignored).
void catch_end_signals() {
  for (int signal : kEndSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction handler {};
    handler.sa_handler = on_end_signal;
    handler.sa_flags = SA_RESETHAND;
    sigemptyset(&handler.sa_mask);
    sigaction(signal, &handler, nullptr);
  }
}

// Gives back to the default action the end signals that this file handles.
void release_end_signals() {
  for (int signal : kEndSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == on_end_signal) {
      std::signal(signal, SIG_DFL);
    }
  }
}

// The folders where the copy may go, in order: $TMPDIR when set, then /tmp.
std::vector<std::string> temporary_folders() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') return {"/tmp"};
  return {folder, "/tmp"};
}

// An unnamed file for reading and writing in `folder`, or -1 with errno set.
int unnamed_file(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: a named one, unnamed at once.
  std::string path = folder + "/zun-nl-XXXXXX";
  const int named = mkostemp(path.data(), O_CLOEXEC);
  if (named >= 0) unlink(path.c_str());
  return named;
}

}  // namespace

PrivateCopy::PrivateCopy() {
  for (const std::string& folder : temporary_folders()) {
    folder_ = folder;
    fd_ = descriptor_above_standard(unnamed_file(folder_));
    if (fd_ >= 0) return;
    error_ = std::strerror(errno);
  }
}

PrivateCopy::~PrivateCopy() { close_file(); }

PrivateCopy::PrivateCopy(PrivateCopy&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folder_(std::move(other.folder_)),
      stub_(std::exchange(other.stub_, {})),
      error_(std::move(other.error_)) {}

PrivateCopy& PrivateCopy::operator=(PrivateCopy&& other) noexcept {
  if (this != &other) {
    close_file();
    fd_ = std::exchange(other.fd_, -1);
    folder_ = std::move(other.folder_);
    stub_ = std::exchange(other.stub_, {});
    error_ = std::move(other.error_);
  }
  return *this;
}

void PrivateCopy::close_file() {
  unname();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool PrivateCopy::name() {
  static const bool exit_handled = std::atexit(remove_at_exit) == 0;
  if (!exit_handled || fd_ < 0 || g_named != 0) {
    error_ = "no name can be given to it";
    return false;
  }
  const std::string target = "/proc/self/fd/" + std::to_string(fd_);
  std::random_device device;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string stub =
        folder_ + "/zun-nl-" + std::to_string(getpid()) + "-" + std::to_string(device() % 1000000);
    const std::string path = stub + ".nl";
    if (path.size() >= sizeof g_name) break;
    // The handlers are in place before the name exists.
    std::memcpy(g_name, path.c_str(), path.size() + 1);
    g_owner = getpid();
    catch_end_signals();
    if (symlink(target.c_str(), path.c_str()) == 0) {
      g_named = 1;
      stub_ = stub;
      return true;
    }
    const int failure = errno;
    release_end_signals();
    if (failure != EEXIST) {
      error_ = std::strerror(failure);
      return false;
    }
  }
  error_ = "no free name in " + folder_;
  return false;
}

void PrivateCopy::unname() {
  if (stub_.empty()) return;
  remove_name();
  release_end_signals();
  stub_.clear();
}

}  // namespace zun_driver
