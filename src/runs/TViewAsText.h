#pragma once
#include <string>

namespace qm {

class TConvert;

// "Exibir como texto": a source read with the readers a run uses, as the
// text the user sees before starting one. Nothing is written.
class TViewAsText {
 public:
  explicit TViewAsText(TConvert& engine) : FEngine(engine) {}
  // The source's text, read as the engine's format catalogue says. Throws
  // with the unsupported-type message for a type it does not show and for
  // a file that does not exist; a reader's own error passes through.
  std::string texto(const std::string& aFile) const;

 private:
  TConvert& FEngine;
};

}  // namespace qm
