#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formats/workbook/TWorkbookStyles.h"
#include "engine/formats/workbook/TXmlTagScanner.h"

namespace qm {

// A sheet part (worksheet or chart sheet) copied into a workbook made of
// several, as it is read: the bytes go through unchanged but for what
// points outside the sheet. Cell, row and column formats are numbered as in
// the merged style sheet, conditional formats' differential formats
// likewise, shared strings as in the merged table; numbers shown as
// calendar dates move to the merged workbook's date system; elements that name a
// relationship that does not come along are left out (a page setup only
// loses its printer settings), and so are embedded objects, controls and
// custom properties, whose parts stay behind. Only the active
// sheet stays selected.
class TSheetRewriter {
 public:
  struct TSettings {
    const TWorkbookStyles::TPlacement* styles = nullptr;
    std::uint32_t sharedBase = 0;   // the workbook's shared string n is the merged sharedBase + n
    std::uint32_t sharedCount = 0;  // how many the workbook has
    double dateShift = 0;           // days added to numbers shown as calendar dates
    std::set<std::string> droppedIds;
    bool selected = false;
    bool strict = false;  // the part is written in the strict vocabulary's namespaces
  };
  using TSink = std::function<void(std::string_view)>;

  // `what` names the file and the part in errors.
  TSheetRewriter(TSettings settings, TSink sink, std::string what);
  void feed(std::string_view bytes);
  void finish();

  // The transitional namespace of a strict one, else the name as it is.
  static std::string_view transitional(std::string_view ns);
  // The transitional form of a relationship type.
  static std::string transitionalType(std::string_view type);

 private:
  void token(const TXmlTagScanner::TToken& t);
  void startTag(const TXmlTagScanner::TToken& t);
  void cell(const TXmlTagScanner::TToken& t);
  void value(std::string_view raw);
  void put(std::string_view s);
  void flush();
  [[noreturn]] void fail(const std::string& reason) const;

  TSettings FSet;
  TSink FSink;
  std::string FWhat;
  TXmlTagScanner FScanner;
  std::string FOut, FExt, FTables, FMainPrefix, FNumber;
  std::vector<TXmlTagScanner::TAttribute> FAttrs;
  int FDepth = 0, FSkip = 0, FExtDepth = 0, FTablesDepth = 0, FTablesKept = 0;
  bool FInExt = false, FExtDropped = false, FInTables = false;
  bool FInCell = false, FInValue = false, FShared = false, FShift = false;
};

}  // namespace qm
