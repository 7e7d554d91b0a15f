/*
 * Merges the numbering parts of several sources into one. For each source, plan() parses the part
 * and gives its picture bullets, list definitions and lists their output ids. add() then rewrites
 * that parsed tree with those ids and with the caller's style and relationship maps, and stores
 * each element as text. The counters and the set of used nsid values carry across sources, so ids
 * keep rising from one source to the next. plan() must come before add(), which drops the parsed
 * tree; xml() joins all stored elements into one part.
 */
#include "engine/formats/document/TDocxNumberingMerge.h"

#include <cstdio>
#include <stdexcept>

#include "engine/formats/document/TDocxContentRewriter.h"
#include "engine/formats/document/TDocxPartXml.h"

namespace qm {

namespace {
// Replaces the w:val of `n` by its mapped value. A missing node, or a value the map lacks, is left
// as it is.
void mapVal(pugi::xml_node n, const TDocxNumberingMerge::TMap& map) {
  if (!n) return;
  pugi::xml_attribute a = n.attribute("w:val");
  const auto it = map.find(a.value());
  if (it != map.end()) a.set_value(it->second.c_str());
}
}  // namespace

TDocxNumberingMerge::TMap TDocxNumberingMerge::plan(std::string_view xml) {
  FSource.reset();
  FHasSource = false;
  FNumIds.clear();
  FAbstractIds.clear();
  FPictureIds.clear();
  // A source without a numbering part leaves FHasSource false, so the following add() writes
  // nothing.
  if (xml.empty()) return {};
  TDocxPartXml::load(FSource, xml);
  TDocxPartXml::normaliseWml(FSource);
  const pugi::xml_node root = FSource.document_element();
  if (TDocxPartXml::local(root.name()) != "numbering") throw std::runtime_error("no list definitions");
  FHasSource = true;
  for (const pugi::xml_node& p : root.children("w:numPicBullet"))
    FPictureIds[p.attribute("w:numPicBulletId").value()] = std::to_string(FNextPicture++);
  for (const pugi::xml_node& a : root.children("w:abstractNum"))
    FAbstractIds[a.attribute("w:abstractNumId").value()] = std::to_string(FNextAbstract++);
  for (const pugi::xml_node& n : root.children("w:num")) {
    const std::string id = n.attribute("w:numId").value();
    // Empty ids and "0" get no entry. Only the first w:num of a repeated id is numbered.
    if (id.empty() || id == "0" || FNumIds.count(id)) continue;
    FNumIds[id] = std::to_string(FNextNum++);
  }
  return FNumIds;
}

void TDocxNumberingMerge::add(const TMap& styles, const TMap& rels) {
  if (!FHasSource) return;
  pugi::xml_node root = FSource.document_element();
  const auto decls = TDocxPartXml::redeclarations(root);
  const std::string r = TDocxPartXml::prefixOf(root, "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
  for (pugi::xml_node p : root.children("w:numPicBullet")) {
    p.attribute("w:numPicBulletId").set_value(FPictureIds[p.attribute("w:numPicBulletId").value()].c_str());
    // The picture's relationship, among those of the output's list part.
    for (pugi::xml_node n = p; n;) {
      for (pugi::xml_attribute a : n.attributes()) {
        const std::string name = a.name();
        if (!r.empty() && name.rfind(r + ":", 0) == 0) {
          const auto it = rels.find(a.value());
          // A relationship id the map lacks becomes "rIdNone" rather than keeping the source's id.
          a.set_value(it != rels.end() ? it->second.c_str() : "rIdNone");
        }
      }
      if (n.first_child()) {
        n = n.first_child();
        continue;
      }
      while (n && n != p && !n.next_sibling()) n = n.parent();
      if (!n || n == p) break;
      n = n.next_sibling();
    }
    // Each element is printed apart from its root, so it must carry the namespace declarations
    // that the output's root lacks.
    TDocxPartXml::declare(p, decls);
    FPictures.push_back(TDocxPartXml::print(p));
  }
  for (pugi::xml_node a : root.children("w:abstractNum")) {
    a.attribute("w:abstractNumId").set_value(FAbstractIds[a.attribute("w:abstractNumId").value()].c_str());
    // The list's identifier: Word takes lists that share it for one list.
    if (pugi::xml_node nsid = a.child("w:nsid")) {
      std::string v = nsid.attribute("w:val").value();
      // An empty or already used value is replaced by the counter's next value as eight uppercase
      // hex digits, repeated until the value is unused.
      while (v.empty() || FNsids.count(v)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", FNextNsid++);
        v = hex;
      }
      nsid.attribute("w:val").set_value(v.c_str());
      FNsids.insert(v);
    }
    mapVal(a.child("w:styleLink"), styles);
    mapVal(a.child("w:numStyleLink"), styles);
    for (pugi::xml_node lvl : a.children("w:lvl")) {
      mapVal(lvl.child("w:pStyle"), styles);
      mapVal(lvl.child("w:lvlPicBulletId"), FPictureIds);
    }
    TDocxPartXml::declare(a, decls);
    FAbstract.push_back(TDocxPartXml::print(a));
  }
  std::set<std::string> written;
  for (pugi::xml_node n : root.children("w:num")) {
    const auto id = FNumIds.find(n.attribute("w:numId").value());
    // Lists without an output id are skipped, and `written` keeps a repeated w:numId from being
    // written twice.
    if (id == FNumIds.end() || !written.insert(id->first).second) continue;
    n.attribute("w:numId").set_value(id->second.c_str());
    mapVal(n.child("w:abstractNumId"), FAbstractIds);
    for (pugi::xml_node o : n.children("w:lvlOverride"))
      for (pugi::xml_node lvl : o.children("w:lvl")) mapVal(lvl.child("w:pStyle"), styles);
    TDocxPartXml::declare(n, decls);
    FNums.push_back(TDocxPartXml::print(n));
  }
  // The parsed source is dropped, so a second add() without a new plan() writes nothing.
  FSource.reset();
  FHasSource = false;
}

std::string TDocxNumberingMerge::xml() const {
  std::string x(TDocxPartXml::kHead);
  x += TDocxContentRewriter::rootTag("w:numbering");
  // Picture bullets come first, then list definitions, then the lists that point to them.
  for (const auto* list : {&FPictures, &FAbstract, &FNums})
    for (const std::string& s : *list) x += s;
  x += "</w:numbering>";
  return x;
}

}  // namespace qm
