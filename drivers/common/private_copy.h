// The private copy of the .nl file that the check and every read of the ASL read: an unnamed file
// in the temporary folder, which the system removes whichever way the process ends; and, since
// the ASL opens its input by name, a name for the copy while the ASL needs one.
#pragma once

#include <string>

namespace zun_driver {

class PrivateCopy {
 public:
  // Makes the unnamed file, for reading and writing, in $TMPDIR (or in /tmp when that is not set
  // or takes no file) at a descriptor of 3 or above; is_open() tells whether it worked and error()
  // why not.
  PrivateCopy();
  ~PrivateCopy();
  PrivateCopy(PrivateCopy&& other) noexcept;
  PrivateCopy& operator=(PrivateCopy&& other) noexcept;
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  const std::string& error() const { return error_; }
  // The temporary folder of the copy (the last one tried when there is none).
  const std::string& folder() const { return folder_; }

  // Gives the copy a name in the same folder: `stub()` + ".nl", a link through which this process
  // and its children (that keep the copy's descriptor) open the copy.  The name is removed by
  // unname(), by the end of this object, at the exit of the process and on SIGTERM, SIGINT and
  // SIGHUP (the process then ends as the signal asks).  False, with error(), when no name could
  // be made.  One copy at a time has a name.
  bool name();
  // The name without ".nl", empty when the copy has none.
  const std::string& stub() const { return stub_; }
  void unname();

 private:
  void close_file();

  int fd_ = -1;
  std::string folder_;
  std::string stub_;
  std::string error_;
};

}  // namespace zun_driver
