// The check of a .nl file before the ASL reads it: a regular file, a sound header whose
// counts the file's size can hold, and every segment, line by line in a text file, field by
// field in a binary one, read once as a stream that can be copied as it is read.
#pragma once

#include <functional>
#include <string>

#include "drivers/common/held_file.h"
#include "drivers/common/nl_expression_depth.h"
#include "drivers/common/nl_header.h"
#include "drivers/common/nl_segment_walk.h"

namespace zun_driver {

enum class NlFileStatus {
  kSound,        // nothing wrong was found
  kCannotOpen,   // no such file or not readable
  kNotRegular,   // a directory, a pipe or a device: not to be read
  kNoVariables,  // a sound header that counts no variables: a problem no solver here takes
  kCorrupt,      // `fault` says what and where
  kTooDeep,      // an expression nests deeper than the reader's stack allows: `fault`
  kChanged,      // the file was cut or changed while it was read
  kCopyFailed,   // the copy could not be written: `fault.what` says why
};

struct NlFileCheck {
  NlFileStatus status = NlFileStatus::kSound;
  bool binary = false;
  NlFault fault;
  NlBodies bodies;         // what the walk found in a sound file's bodies
  std::uint64_t size = 0;  // the bytes read (and copied) of a sound file
};

// How the check reads the file.
struct NlCheckSettings {
  int copy = -1;  // a descriptor that receives every byte read, in order, when not negative
  std::int64_t deepest = deepest_nesting();  // the deepest nesting of an expression
  std::function<void()> after_first_piece;   // runs once the first piece was read and copied
};

// The file that the ASL opens for `stub`: the stub with ".nl" added unless it ends in ".nl".
std::string nl_file_name(const std::string& stub);

// Checks the .nl file at `path` (links followed), reading it once through one descriptor, in
// order, as it goes: a file is refused at its first fault, whatever follows, and a file whose
// identity (device, inode, size, modification time) changed from its opening to the end of the
// check is refused as changed.  Throws std::bad_alloc when memory runs out.
NlFileCheck check_nl_file(const std::string& path, const NlCheckSettings& settings = {});

}  // namespace zun_driver
