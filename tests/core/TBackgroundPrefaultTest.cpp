/*
 * Checks that TBackgroundPrefault leaves every page of a buffer in memory once its owner has
 * covered it all, whether its helper thread faulted a page in or the owner did. It also checks
 * that a 1 MiB buffer starts no helper, yet cover still brings its pages in. Each buffer is a
 * fresh anonymous mapping, and residence is read back with mincore.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "core/TBackgroundPrefault.h"

namespace {

// Pages of [p, p + n) that are in memory.
std::size_t residentPages(char* p, std::size_t n) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // mincore fills one byte per page, and the low bit is set when that page is resident. If the
  // call fails this returns 0, so the equality checks fail rather than pass.
  std::vector<unsigned char> in((n + page - 1) / page);
  if (::mincore(p, n, in.data()) != 0) return 0;
  std::size_t count = 0;
  for (unsigned char c : in) count += c & 1;
  return count;
}

// A private anonymous mapping, so no page is resident until something touches it. base is nullptr
// when mmap fails, and only a mapped base is unmapped.
struct Mapping {
  explicit Mapping(std::size_t n) : size(n) {
    void* m = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base = m == MAP_FAILED ? nullptr : static_cast<char*>(m);
  }
  ~Mapping() {
    if (base) ::munmap(base, size);
  }
  std::size_t size;
  char* base;
};

TEST(TBackgroundPrefault, EveryPageTheOwnerCoversIsFaultedInByOneOrTheOther) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Steps of several sizes, so the owner meets the helper anywhere, and the
  // helper starting at the end or short of it.
  const std::size_t size = qm::TBackgroundPrefault::kMinimum + (8u << 20);
  // The likely end is the whole size, an odd point near the middle, or one byte past the end.
  for (std::size_t likely : {size, size / 2 + 12345, size + 1})
    for (std::size_t step : {std::size_t{1} << 20, std::size_t{4} << 20, std::size_t{13} << 20}) {
      Mapping m(size);
      ASSERT_NE(m.base, nullptr);
      {
        qm::TBackgroundPrefault ahead(m.base, m.size, likely);
        // When step does not divide the size, the last call asks for up to at + step, which
        // reaches past m.size.
        for (std::size_t at = 0; at < m.size; at += step) ahead.cover(at, at + step);
      }
      // The block has closed and ahead has been destroyed, so the helper has finished before the
      // pages are counted.
      EXPECT_EQ(residentPages(m.base, m.size), m.size / page) << "step " << step << ", likely " << likely;
    }
}

TEST(TBackgroundPrefault, SmallBuffersAreLeftToTheOwner) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  Mapping m(1u << 20);
  ASSERT_NE(m.base, nullptr);
  qm::TBackgroundPrefault ahead(m.base, m.size);
  // At 1 MiB no helper is started.
  EXPECT_FALSE(ahead.running());
  ahead.cover(0, m.size);
  EXPECT_EQ(residentPages(m.base, m.size), m.size / page);
  ahead.stop();
  ahead.stop();  // stopping twice is harmless
}

}  // namespace
