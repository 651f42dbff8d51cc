// What both drivers do with the stub's .nl file before the ASL reads it: the file check, which
// copies the file into a private copy as it reads it, a first read of that copy in a child
// process, and the refusals.
#pragma once

#include <functional>
#include <string>

#include "drivers/common/held_file.h"
#include "drivers/common/nl_header.h"
#include "drivers/common/nl_segment_walk.h"
#include "drivers/common/private_copy.h"

namespace zun_driver {

// The ASL's code of a corrupt .nl file, which every refusal of a corrupt file reports.
constexpr int kCorruptFileCode = 5;
// What the first read returns when the file it opened is not the one that was checked (the
// ASL's read errors are all positive).
constexpr int kReplacedFileCode = -1;

enum class ScreenVerdict {
  kRead,         // the program may read the checked copy of the file
  kCannotOpen,   // no such file or not readable
  kNotRegular,   // a directory, a pipe or a device
  kUnsupported,  // a problem without variables, refused from the header
  kCorrupt,      // the walk failed or the first read raised a fault signal: `fault`
  kTooDeep,      // an expression nests deeper than the reader's stack allows: `fault`
  kReadError,    // the first read ended with the ASL's `read_error` and its text `errors`
  kOverBudget,   // the first read used up its processor-time budget of `cpu_seconds`
  kChanged,      // the file was cut or changed while it was copied, or the copy after
  kNoCopy,       // no private copy could be made: `fault.what` says why
};

struct ScreenResult {
  ScreenVerdict verdict = ScreenVerdict::kRead;
  NlFault fault;
  int read_error = 0;
  std::string errors;
  double cpu_seconds = 0.0;
  NlBodies bodies;   // what the walk found in the bodies of a file to read
  PrivateCopy copy;  // the checked copy to read, named for the ASL
  HeldFile file;     // the checked copy held open as it was when complete
};

// Points of the reading road where a test may act as another process would, changing the file or
// its copy: once the first piece of the file was copied, after the check (before the first read
// in a child), and after the program opened the copy (before its read).  The last two are given
// a path through which the copy opens.
struct RoadSeams {
  std::function<void()> during_copy;
  std::function<void(const std::string&)> after_check;
  std::function<void(const std::string&)> before_final_read;
};

// What reads the problem in the child: given the bodies the walk found, the copy as it was
// checked, and the stub under which the ASL opens that copy, it should read the problem as the
// driver does and return the read error, the corrupt-file code when the driver's check of the
// problem fails, or kReplacedFileCode when the file it opened is not the checked copy.
using ChildRead = std::function<int(const NlBodies&, const HeldFile&, const std::string&)>;

// Screens the file at `path` (the stub's .nl file): the check of nl_file_check.h, which writes
// the file into a private copy as it reads it, then, for a file that passed it, `after_check` of
// `seams` (when given) and `read_in_child` run in a child process under the budget of
// read_probe.h.  A child that ends without a verdict (out of memory, say) leaves the read to the
// program.  Throws std::bad_alloc when memory runs out.
ScreenResult screen_nl_file(const std::string& path,
                            const ChildRead& read_in_child,
                            const RoadSeams& seams = {});

// Prints why the screen stopped the road (any verdict but kRead) for the file at `path` of the
// stub `stub`.
void report_screen(const std::string& stub, const std::string& path, const ScreenResult& screen);

// The refusals of problems that no solver here takes: without variables, with discrete
// variables or network constraints; with complementarity conditions; with logical constraints.
constexpr const char* kUnsupportedProblem =
    "Discrete problems or problems with newtork constraints are not supported by this "
    "solver.\nTerminating.\n";
constexpr const char* kComplementarityProblem =
    "Complementarity constraints are not supported by this solver.\nTerminating.\n";
constexpr const char* kLogicalProblem =
    "Logical constraints are not supported by this solver.\nTerminating.\n";

// The refusal of a problem without variables, with discrete variables or with network
// constraints, on standard output.
void print_unsupported_problem();

// The refusal of a file that was replaced or changed while it was read, on standard output.
void print_changed_file(const std::string& path);

// The driver's lines for a read error with `code` on standard output, flushed.
void print_read_error(int code);

// Refuses a corrupt file: the read-error lines with kCorruptFileCode on standard output and one
// line naming the file and its fault on standard error.
void refuse_corrupt_file(const std::string& path, const NlFault& fault);

}  // namespace zun_driver
