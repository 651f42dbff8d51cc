// The check of a .nl file before the ASL reads it.
#include "drivers/common/nl_file_check.h"

#include <algorithm>
#include <utility>

#include "drivers/common/nl_binary_check.h"
#include "drivers/common/nl_text_check.h"

namespace zun_driver {

namespace {

// The ten header lines are short; a longer start cannot be a header.
constexpr std::uint64_t kLongestHeader = 1 << 16;

NlFileCheck stopped(NlFileStatus status, const NlFault& fault) {
  return NlFileCheck{status, false, fault, {}, {}};
}

// Walks the segments of `file` (of `size` bytes) after its header.
std::optional<NlFault> walk_segments(const HeldFile& file,
                                     const NlHeader& header,
                                     std::uint64_t size,
                                     NlBodies& bodies) {
  const std::string body = file.read(header.end_offset, size - std::min(size, header.end_offset));
  if (!header.binary) return check_nl_text(body, header, size, bodies);
  return check_nl_binary(body, header.end_offset, header, size, bodies);
}

}  // namespace

std::string nl_file_name(const std::string& stub) {
  constexpr std::string_view kSuffix = ".nl";
  const bool has_suffix = stub.size() > kSuffix.size() &&
                          stub.compare(stub.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
  return has_suffix ? stub : stub + std::string(kSuffix);
}

NlFileCheck check_nl_file(const std::string& path) {
  HeldFile file(path);
  if (!file.is_open()) return stopped(NlFileStatus::kCannotOpen, {});
  if (!file.identity().regular) {
    return stopped(NlFileStatus::kNotRegular, NlFault{"byte 0", "not a regular file"});
  }
  const auto size = static_cast<std::uint64_t>(file.identity().size);
  const std::string start = file.read(0, std::min(size, kLongestHeader));
  NlHeader header;
  if (auto fault = read_nl_header(start, size, header))
    return stopped(NlFileStatus::kCorrupt, *fault);
  if (header.variables == 0) {
    return stopped(NlFileStatus::kNoVariables, NlFault{"line 2", "no variables"});
  }
  NlFileCheck check{NlFileStatus::kSound, header.binary, {}, {}, {}};
  if (auto fault = walk_segments(file, header, size, check.bodies)) {
    return stopped(NlFileStatus::kCorrupt, *fault);
  }
  if (!file.unchanged()) {
    return stopped(NlFileStatus::kChanged, NlFault{"byte 0", "the file changed while it was read"});
  }
  check.file = std::move(file);
  return check;
}

}  // namespace zun_driver
