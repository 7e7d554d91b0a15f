/*
 * Reads, builds and writes a package's content-type list. parse fills the extension map and the
 * part-name map from an existing list, add, addDefault and addOverride fill them for a package
 * being written, typeOf answers from both, and xml serialises them. Part names are keyed
 * lower-case without leading slashes, so lookups ignore case and a leading "/", while FNames keeps
 * the spelling to write back.
 */
#include "engine/formats/document/TDocxContentTypes.h"

#include <pugixml.hpp>

#include <stdexcept>

#include "engine/formats/document/TPackagePath.h"
#include "engine/formats/document/TXmlText.h"

namespace qm {

namespace {
// Drops any namespace prefix so that "ct:Default" matches like "Default"; a name without a colon
// comes back whole.
std::string_view localName(std::string_view qname) {
  const std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}
// "/word/Document.xml" and "word/document.xml" both give the key "word/document.xml".
std::string partKey(std::string_view part) {
  while (!part.empty() && part.front() == '/') part.remove_prefix(1);
  return TPackagePath::lower(part);
}
}  // namespace

TDocxContentTypes TDocxContentTypes::parse(std::string_view xml) {
  pugi::xml_document doc;
  const pugi::xml_parse_result ok = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default & ~pugi::parse_doctype);
  if (!ok) throw std::runtime_error(std::string(ok.description()));
  TDocxContentTypes types;
  // Children other than Default and Override are ignored; a missing attribute reads as "", and a
  // repeated extension or part keeps its last type.
  for (const pugi::xml_node& n : doc.document_element().children()) {
    const std::string_view name = localName(n.name());
    if (name == "Default")
      types.FDefaults[TPackagePath::lower(n.attribute("Extension").value())] = n.attribute("ContentType").value();
    else if (name == "Override")
      types.FOverrides[partKey(n.attribute("PartName").value())] = n.attribute("ContentType").value();
  }
  return types;
}

std::string TDocxContentTypes::typeOf(std::string_view part) const {
  // A part's own override wins over its extension's default; when neither is found the result is
  // empty.
  if (auto o = FOverrides.find(partKey(part)); o != FOverrides.end()) return o->second;
  if (auto d = FDefaults.find(TPackagePath::extensionOf(part)); d != FDefaults.end()) return d->second;
  return {};
}

void TDocxContentTypes::addDefault(std::string_view extension, std::string_view type) {
  FDefaults[TPackagePath::lower(extension)] = std::string(type);
}

void TDocxContentTypes::addOverride(std::string_view part, std::string_view type) {
  const std::string key = partKey(part);
  FOverrides[key] = std::string(type);
  std::string_view name = part;
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  FNames[key] = std::string(name);
}

void TDocxContentTypes::add(std::string_view part, std::string_view type) {
  const std::string ext = TPackagePath::extensionOf(part);
  // XML parts of many kinds share the extension: only media go by it.
  if (!ext.empty() && ext != "xml" && ext != "rels") {
    auto d = FDefaults.find(ext);
    if (d == FDefaults.end()) {
      FDefaults[ext] = std::string(type);
      return;
    }
    // An extension already typed the same way needs no entry; a different type falls through to an
    // override.
    if (d->second == type) return;
  }
  // Reached for xml, rels and extensionless parts and for a conflicting media extension: a default
  // with the same type, such as one set by addDefault for "rels", still spares the override.
  if (auto d = FDefaults.find(ext); d != FDefaults.end() && d->second == type) return;
  addOverride(part, type);
}

std::string TDocxContentTypes::xml() const {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  // std::map writes both lists sorted by key, whatever order the parts were added in.
  for (const auto& [ext, type] : FDefaults) {
    x += "<Default Extension=\"";
    TXmlText::appendAttribute(x, ext);
    x += "\" ContentType=\"";
    TXmlText::appendAttribute(x, type);
    x += "\"/>";
  }
  for (const auto& [key, type] : FOverrides) {
    // The stored name has lost its leading slashes, so one is written back.
    x += "<Override PartName=\"/";
    TXmlText::appendAttribute(x, FNames.at(key));
    x += "\" ContentType=\"";
    TXmlText::appendAttribute(x, type);
    x += "\"/>";
  }
  x += "</Types>";
  return x;
}

std::string TDocxContentTypes::guess(std::string_view part) {
  static const std::pair<std::string_view, std::string_view> kKnown[] = {
      {"png", "image/png"},         {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"jpe", "image/jpeg"},        {"gif", "image/gif"},        {"bmp", "image/bmp"},
      {"tif", "image/tiff"},        {"tiff", "image/tiff"},      {"emf", "image/x-emf"},
      {"wmf", "image/x-wmf"},       {"svg", "image/svg+xml"},    {"ico", "image/x-icon"},
      {"webp", "image/webp"},       {"xml", "application/xml"},  {"bin", "application/vnd.openxmlformats-officedocument.oleObject"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"mp4", "video/mp4"},         {"mp3", "audio/mpeg"},       {"wav", "audio/wav"},
  };
  const std::string ext = TPackagePath::extensionOf(part);
  for (const auto& [e, type] : kKnown)
    if (e == ext) return std::string(type);
  // Unknown and missing extensions fall back to a generic binary type.
  return "application/octet-stream";
}

}  // namespace qm
