// Writing a file whole or not at all.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zun_driver {

// Why a file could not be written: the step that failed ("open", "write", "replace") and the
// system's error number.
struct WriteFailure {
  const char* step = "";
  int error = 0;
};

// Writes `bytes` as the file `path`, never on descriptors 0 to 2, every write, the sync and the
// close checked.  When `path` is absent or a regular file, the bytes go to a new file in the
// same folder (with the old file's mode and owner) that is then renamed over `path`: on a
// failure, or on SIGTERM, SIGINT or SIGHUP before the rename, that new file is removed and the
// old one stays as it was.  An old file that the process may not write is refused, as opening
// it would be.  When the folder lets no file be created, or `path` is something else (a link, a
// device, a pipe), the bytes are written in place.  While writing, a file-size limit or a
// closed pipe makes a write fail instead of ending the process.  `before_rename`, for tests,
// runs when the new file is complete, before its rename.  Returns nothing on success.
std::optional<WriteFailure> write_whole_file(const std::string& path,
                                             std::string_view bytes,
                                             const std::function<void()>& before_rename = {});

}  // namespace zun_driver
