#include "engine/readers/TReaderRegistry.h"

#include "engine/readers/TDelimitedTextReader.h"
#include "engine/readers/TDocReader.h"
#include "engine/readers/TDocxReader.h"
#include "engine/readers/TExcelSourceReader.h"
#include "engine/readers/THtmlReader.h"
#include "engine/readers/TJsonReader.h"
#include "engine/readers/TPdfReader.h"
#include "engine/readers/TXmlReader.h"

namespace qm {

TReaderRegistry::TReaderRegistry() {
  FReaders.push_back(std::make_unique<TDocxReader>());
  FReaders.push_back(std::make_unique<TDocReader>());
  FReaders.push_back(std::make_unique<TExcelSourceReader>());
  FReaders.push_back(std::make_unique<TPdfReader>());
  FReaders.push_back(std::make_unique<TDelimitedTextReader>());
  FReaders.push_back(std::make_unique<THtmlReader>());
  FReaders.push_back(std::make_unique<TJsonReader>());
  FReaders.push_back(std::make_unique<TXmlReader>());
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
    for (const std::string& e : r->namedExtensions()) {
      if (!list.empty()) list += ", ";
      list += e;
    }
  return list;
}

}  // namespace qm
