// The bytes of a .nl file read once, in order and in pieces, and copied as they are read.
#include "drivers/common/nl_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace zun_driver {

namespace {

// The bytes read at a time: a hostile file is refused after a piece or two, whatever its size.
constexpr std::size_t kPiece = std::size_t{1} << 18;

// Writes all `count` bytes at `bytes` to `fd`; the reason when it could not.  A file-size limit
// fails the write rather than ending the process.
std::string write_all(int fd, const char* bytes, std::size_t count) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previous);
  std::string failure;
  while (count > 0 && failure.empty()) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? std::strerror(errno) : "nothing could be written";
    } else {
      bytes += n;
      count -= static_cast<std::size_t>(n);
    }
  }
  sigaction(SIGXFSZ, &previous, nullptr);
  return failure;
}

}  // namespace

NlStream::NlStream(int source,
                   std::uint64_t size,
                   int copy,
                   std::function<void()> after_first_piece)
    : source_(source), size_(size), copy_(copy), after_first_piece_(std::move(after_first_piece)) {}

bool NlStream::read_piece() {
  const std::uint64_t at = taken_ + buffer_.size();
  if (at >= size_ || short_read_) return false;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size_ - at));
  const std::size_t old = buffer_.size();
  buffer_.resize(old + want);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n =
        pread(source_, buffer_.data() + old + got, want - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  buffer_.resize(old + got);
  if (got < want) short_read_ = true;
  if (copy_ >= 0 && copy_error_.empty() && got > 0) {
    copy_error_ = write_all(copy_, buffer_.data() + old, got);
  }
  if (after_first_piece_) std::exchange(after_first_piece_, {})();
  return got > 0;
}

std::string_view NlStream::window(std::size_t count) {
  if (buffer_.size() - cursor_ < count) {
    // Only the bytes from the cursor on are kept.
    buffer_.erase(0, cursor_);
    taken_ += cursor_;
    cursor_ = 0;
    while (buffer_.size() < count && read_piece()) {
    }
  }
  return std::string_view(buffer_).substr(cursor_);
}

void NlStream::skip(std::uint64_t count) {
  while (count > 0) {
    const std::string_view w = window(1);
    if (w.empty()) return;
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, w.size()));
    cursor_ += step;
    count -= step;
  }
}

}  // namespace zun_driver
