#pragma once
#include <pugixml.hpp>

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

// The lists (numbering part) of the documents merged: every source's list
// definitions and lists under new ids, so that no two sources share a list
// and each keeps its own numbering.
class TDocxNumberingMerge {
 public:
  using TMap = std::unordered_map<std::string, std::string>;

  // Reads a source's numbering part ("" when it has none) and gives its list
  // ids (w:numId) as the output knows them. Throws std::runtime_error with
  // the reason when the part cannot be read.
  TMap plan(std::string_view xml);
  // Adds the source read by plan(), its style ids mapped by `styles` and
  // the relationship ids of its picture bullets by `rels`.
  void add(const TMap& styles, const TMap& rels);

  bool empty() const { return FAbstract.empty() && FNums.empty(); }
  std::string xml() const;

 private:
  pugi::xml_document FSource;
  bool FHasSource = false;
  TMap FNumIds, FAbstractIds, FPictureIds;
  int FNextNum = 1, FNextAbstract = 0, FNextPicture = 0;
  unsigned FNextNsid = 0x51A00001;
  std::set<std::string> FNsids;
  std::vector<std::string> FPictures, FAbstract, FNums;
};

}  // namespace qm
