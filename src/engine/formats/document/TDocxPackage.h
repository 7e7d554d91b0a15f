#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class TZipWriter;

// A Word document being made: paragraphs and tables appended in order to a
// WordprocessingML package that Word and LibreOffice open. The body part is
// deflated as it is made and handed to a sink (an output file's writes), so
// memory stays the same whatever the length of the document.
class TDocxPackage {
 public:
  // `what` names the document in error messages.
  TDocxPackage(std::function<void(std::string_view)> sink, std::string what);
  ~TDocxPackage();
  TDocxPackage(const TDocxPackage&) = delete;
  TDocxPackage& operator=(const TDocxPackage&) = delete;

  void addParagraph(std::string_view texto);
  // A table of `colunas` equal columns with single borders; every row gets
  // that many cells, the missing ones empty and the extra ones dropped.
  void beginTable(std::size_t colunas);
  void addRow(const std::vector<std::string_view>& cells);
  void endTable();

  // Ends the body and writes the rest of the package; throws naming the
  // document when it cannot.
  void close();

  // A value as the content of a run: markup characters escaped, tab as a
  // tab, a manual line break (code 11) and the line-break mark "/#13" as a
  // line break, other control characters and bytes that are no UTF-8 left
  // out or replaced, so the part stays well-formed.
  static void appendRunContent(std::string& xml, std::string_view value);

  // Width of the text on an A4 page with Word's usual margins, in twips.
  static constexpr int kTextWidth = 11906 - 2 * 1701;

 private:
  void handOver();

  std::unique_ptr<TZipWriter> FZip;
  std::string FBody;   // body text not yet handed to the package
  bool FEmpty = true;  // nothing in the body yet
  std::size_t FColunas = 0;
};

}  // namespace qm
