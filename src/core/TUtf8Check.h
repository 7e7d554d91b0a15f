#pragma once
#include <cstdint>
#include <string_view>

namespace qm {

// The UTF-8 check of a text fed in slices, so that a reader can check the
// bytes just ahead of where it works while they are in the cache. A lead byte
// (110, 1110, 11110) must be followed by its continuation bytes (10); any
// other byte in lead position fails; overlong forms and surrogates are not
// examined.
class TUtf8Check {
 public:
  // Every slice but the last must be a multiple of 64 bytes long. False once
  // the text is known not to be UTF-8.
  bool feed(std::string_view bytes);
  // True when everything fed is UTF-8 and no sequence is left open.
  bool finish() const { return FOk && FCarry == 0; }
  bool ok() const { return FOk; }
  // Whether the AVX2 path may be taken where the processor has it (it is by
  // default); the narrower paths give the same answers, and tests run both.
  static void allowWideVectors(bool allow);

 private:
  std::uint64_t FCarry = 0;  // continuation bytes owed by the bytes before
  bool FOk = true;
};

}  // namespace qm
