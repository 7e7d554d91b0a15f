#pragma once
#include <string>
#include <string_view>

#include "engine/readers/TSourceReader.h"

namespace qm {

// PDF sources, through the page text that pdftotext -layout writes, where
// the columns of a line stand apart by runs of blanks. It reports progress
// and honours the stop request, so it does not run on another thread.
class TPdfReader : public TSourceReader {
 public:
  bool concurrent() const override { return false; }
  TNormalisedText read(const std::string& path, TReadContext& ctx) const override;

  // The PDF as multi-table CSV text: each run of lines holding a gap of two
  // or more white-space characters is a table whose gaps separate the
  // fields; every other line is free text. Nothing when stopped.
  static std::string GetText(const std::string& aFile, std::string_view TempTxtFile, TReadContext& ctx);
  // The layout text itself, every line ended by CR LF. Nothing when stopped.
  static std::string GetTextPure(const std::string& aFile, std::string_view TempTxtFile, TReadContext& ctx);
  // The table step of GetText over a layout text already loaded.
  static std::string LayoutToCsv(std::string_view layout);

  // The name of the intermediate text file every caller passes.
  static constexpr std::string_view kTempTxtFile = "tmp_pdf.txt";

 private:
  // Runs the tool into a temporary file of its own and loads what it wrote;
  // false when a stop came first.
  static bool loadLayout(const std::string& aFile, std::string_view TempTxtFile, TReadContext& ctx,
                         std::string& layout);
  static void appendRow(std::string& out, std::string_view line);
};

}  // namespace qm
