#include "engine/writers/THtmlWriter.h"

#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/MultiTableText.h"

namespace qm {

THtmlWriter::THtmlWriter(TWriterContext ctx)
    : TTableFilesWriter(std::move(ctx), Policy{".html", "table1", true, "table1", false, false}) {}

std::vector<std::filesystem::path> THtmlWriter::write(TTextSource& aTexto, const std::string& aFilename) {
  auto list = TTableFilesWriter::write(aTexto, aFilename);
  if (list.empty() && FCtx.log)
    FCtx.log->LogAdd(lcErro, t("O arquivo ") + std::string(text::lastComponent(aFilename)) +
                                 t(" está vazio e não será salvo"));
  return list;
}

void THtmlWriter::beginTable(TOutputFile& out) {
  out.write("<html><head><meta charset=\"UTF-8\"></head><body>\r\n");
  out.write("<table border=\"1\" cellspacing=\"0\" cellpadding=\"5\">\r\n");
}

void THtmlWriter::endTable(TOutputFile& out) {
  out.write("</table>\r\n");
  out.write("</body></html>\r\n");
}

void THtmlWriter::writeRow(TOutputFile& out, std::string_view row, std::size_t) {
  std::string cell;
  {
    out.write("<tr>\r\n");
    // Cut by its quotes: a ";" inside a value stays in it, doubled quotes become one.
    for (std::string_view value : FSplitter.split(row)) {
      const std::string_view f = text::trim(value);
      // Field text is escaped, so a value is shown as written and never runs as markup.
      cell.assign("<td>");
      for (char c : f) {
        switch (c) {
          case '&': cell += "&amp;"; break;
          case '<': cell += "&lt;"; break;
          case '>': cell += "&gt;"; break;
          default: cell += c;
        }
      }
      std::string line = text::replaceAll(cell, "/#13", "<br />");
      line += "</td>\r\n";
      out.write(line);
    }
    out.write("</tr>\r\n");
  }
}

}  // namespace qm
