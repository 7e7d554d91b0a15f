#include "runs/TViewAsText.h"

#include <stdexcept>

#include "engine/TConvert.h"
#include "engine/formats/TFormatCatalogue.h"

namespace qm {

std::string TViewAsText::texto(const std::string& aFile) const {
  // A file that does not exist has no extension here.
  const TFormatCatalogue& formats = FEngine.formats();
  const TFormat* format = formats.find(FEngine.GetFileExtension(aFile));
  if (!format || !format->viewAsText) throw std::runtime_error(formats.unsupportedViewMessage());
  return format->viewAsText(FEngine, aFile);
}

}  // namespace qm
