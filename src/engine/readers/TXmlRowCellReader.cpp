/*
 * Turns an XML document made of a root, "row" and "cell" elements into one "##Table1" block of
 * semicolon-separated lines, each cell's trimmed text in double quotes. Both entry points load the
 * document with pugixml and pass it to rows. A parse failure or a thrown exception is written to
 * the log and gives an empty string.
 */
#include "engine/readers/TXmlRowCellReader.h"

#include <pugixml.hpp>

#include <stdexcept>

#include "core/TIdiomaCaptions.h"
#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"

namespace qm {

namespace {

// The text an element holds directly (its text and CDATA children).
std::string textOf(const pugi::xml_node& n) {
  // Text children are joined in document order; text inside nested elements is left out.
  std::string s;
  for (const pugi::xml_node& c : n.children())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
  return s;
}

// Each child of a row, cell or not, takes one field, and a separator follows all but the last
// child, so a row of three cells with an empty middle one gives "a";;"c".
std::string rows(const pugi::xml_document& doc) {
  std::string out = "##Table1\r\n";
  const pugi::xml_node root = doc.document_element();
  for (const pugi::xml_node& row : root.children()) {
    if (row.type() != pugi::node_element || !text::equalsIgnoreCaseAscii(row.name(), "row")) continue;
    std::size_t total = 0;
    for (auto it = row.begin(); it != row.end(); ++it) ++total;
    std::size_t i = 0;
    for (const pugi::xml_node& cell : row.children()) {
      if (cell.type() == pugi::node_element && text::equalsIgnoreCaseAscii(cell.name(), "cell")) {
        const std::string v = textOf(cell);
        const std::string_view trimmed = text::trim(v);
        if (!trimmed.empty()) {
          out += '"';
          out += trimmed;
          out += '"';
        }
      }
      if (i + 1 < total) out += ';';
      ++i;
    }
    out += "\r\n";
  }
  out += "##/\r\n";
  return out;
}

std::string logged(TMemoLog* log, const std::string& motivo) {
  // The log may be null; the error is then dropped and only the empty text remains.
  if (log) log->LogAdd(lcErro, t("Erro: ") + motivo);
  return {};
}

}  // namespace

std::string TXmlRowCellReader::XMLGetText(const std::string& aFile, TMemoLog* log) {
  try {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_file(aFile.c_str());
    if (!r) return logged(log, aFile + ": " + r.description());
    return rows(doc);
  } catch (const std::exception& e) {
    return logged(log, aFile + ": " + e.what());
  }
}

std::string TXmlRowCellReader::textoDe(std::string_view xml, TMemoLog* log) {
  try {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size());
    if (!r) return logged(log, r.description());
    return rows(doc);
  } catch (const std::exception& e) {
    return logged(log, e.what());
  }
}

}  // namespace qm
