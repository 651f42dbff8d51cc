// The road reads the file it checked: the file is copied as it is checked, and every read of the
// problem reads that private copy.  A file changed or cut while it is copied is refused; a file
// replaced or rewritten once its copy is complete is read as it was copied; a copy changed after
// its check is refused.  The test acts as another process at the road's seams, so that the order
// of events is fixed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "drivers/common/driver_road.h"
#include "drivers/spnlp/keywords.h"

namespace {

namespace fs = std::filesystem;

// What the other process does, to which file, and where.
enum class Act { kNothing, kRenameOver, kRewriteInPlace, kCut, kSameBytesInPlace };
enum class Target { kFile, kCopy };
enum class Seam { kDuringCopy, kAfterCheck, kBeforeFinalRead };

struct Replacement {
  const char* name;
  Act act;
  Target target;
  Seam seam;
  bool refused;
};

void PrintTo(const Replacement& r, std::ostream* out) { *out << r.name; }

class ReplacedFile : public ::testing::TestWithParam<Replacement> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("replaced_file_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(fs::path(ZUN_TEST_DATA_DIR) / "hs071.nl", dir_ / "prob.nl");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Another process's doing to `target`: a damaged copy (a file cut short, which the check
// refuses) renamed over it or written in its place, half of it cut off, or its own bytes written
// again in place.
void act_on(Act act, const fs::path& target) {
  const std::string damaged = read_file(fs::path(ZUN_TEST_DATA_DIR) / "truncated.nl");
  if (act == Act::kRenameOver) {
    const fs::path other = target.string() + ".new";
    std::ofstream(other, std::ios::binary) << damaged;
    fs::rename(other, target);
  } else if (act == Act::kRewriteInPlace) {
    std::ofstream(target, std::ios::binary | std::ios::trunc) << damaged;
  } else if (act == Act::kCut) {
    fs::resize_file(target, fs::file_size(target) / 2);
  } else if (act == Act::kSameBytesInPlace) {
    const std::string same = read_file(target);
    std::ofstream(target, std::ios::binary | std::ios::in) << same;
  }
}

TEST_P(ReplacedFile, IsRefusedWhenTheBytesReadCouldDifferFromTheBytesChecked) {
  const Replacement& d = GetParam();
  const fs::path file = dir_ / "prob.nl";
  const auto act = [&](const std::string& copy) {
    act_on(d.act, d.target == Target::kFile ? file : fs::path(copy));
  };
  zun_driver::RoadSeams seams;
  if (d.seam == Seam::kDuringCopy) seams.during_copy = [&] { act({}); };
  if (d.seam == Seam::kAfterCheck) seams.after_check = act;
  if (d.seam == Seam::kBeforeFinalRead) seams.before_final_read = act;
  std::string stub = (dir_ / "prob").string();
  std::vector<char*> argv = {const_cast<char*>("spnlp"), stub.data(), const_cast<char*>("-AMPL"),
                             nullptr};
  zun_driver::AslRecord record;
  const zun_driver::DriverIdentity identity{&spnlp::driver_option_info(), spnlp::banner_name(),
                                            true};
  ::testing::internal::CaptureStdout();
  const zun_driver::RoadEnd end = zun_driver::open_problem(argv.data(), identity, seams);
  const std::string output = ::testing::internal::GetCapturedStdout();
  if (!d.refused) {
    ASSERT_TRUE(end.problem.has_value()) << output;
    EXPECT_EQ(end.problem->shape.var_count, 4);
    return;
  }
  EXPECT_FALSE(end.problem.has_value());
  EXPECT_EQ(end.exit_code, zun_driver::kExitFailure);
  EXPECT_TRUE(output.ends_with("Can't read " + file.string() +
                               ": the file was replaced or changed while it was read\n"
                               "Terminating.\n"))
      << output;
}

// Regression: while a valid and a damaged file were renamed over the stub's file in turn, the
// program read the damaged one unchecked and ended with SIGSEGV in the ASL's reader; while a
// writer saved the file in place, the ASL read bytes that the check never saw and crashed or
// ended with its own "Premature end of file".
INSTANTIATE_TEST_SUITE_P(
    Seams,
    ReplacedFile,
    ::testing::Values(
        Replacement{"Untouched", Act::kNothing, Target::kFile, Seam::kAfterCheck, false},
        Replacement{"RewrittenWhileCopied", Act::kRewriteInPlace, Target::kFile, Seam::kDuringCopy,
                    true},
        Replacement{"CutWhileCopied", Act::kCut, Target::kFile, Seam::kDuringCopy, true},
        Replacement{"SavedAgainWhileCopied", Act::kSameBytesInPlace, Target::kFile,
                    Seam::kDuringCopy, true},
        Replacement{"RenamedOverAfterCheck", Act::kRenameOver, Target::kFile, Seam::kAfterCheck,
                    false},
        Replacement{"RewrittenAfterCheck", Act::kRewriteInPlace, Target::kFile, Seam::kAfterCheck,
                    false},
        Replacement{"RewrittenBeforeFinalRead", Act::kRewriteInPlace, Target::kFile,
                    Seam::kBeforeFinalRead, false},
        Replacement{"CopyRewrittenAfterCheck", Act::kRewriteInPlace, Target::kCopy,
                    Seam::kAfterCheck, true},
        Replacement{"CopyRewrittenBeforeFinalRead", Act::kRewriteInPlace, Target::kCopy,
                    Seam::kBeforeFinalRead, true},
        Replacement{"CopySavedAgainBeforeFinalRead", Act::kSameBytesInPlace, Target::kCopy,
                    Seam::kBeforeFinalRead, true}),
    [](const ::testing::TestParamInfo<Replacement>& info) { return std::string(info.param.name); });

}  // namespace
