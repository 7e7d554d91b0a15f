#include "engine/formats/workbook/TExcelSourceReader.h"

#include "core/TIdiomaCaptions.h"
#include "core/TMeuProgress.h"
#include "engine/MultiTableText.h"
#include "engine/formats/workbook/TExcelWorkbook.h"

namespace qm {

TNormalisedText TExcelSourceReader::read(const std::string& path, TReadContext& ctx) const {
  TNormalisedText out;
  out.text = ExcelGetText(path, 0, ctx);
  return out;
}

std::string TExcelSourceReader::ExcelGetText(const std::string& aFile, int planilhaIndice, TReadContext& ctx) {
  TMeuProgress* progress = ctx.progress;
  auto stopped = [&] { return ctx.stop && ctx.stop->load(std::memory_order_relaxed); };
  if (progress) {
    progress->Zerar();
    progress->setTexto(t("Abrindo arquivo do Excel..."));
    progress->ConfigMaxValue(1);
    progress->Step("", 1);
  }
  if (stopped()) return {};

  TExcelReadOptions options;
  options.stop = ctx.stop;
  TExcelWorkbook book(aFile, TExcelValueText(), options);
  if (book.stopped() || stopped()) return {};
  const std::size_t count = book.sheetCount();
  std::size_t first = 0, last = count;
  if (planilhaIndice != 0) {
    if (planilhaIndice < 0 || static_cast<std::size_t>(planilhaIndice) > count) return {};
    first = static_cast<std::size_t>(planilhaIndice) - 1;
    last = first + 1;
  }

  std::string out;
  std::size_t stepped = 0;
  // Rows are told as they are read: ten at a time, and the stop request with them.
  auto going = [&](std::size_t rows) {
    if (progress)
      for (; stepped + 10 <= rows; stepped += 10) progress->Step("", 10);
    return !stopped();
  };
  for (std::size_t i = first; i < last; ++i) {
    if (progress) {
      progress->Zerar();
      progress->ConfigMarquee(true);
      progress->setTexto(t("Processando planilha ") + std::to_string(i + 1));
    }
    stepped = 0;
    out += "##";
    out += tableMarkerName(book.sheetName(i));
    out += "\r\n";
    TExcelSheetText sheet(out);
    if (!book.readSheet(i, sheet, going) || stopped()) return {};
    out += "##/\r\n";
  }
  if (progress) progress->ConfigMarquee(false);
  return out;
}

}  // namespace qm
