// The road reads the file it checked: a file that another process replaces or rewrites between
// the check and a later read is refused, never read unchecked.  The test acts as that process
// at the road's seams, so that the order of events is fixed.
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

// What the other process does, and where.
enum class Act { kNothing, kRenameOver, kRewriteInPlace };
enum class Seam { kAfterCheck, kAfterFirstRead };

struct Replacement {
  const char* name;
  Act act;
  Seam seam;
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

// Another process's damaged copy (a file cut short, which the check refuses) put in place of
// the stub's file by `act`.
void replace(Act act, const fs::path& target) {
  std::ifstream in(fs::path(ZUN_TEST_DATA_DIR) / "truncated.nl", std::ios::binary);
  const std::string damaged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (act == Act::kRenameOver) {
    const fs::path other = target.string() + ".new";
    std::ofstream(other, std::ios::binary) << damaged;
    fs::rename(other, target);
  } else if (act == Act::kRewriteInPlace) {
    std::ofstream(target, std::ios::binary | std::ios::trunc) << damaged;
  }
}

TEST_P(ReplacedFile, IsRefusedUnlessUntouched) {
  const Replacement& d = GetParam();
  const fs::path file = dir_ / "prob.nl";
  zun_driver::RoadSeams seams;
  std::function<void()>& seam =
      d.seam == Seam::kAfterCheck ? seams.after_check : seams.after_first_read;
  seam = [&] { replace(d.act, file); };
  std::string stub = (dir_ / "prob").string();
  std::vector<char*> argv = {const_cast<char*>("spnlp"), stub.data(), const_cast<char*>("-AMPL"),
                             nullptr};
  zun_driver::AslRecord record;
  const zun_driver::DriverIdentity identity{&spnlp::driver_option_info(), spnlp::banner_name(),
                                            true};
  ::testing::internal::CaptureStdout();
  const zun_driver::RoadEnd end = zun_driver::open_problem(argv.data(), identity, seams);
  const std::string output = ::testing::internal::GetCapturedStdout();
  if (d.act == Act::kNothing) {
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
// program read the damaged one unchecked and ended with SIGSEGV in the ASL's reader.
INSTANTIATE_TEST_SUITE_P(
    Seams,
    ReplacedFile,
    ::testing::Values(
        Replacement{"Untouched", Act::kNothing, Seam::kAfterCheck},
        Replacement{"RenamedOverAfterCheck", Act::kRenameOver, Seam::kAfterCheck},
        Replacement{"RewrittenAfterCheck", Act::kRewriteInPlace, Seam::kAfterCheck},
        Replacement{"RenamedOverAfterFirstRead", Act::kRenameOver, Seam::kAfterFirstRead},
        Replacement{"RewrittenAfterFirstRead", Act::kRewriteInPlace, Seam::kAfterFirstRead}),
    [](const ::testing::TestParamInfo<Replacement>& info) { return std::string(info.param.name); });

}  // namespace
