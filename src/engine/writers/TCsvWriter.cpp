#include "engine/writers/TCsvWriter.h"

namespace qm {

TCsvWriter::TCsvWriter(TWriterContext ctx)
    : TTableFilesWriter(std::move(ctx), Policy{".csv", "", false, "", false, false, true}) {}

void TCsvWriter::writeRow(TOutputFile& out, std::string_view row, std::size_t) {
  std::size_t pos = 0;
  for (std::size_t m; (m = row.find("/#13", pos)) != std::string_view::npos; pos = m + 4) {
    out.write(row.substr(pos, m - pos));
    out.write("\r\n");
  }
  out.write(row.substr(pos));
  out.write("\r\n");
}

}  // namespace qm
