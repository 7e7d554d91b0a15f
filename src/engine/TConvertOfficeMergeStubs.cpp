// Stand-ins for the workbook and document merges until they are built.
#include <stdexcept>

#include "engine/TConvert.h"

namespace qm {

void TConvert::MergeExcelFiles(const std::string&, const std::filesystem::path&) {
  throw std::runtime_error("not built");
}

}  // namespace qm
