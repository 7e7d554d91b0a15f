/*
 * Reads a relationships part into a list of TRel with pugixml, and writes such a list back as XML.
 * parse matches element and attribute names by their local name only, so any prefix is accepted
 * and the namespace is not checked.
 */
#include "engine/formats/document/TPackageRels.h"

#include <pugixml.hpp>

#include <stdexcept>

#include "engine/formats/document/TXmlText.h"

namespace qm {

std::string TPackageRels::TRel::kind() const {
  // For ".../relationships/image" this gives "image"; a type without a slash is returned whole.
  const std::size_t slash = type.rfind('/');
  return slash == std::string::npos ? type : type.substr(slash + 1);
}

namespace {
std::string_view localName(std::string_view qname) {
  const std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}
}  // namespace

TPackageRels TPackageRels::parse(std::string_view xml) {
  pugi::xml_document doc;
  const pugi::xml_parse_result ok = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default & ~pugi::parse_doctype);
  if (!ok) throw std::runtime_error(std::string(ok.description()));
  TPackageRels rels;
  const pugi::xml_node root = doc.document_element();
  if (localName(root.name()) != "Relationships") throw std::runtime_error("no list of relationships");
  for (const pugi::xml_node& r : root.children()) {
    if (localName(r.name()) != "Relationship") continue;
    TRel rel;
    for (const pugi::xml_attribute& a : r.attributes()) {
      const std::string_view n = localName(a.name());
      if (n == "Id") rel.id = a.value();
      else if (n == "Type") rel.type = a.value();
      else if (n == "Target") rel.target = a.value();
      else if (n == "TargetMode") rel.external = std::string_view(a.value()) == "External";
    }
    // A relationship without an Id is dropped. Unknown attributes and children of other names are
    // ignored, and TargetMode counts as external only when it is exactly "External".
    if (!rel.id.empty()) rels.FList.push_back(std::move(rel));
  }
  return rels;
}

std::string TPackageRels::xml() const {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const TRel& r : FList) {
    x += "<Relationship Id=\"";
    TXmlText::appendAttribute(x, r.id);
    x += "\" Type=\"";
    TXmlText::appendAttribute(x, r.type);
    x += "\" Target=\"";
    TXmlText::appendAttribute(x, r.target);
    // TargetMode is written only for external targets; every value goes through
    // TXmlText::appendAttribute.
    x += r.external ? "\" TargetMode=\"External\"/>" : "\"/>";
  }
  x += "</Relationships>";
  return x;
}

}  // namespace qm
