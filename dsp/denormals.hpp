#pragma once

// Filters fed with silence decay into subnormal numbers, which x86 processors compute up to a
// hundred times more slowly: a chain left running on silence can cost microseconds per frame.
// Threads that run the chain or the meters (the render thread, offline renders, analysis) hold a
// FlushDenormals for as long as they process: results below the smallest normal number become
// zero, which nothing audible or measurable depends on.

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace dizirev::dsp {

class FlushDenormals {
  public:
    FlushDenormals() {
#if defined(__SSE__) || defined(__x86_64__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
#endif
    }
    ~FlushDenormals() {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(saved_);
#endif
    }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

  private:
#if defined(__SSE__) || defined(__x86_64__)
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_ = 0;
#endif
};

}  // namespace dizirev::dsp
