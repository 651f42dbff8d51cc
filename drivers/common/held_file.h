// A file held open with its identity when opened: the .nl file while it is checked and copied,
// and its private copy from the end of the check to the end of the read, so that every read of
// the problem can be matched against the bytes that were checked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace zun_driver {

// What tells one file, and one state of it, from another.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  bool regular = false;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the open descriptor `fd`, or nothing when it cannot be read.
std::optional<FileIdentity> identity_of(int fd);

// `fd` moved to a descriptor of 3 or above, closed on exec, so that standard streams that the
// caller closed stay closed; -1 (with errno) when `fd` is -1 or cannot be moved.
int descriptor_above_standard(int fd);

class HeldFile {
 public:
  HeldFile() = default;
  // Opens `path` for reading at a descriptor of 3 or above (standard streams that the caller
  // closed stay closed), without blocking on a pipe; is_open() tells whether it worked.
  explicit HeldFile(const std::string& path);
  // Holds a duplicate of the open descriptor `fd`, the file as it is now.
  static HeldFile duplicate(int fd);
  ~HeldFile();
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  // The file as it was when opened.
  const FileIdentity& identity() const { return identity_; }
  // True when the file is as it was when opened.
  bool unchanged() const;
  // True when `stream` reads this same file, as it was when opened.
  bool same_as(std::FILE* stream) const;

 private:
  int fd_ = -1;
  FileIdentity identity_;
};

}  // namespace zun_driver
