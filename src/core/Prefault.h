#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

#include <utility>

namespace qm {

inline constexpr std::uintptr_t kPageSize = 4096;

// The addresses of the first and past the last page wholly inside [p, p + n).
inline std::pair<std::uintptr_t, std::uintptr_t> wholePages(void* p, std::size_t n) {
  return {(reinterpret_cast<std::uintptr_t>(p) + kPageSize - 1) & ~(kPageSize - 1),
          (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kPageSize - 1)};
}

// Large buffers are backed by huge pages where the kernel leaves that to
// the program: far fewer faults, and the kernel clears 2 MB at a time.
inline void adviseHuge(void* p, std::size_t n) {
#ifdef MADV_HUGEPAGE
  const auto [b, e] = wholePages(p, n);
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
  const auto [b, e] = wholePages(p, n);
  adviseHuge(p, n);
  if (e > b + minPages * kPageSize) ::madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
  (void)minPages;
#endif
}

}  // namespace qm
