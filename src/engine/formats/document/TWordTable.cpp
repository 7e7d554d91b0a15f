#include "engine/formats/document/TWordTable.h"

#include "core/TextUtils.h"

namespace qm {

TWordTable::TWordTable(int numero) { FText = "##table" + std::to_string(numero) + "\r\n"; }

void TWordTable::beginRow() { FFirstCell = true; }

void TWordTable::addCell(std::string_view texto) {
  if (!FFirstCell) FText += ';';
  FFirstCell = false;
  // Word ends a cell's paragraphs with CR and the cell with code 7; neither
  // belongs to the value.
  std::string limpo;
  limpo.reserve(texto.size());
  for (char c : texto)
    if (c != '\r' && c != '\x07') limpo += c;
  std::string_view v = text::trim(limpo);
  if (v.empty()) return;
  // In quotes, each quote inside doubled: a value holding quotes and ";"
  // stays one field.
  FText += '"';
  for (std::size_t q; (q = v.find('"')) != std::string_view::npos; v.remove_prefix(q + 1)) {
    FText.append(v.substr(0, q + 1));
    FText += '"';
  }
  FText += v;
  FText += '"';
}

void TWordTable::endRow() {
  FText += "\r\n";
  ++FRows;
}

void TWordTable::close() { FText += "##/\r\n"; }

}  // namespace qm
