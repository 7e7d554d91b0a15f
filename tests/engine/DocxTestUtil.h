#pragma once
// What a written Word document holds, read from its body part directly (not
// through the program's own reader): the tables, each a list of rows, each a
// list of cell texts, a line break in a cell as "\n" and a tab as "\t".
#include <filesystem>
#include <string>
#include <vector>

#include "outside/TZipReader.h"
#include <pugixml.hpp>

namespace qmtest {

using TDocxTable = std::vector<std::vector<std::string>>;

inline void docxCellText(const pugi::xml_node& n, std::string& out) {
  for (const pugi::xml_node& c : n.children()) {
    const std::string name = c.name();
    if (name == "w:t") out += c.text().get();
    else if (name == "w:br") out += '\n';
    else if (name == "w:tab") out += '\t';
    else docxCellText(c, out);
  }
}

inline std::vector<TDocxTable> docxTables(const std::filesystem::path& file) {
  const std::string xml = qm::TZipReader(file).read("word/document.xml");
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata)) return {};
  std::vector<TDocxTable> tables;
  for (const pugi::xml_node& tbl : doc.child("w:document").child("w:body").children("w:tbl")) {
    TDocxTable& t = tables.emplace_back();
    for (const pugi::xml_node& tr : tbl.children("w:tr")) {
      auto& row = t.emplace_back();
      for (const pugi::xml_node& tc : tr.children("w:tc")) docxCellText(tc, row.emplace_back());
    }
  }
  return tables;
}

// The paragraphs standing directly in the body (the tables' headings), in order.
inline std::vector<std::string> docxParagraphs(const std::filesystem::path& file) {
  const std::string xml = qm::TZipReader(file).read("word/document.xml");
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata)) return {};
  std::vector<std::string> paras;
  for (const pugi::xml_node& p : doc.child("w:document").child("w:body").children("w:p"))
    docxCellText(p, paras.emplace_back());
  return paras;
}

}  // namespace qmtest
