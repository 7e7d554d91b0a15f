#pragma once
#include <pugixml.hpp>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm {

// The styles of the documents merged, in one styles part. A style of a
// source whose id the output holds already is shared when its definition
// is the same (its base style and list taken as the output knows them), and
// otherwise kept beside it under a new id and name, so that each source
// keeps its look. The document defaults and latent styles are those of the
// first source that has styles.
class TDocxStyleMerge {
 public:
  using TMap = std::unordered_map<std::string, std::string>;

  TDocxStyleMerge();

  // Adds the styles part `xml` of source number `source` (from 1; "" when
  // it has none), whose list ids map to the output's by `nums`. Gives its
  // style ids as the output knows them. Throws std::runtime_error with the
  // reason when the part cannot be read.
  TMap add(std::string_view xml, const TMap& nums, int source);
  // The output's id of the source's default paragraph style when it is not
  // the output's default one (its paragraphs without a style must name it),
  // else "". Valid after add().
  const std::string& paragraphStyleToName() const { return FToName; }

  bool empty() const { return !FStarted; }
  std::string xml() const;

 private:
  // A style's definition as compared: references as the output knows them,
  // without what does not change its look.
  std::string canonical(const pugi::xml_node& style, const TMap& ids, const TMap& nums) const;
  void mapReferences(pugi::xml_node style, const TMap& ids, const TMap& nums, bool links) const;

  // Gives the paragraph styles of a source that base on none the
  // properties of its document defaults they do not set, for the output's
  // defaults are another source's.
  static void foldDefaults(const pugi::xml_node& root, const pugi::xml_node& defaults);

  pugi::xml_document FDoc;
  std::string FDefaults;  // the output's document defaults as text
  pugi::xml_node FRoot;
  bool FStarted = false;
  bool FDefaultsTaken = false;
  std::map<std::string, std::string> FCanon;  // output style id -> its definition as compared
  std::set<std::string> FNames;               // the output's style names
  std::set<std::string> FDefaultTypes;        // types that have their default style
  std::string FDefaultParagraph;
  std::string FToName;
};

}  // namespace qm
