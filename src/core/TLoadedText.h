#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// The UTF-8 text of a loaded file: the file's own mapped bytes when they are
// UTF-8 already (nothing copied), or a converted copy otherwise.
class TLoadedText {
 public:
  TLoadedText() = default;
  TLoadedText(void* map, std::size_t mapLen, std::string_view view) : FMap(map), FMapLen(mapLen), FView(view) {}
  explicit TLoadedText(std::string owned) : FOwned(std::move(owned)), FView(FOwned) {}
  ~TLoadedText();
  TLoadedText(TLoadedText&& o) noexcept;
  TLoadedText& operator=(TLoadedText&& o) noexcept;
  TLoadedText(const TLoadedText&) = delete;
  TLoadedText& operator=(const TLoadedText&) = delete;

  std::string_view view() const { return FView; }
  // The bytes carry no byte-order mark and were not checked: UTF-8 if they
  // pass the check, else Windows-1252 (see toWindows1252).
  bool unverifiedUtf8() const { return FUnverified; }
  void setUnverifiedUtf8(bool v) { FUnverified = v; }
  // The same bytes read as Windows-1252.
  TLoadedText toWindows1252() const;

 private:
  void release();
  void* FMap = nullptr;
  std::size_t FMapLen = 0;
  std::string FOwned;
  std::string_view FView;
  bool FUnverified = false;
};

}  // namespace qm
