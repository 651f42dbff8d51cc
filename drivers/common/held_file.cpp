// The .nl file held open from its check to the end of the read.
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

HeldFile::HeldFile(const std::string& path) {
  const int opened = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return;
  fd_ = opened >= kFirstFreeDescriptor ? opened
                                       : fcntl(opened, F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
  if (fd_ != opened) close(opened);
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

bool HeldFile::unchanged() const { return identity_of(fd_) == identity_; }

bool HeldFile::same_as(std::FILE* stream) const {
  return stream != nullptr && unchanged() && identity_of(fileno(stream)) == identity_;
}

std::string HeldFile::read(std::uint64_t offset, std::uint64_t count) const {
  std::string bytes(static_cast<std::size_t>(count), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n =
        pread(fd_, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace zun_driver
