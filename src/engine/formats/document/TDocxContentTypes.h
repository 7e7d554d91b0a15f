#pragma once
#include <map>
#include <string>
#include <string_view>

namespace qm {

// The content types of a package's parts ([Content_Types].xml): a type per
// extension (Default) and a type per part that differs from it (Override).
// Read from a source to find a part's type; filled for a package being
// written, so that every part it holds has a type.
class TDocxContentTypes {
 public:
  // Throws std::runtime_error with the parser's reason when `xml` cannot be read.
  static TDocxContentTypes parse(std::string_view xml);

  // The type of `part` (a zip entry name); "" when the package does not say.
  std::string typeOf(std::string_view part) const;
  // Records `part` with `type`: by its extension where that is free or has
  // the same type, else by its own name.
  void add(std::string_view part, std::string_view type);
  void addDefault(std::string_view extension, std::string_view type);
  void addOverride(std::string_view part, std::string_view type);
  std::string xml() const;

  // A type for a part the source does not type, guessed from its extension.
  static std::string guess(std::string_view part);

 private:
  std::map<std::string, std::string> FDefaults;   // lower-case extension -> type
  std::map<std::string, std::string> FOverrides;  // lower-case part name without "/" -> type
  std::map<std::string, std::string> FNames;      // lower-case part name -> name as written
};

}  // namespace qm
