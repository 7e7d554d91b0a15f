#include "engine/readers/TReaderRegistry.h"

#include "engine/readers/TDelimitedTextReader.h"
#include "engine/readers/TPdfReader.h"

namespace qm {

TReaderRegistry::TReaderRegistry() {
  FReaders.push_back(std::make_unique<TPdfReader>());
  FReaders.push_back(std::make_unique<TDelimitedTextReader>());
}

const TReaderRegistry& TReaderRegistry::instance() {
  static const TReaderRegistry registry;
  return registry;
}

const TSourceReader* TReaderRegistry::find(std::string_view extension) const {
  for (const auto& r : FReaders)
    for (const std::string& e : r->extensions())
      if (e == extension) return r.get();
  return nullptr;
}

std::string TReaderRegistry::validExtensions() const {
  std::string list;
  for (const auto& r : FReaders)
    for (const std::string& e : r->extensions()) {
      if (!list.empty()) list += ", ";
      list += e;
    }
  return list;
}

}  // namespace qm
