#pragma once
#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

// The small parts of a Word package read whole (styles, lists, notes,
// settings): loaded, their WordprocessingML prefix made "w", and their
// elements written into a part of the output whose root declares the
// namespaces every part of Word may use.
class TDocxPartXml {
 public:
  // Throws std::runtime_error with the parser's reason; a part with a
  // document type is refused (its entities could expand without end).
  static void load(pugi::xml_document& doc, std::string_view xml);
  // The prefix the root binds to `uri` (or to its Strict form), "" when none.
  static std::string prefixOf(const pugi::xml_node& root, std::string_view uri);
  // Renames the elements and attributes of `node` and below from prefix
  // `from` to `to` (prefixes without their colon).
  static void renamePrefix(pugi::xml_node node, const std::string& from, const std::string& to);
  // Makes the WordprocessingML prefix of a loaded part "w".
  static void normaliseWml(pugi::xml_document& doc);
  // The declarations of the root of `doc` that the output's root lacks,
  // with its list of ignorable prefixes when the output's does not cover
  // it: to be added to each element taken from it.
  static std::vector<std::pair<std::string, std::string>> redeclarations(const pugi::xml_node& root);
  static void declare(pugi::xml_node node, const std::vector<std::pair<std::string, std::string>>& decls);
  // `node` as text, without declaration or indentation.
  static std::string print(const pugi::xml_node& node);
  // The local part of a qualified name.
  static std::string_view local(std::string_view qname);
  // The value of the attribute of prefix "w" named `name`.
  static std::string_view wAttr(const pugi::xml_node& node, const char* name);
  static constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
};

}  // namespace qm
