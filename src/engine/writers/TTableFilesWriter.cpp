#include "engine/writers/TTableFilesWriter.h"

#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/OutputNaming.h"

namespace qm {

void TTableFilesWriter::emit(std::string_view name, const std::vector<std::string_view>& rows,
                             const std::string& aFilename, std::vector<std::filesystem::path>& list) {
  if (rows.empty()) return;
  std::string tableName(name);
  if (tableName.empty()) {
    if (!FPolicy.writeNamelessTable) return;
    tableName = FPolicy.namelessName;
  }
  std::string part = OutputNaming::MakeValidFileName(tableName, 30);
  auto path = OutputNaming::freeTablePath(OutputNaming::directoryOf(aFilename), OutputNaming::baseNameOf(aFilename),
                                          part, FPolicy.extension);
  TOutputFile out(path);
  out.writeBom();
  writeTable(out, rows);
  out.commit();
  written(out.path(), list);
}

std::vector<std::filesystem::path> TTableFilesWriter::write(std::string_view aTexto, const std::string& aFilename) {
  std::vector<std::filesystem::path> list;
  std::vector<std::string_view> rows;
  std::string_view name;
  bool open = false;
  const bool keepFree = !FPolicy.freeTextName.empty();
  text::LineReader reader(aTexto);
  std::string_view line;
  while (reader.next(line)) {
    TClassifiedLine c = classifyLine(line);
    switch (c.kind) {
      case TLineKind::Open:
        if (FPolicy.flushOnOpen) emit(open ? name : std::string_view(FPolicy.freeTextName), rows, aFilename, list);
        rows.clear();
        name = c.name;
        open = true;
        break;
      case TLineKind::Close:
        if (open) emit(name, rows, aFilename, list);
        else if (keepFree) emit(FPolicy.freeTextName, rows, aFilename, list);
        rows.clear();
        name = {};
        open = false;
        break;
      case TLineKind::Row:
        if (open || keepFree) rows.push_back(c.text);
        break;
    }
  }
  if (FPolicy.writeUnclosed) emit(open ? name : std::string_view(FPolicy.freeTextName), rows, aFilename, list);
  return list;
}

}  // namespace qm
