#include "core/TLoadedText.h"

#include "core/TFileText.h"

namespace qm {

TLoadedText TLoadedText::toWindows1252() const {
  return TLoadedText(TFileText::ToUtf8(std::string(view()), TTextEncoding::Windows1252));
}

}  // namespace qm
