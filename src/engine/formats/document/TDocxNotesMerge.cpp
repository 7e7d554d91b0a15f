/*
 * Renumbers the notes of one kind (footnote, endnote or comment) from every source into one shared
 * sequence. plan reads a source's part and returns its old-to-new id map, advancing FNext across
 * calls, and xml wraps FBody in the output root.
 */
#include "engine/formats/document/TDocxNotesMerge.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "engine/formats/document/TDocxContentRewriter.h"
#include "engine/formats/document/TDocxPartXml.h"

namespace qm {

TDocxNotesMerge::TDocxNotesMerge(std::string kind, std::string root) : FKind(std::move(kind)), FRoot(std::move(root)) {
  // Comments are numbered from 0.
  if (FKind == "comment") FNext = 0;
}

TDocxNotesMerge::TMap TDocxNotesMerge::plan(std::string_view xml) {
  TMap ids;
  pugi::xml_document doc;
  TDocxPartXml::load(doc, xml);
  TDocxPartXml::normaliseWml(doc);
  const pugi::xml_node root = doc.document_element();
  const std::string element = "w:" + FKind;
  // The separators first: the notes' numbers follow theirs.
  const bool takeSeparators = !FSeparatorsTaken;
  // Separator notes (any w:type but normal) keep their ids, taken only from the first source that
  // has any; FNext moves past the highest numeric one.
  for (const pugi::xml_node& n : root.children(element.c_str())) {
    const std::string_view type = n.attribute("w:type").value();
    if (type.empty() || type == "normal") continue;
    FSeparatorsTaken = true;
    if (!takeSeparators) continue;
    const std::string id = n.attribute("w:id").value();
    long long v = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), v);
    if (ec != std::errc() || end != id.data() + id.size()) continue;
    ids[id] = id;
    FNext = std::max(FNext, v + 1);
  }
  // For footnotes and endnotes, sources after the first never add separators, even when the first
  // had none.
  FSeparatorsTaken = FSeparatorsTaken || FKind != "comment";
  for (const pugi::xml_node& n : root.children(element.c_str())) {
    const std::string_view type = n.attribute("w:type").value();
    if (!type.empty() && type != "normal") continue;
    const std::string id = n.attribute("w:id").value();
    if (id.empty() || ids.count(id)) continue;
    // Normal notes take consecutive ids; with FNext at 4, a source's notes 1 and 2 become 4 and 5.
    ids[id] = std::to_string(FNext++);
  }
  if (!ids.empty()) FUsed = true;
  return ids;
}

std::string TDocxNotesMerge::xml() const {
  return std::string(TDocxPartXml::kHead) + TDocxContentRewriter::rootTag(FRoot) + FBody + "</" + FRoot + ">";
}

}  // namespace qm
