#include "engine/writers/TXmlWriter.h"

#include <stdexcept>

#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/OutputNaming.h"
#include "engine/TOutputFile.h"

namespace qm {

std::string TXmlWriter::elementName(std::string_view column) {
  auto asciiLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  std::string r;
  if (column.empty() || !(asciiLetter(column[0]) || column[0] == '_')) r += '_';
  for (char c : column) {
    if (c == ' ') r += '_';
    else if (asciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_') r += c;
  }
  return r;
}

std::vector<std::filesystem::path> TXmlWriter::write(TTextSource& aTexto, const std::string& aFilename) {
  std::filesystem::path dir = OutputNaming::directoryOf(aFilename);
  std::string base = OutputNaming::baseNameOf(aFilename);
  auto file = std::make_unique<TOutputFile>(dir);
  TOutputFile& out = *file;
  bool haveHeader = false;
  std::vector<std::string> names;
  std::vector<std::string_view> fields;
  std::string buf;

  auto cut = [](std::string_view l, std::vector<std::string_view>& into) {
    into.clear();
    std::size_t pos = 0;
    for (;;) {
      std::size_t sep = l.find(';', pos);
      into.push_back(l.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos));
      if (sep == std::string_view::npos) break;
      pos = sep + 1;
    }
  };

  std::string_view piece;
  while (aTexto.next(piece)) {
    text::LineReader reader(piece);
    std::string_view line;
    while (reader.next(line)) {
      std::string_view tl = text::trim(line);
      if (tl.size() >= 2 && tl[0] == '#' && tl[1] == '#') continue;
      if (!haveHeader) {
        // The first line kept is the header: the element names.
        cut(line, fields);
        for (std::string_view col : fields) names.push_back(elementName(text::trim(unquote(col))));
        haveHeader = true;
        out.writeBom();
        out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<dataset>\r\n  <table name=\"Table1\">\r\n");
        continue;
      }
      if (tl.empty()) continue;
      cut(line, fields);
      buf.assign("    <row>\r\n");
      for (std::size_t i = 0; i < names.size(); ++i) {
        std::string_view v = i < fields.size() ? unquote(text::trim(fields[i])) : std::string_view{};
        buf += "      <";
        buf += names[i];
        buf += '>';
        for (std::size_t j = 0; j < v.size(); ++j) {
          char c = v[j];
          switch (c) {
            case '\r':
              if (j + 1 < v.size() && v[j + 1] == '\n') ++j;
              buf += "/#13";
              break;
            case '\n': buf += "/#13"; break;
            case '&': buf += "&amp;"; break;
            case '<': buf += "&lt;"; break;
            case '>': buf += "&gt;"; break;
            default: buf += c;
          }
        }
        buf += "</";
        buf += names[i];
        buf += ">\r\n";
      }
      buf += "    </row>\r\n";
      out.write(buf);
    }
  }
  if (!haveHeader) throw std::runtime_error(t("CSV não contém dados válidos."));
  out.write("  </table>\r\n</dataset>\r\n");

  std::vector<std::filesystem::path> list;
  deliver(std::move(file), [&] { return OutputNaming::GetUniqueFileName(dir / (base + ".xml")); }, list);
  return list;
}

}  // namespace qm
