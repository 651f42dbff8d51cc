// Test helper: the two programs that share the reading road, as its tests run them (the test
// target defines where they are built and the leak suppressions of the ASL's reader).
#pragma once

#include <vector>

#include "tests/drivers/program_run.h"

namespace driver_test {

inline const std::vector<Program>& both_programs() {
  static const std::vector<Program> programs = {
      {SPNLP_PROGRAM, "spnlp_options", SPNLP_LSAN_SUPPRESSIONS},
      {DNNLP_PROGRAM, "dnnlp_options", SPNLP_LSAN_SUPPRESSIONS}};
  return programs;
}

}  // namespace driver_test
