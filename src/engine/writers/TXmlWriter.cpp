#include "engine/writers/TXmlWriter.h"

#include <stdexcept>

#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/TOutputNaming.h"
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

void TXmlWriter::appendText(std::string& out, std::string_view v) {
  // A line break, marked or real, is written as character references: an
  // XML reader would turn a bare CR LF into a lone LF.
  constexpr std::string_view kBreak = "&#13;&#10;";
  for (std::size_t j = 0; j < v.size(); ++j) {
    const char c = v[j];
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\r':
        if (j + 1 < v.size() && v[j + 1] == '\n') ++j;
        out += kBreak;
        break;
      case '\n': out += kBreak; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '/':
        if (v.compare(j, 4, "/#13") == 0) {
          out += kBreak;
          j += 3;
        } else {
          out += c;
        }
        break;
      default:
        // XML 1.0 allows no other control character, nor U+FFFE and U+FFFF:
        // a document holding one is not well-formed, so they are left out.
        if (u < 0x20 && c != '\t') break;
        if (u == 0xEF && j + 2 < v.size() && static_cast<unsigned char>(v[j + 1]) == 0xBF &&
            (static_cast<unsigned char>(v[j + 2]) & 0xFE) == 0xBE) {
          j += 2;
          break;
        }
        out += c;
    }
  }
}

std::vector<std::filesystem::path> TXmlWriter::write(TTextSource& aTexto, const std::string& aFilename) {
  std::filesystem::path dir = TOutputNaming::directoryOf(aFilename);
  std::string base = TOutputNaming::baseNameOf(aFilename);
  auto file = std::make_unique<TOutputFile>(dir);
  TOutputFile& out = *file;
  bool haveHeader = false;
  std::vector<std::string> names;
  TQuoteAwareSplitter splitter;
  std::string buf;

  std::string_view piece;
  while (aTexto.next(piece)) {
    text::TLineReader reader(piece);
    std::string_view line;
    while (reader.next(line)) {
      std::string_view tl = text::trim(line);
      if (tl.size() >= 2 && tl[0] == '#' && tl[1] == '#') continue;
      if (!haveHeader) {
        // The first line kept is the header: the element names.
        for (std::string_view col : splitter.split(tl)) names.push_back(elementName(text::trim(col)));
        haveHeader = true;
        out.writeBom();
        out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<dataset>\r\n  <table name=\"Table1\">\r\n");
        continue;
      }
      if (tl.empty()) continue;
      // Cut by its quotes: a ";" inside a value stays in it, doubled quotes become one.
      const std::vector<std::string_view>& fields = splitter.split(tl);
      buf.assign("    <row>\r\n");
      for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view v = i < fields.size() ? fields[i] : std::string_view{};
        buf += "      <";
        buf += names[i];
        buf += '>';
        appendText(buf, v);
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
  deliver(std::move(file), [&] { return TOutputNaming::GetUniqueFileName(dir / (base + ".xml")); }, list);
  return list;
}

}  // namespace qm
