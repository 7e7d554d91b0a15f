#include "engine/writers/TTxtWriter.h"

#include "core/TextUtils.h"
#include "engine/MultiTableText.h"

namespace qm {

TTxtWriter::TTxtWriter(TWriterContext ctx)
    : TTableFilesWriter(std::move(ctx), Policy{".txt", "", false, "", false, false}) {}

void TTxtWriter::writeTable(TOutputFile& out, const std::vector<std::string_view>& rows) {
  std::vector<std::string_view> fields;
  std::string line;
  for (std::string_view row : rows) {
    splitPlain(row, fields);
    line.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) line += '\t';
      line.append(fields[i]);
    }
    // Marks are replaced on the joined line, so one split across fields is never seen.
    std::string_view l(line);
    std::size_t pos = 0;
    for (std::size_t m; (m = l.find("/#13", pos)) != std::string_view::npos; pos = m + 4) {
      out.write(l.substr(pos, m - pos));
      out.write("\r\n");
    }
    out.write(l.substr(pos));
    out.write("\r\n");
  }
}

}  // namespace qm
