#include "core/TLoadedText.h"

#include "core/TFileText.h"

namespace qm {

TLoadedText& TLoadedText::operator=(TLoadedText&& o) noexcept {
  if (this == &o) return *this;
  FBytes = std::move(o.FBytes);
  FOwned = std::move(o.FOwned);
  // A block keeps its place when it changes hands; a string may not (short
  // ones live inside it), so its view is taken again.
  FView = FBytes ? o.FView : std::string_view(FOwned);
  FPadding = o.FPadding;
  FUnverified = o.FUnverified;
  o.FView = {};
  o.FPadding = 0;
  return *this;
}

TLoadedText TLoadedText::toWindows1252() const {
  return TLoadedText(TFileText::ToUtf8(std::string(FView), TTextEncoding::Windows1252));
}

}  // namespace qm
