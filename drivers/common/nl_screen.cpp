// The screen of the stub's .nl file before the ASL reads it.
#include "drivers/common/nl_screen.h"

#include <cstdio>

#include "asl.h"
#include "drivers/common/nl_file_check.h"
#include "drivers/common/read_probe.h"

namespace zun_driver {

namespace {

ScreenResult stopped(ScreenVerdict verdict, NlFault fault) {
  ScreenResult r;
  r.verdict = verdict;
  r.fault = std::move(fault);
  return r;
}

// The verdict of the check, kRead for a sound file.
ScreenVerdict check_verdict(NlFileStatus status) {
  // kSound and kCopyFailed both land in the default; screen_nl_file handles kCopyFailed before
  // this mapping, which would otherwise let it through as kRead.
  switch (status) {
    case NlFileStatus::kCannotOpen:
      return ScreenVerdict::kCannotOpen;
    case NlFileStatus::kNotRegular:
      return ScreenVerdict::kNotRegular;
    case NlFileStatus::kNoVariables:
      return ScreenVerdict::kUnsupported;
    case NlFileStatus::kCorrupt:
      return ScreenVerdict::kCorrupt;
    case NlFileStatus::kTooDeep:
      return ScreenVerdict::kTooDeep;
    case NlFileStatus::kChanged:
      return ScreenVerdict::kChanged;
    default:
      return ScreenVerdict::kRead;
  }
}

}  // namespace

ScreenResult screen_nl_file(const std::string& path,
                            const ChildRead& read_in_child,
                            const RoadSeams& seams) {
  // The check writes every byte it reads into this copy's descriptor, so the copy holds exactly
  // what was checked, and the seam runs once the first piece is in it.
  PrivateCopy copy;
  NlCheckSettings settings;
  settings.copy = copy.descriptor();
  settings.after_first_piece = seams.during_copy;
  NlFileCheck check = check_nl_file(path, settings);
  // Every refusal about the copy names its temporary folder, followed by the reason.
  const std::string folder = " in the temporary folder " + copy.folder() + ": ";
  if (check.status == NlFileStatus::kCopyFailed) {
    return stopped(ScreenVerdict::kNoCopy,
                   {"", "its copy could not be written" + folder + check.fault.what});
  }
  const ScreenVerdict verdict = check_verdict(check.status);
  if (verdict != ScreenVerdict::kRead) return stopped(verdict, check.fault);
  // A check can pass with no open copy to write into, which leaves nothing for the ASL to read.
  if (!copy.is_open()) {
    return stopped(ScreenVerdict::kNoCopy,
                   {"", "no copy of it can be made" + folder + copy.error()});
  }
  // A second descriptor holds the finished copy; a size other than the bytes the check read means
  // something changed the copy after it was written.
  HeldFile checked = HeldFile::duplicate(copy.descriptor());
  if (static_cast<std::uint64_t>(checked.identity().size) != check.size) {
    return stopped(ScreenVerdict::kChanged, {});
  }
  // The copy gets the name the ASL opens, stub plus ".nl", which the after_check seam receives.
  if (!copy.name()) {
    return stopped(ScreenVerdict::kNoCopy,
                   {"", "its copy cannot be named" + folder + copy.error()});
  }
  if (seams.after_check) seams.after_check(copy.stub() + ".nl");
  // The child's processor-time budget is derived from the file's size by probe_limits.
  const ProbeLimits limits = probe_limits(check.size);
  const ProbeResult probe =
      probe_in_child([&] { return read_in_child(check.bodies, checked, copy.stub()); }, limits);
  ScreenResult r;
  switch (probe.end) {
    case ProbeEnd::kFaultSignal:
      // A child killed by a fault signal means the ASL itself could not read the file, so it is
      // refused as corrupt at "first read".
      return stopped(ScreenVerdict::kCorrupt, NlFault{"first read", probe.failure});
    case ProbeEnd::kOverBudget:
      r.verdict = ScreenVerdict::kOverBudget;
      r.cpu_seconds = limits.cpu_seconds;
      return r;
    case ProbeEnd::kFinished:
      // The child found that the file it opened was not the checked copy.
      if (probe.value == kReplacedFileCode) return stopped(ScreenVerdict::kChanged, {});
      if (probe.value != 0) {
        r.verdict = ScreenVerdict::kReadError;
        r.read_error = probe.value;
        r.errors = probe.errors;
        return r;
      }
      break;
    // A child that ended without a verdict leaves the read to the program, just as a clean read
    // does.
    case ProbeEnd::kNoVerdict:
      break;
  }
  // The walk's findings, the named copy and its held descriptor move into the result, so they stay
  // alive after this function returns.
  r.bodies = std::move(check.bodies);
  r.copy = std::move(copy);
  r.file = std::move(checked);
  return r;
}

void report_screen(const std::string& stub, const std::string& path, const ScreenResult& screen) {
  switch (screen.verdict) {
    case ScreenVerdict::kRead:
      return;
    case ScreenVerdict::kCannotOpen:
      Printf("Can't open %s\nTerminating.\n", stub.c_str());
      break;
    case ScreenVerdict::kTooDeep:
      Printf("Can't read %s, %s: %s\nTerminating.\n", path.c_str(), screen.fault.where.c_str(),
             screen.fault.what.c_str());
      break;
    case ScreenVerdict::kNoCopy:
      Printf("Can't read %s: %s\nTerminating.\n", path.c_str(), screen.fault.what.c_str());
      break;
    case ScreenVerdict::kNotRegular:
      Printf("Can't open %s: not a regular file\nTerminating.\n", path.c_str());
      break;
    case ScreenVerdict::kUnsupported:
      print_unsupported_problem();
      break;
    case ScreenVerdict::kCorrupt:
      refuse_corrupt_file(path, screen.fault);
      // refuse_corrupt_file already flushes both streams, so the final flush is skipped.
      return;
    case ScreenVerdict::kReadError:
      // The child's error text goes to standard error before the read-error lines.
      std::fputs(screen.errors.c_str(), stderr);
      std::fflush(stderr);
      print_read_error(screen.read_error);
      return;
    case ScreenVerdict::kChanged:
      print_changed_file(path);
      break;
    case ScreenVerdict::kOverBudget:
      Printf(
          "The first read of %s used up its processor-time budget of %.0f seconds.\n"
          "Terminating.\n",
          path.c_str(), screen.cpu_seconds);
      break;
  }
  std::fflush(stdout);
}

void print_unsupported_problem() { Printf("%s", kUnsupportedProblem); }

void print_changed_file(const std::string& path) {
  Printf("Can't read %s: the file was replaced or changed while it was read\nTerminating.\n",
         path.c_str());
}

void print_read_error(int code) {
  Printf("AMPL problem with reading the problem, err_code: %i\nTerminating\n", code);
  std::fflush(stdout);
}

void refuse_corrupt_file(const std::string& path, const NlFault& fault) {
  // The code goes to standard output first, then the fault's location and description to standard
  // error.
  print_read_error(kCorruptFileCode);
  const std::string line =
      "Corrupt problem file " + path + ", " + fault.where + ": " + fault.what + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace zun_driver
