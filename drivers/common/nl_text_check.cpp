// The line-by-line check of the segments of a text .nl file.
#include "drivers/common/nl_text_check.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drivers/common/nl_expression_depth.h"
#include "drivers/common/nl_line.h"

namespace zun_driver {

namespace {

constexpr int kHeaderLines = 10;

// The fields of a text file, one line per segment start and per entry.
class TextSource : public NlSegmentSource {
 public:
  TextSource(NlStream& stream, std::int64_t deepest)
      : stream_(stream), file_size_(static_cast<std::int64_t>(stream.size())), deepest_(deepest) {}

  bool next_segment(char& key) override {
    if (!next_line()) return false;
    key = letter();
    if (!starts_segment(key)) fail(quoted_text(line_) + " does not start a segment");
    // A bounds segment's line holds its letter alone.
    if ((key == 'r' || key == 'b') && fields_[0].size() != 1) {
      fail(quoted_text(line_) + " does not start a segment");
    }
    keyed_ = true;
    next_field_ = 0;
    return true;
  }

  void next_entry(const char* segment) override {
    require_line(segment);
    keyed_ = false;
    next_field_ = 0;
  }

  std::int64_t integer(const char* what) override {
    const std::string_view token = field(what);
    const auto value = parse_integer(token);
    if (!value) fail(std::string("the ") + what + " " + quoted_text(token) + " is not an integer");
    return *value;
  }

  double real_number(const char* what) override {
    const std::string_view token = field(what);
    const auto value = parse_real(token);
    if (!value) {
      fail(std::string("the ") + what + " " + quoted_text(token) + " is not a number");
    }
    return *value;
  }

  void suffix_value(bool) override { real_number("suffix value"); }

  void name(const char* what) override { field(what); }

  std::int64_t bound_type() override { return integer("bound type"); }

  // The lines of an expression: at least one, up to the next line that starts a segment.
  bool expression(const char* segment, NlExpressionChecks& checks) override {
    require_line(segment);
    depth_.start();
    awaited_count_ = OperandKind::kOne;
    bool constant = true;
    for (int items = 0;; ++items) {
      const bool constant_line = expression_line(checks);
      constant = items == 0 && constant_line;
      if (!next_line()) return constant;
      if (starts_segment(letter())) break;
    }
    pending_ = true;
    return constant;
  }

  [[noreturn]] void fail(const std::string& what) const override {
    throw NlFaultThrown{NlFault{"line " + std::to_string(line_number_), what}};
  }

  std::int64_t file_size() const override { return file_size_; }

 private:
  // Reads the next line unless one is pending; false at the end of the file.
  bool next_line() {
    if (pending_) {
      pending_ = false;
      return true;
    }
    std::string_view w = stream_.window(kLongestLine + 1);
    if (w.empty()) return false;
    ++line_number_;
    // The line up to its end or its comment, whichever comes first; a comment is passed unread.
    const std::size_t end = std::min(w.find_first_of("\n#"), w.size());
    if (end > kLongestLine) {
      fail("the line is longer than " + std::to_string(kLongestLine) + " characters");
    }
    // Of a comment, what a message that quotes the line shows is kept.
    const bool comment = end < w.size() && w[end] == '#';
    line_.assign(
        w.substr(0, comment ? std::min(w.find('\n', end), end + kLongestQuoted + 1) : end));
    if (comment) {
      stream_.skip(end);
      pass_comment();
    } else {
      stream_.skip(end + 1);
    }
    split_fields(line_, fields_);
    if (fields_.empty()) fail("an empty line");
    return true;
  }

  // Passes the rest of a line from its comment on, however long it is.
  void pass_comment() {
    while (true) {
      const std::string_view w = stream_.window(1);
      if (w.empty()) return;
      const std::size_t end = w.find('\n');
      if (end != std::string_view::npos) {
        stream_.skip(end + 1);
        return;
      }
      stream_.skip(w.size());
    }
  }

  // The next line of a segment that needs one more line.
  void require_line(const char* segment) {
    if (!next_line()) fail(std::string("the file ends inside a '") + segment + "' segment");
  }

  char letter() const { return fields_[0][0]; }

  // The next field of the line, where the first field of a segment's line is the text after
  // its key letter.
  std::string_view field(const char* what) {
    const std::size_t i = next_field_++;
    if (keyed_ && i == 0) {
      const std::string_view rest = fields_[0].substr(1);
      if (rest.empty()) fail(std::string("the ") + what + " is missing");
      return rest;
    }
    if (i >= fields_.size()) fail(std::string("the ") + what + " is missing");
    return fields_[i];
  }

  static bool starts_segment(char c) {
    return std::string_view("FSVCLOdxrbkJG").find(c) != std::string_view::npos;
  }

  static bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+'; }

  // Checks one expression line and follows the nesting it opens; true when it is a constant.
  bool expression_line(NlExpressionChecks& checks) {
    keyed_ = true;
    next_field_ = 0;
    const OperandKind awaited = std::exchange(awaited_count_, OperandKind::kOne);
    switch (letter()) {
      case 'o':
        operator_line(integer("operator number"));
        return false;
      case 'v':
        checks.variable(integer("variable number"));
        nest(0);
        return false;
      case 'n':
      case 'l':
      case 's':
        checks.constant(real_number("constant"));
        nest(0);
        return true;
      case 'f':
        checks.function(integer("function number"));
        nest(count("argument count"));
        return false;
      case 'h':
        nest(0);  // a string argument of a user function
        return false;
      default:
        if (fields_.size() != 1 || !starts_number(letter())) {
          fail(quoted_text(line_) + " is not an expression line");
        }
        keyed_ = false;
        operand_count(count("operand count"), awaited);
        return false;
    }
  }

  // An operator: its operands open a level now, or on its count line.  An operator the reader
  // does not know is counted as one with one operand.
  void operator_line(std::int64_t code) {
    const OperandKind kind = operand_kind(code);
    switch (kind) {
      case OperandKind::kListed:
      case OperandKind::kPiecewise:
        awaited_count_ = kind;
        break;
      case OperandKind::kTwo:
        nest(2);
        break;
      case OperandKind::kThree:
        nest(3);
        break;
      default:
        nest(1);
    }
  }

  // A count line, after the operator `awaited` that announced it: a listed operator's operands,
  // or the slopes of a piecewise-linear term, whose slopes, breakpoints and operand then follow.
  void operand_count(std::int64_t n, OperandKind awaited) {
    if (awaited == OperandKind::kListed) nest(n);
    if (awaited == OperandKind::kPiecewise) nest(2 * n);
  }

  // An item with `operands` operands; the expression must not nest deeper than `deepest_`.
  void nest(std::int64_t operands) {
    if (static_cast<std::int64_t>(depth_.item(operands)) > deepest_) {
      throw NlFaultThrown{NlFault{
          "line " + std::to_string(line_number_),
          "an expression nested more than " + std::to_string(deepest_) + " levels deep", true}};
    }
  }

  std::int64_t count(const char* what) {
    const std::int64_t n = integer(what);
    if (n < 0 || n > file_size_) {
      fail(std::string("the ") + what + " " + std::to_string(n) + " is out of range (0 to " +
           std::to_string(file_size_) + ")");
    }
    return n;
  }

  NlStream& stream_;
  std::int64_t file_size_;
  std::int64_t deepest_;
  ExpressionDepth depth_;
  OperandKind awaited_count_ = OperandKind::kOne;  // the operator whose count line comes next
  std::string line_;                               // the current line before its comment
  std::vector<std::string_view> fields_;
  std::int64_t line_number_ = kHeaderLines;
  bool pending_ = false;
  bool keyed_ = true;
  std::size_t next_field_ = 0;
};

}  // namespace

std::optional<NlFault> check_nl_text(NlStream& stream,
                                     const NlHeader& header,
                                     std::int64_t deepest,
                                     NlBodies& bodies) {
  TextSource source(stream, deepest);
  return walk_nl_segments(source, header, bodies);
}

}  // namespace zun_driver
