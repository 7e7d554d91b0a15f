#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm {

// Finds, in order, the positions of up to four given byte values in a text.
// It tests 64 bytes at a time into a bit mask and hands out the set bits, so
// the cost per byte stays tiny however short the lines or fields are.
class ByteScanner {
 public:
  ByteScanner(std::string_view text, char a, char b, char c, char d);

  // Position of the first wanted byte at or after `from`; text size when none.
  std::size_t next(std::size_t from) {
    // Hot path, inline: the answer lies in the block already tested.
    if ((from & ~std::size_t{63}) == FBlock) {
      std::uint64_t m = FMask & (~std::uint64_t{0} << (from & 63));
      if (m) return FBlock + static_cast<std::size_t>(__builtin_ctzll(m));
    }
    return nextSlow(from);
  }

 private:
  std::size_t nextSlow(std::size_t from);
  std::uint64_t maskAt(std::size_t block) const;

  const char* FData;
  std::size_t FSize;
  char FA, FB, FC, FD;
  std::size_t FBlock = static_cast<std::size_t>(-1);
  std::uint64_t FMask = 0;  // wanted bytes of the current block
};

}  // namespace qm
