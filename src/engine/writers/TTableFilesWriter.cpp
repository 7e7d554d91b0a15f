#include "engine/writers/TTableFilesWriter.h"

#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/TOutputNaming.h"
#include "engine/writers/CleanRows.h"

namespace qm {

namespace {
// Clean rows are found a window at a time and written at once, while the
// window is still in the cache.
constexpr std::size_t kWindow = 16u << 10;
}  // namespace

std::vector<std::filesystem::path> TTableFilesWriter::write(TTextSource& aTexto, const std::string& aFilename) {
  std::vector<std::filesystem::path> list;
  const std::filesystem::path dir = TOutputNaming::directoryOf(aFilename);
  const std::string base = TOutputNaming::baseNameOf(aFilename);
  const bool keepFree = !FPolicy.freeTextName.empty();

  std::unique_ptr<TOutputFile> out;  // the pending table's file, while it has rows
  std::size_t rows = 0;
  std::string name;
  bool open = false;

  auto discard = [&] {
    if (out && rows) out->restart();
    rows = 0;
  };
  // The pending rows become a file under the table's name.
  auto emit = [&](const std::string& tableName) {
    if (rows == 0) return;
    std::string n = tableName;
    if (n.empty()) {
      if (!FPolicy.writeNamelessTable) {
        discard();
        return;
      }
      n = FPolicy.namelessName;
    }
    endTable(*out);
    const std::string part = TOutputNaming::MakeValidFileName(n, 30);
    deliver(
        std::move(out), [&] { return TOutputNaming::freeTablePath(dir, base, part, FPolicy.extension); }, list,
        TOutputNaming::tablePath(dir, base, part, FPolicy.extension));
    rows = 0;
  };
  auto addRow = [&](std::string_view row) {
    if (!out) out = std::make_unique<TOutputFile>(dir);
    if (rows == 0) {
      out->writeBom();
      beginTable(*out);
    }
    writeRow(*out, row, rows++);
  };

  // Clean rows that follow one another are written in one piece, straight from the text.
  const char* runBegin = nullptr;
  const char* runEnd = nullptr;
  auto flushRun = [&] {
    if (runBegin != runEnd) out->write(std::string_view(runBegin, static_cast<std::size_t>(runEnd - runBegin)));
    runBegin = runEnd = nullptr;
  };
  // [b, e) joins the run, which goes out first unless it ends at b.
  auto extendRun = [&](const char* b, const char* e) {
    if (runEnd != b) {
      flushRun();
      runBegin = b;
    }
    runEnd = e;
  };

  std::vector<std::size_t> marks;
  std::string_view piece;
  while (aTexto.next(piece)) {
    text::TLineReader reader(piece);
    std::string_view line;
    for (;;) {
      // Inside a table, runs of clean rows are found in blocks, not line by
      // line; their "/#13" marks become line breaks on the way out.
      if (FPolicy.copyCleanRows && (open || keepFree) && rows > 0) {
        const std::size_t at = reader.position();
        marks.clear();
        const text::TSkippedLines clean = cleanRows(piece, at, &marks, kWindow);
        if (clean.lines) {
          const char* b = piece.data() + at;
          std::size_t done = 0;
          for (std::size_t m : marks) {
            extendRun(b + done, b + m);
            flushRun();
            out->write("\r\n");
            done = m + 4;
          }
          extendRun(b + done, b + clean.offset);
          rows += clean.lines;
          reader.seek(at + clean.offset);
        }
      }
      if (!reader.next(line)) break;
      TClassifiedLine c = classifyLine(line);
      if (FPolicy.copyCleanRows && c.kind == TLineKind::Row && (open || keepFree) && rows > 0 &&
          c.text.size() == line.size() && reader.position() - (line.data() - piece.data()) == line.size() + 2 &&
          line.data()[line.size()] == '\r' && line.find("/#13") == std::string_view::npos) {
        extendRun(line.data(), line.data() + line.size() + 2);
        ++rows;
        continue;
      }
      flushRun();
      switch (c.kind) {
        case TLineKind::Open:
          if (FPolicy.flushOnOpen) emit(open ? name : FPolicy.freeTextName);
          discard();
          name.assign(c.name);
          open = true;
          break;
        case TLineKind::Close:
          if (open || keepFree) emit(open ? name : FPolicy.freeTextName);
          discard();
          name.clear();
          open = false;
          break;
        case TLineKind::Row:
          if (open || keepFree) addRow(c.text);
          break;
      }
    }
    flushRun();  // the piece is gone at the next read
  }
  flushRun();
  if (FPolicy.writeUnclosed) emit(open ? name : FPolicy.freeTextName);
  return list;
}

}  // namespace qm
