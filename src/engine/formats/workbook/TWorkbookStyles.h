#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

// The style sheet of a workbook made of the sheets of several workbooks:
// each workbook's number formats, fonts, fills, borders, cell formats and
// named styles join the ones already there (an equal entry is not added
// twice), its differential formats (conditional formats) follow those
// before, and each workbook is told where its cell formats now lie.
// Custom number formats are numbered anew from 164 (the first id Excel
// leaves to a workbook's own formats).
class TWorkbookStyles {
 public:
  // Where a workbook's styles lie in the merged style sheet.
  struct TPlacement {
    std::vector<std::uint32_t> cellXf;  // the workbook's cell format n is the merged cellXf[n]
    std::vector<bool> dateXf;           // the workbook's cell formats that show a calendar date
    std::uint32_t dxfBase = 0;          // its differential format n is the merged dxfBase + n
    std::uint32_t map(std::uint32_t xf) const { return xf < cellXf.size() ? cellXf[xf] : 0; }
    bool isDate(std::uint32_t xf) const { return xf < dateXf.size() && dateXf[xf]; }
  };

  TWorkbookStyles();
  // Adds the style sheet part of a workbook (empty for a workbook without
  // one); `what` names the file and the part in errors.
  TPlacement add(std::string_view stylesXml, const std::string& what);
  // The merged style sheet part.
  std::string xml() const;

 private:
  struct TList {
    std::vector<std::string> items;
    std::unordered_map<std::string, std::uint32_t> index;
    std::uint32_t put(std::string item);
  };
  TList FFonts, FFills, FBorders, FStyleXfs, FCellXfs;
  std::vector<std::string> FDxfs;
  std::vector<std::pair<std::uint32_t, std::string>> FNumFmts;  // id, code as written
  std::unordered_map<std::string, std::uint32_t> FNumFmtIds;
  std::vector<std::string> FCellStyles;
  std::vector<std::string> FCellStyleNames;  // lower-cased
  std::string FColors, FTableStyles;
  bool FFirst = true;
};

}  // namespace qm
