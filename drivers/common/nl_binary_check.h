// The check of the segments of a binary .nl file, field by field.
#pragma once

#include <cstdint>
#include <optional>

#include "drivers/common/nl_header.h"
#include "drivers/common/nl_segment_walk.h"
#include "drivers/common/nl_stream.h"

namespace zun_driver {

// Walks the segments of a binary .nl file from `stream`, whose cursor stands just after the
// header, with the checks of walk_nl_segments; faults name their byte.  The file's numbers are
// in this machine's byte order, or in the other one when the header's arithmetic code says so
// (any other code is a fault).  The expressions are walked item by item: every operator code
// must be one the reader knows, every field within the file, and no expression nested deeper
// than `deepest` levels.
std::optional<NlFault> check_nl_binary(NlStream& stream,
                                       const NlHeader& header,
                                       std::int64_t deepest,
                                       NlBodies& bodies);

}  // namespace zun_driver
