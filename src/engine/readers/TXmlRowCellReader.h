#pragma once
#include <string>
#include <string_view>

namespace qm {

class TMemoLog;

// XML of a fixed shape, a root element holding "row" elements that hold
// "cell" elements, read through a DOM into one table "Table1". Errors go to
// the log and give an empty text.
class TXmlRowCellReader {
 public:
  static std::string XMLGetText(const std::string& aFile, TMemoLog* log);
  // The same for a document already in memory.
  static std::string textoDe(std::string_view xml, TMemoLog* log);
};

}  // namespace qm
