// How deep the expressions of a .nl file nest, and how deep they may nest: the ASL reads and
// evaluates an expression by recursion, one call per level on the stack of the thread, so that a
// file nested deeper than that stack can hold would end the program with a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zun_driver {

// How the reader takes the operands of an operator code.
enum class OperandKind : unsigned char {
  kUnknown,    // not an operator of a .nl file
  kOne,        // one operand
  kTwo,        // two operands
  kListed,     // a count, then that many operands
  kPiecewise,  // a count k, 2k - 1 numbers, then one operand
  kThree,      // three operands
};

// The operand kind of operator code `code` (any value).
OperandKind operand_kind(std::int64_t code);

// The deepest nesting that the reading and the evaluation of a problem may reach on the stack
// this process gives its main thread (its soft stack limit): half of that stack at a generous
// bound of the bytes per level, at most kDeepestNesting.
std::int64_t deepest_nesting();

// The bound of deepest_nesting() when the stack has no limit.
constexpr std::int64_t kDeepestNesting = 1000000;

// The nesting of one expression, followed item by item in the order of the file (prefix order):
// an item with operands opens a level that stays open until its last operand is complete.
class ExpressionDepth {
 public:
  // Starts a new expression.
  void start() { open_.clear(); }
  // An item with `operands` operands (0 for a leaf); returns the number of levels open after it.
  std::size_t item(std::int64_t operands);
  // True when every item that was opened is complete.
  bool complete() const { return open_.empty(); }

 private:
  std::vector<std::int64_t> open_;  // per open level, the operands still to come
};

}  // namespace zun_driver
