#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

namespace qm {

inline constexpr std::uintptr_t kPageSize = 4096;

// Large buffers are backed by huge pages where the kernel leaves that to
// the program: far fewer faults, and the kernel clears 2 MB at a time.
inline void adviseHuge(void* p, std::size_t n) {
#ifdef MADV_HUGEPAGE
  const std::uintptr_t b = (reinterpret_cast<std::uintptr_t>(p) + kPageSize - 1) & ~(kPageSize - 1);
  const std::uintptr_t e = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kPageSize - 1);
  if (e >= b + (2u << 20)) ::madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

// Memory about to be written whole: fault its pages in with one call rather
// than one trap per page. Harmless where the kernel does not offer it. The
// pages wholly inside [p, p + n) are faulted in, when there are more than
// `minPages` of them (a call costs more than a few traps).
inline void prefault(void* p, std::size_t n, std::size_t minPages = 16) {
#ifdef MADV_POPULATE_WRITE
  std::uintptr_t b = (reinterpret_cast<std::uintptr_t>(p) + kPageSize - 1) & ~(kPageSize - 1);
  std::uintptr_t e = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kPageSize - 1);
  adviseHuge(p, n);
  if (e > b + minPages * kPageSize) ::madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
  (void)minPages;
#endif
}

}  // namespace qm
