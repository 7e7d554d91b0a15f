#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

namespace qm {

// A big buffer that is about to be written whole: asking for huge pages turns
// one page fault per 4 KB into one per 2 MB, which is most of the cost of
// touching fresh memory. Only whole 2 MB pages inside the buffer are advised.
inline void adviseHugePages(void* p, std::size_t n) {
  const std::uintptr_t page = std::uintptr_t{2} << 20;
  if (n < 2 * page) return;
  std::uintptr_t b = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  std::uintptr_t e = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(page - 1);
  if (e > b) ::madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
}

}  // namespace qm
