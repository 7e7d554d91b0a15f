#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formats/workbook/TWorkbookStyles.h"

namespace qm {

class TMemoLog;
class TMeuProgress;
class TOutputFile;
class TTempFolder;
class TZipReader;
class TZipWriter;

// One workbook made of every sheet of several workbooks (.xlsx, .xlsm), in
// their order, written at the level of the package: each sheet's part is
// streamed into the new package with its cell formats, shared strings and
// conditional formats renumbered for the merged style sheet and string
// table, and the parts it draws on (drawings, images, charts, comments)
// copied as they are stored; tables come along with numbers and names of
// their own in the merged workbook. Sheet-level defined names follow their sheet,
// workbook-level ones are kept while their names are free. The workbook
// part, its relationships, the content types and the document properties
// are written anew; the calculation chain is left for Excel to rebuild
// (the workbook asks for a full calculation when opened).
//
// The package is written under a temporary name beside the destination and
// takes its name only when complete; an existing file is never replaced:
// the workbook takes the first free name of the destination's family. A
// failure throws an error naming the file and the reason, after removing
// what was written.
class TWorkbookMerge {
 public:
  TWorkbookMerge(TMemoLog* log, TMeuProgress* progress);
  ~TWorkbookMerge();
  TWorkbookMerge(const TWorkbookMerge&) = delete;
  TWorkbookMerge& operator=(const TWorkbookMerge&) = delete;

  // Merges `sources` (paths) into `dest`; gives the path written. One merge
  // per object.
  std::filesystem::path merge(const std::vector<std::string>& sources, const std::filesystem::path& dest);

  // Whether a sheet of `names` is called `name`, letter case aside.
  static bool sheetExists(const std::vector<std::string>& names, std::string_view name);
  // The name a copied sheet takes among the sheets already there: its own
  // while no other sheet has it (and Excel takes it), else "Sheet" and the
  // running count of copied sheets, else the next free "Sheet" name.
  static std::string sheetName(const std::vector<std::string>& others, std::string_view own, std::size_t count);

 private:
  struct TRel {
    std::string id, type, target;  // target: the part it names, or as written when external
    bool external = false;
  };
  struct TSheet {
    std::string name, part, state;
    bool chart = false;
  };
  struct TName {
    std::string name, attrs, formula;  // attrs: every attribute but name and sheet, as written
    long sheet = -1;                   // the merged sheet it belongs to, -1 for the workbook
  };
  class TSource;

  void addSource(const std::string& path, std::size_t index);
  void addSharedStrings(const TSource& src, const std::string& part, std::uint32_t& count);
  void copySheet(TSource& src, const std::string& part, bool chart, bool strict, const TWorkbookStyles::TPlacement& styles,
                 std::uint32_t sharedBase, std::uint32_t sharedCount, double dateShift);
  // Whether the part can come along with everything it draws on; plans it.
  bool plan(TSource& src, const std::string& part);
  void copyPlanned(TSource& src);
  // A table part with its number, name and differential formats made the merged workbook's.
  std::string table(const TSource& src, const std::string& part);
  void writeRels(const std::string& part, const std::vector<TRel>& rels, const std::map<std::string, std::string>& dest);
  std::string freePart(const std::string& wanted);
  std::string finishSharedStrings();
  std::string workbookXml() const;
  std::string contentTypes() const;

  TMemoLog* FLog;
  TMeuProgress* FProgress;
  std::unique_ptr<TZipWriter> FZip;
  std::unique_ptr<TTempFolder> FTemp;
  std::unique_ptr<TZipWriter> FStrings;  // the merged string table, made aside
  std::FILE* FStringsFile = nullptr;
  std::uint32_t FStringCount = 0;
  TWorkbookStyles FStyles;
  std::vector<TSheet> FSheets;
  std::vector<TName> FNames;
  std::vector<std::pair<std::string, std::string>> FOverrides;  // part, content type
  std::set<std::string> FParts;  // part names taken, lower-cased
  std::string FTheme;
  std::set<std::string> FTableNames;  // lower-cased
  std::uint32_t FTableId = 0;
  bool FDate1904 = false;
  std::size_t FCopied = 0;  // sheets copied so far
};

}  // namespace qm
