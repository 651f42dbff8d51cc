// The check of a .nl file before the ASL reads it.
#include "drivers/common/nl_file_check.h"

#include <algorithm>
#include <utility>

#include "drivers/common/nl_binary_check.h"
#include "drivers/common/nl_stream.h"
#include "drivers/common/nl_text_check.h"

namespace zun_driver {

namespace {

// The ten header lines are short; a longer start cannot be a header.
constexpr std::uint64_t kLongestHeader = 1 << 16;

NlFileCheck stopped(NlFileStatus status, const NlFault& fault) {
  return NlFileCheck{status, false, fault, {}, 0};
}

}  // namespace

std::string nl_file_name(const std::string& stub) {
  constexpr std::string_view kSuffix = ".nl";
  const bool has_suffix = stub.size() > kSuffix.size() &&
                          stub.compare(stub.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
  return has_suffix ? stub : stub + std::string(kSuffix);
}

NlFileCheck check_nl_file(const std::string& path, const NlCheckSettings& settings) {
  HeldFile file(path);
  if (!file.is_open()) return stopped(NlFileStatus::kCannotOpen, {});
  if (!file.identity().regular) {
    return stopped(NlFileStatus::kNotRegular, NlFault{"byte 0", "not a regular file"});
  }
  NlStream stream(file.descriptor(), static_cast<std::uint64_t>(file.identity().size),
                  settings.copy, settings.after_first_piece);
  NlHeader header;
  NlFileCheck check{NlFileStatus::kSound, false, {}, {}, 0};
  std::optional<NlFault> fault =
      read_nl_header(stream.window(std::min(stream.size(), kLongestHeader)), stream.size(), header);
  const bool walk = !fault && header.variables > 0;
  if (walk) {
    stream.skip(header.end_offset);
    fault = header.binary ? check_nl_binary(stream, header, settings.deepest, check.bodies)
                          : check_nl_text(stream, header, settings.deepest, check.bodies);
  }
  // A sound file is read to its end; a file refused on the way is read no further.
  if (walk && !fault) stream.skip(stream.size());
  // A fault in a file that changed on the way may be the change's: the change is reported.
  if (stream.short_read() || !file.unchanged()) {
    return stopped(NlFileStatus::kChanged, NlFault{"byte 0", "the file changed while it was read"});
  }
  if (fault)
    return stopped(fault->too_deep ? NlFileStatus::kTooDeep : NlFileStatus::kCorrupt, *fault);
  if (header.variables == 0) {
    return stopped(NlFileStatus::kNoVariables, NlFault{"line 2", "no variables"});
  }
  if (!stream.copy_error().empty()) {
    return stopped(NlFileStatus::kCopyFailed, NlFault{"byte 0", stream.copy_error()});
  }
  check.binary = header.binary;
  check.size = stream.offset();
  return check;
}

}  // namespace zun_driver
