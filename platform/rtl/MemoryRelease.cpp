#include "platform/rtl/MemoryRelease.h"

#include <cstdlib>  // the C library's name: __GLIBC__

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// Setting either size keeps both where they are set.
constexpr int kReturnAbove = 128 * 1024;
const bool kFixedSizes = [] {
  mallopt(M_TRIM_THRESHOLD, kReturnAbove);
  mallopt(M_MMAP_THRESHOLD, kReturnAbove);
  return true;
}();
#endif

}  // namespace

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
