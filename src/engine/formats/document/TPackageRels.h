#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The relationships of one part of an OPC package (its ".rels" part): each
// an id, a type, a target and whether the target lies outside the package.
class TPackageRels {
 public:
  struct TRel {
    std::string id, type, target;
    bool external = false;
    // The last segment of the type ("image", "styles", ...).
    std::string kind() const;
  };

  TPackageRels() = default;
  // Throws std::runtime_error with the parser's reason when `xml` is not a
  // relationships part.
  static TPackageRels parse(std::string_view xml);

  const std::vector<TRel>& list() const { return FList; }
  void add(TRel rel) { FList.push_back(std::move(rel)); }
  bool empty() const { return FList.empty(); }
  std::string xml() const;

 private:
  std::vector<TRel> FList;
};

}  // namespace qm
