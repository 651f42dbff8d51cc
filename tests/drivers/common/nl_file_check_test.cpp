// The check of .nl files before the ASL reads them: every bundled problem passes, and each kind
// of damage is refused with the line and the fault it names.
#include "drivers/common/nl_file_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/common/nl_header.h"

namespace {

namespace fs = std::filesystem;
using zun_driver::NlFileStatus;

// Joins the data directory that the build defines with a file name; it does not check that the
// file exists.
std::string data_path(const std::string& name) {
  return std::string(ZUN_TEST_DATA_DIR) + "/" + name;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, because
// no characters reach the buffer.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits on '\n' and drops each line end, so callers add "\n" back themselves. A last line without
// '\n' still counts as a line, and a final '\n' adds no empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test gets a fresh directory named after the process id under the system's temporary folder.
// TearDown removes it, so the next test of the same process starts empty.
class NlFileCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("nl_check_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Overwrites dir_/name in binary mode, so bytes such as '\r' and zeros reach the check
  // unchanged, and returns the path for check_nl_file.
  std::string write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // The file `text` is refused with a fault at `where` whose text holds `what`.
  void expect_refused(const std::string& text, const char* where, const char* what) {
    // Every refused text is written to the same damaged.nl. The status must be kCorrupt, not
    // another refusal such as kTooDeep. `where` must match exactly, while `what` need only contain
    // the fragment.
    const auto check = zun_driver::check_nl_file(write("damaged.nl", text));
    ASSERT_EQ(check.status, NlFileStatus::kCorrupt);
    EXPECT_EQ(check.fault.where, where);
    EXPECT_NE(check.fault.what.find(what), std::string::npos) << check.fault.what;
  }

  fs::path dir_;
};

// The suffix is added only when the stub lacks it. The bare ".nl" still gets one, which gives
// ".nl.nl".
TEST(NlFileName, AddsTheSuffixUnlessTheStubHasIt) {
  EXPECT_EQ(zun_driver::nl_file_name("dir/hs071"), "dir/hs071.nl");
  EXPECT_EQ(zun_driver::nl_file_name("dir/hs071.nl"), "dir/hs071.nl");
  EXPECT_EQ(zun_driver::nl_file_name(".nl"), ".nl.nl");
}

class BundledProblem : public ::testing::TestWithParam<const char*> {};

// On failure the message shows where and what the check objected to, so a wrongly refused bundled
// file can be traced.
TEST_P(BundledProblem, PassesTheCheck) {
  const auto check = zun_driver::check_nl_file(data_path(GetParam()));
  EXPECT_EQ(check.status, NlFileStatus::kSound) << check.fault.where << ": " << check.fault.what;
}

INSTANTIATE_TEST_SUITE_P(Files,
                         BundledProblem,
                         ::testing::Values("bratu5.nl",
                                           "ch3.nl",
                                           "discrete.nl",
                                           "hs022.nl",
                                           "hs071.nl",
                                           "hs100asl.nl",
                                           "hs118.nl",
                                           "inconsistent_bounds.nl",
                                           "linear_tail.nl",
                                           "log_error.nl",
                                           "maximize.nl",
                                           "no_objective.nl",
                                           "nonlinear_integer.nl",
                                           "two_objectives.nl",
                                           "unconstrained.nl",
                                           "user_function.nl"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Names each case after its file up to the first '.'; for example
                           // "hs071.nl" becomes "hs071". The names must stay unique, or the suite
                           // cannot be instantiated.
                           const std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// Only the status is checked here. The fault each of these files carries is not compared.
TEST_F(NlFileCheck, BundledCorruptFilesAreRefused) {
  for (const char* name :
       {"corrupt_nonlinear_count.nl", "corrupt_variable_number.nl", "truncated.nl"}) {
    EXPECT_EQ(zun_driver::check_nl_file(data_path(name)).status, NlFileStatus::kCorrupt) << name;
  }
}

// What the walk notes of the bodies, in the text file and in its binary form.
TEST_F(NlFileCheck, WalkNotesBodiesDeclaredLinearAndCallsOfImportedFunctions) {
  // Besides soundness, the check reports per-file facts about the expression bodies; these
  // expectations pin the counts and the per-row and per-objective flags.
  const auto linear = zun_driver::check_nl_file(data_path("linear_declared_exp.nl"));
  ASSERT_EQ(linear.status, NlFileStatus::kSound);
  EXPECT_EQ(linear.bodies.widened_rows, 2);  // row 2 of 2, declared linear, holds exp(t)
  EXPECT_EQ(linear.bodies.widened_objectives, std::vector<bool>{false});
  const auto plain = zun_driver::check_nl_file(data_path("hs071.nl"));
  EXPECT_EQ(plain.bodies.widened_rows, 0);
  // One flag per constraint row: hs071 has two rows, and neither calls an imported function.
  EXPECT_EQ(plain.bodies.row_calls_function, std::vector<bool>(2, false));
  const auto calls = zun_driver::check_nl_file(data_path("user_function.nl"));
  EXPECT_EQ(calls.bodies.objective_calls_function, std::vector<bool>{true});
  // hs022.nl is the bundled binary file. The check detects the binary form itself, and reports it
  // through `binary`.
  const auto binary = zun_driver::check_nl_file(data_path("hs022.nl"));
  ASSERT_EQ(binary.status, NlFileStatus::kSound);
  EXPECT_TRUE(binary.binary);
  EXPECT_EQ(binary.bodies.widened_rows, 0);
}

TEST_F(NlFileCheck, CarriageReturnsBeforeLineEndsAreAccepted) {
  std::string text;
  for (const std::string& line : lines_of(read_file(data_path("hs100asl.nl")))) {
    text += line + "\r\n";
  }
  const auto check = zun_driver::check_nl_file(write("crlf.nl", text));
  EXPECT_EQ(check.status, NlFileStatus::kSound) << check.fault.where << ": " << check.fault.what;
}

// A missing file gets its own status, kCannotOpen, distinct from kCorrupt, so a caller can tell
// the two apart.
TEST_F(NlFileCheck, MissingFileIsLeftToTheReader) {
  EXPECT_EQ(zun_driver::check_nl_file((dir_ / "nosuch.nl").string()).status,
            NlFileStatus::kCannotOpen);
}

// Regression: a stub whose .nl was a device or a pipe made the reader wait for ever.
TEST_F(NlFileCheck, OnlyRegularFilesAreRead) {
  // A directory, a FIFO and a symbolic link to a device must each be refused by type. No process
  // writes to the FIFO, so the test also shows that the check ends without waiting on it.
  fs::create_directory(dir_ / "directory.nl");
  const std::string fifo = (dir_ / "fifo.nl").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "device.nl");
  for (const char* name : {"directory.nl", "fifo.nl", "device.nl"}) {
    const auto check = zun_driver::check_nl_file((dir_ / name).string());
    EXPECT_EQ(check.status, NlFileStatus::kNotRegular) << name;
    EXPECT_EQ(check.fault.what, "not a regular file") << name;
  }
  // A link to a regular file passes, so the check judges the file the link points to, not the link
  // itself.
  fs::create_symlink(data_path("hs071.nl"), dir_ / "link.nl");
  EXPECT_EQ(zun_driver::check_nl_file((dir_ / "link.nl").string()).status, NlFileStatus::kSound);
}

// One damaged line of a bundled file and the fault the check must name.
struct Damage {
  const char* file;
  int line;           // 1-based line to replace
  const char* text;   // its replacement (may hold several lines); nullptr cuts the file there
  const char* where;  // expected place
  const char* what;   // expected fragment of the fault
};

// Lets gtest print a failing parameter; a cut file shows "(end)" in place of a null text.
std::ostream& operator<<(std::ostream& out, const Damage& d) {
  return out << d.file << " line " << d.line << " -> " << (d.text ? d.text : "(end)");
}

class DamagedFile : public NlFileCheck, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFile, IsRefusedAtItsFirstFault) {
  const Damage& d = GetParam();
  // Rebuilds the file line by line and puts a '\n' after every kept line, even if the original
  // last line had none.
  const std::vector<std::string> lines = lines_of(read_file(data_path(d.file)));
  std::string text;
  for (int i = 1; i <= static_cast<int>(lines.size()); ++i) {
    // At the damaged line the text replaces it, and may itself hold several lines, such as "J0
    // 1\n0 0". A null text stops the copy, which drops that line and every later one. If d.line is
    // past the end, the file stays sound and the kCorrupt assertion fails.
    if (i == d.line) {
      if (d.text == nullptr) break;
      text += std::string(d.text) + "\n";
    } else {
      text += lines[static_cast<std::size_t>(i - 1)] + "\n";
    }
  }
  expect_refused(text, d.where, d.what);
}

INSTANTIATE_TEST_SUITE_P(
    Header,
    DamagedFile,
    ::testing::Values(
        Damage{"hs071.nl", 1, "x3 0 1 0", "line 1", "does not start with 'g'"},
        Damage{"hs071.nl", 1, "g2 0 1", "line 1", "the option count 2 is out of range (0, or 3"},
        Damage{"hs071.nl", 1, "b10 0 1 0 0 0 0 0 0 0 0", "line 1", "the option count 10 is out"},
        Damage{"hs071.nl", 1, "g-1 0", "line 1", "the option count -1 is out of range"},
        Damage{"hs071.nl", 2, " -1 2 1 1 0", "line 2", "number of variables -1 is out of range"},
        Damage{"hs071.nl", 2, " 2147483648 2 1 1 0", "line 2", "variables 2147483648 is out"},
        Damage{"hs071.nl", 2, " 4 2147483647 1 1 0", "line 2", "constraints 2147483647 is out"},
        Damage{"hs071.nl", 2, " 4 2 99999999999999999999 1 0", "line 2", "is not an integer"},
        Damage{"hs071.nl", 2, " 4 2 1 1", "line 2", "number of equations is missing"},
        Damage{"hs071.nl", 3, " 3 1", "line 3", "more nonlinear constraints than constraints"},
        Damage{"hs071.nl", 3, " 2 2", "line 3", "more nonlinear objectives than objectives"},
        Damage{"hs071.nl", 5, " 4 5 4", "line 5", "more nonlinear variables in objectives"},
        Damage{"hs071.nl", 6, " 0 -2 0 1", "line 6", "number of functions -2"},
        Damage{"hs071.nl", 6, " 0 0 3 1", "line 6", "arithmetic code 3 is not a binary format"},
        Damage{"hs071.nl", 6, " 0 0 -1 1", "line 6", "arithmetic code -1 is not a binary"},
        Damage{"hs071.nl", 4, " 0 0\r# network", "line 4", "a carriage return inside the line"},
        Damage{"hs071.nl", 7, " 1 1 1 1 1", "line 7", "more discrete variables than variables"},
        Damage{"hs071.nl", 8, " 8", "line 8", "number of gradient nonzeros is missing"},
        Damage{"hs071.nl", 10, " 0 -1 0 0 0", "line 10", "common expressions (c) -1"},
        Damage{"hs071.nl", 10, " 0 0 0 0 2147483647", "line 10", "common expressions (o1)"},
        Damage{"hs071.nl", 6, nullptr, "line 6", "ends inside the ten header lines"},
        Damage{"hs022.nl", 2, " 2 2 1 0 -1", "line 2", "number of equations -1"},
        Damage{"hs022.nl", 9, nullptr, "line 9", "ends inside the ten header lines"}));

INSTANTIATE_TEST_SUITE_P(
    Segments,
    DamagedFile,
    ::testing::Values(
        Damage{"hs071.nl", 18, "v4", "line 18", "variable number 4 is out of range (0 to 3)"},
        Damage{"hs071.nl", 19, "C2", "line 19", "constraint number 2 is out of range"},
        Damage{"hs071.nl", 19, "C0", "line 19", "constraint 1 has two bodies"},
        Damage{"hs071.nl", 19, "Q1", "line 19", "\"Q1\" is not an expression line"},
        Damage{"hs071.nl", 24, "n2x", "line 24", "\"2x\" is not a number"},
        Damage{"hs071.nl", 21, "-4", "line 21", "operand count -4 is out of range"},
        Damage{"hs071.nl", 34, "O1 0", "line 34", "objective number 1 is out of range"},
        Damage{"hs071.nl", 45, "6 25", "line 45", "bound type 6 is out of range"},
        Damage{"hs071.nl", 48, "5 1 1", "line 48", "bound type 5 is out of range"},
        Damage{"hs071.nl", 49, nullptr, "line 48", "the file ends inside a 'b' segment"},
        Damage{"hs071.nl", 52, "k2", "line 52", "the 'k' segment has 2 entries, not 3"},
        Damage{"hs071.nl", 54, "1", "line 54", "column end 1 is out of range (2 to 8)"},
        Damage{"hs071.nl", 53, "1", "line 70", "column 1 has 2 Jacobian terms, the 'k' segment"},
        Damage{"hs071.nl", 8, " 7 4", "line 61", "more 'J' terms than the header's 7"},
        Damage{"hs071.nl", 56, "J0 5", "line 56", "term count 5 is out of range"},
        Damage{"hs071.nl", 56, "J2 4", "line 56", "constraint number 2 is out of range"},
        Damage{"hs071.nl", 61, "J0 4", "line 61", "a second 'J' segment for constraint 1"},
        Damage{"hs071.nl", 57, "-2 0", "line 57", "variable number -2 is out of range"},
        Damage{"hs071.nl", 57, "2147483647 0", "line 57", "variable number 2147483647"},
        Damage{"hs071.nl", 57, "-2147483648 0", "line 57", "variable number -2147483648"},
        Damage{"hs071.nl", 58, "0 0", "line 58", "variable 1 appears twice in one row"},
        Damage{"hs071.nl", 70, "4 0", "line 70", "variable number 4 is out of range"},
        Damage{"hs071.nl", 8, " 8 3", "line 66", "more 'G' terms than the header's 3"},
        Damage{"hs071.nl", 52, "J0 1\n0 0", "line 52", "a 'J' segment before the 'k' segment"},
        Damage{"hs071.nl", 61, nullptr, "line 60", "the 'J' segments hold 4 terms, the header"},
        Damage{"hs071.nl", 12, "", "line 12", "an empty line"},
        Damage{"ch3.nl", 11, "V4 1 0", "line 14", "defined variable 4 is defined twice"},
        Damage{"ch3.nl", 11, "V15 1 0", "line 11", "defined variable number 15 is out of range"},
        Damage{"ch3.nl", 11, "V3 4 0", "line 11", "linear term count 4 is out of range"},
        Damage{"ch3.nl", 44, "V8 0 1", "line 44", "user of a shared defined variable 1"},
        Damage{"ch3.nl", 112, "V12 1 3", "line 112", "objective of a defined variable 3"},
        Damage{"ch3.nl", 112, "V12 1 65536", "line 112", "objective of a defined variable"},
        Damage{"ch3.nl", 10, " 9 0 0 0 4", "line 195",
               "defined variable 15 is announced but never"},
        Damage{"ch3.nl", 10, " 9 0 0 3 0", "line 112", "constraint of a defined variable 4"},
        Damage{"hs071.nl", 10, " 1 0 0 0 0", "line 70", "defined variable 4 is announced but"},
        Damage{"hs071.nl", 5, " 4 3 3", "line 38",
               "variable 4 in the body of objective 1 is beyond the header's 3 nonlinear "
               "variables in objectives"},
        Damage{"ch3.nl", 5, " 2 3 2", "line 91",
               "variable 3 (through defined variable 8) in the body of constraint 1 is beyond the "
               "header's 2 nonlinear variables in constraints"}));

// One damaged field of the binary hs022.nl (its body starts at byte 481) and the fault the
// check must name.
struct BinaryDamage {
  std::size_t at;     // byte to overwrite
  std::string bytes;  // what is written there; empty cuts the file there
  const char* where;  // expected place
  const char* what;   // expected fragment of the fault
};

// The four bytes of the value in the machine's own byte order, written over fields of the bundled
// binary file.
std::string int32_bytes(std::int32_t value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

class DamagedBinaryFile : public NlFileCheck, public ::testing::WithParamInterface<BinaryDamage> {};

// Regression: out-of-range variable numbers of 'J' and 'G' entries made the ASL's binary reader
// write outside its arrays and the program abort without a message.
TEST_P(DamagedBinaryFile, IsRefusedAtItsFirstFault) {
  const BinaryDamage& d = GetParam();
  std::string text = read_file(data_path("hs022.nl"));
  // The undamaged file must pass first, so any refusal below comes from the damage alone.
  ASSERT_EQ(zun_driver::check_nl_file(data_path("hs022.nl")).status, NlFileStatus::kSound);
  // An empty `bytes` keeps bytes 0 to at-1: at 700, the file keeps 700 bytes and the fault is at
  // byte 699, the last one kept. Otherwise the bytes are overwritten in place and the file keeps
  // its size.
  text = d.bytes.empty() ? text.substr(0, d.at) : text.replace(d.at, d.bytes.size(), d.bytes);
  expect_refused(text, d.where, d.what);
}

// Overwriting the operator number at byte 487 with 54 moves the fault to byte 491, the next field,
// which the check then reads as an operand count.
INSTANTIATE_TEST_SUITE_P(
    Segments,
    DamagedBinaryFile,
    ::testing::Values(
        BinaryDamage{482, int32_bytes(2), "byte 482", "constraint number 2 is out of range"},
        BinaryDamage{505, int32_bytes(0), "byte 505", "constraint 1 has two bodies"},
        BinaryDamage{481, "Q", "byte 481", "'Q' does not start a segment"},
        BinaryDamage{486, "q", "byte 486", "'q' does not start an expression item"},
        BinaryDamage{486, "\n", "byte 486", "character 10 does not start an expression item"},
        BinaryDamage{487, int32_bytes(7), "byte 487", "operator number 7 is not one the reader"},
        BinaryDamage{487, int32_bytes(76), "byte 487", "operator number 76 is not one"},
        BinaryDamage{487, int32_bytes(54), "byte 491", "operand count 1391 is out of range"},
        BinaryDamage{497, int32_bytes(2), "byte 497", "variable number 2 is out of range (0 to 1)"},
        BinaryDamage{569, int32_bytes(3), "byte 569", "entry count 3 is out of range"},
        BinaryDamage{598, "9", "byte 598", "bound type 9 is out of range"},
        BinaryDamage{620, int32_bytes(2), "byte 620", "the 'k' segment has 2 entries, not 1"},
        BinaryDamage{629, int32_bytes(1), "byte 662", "a second 'J' segment for constraint 2"},
        BinaryDamage{633, int32_bytes(3), "byte 633", "term count 3 is out of range"},
        BinaryDamage{637, int32_bytes(-2), "byte 637", "variable number -2 is out of range"},
        BinaryDamage{703, int32_bytes(74), "byte 703", "variable number 74 is out of range"},
        BinaryDamage{700, "", "byte 699", "the file ends inside a 'G' segment"}));

// The fault text is compared in full here, not by fragment.
TEST_F(NlFileCheck, BinaryFileOfAnUnknownArithmeticIsRefused) {
  const auto check = zun_driver::check_nl_file(data_path("foreign_arithmetic.nl"));
  ASSERT_EQ(check.status, NlFileStatus::kCorrupt);
  EXPECT_EQ(check.fault.where, "line 6");
  EXPECT_EQ(check.fault.what, "the arithmetic code 3 is not a binary format this reader knows");
}

// The copy the check writes as it reads: every byte of a sound file, text or binary; of a file
// refused at its first lines, however large, no more than the pieces read up to the fault.
TEST_F(NlFileCheck, CopyHoldsEveryByteOfASoundFileAndStopsAtAFault) {
  // Each sound file is checked with settings.copy set to an open descriptor, and the copy must
  // equal the original byte for byte. O_TRUNC empties the copy before each file.
  for (const char* name : {"hs071.nl", "hs022.nl", "ch3.nl"}) {
    const fs::path copy = dir_ / "copy";
    const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    zun_driver::NlCheckSettings settings;
    settings.copy = fd;
    EXPECT_EQ(zun_driver::check_nl_file(data_path(name), settings).status, NlFileStatus::kSound);
    close(fd);
    EXPECT_EQ(read_file(copy.string()), read_file(data_path(name))) << name;
  }
  // hs071's header, then a hole of 1 GB; its eleventh line is all zero bytes.
  const std::vector<std::string> lines = lines_of(read_file(data_path("hs071.nl")));
  std::string header;
  // Keeps hs071's ten header lines and nothing after them.
  for (std::size_t i = 0; i < 10; ++i) header += lines[i] + "\n";
  const std::string hollow = write("hollow.nl", header);
  fs::resize_file(hollow, std::uintmax_t{1} << 30);
  const fs::path copy = dir_ / "copy";
  const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  zun_driver::NlCheckSettings settings;
  settings.copy = fd;
  const auto check = zun_driver::check_nl_file(hollow, settings);
  close(fd);
  EXPECT_EQ(check.status, NlFileStatus::kCorrupt);
  EXPECT_EQ(check.fault.where, "line 11");
  EXPECT_EQ(check.fault.what, "the line is longer than 65536 characters");
  EXPECT_LE(fs::file_size(copy), std::uintmax_t{1} << 20);
}

// A comment is passed over however long it is; the text before it is bounded.
TEST_F(NlFileCheck, LongCommentsAreReadPastAndLongLinesRefused) {
  std::string text = read_file(data_path("hs071.nl"));
  // find gives the '\n' before "o2", and adding 3 points at the '\n' after it. Inserting there
  // extends the "o2" line itself.
  const std::size_t line12 = text.find("\no2\n") + 3;
  std::string commented = text;
  // Appends a comment of 3 MiB of 'c' (3 << 20 = 3,145,728) to the line, far past the line limit,
  // and the file must still pass. `commented` is a copy, so `text` stays unchanged.
  commented.insert(line12, " #" + std::string(std::size_t{3} << 20, 'c'));
  EXPECT_EQ(zun_driver::check_nl_file(write("commented.nl", commented)).status,
            NlFileStatus::kSound);
  text.insert(line12, std::string(65536, ' '));
  expect_refused(text, "line 12", "the line is longer than 65536 characters");
}

// The nesting of the expressions against the deepest allowed: hs071's deepest expression opens
// 3 levels (o2 o2 o2 ...), hs022's 3 in its binary form.
TEST_F(NlFileCheck, ExpressionsNestedDeeperThanAllowedAreRefusedWhereTheyGoTooDeep) {
  struct Case {
    const char* file;
    std::int64_t deepest;
    const char* where;
  };
  for (const Case& c : {Case{"hs071.nl", 3, "line 14"}, Case{"hs022.nl", 3, "byte 531"}}) {
    zun_driver::NlCheckSettings settings;
    settings.deepest = c.deepest;
    EXPECT_EQ(zun_driver::check_nl_file(data_path(c.file), settings).status, NlFileStatus::kSound)
        << c.file;
    settings.deepest = c.deepest - 1;
    const auto check = zun_driver::check_nl_file(data_path(c.file), settings);
    EXPECT_EQ(check.status, NlFileStatus::kTooDeep) << c.file;
    EXPECT_EQ(check.fault.where, c.where) << c.file;
    // The message names the limit that was passed, here "more than 2 levels deep", not the depth
    // the file reaches.
    EXPECT_EQ(check.fault.what,
              "an expression nested more than " + std::to_string(c.deepest - 1) + " levels deep")
        << c.file;
  }
}

}  // namespace
