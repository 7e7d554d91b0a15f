#pragma once
#include <cstdint>
#include <string_view>

namespace qm {

// The UTF-8 check of a text fed in slices, so that a reader can check the
// bytes just ahead of where it works while they are in the cache. A text is
// UTF-8 when it is a row of whole sequences that each encode a code point in
// its shortest form: a byte below 80h alone; C2h..DFh and one continuation
// (80h..BFh); E0h..EFh and two, the first one A0h..BFh after E0h (shorter
// forms) and 80h..9Fh after EDh (surrogates); F0h..F4h and three, the first
// one 90h..BFh after F0h (shorter forms) and 80h..8Fh after F4h (nothing lies
// above U+10FFFF). The bytes C0h, C1h and F5h..FFh never occur.
class TUtf8Check {
 public:
  // Slices may be of any length. False once the text is known not to be UTF-8.
  bool feed(std::string_view bytes);
  // True when everything fed is UTF-8 and no sequence is left open.
  bool finish() const { return FOk && FCarry == 0; }
  bool ok() const { return FOk; }

 private:
  std::uint64_t FCarry = 0;  // continuation bytes owed by the bytes before
  std::uint32_t FTail = 0;   // the last three bytes fed, the last one lowest
  bool FOk = true;
};

}  // namespace qm
