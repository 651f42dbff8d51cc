// The line-by-line check of the segments of a text .nl file.
#pragma once

#include <cstdint>
#include <optional>

#include "drivers/common/nl_header.h"
#include "drivers/common/nl_segment_walk.h"
#include "drivers/common/nl_stream.h"

namespace zun_driver {

// The longest line a text file may hold before its comment: the ASL reads no field that long.
constexpr std::size_t kLongestLine = std::size_t{1} << 16;

// Walks the segments of a text .nl file from `stream`, whose cursor stands just after the header,
// with the checks of walk_nl_segments; faults name their line.  Lines that do not parse, unknown
// or misplaced lines, lines longer than kLongestLine before their comment, segments cut short by
// the end of the file and expressions nested deeper than `deepest` levels are faults too.  The
// user functions' names are not looked at, nor the operator numbers but for their operands.
std::optional<NlFault> check_nl_text(NlStream& stream,
                                     const NlHeader& header,
                                     std::int64_t deepest,
                                     NlBodies& bodies);

}  // namespace zun_driver
