#include "core/TLoadedText.h"

#include <sys/mman.h>

#include <thread>

#include "core/TFileText.h"

namespace qm {

TLoadedText::~TLoadedText() { release(); }

void TLoadedText::release() {
  if (FMap) {
    // Taking down the page tables of a large file takes a while; nobody
    // waits for it, so it is done on another thread.
    constexpr std::size_t kLarge = 16u << 20;
    bool handedOver = false;
    if (FMapLen >= kLarge) {
      try {
        std::thread([map = FMap, len = FMapLen] { ::munmap(map, len); }).detach();
        handedOver = true;
      } catch (...) {
        // no thread to spare: unmapped here
      }
    }
    if (!handedOver) ::munmap(FMap, FMapLen);
  }
  FMap = nullptr;
  FMapLen = 0;
}

TLoadedText::TLoadedText(TLoadedText&& o) noexcept { *this = std::move(o); }

TLoadedText& TLoadedText::operator=(TLoadedText&& o) noexcept {
  if (this == &o) return *this;
  release();
  FMap = o.FMap;
  FMapLen = o.FMapLen;
  o.FMap = nullptr;
  o.FMapLen = 0;
  if (FMap) {
    FView = o.FView;
  } else {
    // A moved string may move its bytes (short strings do): take the view again.
    FOwned = std::move(o.FOwned);
    FView = FOwned;
  }
  FUnverified = o.FUnverified;
  o.FView = {};
  return *this;
}

TLoadedText TLoadedText::toWindows1252() const {
  return TLoadedText(TFileText::ToUtf8(std::string(FView), TTextEncoding::Windows1252));
}

}  // namespace qm
