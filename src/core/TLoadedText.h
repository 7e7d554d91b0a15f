#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

// The UTF-8 text of a loaded file: the bytes read, less a byte-order mark,
// when they are UTF-8 already (nothing copied), or a converted copy otherwise.
class TLoadedText {
 public:
  TLoadedText() = default;
  explicit TLoadedText(std::string owned) : FOwned(std::move(owned)), FView(FOwned) {}
  // Bytes read into a block of their own, `size` of them followed by
  // `padding` zero bytes; the first `skip` (a byte-order mark) are not part
  // of the text.
  TLoadedText(std::unique_ptr<char[]> bytes, std::size_t size, std::size_t skip = 0, std::size_t padding = 0)
      : FBytes(std::move(bytes)),
        FView(FBytes.get() + (skip < size ? skip : size), skip < size ? size - skip : 0),
        FPadding(padding) {}
  TLoadedText(TLoadedText&& o) noexcept { *this = std::move(o); }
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
  // Zero bytes that may be read past the end of view(), for parsers that
  // read ahead (a JSON parser then works on the text where it lies).
  std::size_t readableBeyond() const { return FPadding; }

  // Zero bytes a file's block is read with behind its text.
  static constexpr std::size_t kPadding = 64;

 private:
  std::unique_ptr<char[]> FBytes;
  std::string FOwned;
  std::string_view FView;
  std::size_t FPadding = 0;
  bool FUnverified = false;
};

}  // namespace qm
