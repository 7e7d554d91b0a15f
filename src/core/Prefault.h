#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

namespace qm {

// Memory about to be written whole: fault its pages in with one call rather
// than one trap per page. Harmless where the kernel does not offer it.
inline void prefault(void* p, std::size_t n) {
#ifdef MADV_POPULATE_WRITE
  const std::uintptr_t page = 4096;
  std::uintptr_t b = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  std::uintptr_t e = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(page - 1);
  if (e > b + 16 * page) ::madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace qm
