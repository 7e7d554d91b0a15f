/*
 * Helpers shared by the part merges. They parse a part while refusing document types, find and
 * rename namespace prefixes, work out the declarations an element needs once it leaves its root,
 * and print an element as compact text. A merge loads a part, makes its WordprocessingML prefix
 * "w", takes redeclarations() from the root once, and applies declare() to each element it keeps
 * before print()ing it.
 */
#include "engine/formats/document/TDocxPartXml.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>

#include "engine/formats/document/TDocxContentRewriter.h"

namespace qm {

namespace {
constexpr std::string_view kWml = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kWmlStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// A pugixml writer that collects printed output into a string.
struct TStringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};
}  // namespace

void TDocxPartXml::load(pugi::xml_document& doc, std::string_view xml) {
  // parse_ws_pcdata_single keeps whitespace-only text that is an element's only child, such as a
  // lone space in a text element. parse_doctype makes a DOCTYPE into a node, so the loop below can
  // find it.
  const pugi::xml_parse_result ok = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype);
  // The message ends with the byte offset where parsing failed, for example "... (120)".
  if (!ok) throw std::runtime_error(std::string(ok.description()) + " (" + std::to_string(ok.offset) + ")");
  for (const pugi::xml_node& n : doc.children())
    if (n.type() == pugi::node_doctype) throw std::runtime_error("content not allowed: DOCTYPE");
  if (!doc.document_element()) throw std::runtime_error("no root element");
}

std::string_view TDocxPartXml::local(std::string_view qname) {
  const std::size_t colon = qname.find(':');
  // "w:style" gives "style"; a name without a colon is returned whole.
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string_view TDocxPartXml::wAttr(const pugi::xml_node& node, const char* name) {
  return node.attribute((std::string("w:") + name).c_str()).value();
}

std::string TDocxPartXml::prefixOf(const pugi::xml_node& root, std::string_view uri) {
  for (const pugi::xml_attribute& a : root.attributes()) {
    const std::string_view n = a.name(), v = a.value();
    // Only the root's own declarations are searched, and the Strict namespace counts as the
    // transitional WordprocessingML one.
    if (n.rfind("xmlns:", 0) == 0 && (v == uri || (uri == kWml && v == kWmlStrict))) return std::string(n.substr(6));
  }
  return {};
}

void TDocxPartXml::renamePrefix(pugi::xml_node node, const std::string& from, const std::string& to) {
  const std::string f = from + ":", t = to + ":";
  auto rename = [&](auto& item) {
    const std::string_view n = item.name();
    if (n.rfind(f, 0) == 0) item.set_name((t + std::string(n.substr(f.size()))).c_str());
  };
  // A preorder walk without recursion that never leaves `node`'s subtree. Namespace declarations
  // are not renamed, because their names start with "xmlns:".
  for (pugi::xml_node n = node; n;) {
    if (n.type() == pugi::node_element) {
      rename(n);
      for (pugi::xml_attribute a : n.attributes()) rename(a);
    }
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != node && !n.next_sibling()) n = n.parent();
    if (!n || n == node) break;
    n = n.next_sibling();
  }
}

void TDocxPartXml::normaliseWml(pugi::xml_document& doc) {
  pugi::xml_node root = doc.document_element();
  const std::string p = prefixOf(root, kWml);
  if (p.empty() || p == "w") return;
  // Another prefix for the same namespace: the output's "w" stands for it.
  for (pugi::xml_attribute a = root.first_attribute(); a;) {
    pugi::xml_attribute next = a.next_attribute();
    if (std::string_view(a.name()) == "xmlns:w") root.remove_attribute(a);
    a = next;
  }
  renamePrefix(root, p, "w");
  root.attribute(("xmlns:" + p).c_str()).set_name("xmlns:w");
}

std::vector<std::pair<std::string, std::string>> TDocxPartXml::redeclarations(const pugi::xml_node& root) {
  const auto& ours = TDocxContentRewriter::rootNamespaces();
  std::vector<std::pair<std::string, std::string>> decls;
  std::set<std::string> declared, redeclared;
  std::string ignorableName, ignorable;
  for (const pugi::xml_attribute& a : root.attributes()) {
    const std::string n = a.name(), v = a.value();
    if (n.rfind("xmlns:", 0) != 0) continue;
    declared.insert(n.substr(6));
    if (v == kMc) ignorableName = n.substr(6) + ":Ignorable";
    // A declaration that the output's root has with the same name and value needs no repeating.
    if (std::any_of(ours.begin(), ours.end(), [&](const auto& o) { return o.first == n && o.second == v; })) continue;
    decls.emplace_back(n, v);
    redeclared.insert(n.substr(6));
  }
  if (!ignorableName.empty()) ignorable = root.attribute(ignorableName.c_str()).value();
  if (!ignorable.empty()) {
    std::set<std::string> oursIgnored;
    std::istringstream o{std::string(TDocxContentRewriter::rootIgnorable())};
    for (std::string p; o >> p;) oursIgnored.insert(p);
    std::istringstream in(ignorable);
    std::string kept;
    bool needed = false;
    // Ignorable prefixes this root does not declare are dropped. The list is repeated only when a
    // kept prefix is missing from the output's list or is bound here to another namespace, for
    // example a declared prefix absent from the output's list.
    for (std::string p; in >> p;) {
      if (!declared.count(p)) continue;
      if (!oursIgnored.count(p) || redeclared.count(p)) needed = true;
      kept += (kept.empty() ? "" : " ") + p;
    }
    if (needed) decls.emplace_back(ignorableName, kept);
  }
  return decls;
}

void TDocxPartXml::declare(pugi::xml_node node, const std::vector<std::pair<std::string, std::string>>& decls) {
  for (const auto& [name, value] : decls) {
    pugi::xml_attribute a = node.attribute(name.c_str());
    // An existing attribute of that name is overwritten rather than duplicated.
    if (!a) a = node.append_attribute(name.c_str());
    a.set_value(value.c_str());
  }
}

std::string TDocxPartXml::print(const pugi::xml_node& node) {
  TStringWriter w;
  node.print(w, "", pugi::format_raw | pugi::format_no_declaration);
  return std::move(w.text);
}

}  // namespace qm
