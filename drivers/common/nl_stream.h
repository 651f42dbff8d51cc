// The bytes of a .nl file read once, in order and in pieces, each piece also appended to the
// private copy that the ASL reads afterwards: the check reads as it goes, holds only the piece in
// hand, and stops reading (and copying) at the first fault.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zun_driver {

class NlStream {
 public:
  // Reads the file open at descriptor `source`, `size` bytes long when it was opened; every byte
  // read is written to descriptor `copy` too, when it is not negative.  `after_first_piece`, when
  // given, runs once after the first piece was read and copied.
  NlStream(int source,
           std::uint64_t size,
           int copy = -1,
           std::function<void()> after_first_piece = {});

  // The bytes from the cursor on: at least `count` of them, or all that are left when fewer.  The
  // view lasts until the next call of window() or skip().  Throws std::bad_alloc.
  std::string_view window(std::size_t count);
  // Moves the cursor `count` bytes on (to the end of the file at most).
  void skip(std::uint64_t count);
  // The file offset of the cursor.
  std::uint64_t offset() const { return taken_ + cursor_; }
  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }
  // True when the file ended before its size (it was cut while read) or a read failed.
  bool short_read() const { return short_read_; }
  // The reason the copy could not be written (empty when every piece was).
  const std::string& copy_error() const { return copy_error_; }

 private:
  // Reads the next piece after the buffered bytes; false at the end of the file.
  bool read_piece();

  int source_;
  std::uint64_t size_;
  int copy_;
  std::function<void()> after_first_piece_;
  std::string buffer_;       // the bytes read and not yet passed, from buffer_[0]
  std::size_t cursor_ = 0;   // the cursor's place in buffer_
  std::uint64_t taken_ = 0;  // the file offset of buffer_[0]
  bool short_read_ = false;
  std::string copy_error_;
};

}  // namespace zun_driver
