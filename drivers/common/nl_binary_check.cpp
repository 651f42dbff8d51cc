// The check of the segments of a binary .nl file.
#include "drivers/common/nl_binary_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "drivers/common/nl_expression_depth.h"
#include "drivers/common/nl_line.h"

namespace zun_driver {

namespace {

// The header's arithmetic codes: none given, IEEE little-endian, IEEE big-endian.
constexpr std::int64_t kArithmeticUnstated = 0;
constexpr std::int64_t kLittleEndian = 1;
constexpr std::int64_t kBigEndian = 2;
// The native code is fixed at compile time. check_nl_binary swaps bytes only for a stated code
// other than this one.
constexpr std::int64_t kNativeArithmetic =
    std::endian::native == std::endian::little ? kLittleEndian : kBigEndian;

// Field sizes of the binary format.
constexpr std::size_t kIntegerBytes = 4;
constexpr std::size_t kShortBytes = 2;
constexpr std::size_t kRealBytes = 8;
// The longest function or suffix name the reader takes.
constexpr std::int64_t kLongestName = 127;
// The number of slopes of a piecewise-linear term is at least this.
constexpr std::int64_t kFewestSlopes = 1;

// Reads the fields of a binary file for walk_nl_segments. Each read first records in field_ the
// offset where its field begins, so a fault names the byte of the field that failed.
class BinarySource : public NlSegmentSource {
 public:
  BinarySource(NlStream& stream, std::int64_t deepest, bool swap)
      : stream_(stream),
        file_size_(static_cast<std::int64_t>(stream.size())),
        deepest_(deepest),
        swap_(swap) {}

  // An empty window is the end of the file, which ends the walk. The key byte's offset is recorded
  // so that a fault on the key names it.
  bool next_segment(char& key) override {
    const std::string_view w = stream_.window(1);
    if (w.empty()) return false;
    field_ = stream_.offset();
    key = w[0];
    stream_.skip(1);
    segment_ = key;
    return true;
  }

  // Binary entries have no line structure, so there is nothing to mark between them.
  void next_entry(const char*) override {}

  // Four signed bytes widened: after any swap, bytes FF FF FF FF read as -1.
  std::int64_t integer(const char* what) override {
    std::int32_t value = 0;
    take(&value, kIntegerBytes, what);
    return value;
  }

  double real_number(const char* what) override {
    double value = 0.0;
    take(&value, kRealBytes, what);
    return value;
  }

  void suffix_value(bool real_values) override {
    if (real_values) {
      real_number("suffix value");
    } else {
      integer("suffix value");
    }
  }

  void name(const char* what) override { text(what, kLongestName); }

  // The type is stored as an ASCII digit, so '3' gives 3. Any other byte gives a value outside 0
  // to 9.
  std::int64_t bound_type() override {
    char type = 0;
    take(&type, 1, "bound type");
    return static_cast<std::int64_t>(type) - '0';
  }

  // pending counts the items still to read. It starts at 1 for the root, and each item uses one
  // and adds its operands. Example: o2 (two operands), v0, n5: pending goes 1→2→1→0. The result is
  // true only for an expression that is a single number.
  bool expression(const char*, NlExpressionChecks& checks) override {
    std::int64_t pending = 1;
    bool constant = false;
    depth_.start();
    for (bool first = true; pending > 0; first = false) {
      --pending;
      char item = 0;
      take(&item, 1, "expression item");
      // take has just set field_ to the item letter's byte; it is kept before the item's own
      // fields move field_ on.
      const std::uint64_t at = field_;
      constant = first && is_number(item);
      const std::int64_t operands = item_operands(item, checks);
      // Each pending operand needs at least one byte, so the total is capped by the bytes left.
      pending = add(pending, operands);
      if (static_cast<std::int64_t>(depth_.item(operands)) > deepest_) {
        throw NlFaultThrown{NlFault{
            "byte " + std::to_string(at),
            "an expression nested more than " + std::to_string(deepest_) + " levels deep", true}};
      }
    }
    return constant;
  }

  [[noreturn]] void fail(const std::string& what) const override {
    throw NlFaultThrown{NlFault{"byte " + std::to_string(field_), what}};
  }

  std::int64_t file_size() const override { return file_size_; }

 private:
  // The bytes of the file after the cursor.
  std::int64_t left() const { return file_size_ - static_cast<std::int64_t>(stream_.offset()); }

  // Copies the next `size` bytes into `out` in this machine's byte order.
  void take(void* out, std::size_t size, const char* what) {
    // Set before the read, so a short field is reported at its first byte.
    field_ = stream_.offset();
    const std::string_view w = stream_.window(size);
    if (w.size() < size) {
      fail(std::string("the file ends inside a '") + segment_ + "' segment, at its " + what);
    }
    std::memcpy(out, w.data(), size);
    // Reverses the field to this machine's order; a one-byte field is left as it is.
    if (swap_) {
      auto* bytes = static_cast<unsigned char*>(out);
      std::reverse(bytes, bytes + size);
    }
    stream_.skip(size);
  }

  // A length and that many bytes.
  void text(const char* what, std::int64_t longest) {
    const std::int64_t length = integer(what);
    // Refused when negative, longer than `longest` (127 for names, the file size for strings) or
    // past the end of the file.
    if (length < 0 || length > longest || length > left()) {
      fail(std::string("the length ") + std::to_string(length) + " of the " + what +
           " is out of range");
    }
    stream_.skip(static_cast<std::uint64_t>(length));
  }

  // The three number forms: n an 8-byte real, l a 4-byte integer, s a 2-byte integer.
  static bool is_number(char item) { return item == 'n' || item == 'l' || item == 's'; }

  void number(char item, NlExpressionChecks& checks) {
    switch (item) {
      case 'n':
        checks.constant(real_number("constant"));
        break;
      case 'l':
        checks.constant(static_cast<double>(integer("constant")));
        break;
      default: {
        std::int16_t value = 0;
        take(&value, kShortBytes, "constant");
        checks.constant(value);
      }
    }
  }

  // An operand count: each operand takes at least one byte.
  std::int64_t count(const char* what, std::int64_t fewest) {
    // Bounded by the bytes left, since each operand takes at least one byte: with 10 bytes left, a
    // count of 20 fails.
    const std::int64_t n = integer(what);
    const std::int64_t most = left();
    if (n < fewest || n > most) {
      fail(std::string("the ") + what + " " + std::to_string(n) + " is out of range (" +
           std::to_string(fewest) + " to " + std::to_string(most) + ")");
    }
    return n;
  }

  std::int64_t add(std::int64_t pending, std::int64_t operands) const {
    const std::int64_t total = pending + operands;
    if (total > left()) {
      fail("the expression has more operands than the file has bytes");
    }
    return total;
  }

  // Reads one expression item after its letter; returns the operands that follow it.
  std::int64_t item_operands(char item, NlExpressionChecks& checks) {
    if (is_number(item)) {
      number(item, checks);
      return 0;
    }
    switch (item) {
      case 'o':
        return operator_operands(checks);
      case 'v':
        checks.variable(integer("variable number"));
        return 0;
      case 'f':
        checks.function(integer("function number"));
        // A function call may have no arguments, so the fewest is 0.
        return count("argument count", 0);
      case 'h':
        text("string", file_size_);
        return 0;
      default:
        // fail does not return, so no value is needed after it.
        fail(quoted_character(item) + " does not start an expression item");
    }
  }

  std::int64_t operator_operands(NlExpressionChecks& checks) {
    const std::int64_t code = integer("operator number");
    // Codes outside the table, or marked unknown in it, fall to the fault below.
    switch (operand_kind(code)) {
      case OperandKind::kOne:
        return 1;
      case OperandKind::kTwo:
        return 2;
      case OperandKind::kThree:
        return 3;
      case OperandKind::kListed:
        return count("operand count", 1);
      case OperandKind::kPiecewise:
        return piecewise_operands(checks);
      default:
        fail("the operator number " + std::to_string(code) + " is not one the reader knows");
    }
  }

  // A piecewise-linear term: k slopes and k - 1 breakpoints as numbers, then its operand.
  std::int64_t piecewise_operands(NlExpressionChecks& checks) {
    // The slope count k gives 2k - 1 number items, each with its own letter: k = 2 reads three
    // numbers. The single operand follows as an ordinary expression item.
    const std::int64_t slopes = count("slope count", kFewestSlopes);
    for (std::int64_t i = 0; i < 2 * slopes - 1; ++i) {
      char item = 0;
      take(&item, 1, "breakpoint or slope");
      if (!is_number(item)) fail("a breakpoint or slope is not a number");
      number(item, checks);
    }
    return 1;
  }

  NlStream& stream_;
  std::int64_t file_size_;
  std::int64_t deepest_;
  bool swap_;
  ExpressionDepth depth_;
  std::uint64_t field_ = 0;  // the file offset of the field being read
  char segment_ = ' ';
};

}  // namespace

std::optional<NlFault> check_nl_binary(NlStream& stream,
                                       const NlHeader& header,
                                       std::int64_t deepest,
                                       NlBodies& bodies) {
  // An unstated arithmetic code is taken as this machine's own order.
  const bool swap =
      header.arithmetic != kArithmeticUnstated && header.arithmetic != kNativeArithmetic;
  // The source reads from the stream's current cursor, just after the header.
  BinarySource source(stream, deepest, swap);
  return walk_nl_segments(source, header, bodies);
}

}  // namespace zun_driver
