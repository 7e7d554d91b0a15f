// Fuzzes our own reading of an Excel 97-2003 workbook's formula results,
// booleans and errors: the compound file and its BIFF records come from the
// input, and any input is read or left alone, never a crash, a hang or memory
// out of proportion to it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/formats/oldworkbook/TXlsFormulaCells.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const std::filesystem::path file = [] {
    const char* base = std::getenv("TMPDIR");
    return std::filesystem::path(base && *base ? base : "/tmp") / ("xls-fuzz-" + std::to_string(::getpid()) + ".xls");
  }();
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  try {
    qm::TXlsFormulaCells cells(file);
    (void)cells.size();
    (void)qm::TXlsFormulaCells::find(cells.sheet("Sheet1"), 0, 0);
  } catch (const std::runtime_error&) {
    // A file that cannot be read: refused with a message naming it.
  }
  return 0;
}
