#include "engine/writers/TDocxWriter.h"

#include <algorithm>

#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/OutputNaming.h"
#include "engine/TOutputFile.h"
#include "engine/TRunStopped.h"
#include "engine/office/TDocxPackage.h"

namespace qm {

namespace {

// The table scan of the Office writers, with Word's names: rows before the
// first marker form a table "Table1" (written only when no opening marker
// follows them), a table without a name is "Table", an opening marker drops
// the rows of a table left open, and a table open at the end is written.
class TWordTableScan {
 public:
  explicit TWordTableScan(TDocxPackage& doc) : FDoc(doc) {}

  void line(std::string_view raw) {
    const TClassifiedLine l = classifyLine(raw);
    switch (l.kind) {
      case TLineKind::Close:
        if (!FRows.empty()) emit(FNome.empty() ? "Table" : FNome);
        FRows.clear();
        FNome.clear();
        FAberta = false;
        break;
      case TLineKind::Open:
        FRows.clear();
        FNome.assign(l.name);
        FAberta = true;
        break;
      case TLineKind::Row:
        if (!FAberta && !FImplicita) {
          FAberta = FImplicita = true;
          FNome = "Table1";
        }
        if (FAberta) FRows.emplace_back(l.text);
        break;
    }
  }

  void finish() {
    if (FAberta && !FRows.empty()) emit(FNome.empty() ? "Table" : FNome);
    FRows.clear();
  }

 private:
  void emit(const std::string& nome) {
    // Word cuts at every ";", quotes or not, into as many columns as the
    // widest row has pieces.
    std::size_t colunas = 1;
    for (const std::string& r : FRows)
      colunas = std::max<std::size_t>(colunas, 1 + std::count(r.begin(), r.end(), ';'));
    FDoc.addParagraph(nome);
    FDoc.beginTable(colunas);
    for (const std::string& r : FRows) {
      splitPlainUnquoteFirst(r, FCells);
      FDoc.addRow(FCells);
    }
    FDoc.endTable();
  }

  TDocxPackage& FDoc;
  std::vector<std::string> FRows;
  std::vector<std::string_view> FCells;
  std::string FNome;
  bool FAberta = false;
  bool FImplicita = false;
};

}  // namespace

std::vector<std::filesystem::path> TDocxWriter::write(TTextSource& aTexto, const std::string& aFilename) {
  const std::filesystem::path dir = OutputNaming::directoryOf(aFilename);
  const std::filesystem::path pedido(aFilename);
  TDocxPackage doc;
  TWordTableScan scan(doc);
  std::string_view piece;
  while (aTexto.next(piece)) {
    text::LineReader reader(piece);
    std::string_view line;
    while (reader.next(line)) {
      if (FCtx.stop && FCtx.stop->load()) throw TRunStopped();
      scan.line(line);
    }
  }
  scan.finish();
  if (FCtx.stop && FCtx.stop->load()) throw TRunStopped();

  auto file = std::make_unique<TOutputFile>(dir);
  doc.save(file->temporaryPath());
  std::vector<std::filesystem::path> list;
  // The path asked for; taken meanwhile, the next free one of the family the
  // save chose it from: the name, a blank and (n).
  const std::string base = OutputNaming::baseNameOf(aFilename);
  const std::string ext = pedido.extension().string();
  deliver(std::move(file),
          [&] {
            std::filesystem::path p = dir / pedido.filename();
            for (int n = 1; OutputNaming::exists(p); ++n) p = dir / (base + " (" + std::to_string(n) + ")" + ext);
            return p;
          },
          list);
  return list;
}

}  // namespace qm
