#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A Word document being made: paragraphs and tables appended in order, then
// saved as a WordprocessingML package that Word and LibreOffice open.
class TDocxPackage {
 public:
  TDocxPackage();

  void addParagraph(std::string_view texto);
  // A table of `colunas` equal columns with single borders; every row gets
  // that many cells, the missing ones empty and the extra ones dropped.
  void beginTable(std::size_t colunas);
  void addRow(const std::vector<std::string_view>& cells);
  void endTable();

  // Writes the package at `path` (a file there is replaced); throws naming
  // the file when it cannot. Once only: the body is handed over.
  void save(const std::filesystem::path& path);

  // A value as the content of a run: markup characters escaped, tab as a
  // tab, a manual line break (code 11) and the line-break mark "/#13" as a
  // line break, other control characters and bytes that are no UTF-8 left
  // out or replaced, so the part stays well-formed.
  static void appendRunContent(std::string& xml, std::string_view value);

  // Width of the text on an A4 page with Word's usual margins, in twips.
  static constexpr int kTextWidth = 11906 - 2 * 1701;

 private:
  std::string FBody;  // the whole body part, its closing tags still to come
  std::size_t FBodyStart = 0;
  std::size_t FColunas = 0;
};

}  // namespace qm
