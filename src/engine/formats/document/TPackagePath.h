#pragma once
#include <string>
#include <string_view>

namespace qm {

// Names of the parts of an OPC package (the zip packages of Office): a
// part's name is its zip entry name, without a leading slash; relationship
// targets are URIs relative to the part that holds the relationship.
class TPackagePath {
 public:
  // The part a relationship target of `fromPart` points at ("" for the
  // package itself): percent escapes decoded, "." and ".." resolved, never
  // above the package's root. Empty when nothing is left.
  static std::string resolve(std::string_view fromPart, std::string_view target);
  // The target that points from `fromPart` at `toPart`, relative to the
  // folder of `fromPart`, escaped as a URI.
  static std::string relative(std::string_view fromPart, std::string_view toPart);
  // The relationships part of `part` ("_rels/.rels" for the package).
  static std::string relsOf(std::string_view part);
  // The folder of a part, without the last slash ("" at the root).
  static std::string folderOf(std::string_view part);
  static std::string fileNameOf(std::string_view part);
  // The extension without its dot, in lower case ("" when there is none).
  static std::string extensionOf(std::string_view part);
  static std::string lower(std::string_view s);
};

}  // namespace qm
