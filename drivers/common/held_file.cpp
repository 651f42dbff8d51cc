// A file held open with its identity when opened.
#include "drivers/common/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zun_driver {

namespace {

// The first descriptor after standard input, output and error.
constexpr int kFirstFreeDescriptor = 3;

}  // namespace

// Two reads compare equal only when device, inode, size, regular-ness and modification time down
// to the nanosecond all match. A negative descriptor gives nothing without calling fstat.
std::optional<FileIdentity> identity_of(int fd) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return std::nullopt;
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(info.st_dev);
  id.inode = static_cast<std::uint64_t>(info.st_ino);
  id.size = static_cast<std::int64_t>(info.st_size);
  id.modified_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  id.modified_nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  id.regular = S_ISREG(info.st_mode);
  return id;
}

int descriptor_above_standard(int fd) {
  if (fd < 0 || fd >= kFirstFreeDescriptor) return fd;
  // F_DUPFD_CLOEXEC picks the lowest free descriptor at 3 or above. The original is closed whether
  // or not the move worked, so a failure leaks nothing and returns -1. errno is restored after
  // close so that the caller sees why fcntl failed.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
  const int failure = errno;
  close(fd);
  errno = failure;
  return moved;
}

HeldFile HeldFile::duplicate(int fd) {
  HeldFile held;
  // When the duplicate cannot be made, or its identity cannot be read, an empty HeldFile is
  // returned. `held`'s destructor then closes any duplicate it got.
  held.fd_ = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
  const auto id = identity_of(held.fd_);
  if (!id) return HeldFile{};
  held.identity_ = *id;
  return held;
}

HeldFile::HeldFile(const std::string& path) {
  fd_ = descriptor_above_standard(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd_ < 0) return;
  const auto id = identity_of(fd_);
  if (!id) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return;
  }
  identity_ = *id;
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) close(fd_);
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), identity_(other.identity_) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    identity_ = other.identity_;
  }
  return *this;
}

// A closed holder (descriptor -1) gives no identity, so it never counts as unchanged.
bool HeldFile::unchanged() const { return identity_of(fd_) == identity_; }

bool HeldFile::same_as(std::FILE* stream) const {
  // The stream's own descriptor is compared as well, so a stream on another file, or on this file
  // after a change, does not match.
  return stream != nullptr && unchanged() && identity_of(fileno(stream)) == identity_;
}

}  // namespace zun_driver
