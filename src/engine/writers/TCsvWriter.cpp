/*
 * Writes each table's rows to a ".csv" file as they stand, with "/#13" marks turned back into line
 * breaks.
 */
#include "engine/writers/TCsvWriter.h"

#include "engine/writers/LineBreakMarks.h"

namespace qm {

TCsvWriter::TCsvWriter(TWriterContext ctx)
    : TTableFilesWriter(std::move(ctx), Policy{".csv", "", false, "", false, false, true}) {}

void TCsvWriter::writeRow(TOutputFile& out, std::string_view row, std::size_t) {
  writeLineRestoringBreaks(out, row);
}

}  // namespace qm
