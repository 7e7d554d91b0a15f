#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// The UTF-8 text of a loaded file: the bytes read, less a byte-order mark,
// when they are UTF-8 already (nothing copied), or a converted copy otherwise.
class TLoadedText {
 public:
  TLoadedText() = default;
  // `skip`: leading bytes that are not part of the text (a byte-order mark).
  explicit TLoadedText(std::string owned, std::size_t skip = 0)
      : FOwned(std::move(owned)), FSkip(skip < FOwned.size() ? skip : FOwned.size()) {}

  std::string_view view() const {
    const std::string_view all(FOwned);
    return all.substr(FSkip < all.size() ? FSkip : all.size());  // a moved-from text is empty
  }
  // The bytes carry no byte-order mark and were not checked: UTF-8 if they
  // pass the check, else Windows-1252 (see toWindows1252).
  bool unverifiedUtf8() const { return FUnverified; }
  void setUnverifiedUtf8(bool v) { FUnverified = v; }
  // The same bytes read as Windows-1252.
  TLoadedText toWindows1252() const;

 private:
  std::string FOwned;
  std::size_t FSkip = 0;
  bool FUnverified = false;
};

}  // namespace qm
