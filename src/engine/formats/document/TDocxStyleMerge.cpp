/*
 * Merges the styles parts of several sources into one pugixml document. Each add() parses a
 * source, takes the document defaults and latent styles from the first source only, and copies
 * each style under an output id. A style equal, by canonical(), to an output style of the same id
 * is shared; a different one gets a suffixed id. Clashing names are renamed, each style type keeps
 * one default, and references between copied styles are mapped once all of the source's ids are
 * known. FCanon, FNames and FDefaultTypes carry across sources.
 */
#include "engine/formats/document/TDocxStyleMerge.h"

#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/formats/document/TDocxContentRewriter.h"
#include "engine/formats/document/TDocxPartXml.h"

namespace qm {

namespace {
// These are the WordprocessingML on/off values. Anything else, an empty value included, counts as
// off.
bool isOn(std::string_view v) { return v == "1" || v == "true" || v == "on"; }

// The order Word requires of the children of a style and of its properties.
constexpr std::string_view kStyleOrder[] = {
    "w:name", "w:aliases", "w:basedOn", "w:next", "w:link", "w:autoRedefine", "w:hidden", "w:uiPriority",
    "w:semiHidden", "w:unhideWhenUsed", "w:qFormat", "w:locked", "w:personal", "w:personalCompose",
    "w:personalReply", "w:rsid", "w:pPr", "w:rPr", "w:tblPr", "w:trPr", "w:tcPr", "w:tblStylePr"};
constexpr std::string_view kRunOrder[] = {
    "w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps", "w:strike", "w:dstrike",
    "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden",
    "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz", "w:szCs", "w:highlight", "w:u", "w:effect",
    "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout",
    "w:specVanish", "w:oMath"};
constexpr std::string_view kParagraphOrder[] = {
    "w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr", "w:widowControl", "w:numPr",
    "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens", "w:kinsoku", "w:wordWrap",
    "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN", "w:bidi", "w:adjustRightInd",
    "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents", "w:suppressOverlap", "w:jc",
    "w:textDirection", "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl", "w:divId", "w:cnfStyle", "w:rPr",
    "w:sectPr", "w:pPrChange"};

template <std::size_t N>
std::size_t rankOf(const std::string_view (&order)[N], std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (order[i] == name) return i;
  return N;  // after those named, before a change of properties
}

// Where a child named `name` goes in `parent`, kept in `order`.
template <std::size_t N>
pugi::xml_node placeFor(pugi::xml_node parent, const std::string_view (&order)[N], std::string_view name) {
  // Inserting "w:b" (rank 2) into a run holding w:rFonts and w:sz returns w:sz, the first element
  // ranked above it. A change element always stops the search, and a null result means append.
  const std::size_t rank = rankOf(order, name);
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    const std::string_view cn = c.name();
    if (c.type() != pugi::node_element) continue;
    if (cn == "w:rPrChange" || cn == "w:pPrChange" || rankOf(order, cn) > rank) return c;
  }
  return {};
}

template <std::size_t N>
pugi::xml_node childIn(pugi::xml_node parent, const std::string_view (&order)[N], const char* name) {
  if (pugi::xml_node there = parent.child(name)) return there;
  pugi::xml_node before = placeFor(parent, order, name);
  return before ? parent.insert_child_before(name, before) : parent.append_child(name);
}

template <std::size_t N>
void fold(pugi::xml_node into, const pugi::xml_node& from, const std::string_view (&order)[N]) {
  for (const pugi::xml_node& c : from.children()) {
    // A property the target already has wins over the one folded in; only missing properties are
    // copied.
    if (c.type() != pugi::node_element || into.child(c.name())) continue;
    pugi::xml_node before = placeFor(into, order, c.name());
    if (before) into.insert_copy_before(c, before);
    else into.append_copy(c);
  }
}
}  // namespace

void TDocxStyleMerge::foldDefaults(const pugi::xml_node& root, const pugi::xml_node& defaults) {
  const pugi::xml_node run = defaults.child("w:rPrDefault").child("w:rPr");
  const pugi::xml_node paragraph = defaults.child("w:pPrDefault").child("w:pPr");
  // Only paragraph styles without w:basedOn get the properties; the others reach them through
  // their base chain.
  for (pugi::xml_node s : root.children("w:style")) {
    if (std::string_view(s.attribute("w:type").value()) != "paragraph" || s.child("w:basedOn")) continue;
    if (paragraph.first_child()) fold(childIn(s, kStyleOrder, "w:pPr"), paragraph, kParagraphOrder);
    if (run.first_child()) fold(childIn(s, kStyleOrder, "w:rPr"), run, kRunOrder);
  }
}

TDocxStyleMerge::TDocxStyleMerge() {
  FRoot = FDoc.append_child("w:styles");
  for (const auto& [name, uri] : TDocxContentRewriter::rootNamespaces())
    FRoot.append_attribute(name.c_str()).set_value(uri.c_str());
  FRoot.append_attribute("mc:Ignorable").set_value(std::string(TDocxContentRewriter::rootIgnorable()).c_str());
}

void TDocxStyleMerge::mapReferences(pugi::xml_node style, const TMap& ids, const TMap& nums, bool links) const {
  for (const char* ref : {"w:basedOn", "w:next", "w:link"}) {
    pugi::xml_node n = style.child(ref);
    if (!n) continue;
    const std::string_view name(ref);
    // For canonical() only basedOn is kept, so two styles that differ only in next or link still
    // compare equal.
    if (!links && name != "w:basedOn") {
      style.remove_child(n);
      continue;
    }
    const auto it = ids.find(n.attribute("w:val").value());
    if (it != ids.end()) n.attribute("w:val").set_value(it->second.c_str());
    else if (name != "w:basedOn") style.remove_child(n);  // a style the source does not define
  }
  for (pugi::xml_node ppr : style.children("w:pPr")) {
    pugi::xml_node numId = ppr.child("w:numPr").child("w:numId");
    if (!numId) continue;
    const auto it = nums.find(numId.attribute("w:val").value());
    // A list id that the source's numbering does not map becomes "0".
    numId.attribute("w:val").set_value(it != nums.end() ? it->second.c_str() : "0");
  }
}

std::string TDocxStyleMerge::canonical(const pugi::xml_node& style, const TMap& ids, const TMap& nums) const {
  pugi::xml_document tmp;
  pugi::xml_node copy = tmp.append_copy(style);
  mapReferences(copy, ids, nums, false);
  copy.remove_attribute("w:default");
  while (pugi::xml_node rsid = copy.child("w:rsid")) copy.remove_child(rsid);
  return TDocxPartXml::print(copy);
}

TDocxStyleMerge::TMap TDocxStyleMerge::add(std::string_view xml, const TMap& nums, int source) {
  TMap ids;
  FToName.clear();
  if (xml.empty()) return ids;
  pugi::xml_document doc;
  TDocxPartXml::load(doc, xml);
  TDocxPartXml::normaliseWml(doc);
  const pugi::xml_node root = doc.document_element();
  if (TDocxPartXml::local(root.name()) != "styles") throw std::runtime_error("no styles");
  const auto decls = TDocxPartXml::redeclarations(root);
  FStarted = true;

  // The first source with a styles part gives the output its defaults and latent styles. FDefaults
  // keeps their text so later sources can be compared against it.
  if (!FDefaultsTaken) {
    FDefaultsTaken = true;
    for (const char* what : {"w:docDefaults", "w:latentStyles"}) {
      if (pugi::xml_node n = root.child(what)) TDocxPartXml::declare(FRoot.append_copy(n), decls);
    }
    FDefaults = TDocxPartXml::print(root.child("w:docDefaults"));
  } else if (const pugi::xml_node defaults = root.child("w:docDefaults");
             defaults && TDocxPartXml::print(defaults) != FDefaults) {
    // A later source whose defaults differ has them written into its own root paragraph styles, so
    // its text keeps its look under the first source's defaults.
    foldDefaults(root, defaults);
  }

  std::map<std::string, pugi::xml_node> styles;
  std::vector<std::string> order;
  std::string sourceDefault;
  for (const pugi::xml_node& s : root.children("w:style")) {
    const std::string id = s.attribute("w:styleId").value();
    // Styles without an id are skipped, and only the first style of a repeated id is taken.
    if (id.empty() || styles.count(id)) continue;
    styles[id] = s;
    order.push_back(id);
    if (sourceDefault.empty() && std::string_view(s.attribute("w:type").value()) == "paragraph" &&
        isOn(s.attribute("w:default").value()))
      sourceDefault = id;
  }

  std::vector<pugi::xml_node> added;
  std::set<std::string> visiting;
  // Gives a source id's output id. A style's base is resolved first, so the style's canonical text
  // holds the base's output id. Ids already done come straight from `ids`. An id the source lacks,
  // or one reached again through a basedOn cycle, is returned unchanged.
  std::function<std::string(const std::string&)> resolve = [&](const std::string& id) -> std::string {
    if (auto done = ids.find(id); done != ids.end()) return done->second;
    const auto found = styles.find(id);
    if (found == styles.end() || visiting.count(id)) return id;
    visiting.insert(id);
    const pugi::xml_node s = found->second;
    if (pugi::xml_node base = s.child("w:basedOn")) resolve(base.attribute("w:val").value());
    const std::string canon = canonical(s, ids, nums);
    std::string newId = id;
    bool share = false;
    // When the output already has this id, an equal canonical text shares it and copies nothing.
    // Otherwise, for example, "Heading1" from source 2 becomes "Heading1-2", or "Heading1-2-2"
    // when that is taken too.
    if (auto there = FCanon.find(id); there != FCanon.end()) {
      if (there->second == canon) {
        share = true;
      } else {
        newId = id + "-" + std::to_string(source);
        for (int n = 2; FCanon.count(newId); ++n) newId = id + "-" + std::to_string(source) + "-" + std::to_string(n);
      }
    }
    ids[id] = newId;
    visiting.erase(id);
    if (share) return newId;
    pugi::xml_node copy = FRoot.append_copy(s);
    copy.attribute("w:styleId").set_value(newId.c_str());
    // A name Word would take for another style of the output's is made the source's own.
    if (pugi::xml_node name = copy.child("w:name")) {
      std::string n = name.attribute("w:val").value();
      // For example, a second "heading 1" from source 2 becomes "heading 1 (2)", then "heading 1
      // (2) 2" if that is taken.
      if (FNames.count(n)) {
        const std::string base = n + " (" + std::to_string(source) + ")";
        n = base;
        for (int k = 2; FNames.count(n); ++k) n = base + " " + std::to_string(k);
        name.attribute("w:val").set_value(n.c_str());
      }
      FNames.insert(n);
    }
    const std::string type = copy.attribute("w:type").value();
    // Only the first default style of each type keeps the flag. The first paragraph one is
    // recorded as the output's default paragraph style.
    if (isOn(copy.attribute("w:default").value())) {
      if (FDefaultTypes.count(type)) copy.remove_attribute("w:default");
      else {
        FDefaultTypes.insert(type);
        if (type == "paragraph") FDefaultParagraph = newId;
      }
    }
    TDocxPartXml::declare(copy, decls);
    // Keyed by the output id, so a later source with that id compares against this copy.
    FCanon[newId] = canon;
    added.push_back(copy);
    return newId;
  };
  for (const std::string& id : order) resolve(id);
  // Now that every id is known, the references between the styles added.
  for (pugi::xml_node copy : added) mapReferences(copy, ids, nums, true);

  // FToName is set to the output id of the source's default paragraph style when that is not the
  // output's default, and stays empty otherwise.
  if (!sourceDefault.empty()) {
    const std::string mine = ids[sourceDefault];
    if (mine != FDefaultParagraph) FToName = mine;
  }
  // Maps each resolved source style id to its output id.
  return ids;
}

std::string TDocxStyleMerge::xml() const { return std::string(TDocxPartXml::kHead) + TDocxPartXml::print(FRoot); }

}  // namespace qm
