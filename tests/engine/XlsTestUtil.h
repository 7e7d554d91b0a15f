#pragma once
// Excel 97-2003 books damaged for the tests, from real ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qmtest {

inline std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s.at(at + static_cast<std::size_t>(i)));
  return v;
}

inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.at(at + static_cast<std::size_t>(i)) = static_cast<char>(v >> (8 * i));
}

// A real book whose sector table makes the first sector of its workbook
// stream follow itself: the stream's chain is a loop.
inline std::string withWorkbookChainLooped(std::string book) {
  const std::size_t sector = std::size_t{1} << le(book, 0x1E, 2);
  auto at = [&](std::uint32_t n) { return (std::size_t{n} + 1) * sector; };
  const std::size_t dir = at(le(book, 0x30, 4));
  std::uint32_t start = 0;
  bool found = false;
  for (std::size_t e = dir; e + 128 <= dir + sector && !found; e += 128) {
    std::string name;
    for (std::size_t i = 0; i + 1 < le(book, e + 0x40, 2); i += 2) name += book.at(e + i);
    name.erase(name.find_last_not_of('\0') + 1);
    if (name == "Workbook") {
      // Large enough to lie in the sectors the table chains, not in the mini stream.
      EXPECT_GE(le(book, e + 0x78, 4), le(book, 0x38, 4));
      start = le(book, e + 0x74, 4);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  const std::size_t perSector = sector / 4;
  const std::uint32_t fatSector = le(book, 0x4C + 4 * (start / perSector), 4);
  put32(book, at(fatSector) + 4 * (start % perSector), start);
  return book;
}

}  // namespace qmtest
