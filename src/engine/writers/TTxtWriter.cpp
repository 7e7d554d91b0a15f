#include "engine/writers/TTxtWriter.h"

#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/writers/LineBreakMarks.h"

namespace qm {

TTxtWriter::TTxtWriter(TWriterContext ctx)
    : TTableFilesWriter(std::move(ctx), Policy{".txt", "", false, "", false, false}) {}

void TTxtWriter::writeRow(TOutputFile& out, std::string_view row, std::size_t) {
  std::string& line = FLine;
  {
    // Cut by its quotes: a ";" inside a value stays in it, doubled quotes become one.
    const std::vector<std::string_view>& fields = FSplitter.split(row);
    line.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) line += '\t';
      line.append(fields[i]);
    }
    // Marks are replaced on the joined line, so one split across fields is never seen.
    writeLineRestoringBreaks(out, line);
  }
}

}  // namespace qm
