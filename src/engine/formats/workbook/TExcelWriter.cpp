#include "engine/formats/workbook/TExcelWriter.h"

#include <stdexcept>

#include "core/TIdiomaCaptions.h"
#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/TOutputNaming.h"
#include "engine/TOutputFile.h"
#include "engine/formats/workbook/TXlsxBookWriter.h"

namespace qm {

namespace {
const char* const kImplicitName = "Table";  // rows before any table
const char* const kClosedName = "Tabela";   // a table without a name, closed
const char* const kEndName = "Table";       // a table without a name, left open at the end
}  // namespace

TExcelWriter::TExcelWriter(TWriterContext ctx, TExcelValueText values)
    : TTableWriter(std::move(ctx)), FValues(std::move(values)) {}

TExcelWriter::~TExcelWriter() = default;

void TExcelWriter::discard() {
  FBook.reset();  // before its file: the book may still be writing into it
  FFile.reset();
  FRows = 0;
}

void TExcelWriter::start(const std::string& name) {
  // A name Excel refuses gives way to one made of the moment.
  std::string sheet = name.empty() ? kClosedName : name;
  if (!TXlsxBookWriter::isValidSheetName(sheet)) sheet = t("Planilha ") + TOutputNaming::GetTimestamp();
  FWhat = (FDir / (FBase + "_" + TOutputNaming::MakeValidFileName(name.empty() ? kClosedName : name, 30) + FExt))
              .string();
  FFile = std::make_unique<TOutputFile>(FDir);
  FFile->describeAs(FWhat);
  // The package is written into the output file as it is made, and lands with it.
  FBook = std::make_unique<TXlsxBookWriter>([file = FFile.get()](std::string_view bytes) { file->write(bytes); },
                                            sheet, FWhat);
  FRows = 0;
  if (TMeuProgress* p = FCtx.progress) {
    p->Zerar();
    p->setTexto(t("Preenchendo planilha"));
    p->ConfigMarquee(true);
  }
}

void TExcelWriter::addRow(std::string_view row, const std::string& name) {
  if (!FBook) start(name);
  if (FRows >= TXlsxBookWriter::kMaxRows)
    throw std::runtime_error("\"" + FWhat + "\": " + t("a tabela tem mais linhas do que uma planilha do Excel comporta"));
  const std::vector<std::string_view>& fields = FSplitter.split(row);
  if (fields.size() > TXlsxBookWriter::kMaxCols)
    throw std::runtime_error("\"" + FWhat + "\": " +
                             t("a tabela tem mais colunas do que uma planilha do Excel comporta"));
  for (std::size_t c = 0; c < fields.size(); ++c) {
    const std::string_view v = fields[c];
    if (v.empty()) continue;
    if (const std::optional<double> n = FValues.plainNumber(v)) {
      FBook->writeNumber(FRows, static_cast<std::uint32_t>(c), *n);
      continue;
    }
    std::string_view s = v;
    // A "/#13" mark stands for a line break in the value: the cell gets one, as Excel keeps it.
    if (v.find("/#13") != std::string_view::npos) {
      FValue = text::replaceAll(v, "/#13", "\n");
      s = FValue;
    }
    if (!FBook->writeString(FRows, static_cast<std::uint32_t>(c), s) && FCtx.log)
      FCtx.log->LogAdd(lcErro, "\"" + FWhat + "\": " + t("o valor da linha ") + std::to_string(FRows + 1) +
                                   t(", coluna ") + std::to_string(c + 1) +
                                   t(" passa do limite de 32.767 caracteres de uma célula do Excel e foi cortado"));
  }
  ++FRows;
  if (FCtx.progress && FRows % 10 == 0) FCtx.progress->Step("", 10);
}

void TExcelWriter::emit(const std::string& name, std::vector<std::filesystem::path>& list) {
  // The sheet was named when its first row came; a table without a name
  // learns only now whether it was closed.
  FBook->close(TXlsxBookWriter::isValidSheetName(name) ? name : std::string());
  FBook.reset();
  const std::string part = TOutputNaming::MakeValidFileName(name, 30);
  deliver(std::move(FFile), [&] { return TOutputNaming::freeTablePath(FDir, FBase, part, FExt); }, list);
  FRows = 0;
}

std::vector<std::filesystem::path> TExcelWriter::write(TTextSource& aTexto, const std::string& aFilename) {
  FStopped = false;
  FDir = TOutputNaming::directoryOf(aFilename);
  FBase = TOutputNaming::baseNameOf(aFilename);
  FExt = std::filesystem::path(aFilename).extension().string();
  std::vector<std::filesystem::path> list;
  struct Cleanup {
    TExcelWriter& w;
    ~Cleanup() { w.discard(); }
  } cleanup{*this};

  if (TMeuProgress* p = FCtx.progress) {
    p->Zerar();
    p->setTexto(t("Analisando dados..."));
  }
  bool open = false, implicit = false;
  std::string name;
  std::string_view piece;
  while (aTexto.next(piece)) {
    text::TLineReader reader(piece);
    std::string_view line;
    while (reader.next(line)) {
      if (FCtx.stop && FCtx.stop->load(std::memory_order_relaxed)) {
        // Workbooks already landed stay; the one being written goes.
        FStopped = true;
        return {};
      }
      const std::string_view tl = text::trim(line);
      if (tl.size() >= 2 && tl[0] == '#' && tl[1] == '#') {
        if (tl == "##/") {
          if (FRows > 0) emit(name.empty() ? kClosedName : name, list);
          name.clear();
          open = false;
        } else {
          name.assign(text::trim(tl.substr(2)));  // an open table's rows are dropped
          open = true;
        }
        discard();
        continue;
      }
      if (!open && !implicit) {
        open = implicit = true;
        name = kImplicitName;
      }
      if (open) addRow(tl, name);
    }
  }
  if (open && FRows > 0) emit(name.empty() ? kEndName : name, list);
  return list;
}

}  // namespace qm
