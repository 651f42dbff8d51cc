// Flushing subnormal results to zero while the working set changes.
//
// A rotation built from a zero pivot has the cosine 1/huge (the guarded division's sentinel);
// its products fill Q, T and R with subnormal numbers, on which arithmetic runs many times
// slower and which carry no information a later step can use.  Inside the scope the SSE unit
// flushes subnormal results and operands to zero; the caller's mode is restored on leaving.
#pragma once

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace zun::dense_kit {

class SubnormalFlushScope {
 public:
#if defined(__SSE2__)
  SubnormalFlushScope() : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ | kFlushToZero | kOperandsAsZero);
  }
  ~SubnormalFlushScope() { _mm_setcsr(saved_); }
#else
  SubnormalFlushScope() = default;
#endif
  SubnormalFlushScope(const SubnormalFlushScope&) = delete;
  SubnormalFlushScope& operator=(const SubnormalFlushScope&) = delete;

 private:
#if defined(__SSE2__)
  static constexpr unsigned kFlushToZero = 0x8000;     // FTZ: subnormal results become 0
  static constexpr unsigned kOperandsAsZero = 0x0040;  // DAZ: subnormal operands read as 0
  unsigned saved_;
#endif
};

}  // namespace zun::dense_kit
