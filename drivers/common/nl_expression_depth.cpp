// How deep the expressions of a .nl file nest, and how deep they may nest.
#include "drivers/common/nl_expression_depth.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>

namespace zun_driver {

namespace {

constexpr OperandKind kUnknown = OperandKind::kUnknown;
constexpr OperandKind kOne = OperandKind::kOne;
constexpr OperandKind kTwo = OperandKind::kTwo;
constexpr OperandKind kListed = OperandKind::kListed;
constexpr OperandKind kPiecewise = OperandKind::kPiecewise;
constexpr OperandKind kThree = OperandKind::kThree;

// 0-6 arithmetic, 11-12 min and max lists, 13-16 unary, 20-30 comparisons and logic, 34 not,
// 35 if, 37-53 functions (48 atan2), 54 sums, 55-58 integer division and rounding, 59-61
// counts, 62-63 and 66-69 cardinality, 64 piecewise-linear, 65 symbolic if, 70-71 logical
// lists, 72 implication, 73 equivalence, 74-75 all-different, 77 square.  76 and 78 (powers
// with a constant operand) are the reader's own forms, which it reads with one operand and
// cannot evaluate; 79 to 82 are written with their own item letters.
constexpr std::array<OperandKind, 83> kOperands = {
    kTwo,     kTwo,       kTwo,    kTwo,    kTwo,     kTwo,     kTwo,     kUnknown, kUnknown,
    kUnknown, kUnknown,   kListed, kListed, kOne,     kOne,     kOne,     kOne,     kUnknown,
    kUnknown, kUnknown,   kTwo,    kTwo,    kTwo,     kTwo,     kTwo,     kUnknown, kUnknown,
    kUnknown, kTwo,       kTwo,    kTwo,    kUnknown, kUnknown, kUnknown, kOne,     kThree,
    kUnknown, kOne,       kOne,    kOne,    kOne,     kOne,     kOne,     kOne,     kOne,
    kOne,     kOne,       kOne,    kTwo,    kOne,     kOne,     kOne,     kOne,     kOne,
    kListed,  kTwo,       kTwo,    kTwo,    kTwo,     kListed,  kListed,  kListed,  kTwo,
    kTwo,     kPiecewise, kThree,  kTwo,    kTwo,     kTwo,     kTwo,     kListed,  kListed,
    kThree,   kTwo,       kListed, kListed, kUnknown, kOne,     kUnknown, kUnknown, kUnknown,
    kUnknown, kUnknown};

// Stack bytes per level of nesting, about one and a half times what the ASL's recursive reader
// takes (its evaluation takes less), and the share of the stack they may use: the rest is left
// to the program's own calls, the solver's among them.
constexpr std::int64_t kStackBytesPerLevel = 256;
constexpr std::int64_t kStackShare = 2;

}  // namespace

OperandKind operand_kind(std::int64_t code) {
  if (code < 0 || code >= static_cast<std::int64_t>(kOperands.size())) return kUnknown;
  return kOperands[static_cast<std::size_t>(code)];
}

std::int64_t deepest_nesting() {
  rlimit stack{};
  if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) {
    return kDeepestNesting;
  }
  const auto bytes = static_cast<std::int64_t>(std::min<rlim_t>(
      stack.rlim_cur, static_cast<rlim_t>(kDeepestNesting) * kStackBytesPerLevel * kStackShare));
  return bytes / kStackShare / kStackBytesPerLevel;
}

std::size_t ExpressionDepth::item(std::int64_t operands) {
  if (operands > 0) {
    open_.push_back(operands);
    return open_.size();
  }
  const std::size_t depth = open_.size();
  // The item is complete, and so is every level whose last operand it was.
  while (!open_.empty() && --open_.back() == 0) open_.pop_back();
  return depth;
}

}  // namespace zun_driver
